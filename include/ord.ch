/*
 * ord.ch: what dbOrderInfo() and the ord*() functions are asked about an order (DBOI_...), and
 * the two ends of a scope.
 */
#ifndef _ORD_CH
#define _ORD_CH

#define DBOI_CONDITION      1   /* the FOR expression, as text */
#define DBOI_EXPRESSION     2   /* the key expression, as text */
#define DBOI_POSITION       3   /* the current key's position, scope and filter heeded */
#define DBOI_RECNO          4   /* the current key's position, filters ignored */
#define DBOI_NAME           5   /* the order's name */
#define DBOI_NUMBER         6   /* the order's position in the list of orders */
#define DBOI_BAGNAME        7   /* the name of the file that holds the order */
#define DBOI_BAGEXT         8   /* the extension of that file */
#define DBOI_INDEXNAME      DBOI_BAGNAME
#define DBOI_INDEXEXT       DBOI_BAGEXT
#define DBOI_ORDERCOUNT     9   /* how many orders a file (or the work area) holds */
#define DBOI_FILEHANDLE    10   /* the handle of the index file */
#define DBOI_ISCOND        11   /* has the order a FOR condition? */
#define DBOI_ISDESC        12   /* is the order descending? */
#define DBOI_UNIQUE        13   /* was the order built UNIQUE? */

#define DBOI_FULLPATH      20   /* the full path of the index file */
#define DBOI_KEYTYPE       24   /* the key's type, "C", "N", "D" or "L" */
#define DBOI_KEYSIZE       25   /* the key's width */
#define DBOI_KEYCOUNT      26   /* how many keys, scope and filter heeded */
#define DBOI_SETCODEBLOCK  27   /* the key as a codeblock */
#define DBOI_KEYDEC        28   /* the decimals of a numeric key */
#define DBOI_HPLOCKING     29
#define DBOI_LOCKOFFSET    35
#define DBOI_KEYADD        36
#define DBOI_KEYDELETE     37
#define DBOI_KEYVAL        38   /* the current record's key value */
#define DBOI_SCOPETOP      39
#define DBOI_SCOPEBOTTOM   40
#define DBOI_SCOPETOPCLEAR 41
#define DBOI_SCOPEBOTTOMCLEAR 42
#define DBOI_CUSTOM        45
#define DBOI_SKIPUNIQUE    46
#define DBOI_KEYSINCLUDED  50
#define DBOI_KEYNORAW      51
#define DBOI_OPTLEVEL      52
#define DBOI_KEYCOUNTRAW   53

/* the ends of a scope (ordScope()) */
#define TOPSCOPE            0
#define BOTTOMSCOPE         1

#endif
