/*
 * memoedit.ch: what MemoEdit() tells its user function (the mode) and what the function answers.
 */
#ifndef _MEMOEDIT_CH
#define _MEMOEDIT_CH

/* modes */
#define ME_IDLE             0
#define ME_UNKEY            1
#define ME_UNKEYX           2
#define ME_INIT             3

/* answers */
#define ME_DEFAULT          0
#define ME_IGNORE          32
#define ME_DATA            33
#define ME_TOGGLEWRAP      34
#define ME_TOGGLESCROLL    35
#define ME_WORDRIGHT      100
#define ME_BOTTOMRIGHT    101

#endif
