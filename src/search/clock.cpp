// placeholder until its owner lands
#include "search/search.h"
GameClock gameClock;
int32_t clockStart, secondsElapsed, lastSecondsElapsed, moveBudget, budgetAdjustment, ponderTime,
    nextClockCheck, nodeRate;
int16_t clockSide;
void checkClock(int) {}
void showClock() {}
void startClockPeriod() {}
void askLevel() {}
