#define BESIDE "beside the script"
