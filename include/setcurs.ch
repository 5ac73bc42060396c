/*
 * setcurs.ch: the cursor shapes of SetCursor() and Set( _SET_CURSOR ).
 */
#ifndef _SETCURS_CH
#define _SETCURS_CH

#define SC_NONE             0
#define SC_NORMAL           1
#define SC_INSERT           2
#define SC_SPECIAL1         3
#define SC_SPECIAL2         4

#endif
