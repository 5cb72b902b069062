// The clocks of both sides and the time-out test of the console's search.
#include "board/board.h"
#include "platform/platform.h"
#include "search/search.h"

GameClock gameClock;
int32_t clockStart, secondsElapsed, lastSecondsElapsed, moveBudget, budgetAdjustment, ponderTime,
    nodeRate;
uint32_t nextClockCheck;
int16_t clockSide;

bool checkClock(int mode) {
    secondsElapsed = timeOfDay() - clockStart;
    if (secondsElapsed < 0) secondsElapsed = 0;
    nextClockCheck += 50;
    if (secondsElapsed <= lastSecondsElapsed && mode != clockMoveEnd) return false;
    // The first iteration always completes, however long it takes.
    if (budgetUsedUp(secondsElapsed)) playFlags.timeUp = 1;
    lastSecondsElapsed = secondsElapsed;
    if (mode == clockMoveEnd) {
        clockStart = timeOfDay();
        lastSecondsElapsed = 0;
    }
    const int32_t thinking = secondsElapsed + ponderTime;
    nodeRate = (secondsElapsed > 0 && thinking > 0) ? nodeCount / thinking : 0;
    nextClockCheck = nodeCount + 50;
    return true;
}

void startClockPeriod() {
    if (gameClock.enabled) {
        for (int side = white; side <= black; ++side) {
            gameClock.movesLeft[side] = gameClock.movesPerControl;
            gameClock.secondsLeft[side] = 60 * int32_t(gameClock.minutesPerControl);
        }
    } else {
        for (int side = white; side <= black; ++side) {
            gameClock.movesLeft[side] = 0;
            gameClock.secondsLeft[side] = 0;
        }
        gameClock.secondsPerMove = 60 * int32_t(gameClock.minutesPerControl);
    }
    // The period starts now: its first display shows the full time.
    clockStart = timeOfDay();
    secondsElapsed = 0;
    checkClock(clockMoveEnd);
}
