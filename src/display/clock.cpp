// The clocks on the screen: the running side's clock while the computer thinks and
// after each move, both clocks on a full redraw.
#include "board/board.h"
#include "display/display.h"
#include "platform/platform.h"
#include "search/search.h"

namespace {

constexpr int clockColumn = 20;
constexpr int topClockRow = 2, bottomClockRow = 23;

int clockRow(int side) {
    const bool top = (side == black) != (playFlags.reverse != 0);
    return top ? topClockRow : bottomClockRow;
}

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

void showCheckedClock(int mode) {
    if (checkClock(mode)) showClock();
}

void startShownClockPeriod() {
    startClockPeriod();
    showClock();
}
