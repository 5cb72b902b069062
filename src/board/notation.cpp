// placeholder until its owner lands
#include "board/board.h"
char moveStrings[4][6];
void moveText(int, int, int) {}
int parseTypedMove(const char*, int, int16_t& word) { word = 0; return 0; }
