// placeholder until its owner lands
#include "search/search.h"
int16_t iterationDepth;
int16_t principalVariation[maxPly];
int16_t hintMove;
void thinkAndMove(int, int) {}
