/*
 * dbstruct.ch: the positions in each entry of the array that dbStruct() answers and
 * dbCreate() takes.
 */
#ifndef _DBSTRUCT_CH
#define _DBSTRUCT_CH

#define DBS_NAME            1
#define DBS_TYPE            2
#define DBS_LEN             3
#define DBS_DEC             4

#define DBS_ALEN            4

#endif
