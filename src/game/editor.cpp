// The board editor: setting up any position square by square.
#include <cstring>

#include "board/board.h"
#include "display/display.h"
#include "game/game.h"
#include "platform/platform.h"
#include "search/search.h"

namespace {

constexpr size_t editWordSize = 80;

void showMenu() {
    moveCursor(46, 3);
    consoleWrite(".   Exit to main");
    moveCursor(46, 4);
    consoleWrite("#   Clear board");
    moveCursor(46, 5);
    consoleWrite("c   Change sides");
    moveCursor(46, 7);
    consoleWrite("Enter piece & location: ");
}

// Applies one typed word: '#' clears the board, 'c' or 'C' switches the colour, and a letter
// followed by a square puts that piece there (a letter that is no piece empties the square).
void applyEditWord(const char* word, int16_t& colour) {
    if (word[0] == '#') {
        for (int q = 0; q < 64; ++q) {
            squarePiece[q] = noPiece;
            squareSide[q] = neutral;
            showSquare(q);
        }
    }
    if (word[0] == 'c' || word[0] == 'C') colour = opposingSide[colour];
    if (std::strlen(word) < 3) return;
    const int q = squareNamed(word[1], word[2]);
    if (q < 0) return;
    int kind = 0;
    for (int k = king; k >= pawn; --k) {
        if (word[0] == " PNBRQK"[k] || word[0] == " pnbrqk"[k]) {
            kind = k;
            break;
        }
    }
    squarePiece[q] = int16_t(kind);
    squareSide[q] = kind > 0 ? colour : neutral;
    showSquare(q);
}

// The reason the board cannot be played from, or nullptr when it can.
const char* editedBoardFault() {
    int kings[2] = {0, 0}, pieces[2] = {0, 0};
    for (int q = 0; q < 64; ++q) {
        int side = squareSide[q];
        if (squarePiece[q] == noPiece || (side != white && side != black)) continue;
        pieces[side] += 1;
        if (squarePiece[q] == king) kings[side] += 1;
    }
    if (kings[white] != 1 || kings[black] != 1) return "Each side needs one king";
    if (pieces[white] > 16 || pieces[black] > 16) return "At most 16 pieces a side";
    return nullptr;
}

}  // namespace

void editPosition() {
    int16_t savedPiece[64], savedSide[64];
    std::memcpy(savedPiece, squarePiece, sizeof savedPiece);
    std::memcpy(savedSide, squareSide, sizeof savedSide);

    // The position is set up anew: the report of the last search and move is gone.
    forgetMoveReports();
    redrawScreen();
    showMenu();
    int16_t colour = white;
    // A refusal stays on the message line, where the colour is shown, until the next word.
    bool refusalShown = false, refusalToClear = false;
    for (;;) {
        if (!refusalShown) {
            moveCursor(46, 6);
            consolePrintf("Editing: %s", sideName[colour]);
            if (refusalToClear) clearToLineEnd();
            refusalToClear = false;
        }
        moveCursor(70, 7);
        clearToLineEnd();
        char word[editWordSize] = "";
        if (!readWord(word, sizeof word)) {
            // No more input: the game goes on from the position it had before editing.
            std::memcpy(squarePiece, savedPiece, sizeof savedPiece);
            std::memcpy(squareSide, savedSide, sizeof savedSide);
            redrawScreen();
            return;
        }
        refusalToClear = refusalShown;
        refusalShown = false;
        applyEditWord(word, colour);
        if (word[0] != '.') continue;
        const char* fault = editedBoardFault();
        if (fault == nullptr) break;
        putMessage(fault);
        refusalShown = true;
    }

    for (int q = 0; q < 64; ++q) squareMoves[q] = squarePiece[q] == startPiece[q] ? 0 : 10;
    gameLogLength = 0;
    lastIrreversiblePly = 1;
    clearRepetitionCounts();
    iterationDepth = 0;
    rebuildBoardState();
    // The game goes on from the edited position, the human to move.
    startGameRecord(opponent);
    redrawScreen();
}
