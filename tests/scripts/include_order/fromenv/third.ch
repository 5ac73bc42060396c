#define THIRD "from INCLUDE"
