#define FIRST "beside the script"
