// Endings against a bare king: drive the lone king to the edge, know the bishop
// and knight mate, and judge whether the lone king catches a pawn.
#include "eval/eval.h"

namespace {

// Subtracted at the lone king's square: the nearer the centre, the worse for the
// stronger side.
constexpr int16_t kingCentre[64] = {0,  8,  16, 24, 24, 16, 8,  0,   //
                                    8,  32, 40, 48, 48, 40, 32, 8,   //
                                    16, 40, 56, 64, 64, 56, 40, 16,  //
                                    24, 48, 64, 72, 72, 64, 48, 24,  //
                                    24, 48, 64, 72, 72, 64, 48, 24,  //
                                    16, 40, 56, 64, 64, 56, 40, 16,  //
                                    8,  32, 40, 48, 48, 40, 32, 8,   //
                                    0,  8,  16, 24, 24, 16, 8,  0};

// For a bishop on dark squares, read at the lone king's square: mate happens in the
// corners of the bishop's colour.
constexpr int16_t bishopKnightMate[64] = {99, 90, 80, 70, 60, 50, 40, 40,  //
                                          90, 80, 60, 50, 40, 30, 20, 40,  //
                                          80, 60, 40, 30, 20, 10, 30, 50,  //
                                          70, 50, 30, 10, 0,  20, 40, 60,  //
                                          60, 40, 20, 0,  10, 30, 50, 70,  //
                                          50, 30, 10, 20, 30, 40, 60, 80,  //
                                          40, 20, 30, 40, 50, 60, 80, 90,  //
                                          40, 40, 50, 60, 70, 80, 90, 99};

// The square in front of the pawn that its king wants to reach: two ahead, one ahead
// from the seventh rank, the pawn's own square when it stands on the last rank.
int keySquare(int side, int p) {
    const int r = p >> 3;
    if (side == white) return r < 6 ? p + 16 : r == 6 ? p + 8 : p;
    return r > 1 ? p - 16 : r == 1 ? p - 8 : p;
}

}  // namespace

int16_t scorePawnEnding(int sideToMove, int strong, int weak, int strongKing, int weakKing, int p) {
    const int r = p >> 3;
    const int base = rosterSize[strong] == 1 ? 50 : 120;
    const int kingRank = weakKing >> 3;
    int value;
    if (strong == white) {
        const int e = sideToMove == weak ? r - 1 : r;
        const bool inside = kingRank >= e && kingDistance[p][weakKing] < 8 - e;
        value = inside ? base + 10 * r : 500 + 50 * r;
    } else {
        const int e = sideToMove == weak ? r + 1 : r;
        const bool inside = kingRank <= e && kingDistance[p][weakKing] < e + 1;
        value = inside ? base + 10 * (7 - r) : 500 + 50 * (7 - r);
    }
    const int k = keySquare(strong, p);
    value += 8 * (manhattanDistance[weakKing][k] - manhattanDistance[strongKing][k]);
    return int16_t(value);
}

int16_t scoreBishopKnightMate(int strong, int strongKing, int weakKing) {
    int bishopSquare = -1;
    for (int q = 0; q < 64; ++q) {
        if (squarePiece[q] == bishop) bishopSquare = q;
    }
    const bool dark = bishopSquare < 0 || (bishopSquare & 7) % 2 == (bishopSquare >> 3) % 2;
    const int index = dark ? weakKing : weakKing ^ 7;  // light bishop: files mirrored
    return int16_t(pieceMaterial[strong] - 300 + bishopKnightMate[index] -
                   manhattanDistance[strongKing][weakKing] -
                   kingDistance[pieceRoster[strong][1]][weakKing] -
                   kingDistance[pieceRoster[strong][2]][weakKing]);
}

void scoreBareKing(int side, int16_t& score) {
    refreshStageWeights();
    const int strong = material[white] > material[black] ? white : black;
    const int weak = opposingSide[strong];
    const int strongKing = pieceRoster[strong][0], weakKing = pieceRoster[weak][0];
    int s = 0;
    if (pawnMaterial[strong] > 0) {
        for (int slot = 1; slot <= rosterSize[strong]; ++slot) {
            s += scorePawnEnding(side, strong, weak, strongKing, weakKing,
                                 pieceRoster[strong][slot]);
        }
        if (engineEndings && rookPawnHeld(strong, weakKing)) s = nearlyDrawn(s);
    } else if (pieceMaterial[strong] == 705) {
        s = engineEndings ? scoreBishopKnightCorner(strong, strongKing, weakKing)
                          : scoreBishopKnightMate(strong, strongKing, weakKing);
    } else if (pieceMaterial[strong] > 355) {
        s = pieceMaterial[strong] - 2 * kingDistance[strongKing][weakKing] - kingCentre[weakKing] +
            500;
        if (engineEndings) s = bareKingMatingChances(strong, s);
    }
    score = int16_t(side == strong ? s : -s);
}
