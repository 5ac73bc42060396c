#define SECOND "given with -I"
