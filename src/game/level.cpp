// The level menu: ten time controls, chosen by number at the start of a game.
#include "board/board.h"
#include "display/display.h"
#include "game/game.h"
#include "platform/platform.h"
#include "search/search.h"

namespace {

constexpr int clockColumn = 20;

// Each row states its limits twice: the menu prints menuLine, while askLevel takes moves and
// minutes, so a change must touch both.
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

// The 60 moves in 5 minutes set first stay in force for an answer outside 1 to 10. A valid answer
// picks row level - 1: 4 reads levels[3], 40 moves in 30 minutes.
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
    // Levels of a single move run without the move-period clock: 9 gives moves 1 and minutes 60,
    // hence enabled 0, while 1 to 7 give 1.
    gameClock.enabled = gameClock.movesPerControl > 1 ? 1 : 0;
    startShownClockPeriod();
    redrawScreen();
}
