// A new game without the screen and the clocks: every setting and counter back to its
// default, the start position, an empty transposition table.
#include "board/board.h"
#include "engine/engine.h"
#include "eval/eval.h"
#include "search/search.h"

namespace {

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
