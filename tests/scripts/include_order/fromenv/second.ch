#define SECOND "from INCLUDE"
