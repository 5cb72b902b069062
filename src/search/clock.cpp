// The clocks of both sides, the time-out test of the search, the clock display
// and the level menu.
#include "board/board.h"
#include "display/display.h"
#include "platform/platform.h"
#include "search/search.h"

GameClock gameClock;
int32_t clockStart, secondsElapsed, lastSecondsElapsed, moveBudget, budgetAdjustment, ponderTime,
    nodeRate;
uint32_t nextClockCheck;
int16_t clockSide;

namespace {

constexpr int clockColumn = 20;
constexpr int topClockRow = 2, bottomClockRow = 23;

struct Level {
    const char* menuLine;
    int16_t moves;
    int16_t minutes;
};
constexpr Level levels[10] = {
    {" 1.   60 moves in   5 minutes", 60, 5},   {" 2.   60 moves in  15 minutes", 60, 15},
    {" 3.   60 moves in  30 minutes", 60, 30},  {" 4.   40 moves in  30 minutes", 40, 30},
    {" 5.   40 moves in  60 minutes", 40, 60},  {" 6.   40 moves in 120 minutes", 40, 120},
    {" 7.   40 moves in 240 minutes", 40, 240}, {" 8.    1 move  in  15 minutes", 1, 15},
    {" 9.    1 move  in  60 minutes", 1, 60},   {"10.    1 move  in 600 minutes", 1, 600},
};

int clockRow(int side) {
    const bool top = (side == black) != (playFlags.reverse != 0);
    return top ? topClockRow : bottomClockRow;
}

void showLevelMenu() {
    clearScreen();
    moveCursor(32, 2);
    consoleWrite("CHESS");
    for (int i = 0; i < 10; ++i) {
        moveCursor(clockColumn, 4 + i);
        consoleWrite(levels[i].menuLine);
    }
}

}  // namespace

void checkClock(int mode) {
    secondsElapsed = timeOfDay() - clockStart;
    if (secondsElapsed < 0) secondsElapsed = 0;
    nextClockCheck += 50;
    if (secondsElapsed <= lastSecondsElapsed && mode != clockMoveEnd) return;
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
    showClock();
}

namespace {

// What each side's clock last showed with no control in force: the time of its move.
int32_t lastMoveSeconds[2];

// Writes side's clock showing the given number of seconds; negative minutes and
// seconds show as 0.
void putClock(int side, int32_t shown) {
    int32_t minutes = shown / 60;
    int32_t seconds = shown - 60 * minutes;
    if (minutes < 0) minutes = 0;
    if (seconds < 0) seconds = 0;
    moveCursor(clockColumn, clockRow(side));
    consolePrintf("%d:%2d   ", int(minutes), int(seconds));
}

}  // namespace

void showClock() {
    const int side = clockSide == black ? black : white;
    if (gameClock.enabled) {
        putClock(side, gameClock.secondsLeft[side] - secondsElapsed);
    } else {
        lastMoveSeconds[side] = secondsElapsed;
        putClock(side, secondsElapsed);
    }
    if (playFlags.post) putNodes(nodeCount, nodeRate);
    consoleFlush();
}

void showBothClocks() {
    const int running = clockSide == black ? black : white;
    int32_t current = timeOfDay() - clockStart;
    if (current < 0) current = 0;
    for (int side = white; side <= black; ++side) {
        if (gameClock.enabled)
            putClock(side, gameClock.secondsLeft[side] - (side == running ? current : 0));
        else
            putClock(side, side == running ? current : lastMoveSeconds[side]);
    }
    consoleFlush();
}

void forgetMoveTimes() {
    lastMoveSeconds[white] = lastMoveSeconds[black] = 0;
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

void askLevel() {
    showLevelMenu();
    gameClock.operatorTime = 1;
    gameClock.movesPerControl = 60;
    gameClock.minutesPerControl = 5;
    moveCursor(clockColumn, 17);
    consoleWrite("Enter Level: ");
    consoleFlush();
    readLong(gameClock.secondsPerMove);
    const int16_t level = int16_t(gameClock.secondsPerMove);
    if (level >= 1 && level <= 10) {
        gameClock.movesPerControl = levels[level - 1].moves;
        gameClock.minutesPerControl = levels[level - 1].minutes;
    }
    gameClock.enabled = gameClock.movesPerControl > 1 ? 1 : 0;
    startClockPeriod();
    redrawScreen();
}
