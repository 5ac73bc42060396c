/*
 * dbinfo.ch: what dbInfo() is asked about a work area (DBI_...) and dbRecordInfo() about a record
 * (DBRI_...); the order questions come from ord.ch.
 */
#ifndef _DBINFO_CH
#define _DBINFO_CH

#include "ord.ch"

#define DBI_ISDBF           1   /* is the table a DBF? */
#define DBI_CANPUTREC       2
#define DBI_GETHEADERSIZE   3   /* the size of the table's header in bytes */
#define DBI_LASTUPDATE      4   /* the date the table was last written */
#define DBI_GETDELIMITER    5
#define DBI_SETDELIMITER    6
#define DBI_GETRECSIZE      7   /* the size of one record in bytes */
#define DBI_GETLOCKARRAY    8   /* the records locked, as an array */
#define DBI_TABLEEXT        9   /* the table file's extension */
#define DBI_FULLPATH       10   /* the table's full path */

#define DBI_ISFLOCK        20   /* is the whole file locked? */
#define DBI_CHILDCOUNT     22   /* how many relations start here */
#define DBI_FILEHANDLE     23
#define DBI_BOF            26
#define DBI_EOF            27
#define DBI_DBFILTER       28   /* the filter's expression */
#define DBI_FOUND          29
#define DBI_FCOUNT         30   /* how many fields */
#define DBI_LOCKCOUNT      31   /* how many records are locked */
#define DBI_VALIDBUFFER    32
#define DBI_ALIAS          33
#define DBI_GETSCOPE       34
#define DBI_LOCKOFFSET     35
#define DBI_SHARED         36   /* is the table open shared? */
#define DBI_MEMOEXT        37   /* the memo file's extension */
#define DBI_MEMOHANDLE     38
#define DBI_MEMOBLOCKSIZE  39

#define DBRI_DELETED        1
#define DBRI_LOCKED         2
#define DBRI_RECSIZE        3
#define DBRI_RECNO          4
#define DBRI_UPDATED        5

#endif
