// The human's typed move: found on the board, refused with its message on the message
// line, or played, drawn, logged and charged to the human's clock.
#include "board/board.h"
#include "display/display.h"
#include "game/game.h"
#include "search/search.h"

int16_t typedMoveMatches;

namespace {

// The move that the last make-only call played, kept so that it can be taken back.
MoveNode keptNode;
UndoValues keptUndo;
int16_t keptScore;
bool keptMoveMade = false;

// The message line's word on a typed move that cannot be played.
void showFault(TypedMoveFault fault) {
    if (fault == TypedMoveFault::ambiguous) putMessage("Ambiguous Move!");
    if (fault == TypedMoveFault::gameTooLong) putMessage("Game too long");
    if (fault == TypedMoveFault::illegal) putMessage("Illegal Move!!");
}

// Completes a move of the game typed by the human: display, irreversible-move
// bookkeeping, the log entry and the human's clock.
void recordTypedMove() {
    const int from = keptNode.from, to = keptNode.to;
    refreshBoard(from, to, 0, keptNode.flags);
    if (squarePiece[to] == pawn || (keptNode.flags & (captureFlag | castleFlag)) != 0) {
        lastIrreversiblePly = gameLogLength;
        clearRepetitionCounts();
    }
    GameLogEntry& entry = gameLog[gameLogLength];
    entry.score = 0;
    entry.depth = 0;
    entry.nodes = 0;
    showCheckedClock(clockMoveEnd);
    entry.time = int16_t(secondsElapsed);
    gameClock.secondsLeft[opponent] -= secondsElapsed;
    gameClock.movesLeft[opponent] -= 1;
}

}  // namespace

int playTypedMove(const char* text, int mode, int16_t& word) {
    word = 0;
    if (mode == retractMode) {
        // Nothing to take back unless a make-only call left its move on the board.
        if (keptMoveMade) retractMove(opponent, keptNode, keptUndo);
        keptMoveMade = false;
        return 0;
    }
    const TypedMove typed = matchTypedMove(text, opponent);
    typedMoveMatches = typed.matches;
    if (typed.fault != TypedMoveFault::none) {
        showFault(typed.fault);
        return 0;
    }
    keptNode = typed.move;
    // The game record notes the move as it stands before it is made.
    if (mode == playMode) recordGameMove(opponent, keptNode, false);
    applyMove(opponent, keptNode, keptUndo, keptScore);
    if (mode == makeMode) {
        keptMoveMade = true;
        return 1;
    }
    recordTypedMove();
    word = moveWordOf(keptNode.from, keptNode.to);
    moveText(keptNode.from, keptNode.to, 0);
    return 1;
}
