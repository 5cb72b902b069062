// The two inspection commands: every piece's score written on its square, and the
// score a chosen piece would get on every square.
#include <bit>
#include <cstring>

#include "board/board.h"
#include "display/display.h"
#include "eval/eval.h"
#include "game/game.h"
#include "platform/platform.h"
#include "search/search.h"

// Puts the cursor where the number of square goes, over the square's contents.
static void placeCursorOn(int square) {
    int file = square & 7, rank = square >> 3;
    if (playFlags.reverse) {
        file = 7 - file;
        rank = 7 - rank;
    }
    moveCursor(5 * file + 4, 2 * (7 - rank) + 5);
}

static void showBlankSquare(int square) {
    placeCursorOn(square);
    consoleWrite("   ");
}

void showSquareValue(int square) {
    if (squareSide[square] == neutral) {
        showBlankSquare(square);
        return;
    }
    placeCursorOn(square);
    int16_t score;
    scorePieces(squareSide[square], score);
    consolePrintf("%3d ", squareValue[square]);
}

// The score of the whole position for the human's side. Like the root score of a
// search, it counts the hung pieces on top of the scorings made for the numbers.
static void showPositionScore() {
    int16_t score;
    scorePieces(opponent, score);
    putScore(score);
}

void showValues() {
    prepareEvaluation();
    for (int q = 0; q < 64; ++q) showSquareValue(q);
    markBoardCovered();
    showPositionScore();
}

// The kind named by letter, in either case; 0 when it names none.
static int16_t kindOfLetter(char letter) {
    static const char upper[] = " PNBRQK", lower[] = " pnbrqk";
    for (int16_t k = king; k >= pawn; --k) {
        if (letter == upper[k] || letter == lower[k]) return k;
    }
    return noPiece;
}

// The square sets as the trial's scoring reads them: the pieces each side's
// roster names, by kind (the ones scored), and all the pieces on the board, by
// side (the ones in a slider's way). The own piece whose roster slot the trial
// piece took stays on the board, and a slider's scan must meet it as what it is
// (a pawn stops the scan): it joins the set of its kind, scored but shown nowhere.
static void setTrialSquareSets() {
    for (auto& sets : pieceSquares) {
        for (uint64_t& set : sets) set = 0;
    }
    for (int q = 0; q < 64; ++q) {
        if (squarePiece[q] != noPiece) pieceSquares[squareSide[q]][0] |= uint64_t(1) << q;
    }
    uint64_t named = 0;
    for (int side = white; side <= black; ++side) {
        for (int slot = 0; slot <= rosterSize[side]; ++slot) {
            const int q = pieceRoster[side][slot];
            named |= uint64_t(1) << q;
            if (squarePiece[q] != noPiece) pieceSquares[side][squarePiece[q]] |= uint64_t(1) << q;
        }
    }
    for (uint64_t unnamed = (pieceSquares[white][0] | pieceSquares[black][0]) & ~named;
         unnamed != 0; unnamed &= unnamed - 1) {
        const int q = std::countr_zero(unnamed);
        pieceSquares[squareSide[q]][squarePiece[q]] |= uint64_t(1) << q;
    }
}

// Shows on square the score of a piece of kind and side placed there, with the rest
// of the board as it is; the board and the rosters are restored afterwards. An enemy
// piece standing there leaves its roster for the trial (the king keeps its slot), so
// that it is not scored in the trial piece's place.
static void showTrialPiece(int square, int kind, int side) {
    const int enemy = opposingSide[side];
    const int16_t piece = squarePiece[square], owner = squareSide[square];
    const int16_t slotSquare = pieceRoster[side][1], size = rosterSize[side];
    const int16_t enemySize = rosterSize[enemy];
    const int enemySlot = owner == enemy ? rosterSlot[square] : 0;
    if (enemySlot > 0) {
        pieceRoster[enemy][enemySlot] = pieceRoster[enemy][enemySize];
        rosterSize[enemy] = int16_t(enemySize - 1);
    }
    squarePiece[square] = int16_t(kind);
    squareSide[square] = int16_t(side);
    pieceRoster[side][1] = int16_t(square);
    // A side with only its king gets a slot for the trial piece.
    if (rosterSize[side] < 1) rosterSize[side] = 1;
    uint64_t savedSets[2][7];
    std::memcpy(savedSets, pieceSquares, sizeof savedSets);
    setTrialSquareSets();
    // No piece scores 0.
    squareValue[square] = 0;
    showSquareValue(square);
    std::memcpy(pieceSquares, savedSets, sizeof savedSets);
    rosterSize[side] = size;
    pieceRoster[side][1] = slotSquare;
    squarePiece[square] = piece;
    squareSide[square] = owner;
    if (enemySlot > 0) {
        rosterSize[enemy] = enemySize;
        pieceRoster[enemy][enemySize] = pieceRoster[enemy][enemySlot];
        pieceRoster[enemy][enemySlot] = int16_t(square);
    }
}

void showTestPieceValues() {
    prepareEvaluation();
    putMessage("Enter piece: ");
    char word[80];
    readWord(word, sizeof word);
    int side = -1;
    if (word[0] == 'w' || word[0] == 'W') side = white;
    if (word[0] == 'b' || word[0] == 'B') side = black;
    const int kind = side < 0 ? noPiece : kindOfLetter(word[1]);
    for (int q = 0; q < 64; ++q) {
        if (side < 0) {
            showBlankSquare(q);
        } else {
            showTrialPiece(q, kind, side);
        }
    }
    markBoardCovered();
    showPositionScore();
}
