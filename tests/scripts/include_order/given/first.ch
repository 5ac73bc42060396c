#define FIRST "given with -I"
