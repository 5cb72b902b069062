// placeholder until its owner lands
#include "search/search.h"
int32_t nodeCount;
int16_t captureAtPly[maxPly], pawnThreatAtPly[maxPly], moveScoreAtPly[maxPly];
void pickBestMove(int, int) {}
