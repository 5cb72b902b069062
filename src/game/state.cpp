// The start of a new game in the console: the settings, the clocks or the level menu, the screen.
#include "board/board.h"
#include "display/display.h"
#include "engine/engine.h"
#include "eval/eval.h"
#include "game/game.h"
#include "platform/platform.h"
#include "search/search.h"

void resetGame() {
    resetGameState();
    forgetMoveReports();
    clearScreen();
    if (gameClock.enabled == 1)
        startShownClockPeriod();
    else if (gameClock.secondsPerMove == 0)
        askLevel();
    clockStart = timeOfDay();
    showCheckedClock(clockMoveEnd);
    startGameRecord(white);
    redrawScreen();
}
