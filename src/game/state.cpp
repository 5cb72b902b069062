// The shared game state, the random generator and the start of a new game.
#include "board/board.h"
#include "display/display.h"
#include "eval/eval.h"
#include "game/game.h"
#include "platform/platform.h"
#include "search/search.h"

// Holds the globals shared by the game, search and console code, a small random generator, and the
// reset to the standard start position. resetGame calls resetGameState for settings, search state
// and board, then sets up clock, record and screen. Settings come first because the search state
// copies lastIrreversiblePly from them.
PlayFlags playFlags;
GameLogEntry gameLog[gameLogCapacity];
int16_t gameLogLength;
// Negative outside a search; endProgram puts a value of 0 or more back into gameLogLength.
int16_t gameLengthInSearch = -1;

int16_t computer = black;
int16_t opponent = white;
int16_t depthLimit = 29;
int16_t Awindow = 90;
int16_t Bwindow = 90;
int16_t xwndw = 90;
int16_t contempt;
int16_t randomness;
int16_t lastIrreversiblePly = 1;
const char* const sideName[2] = {"White", "Black"};

uint32_t randomSeed = 1;

// The product wraps modulo 2^32 and the upper 16 bits are returned: seed 1 becomes 1103527590,
// which gives 16838.
uint16_t nextRandom() {
    randomSeed = randomSeed * 1103515245u + 12345u;
    return uint16_t(randomSeed >> 16);
}

void seedRandom(uint16_t value) {
    randomSeed = value;
}

void clearRepetitionCounts() {
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < 256; ++i) repetitionCount[side][i] = 0;
}

namespace {

// runProgram applies the command line's easy, hash and window after resetGame, since these
// assignments would overwrite them.
void resetSwitchesAndSettings() {
    playFlags.playsBoth = 0;
    playFlags.reverse = 0;
    playFlags.quit = 0;
    playFlags.post = 0;
    playFlags.gameOver = 0;
    playFlags.force = 0;
    playFlags.recaptureExtension = 1;
    playFlags.beep = 1;
    playFlags.easy = 1;
    playFlags.hash = 1;
    lastSecondsElapsed = 0;
    nodeCount = 0;
    randomness = 0;
    Awindow = 90;
    Bwindow = 90;
    xwndw = 90;
    depthLimit = 29;
    contempt = 0;
    gameLogLength = 0;
    lastIrreversiblePly = 1;
    // The from-square 12 is in the high byte, the to-square 20 in the low byte.
    hintMove = 0x0C14;  // e2e3
}

void resetSearchState() {
    minorsDeveloped[white] = minorsDeveloped[black] = 0;
    hasCastled[white] = hasCastled[black] = 0;
    captureAtPly[0] = 0;
    pawnThreatAtPly[0] = 0;
    positionalScore[0] = -noMoveYet;
    moveScoreAtPly[0] = -noMoveYet;
    opponent = white;
    computer = black;
    // The clock and the move number follow the human, who now plays White.
    clockSide = opponent;
    for (MoveNode& node : moveTree) node.from = node.to = 0;
    rehashLimit = 6;
    clearTable();
    iterationDepth = 0;
    // The fifty-move count starts with the game, as the repetition walk does.
    fiftyMoveStart = lastIrreversiblePly;
}

}  // namespace

void resetGameState() {
    gameStage = -1;
    kingPawnStage = -1;
    resetSwitchesAndSettings();
    clearRepetitionCounts();
    resetSearchState();
    fillPositionCodes();
    for (int q = 0; q < 64; ++q) {
        squarePiece[q] = startPiece[q];
        squareSide[q] = startSide[q];
        squareMoves[q] = 0;
    }
    rebuildBoardState();
}

void resetGame() {
    resetGameState();
    forgetMoveReports();
    clearScreen();
    // With a clock period or seconds per move already set, as by time arguments, the level menu is
    // skipped.
    if (gameClock.enabled == 1)
        startClockPeriod();
    else if (gameClock.secondsPerMove == 0)
        askLevel();
    // Must precede startGameRecord, which copies clockStart for the game's date.
    clockStart = timeOfDay();
    checkClock(clockMoveEnd);
    startGameRecord(white);
    redrawScreen();
}
