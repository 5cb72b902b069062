// The endings the protocol engine judges beyond the console: material that
// cannot mate, the rook pawn whose promotion square the bishop does not cover,
// and the corner where the bishop and knight mate.
#include <algorithm>
#include <bit>

#include "board/squaresets.h"
#include "eval/eval.h"

bool engineEndings = false;

namespace {

// a1 is dark: a1, c1, e1, g1 on the first rank, b2, d2, f2, h2 on the second.
constexpr uint64_t darkSquares = 0xAA55AA55AA55AA55u;

// King steps from the lone king's square to the nearer corner where the bishop of
// the colour can give mate: a1 and h8 for a dark bishop, a8 and h1 for a light one.
constexpr int stepsToMatingCorner(int q, bool dark) {
    const int f = q & 7, r = q >> 3;
    return dark ? std::min(std::max(f, r), std::max(7 - f, 7 - r))
                : std::min(std::max(f, 7 - r), std::max(7 - f, r));
}

// How many rings the square lies out from the four centre squares: 0 there, 3 on the edge.
constexpr int ringFromCentre(int q) {
    const int f = q & 7, r = q >> 3;
    const int file = f < 4 ? 3 - f : f - 4, rank = r < 4 ? 3 - r : r - 4;
    return std::max(file, rank);
}

// By the bishop's colour (light, dark) and the lone king's square: higher the nearer
// the king stands to a corner of the bishop's colour and to the edge. The diagonal
// that joins the two corners of the other colour is the line the attacker likes
// least, its corners no better for him than the centre: the defending king that
// shelters in such a corner is worth driving out, and every step it is pushed along
// the edge toward the bishop's corner counts.
struct CornerTable {
    int16_t value[2][64];
};

constexpr CornerTable makeCornerTable() {
    CornerTable table{};
    for (int dark = 0; dark < 2; ++dark) {
        for (int q = 0; q < 64; ++q) {
            table.value[dark][q] =
                int16_t(20 * (7 - stepsToMatingCorner(q, dark != 0)) + 20 * ringFromCentre(q));
        }
    }
    return table;
}

constexpr CornerTable bishopKnightCorner = makeCornerTable();

}  // namespace

bool onlyBishopsOfOneColour(int side) {
    const uint64_t* pieces = pieceSquares[side];
    if ((pieces[knight] | pieces[rook] | pieces[queen]) != 0) return false;
    return (pieces[bishop] & darkSquares) == 0 || (pieces[bishop] & ~darkSquares) == 0;
}

int16_t scoreBishopKnightCorner(int strong, int strongKing, int weakKing) {
    const uint64_t bishops = pieceSquares[strong][bishop];
    const int dark = (bishops & darkSquares) != 0 ? 1 : 0;
    const int knightSquare = std::countr_zero(pieceSquares[strong][knight]);
    return int16_t(pieceMaterial[strong] - 300 + bishopKnightCorner.value[dark][weakKing] -
                   6 * manhattanDistance[strongKing][weakKing] -
                   2 * kingDistance[knightSquare][weakKing]);
}

int16_t bareKingMatingChances(int strong, int score) {
    if (onlyBishopsOfOneColour(strong)) return 0;
    const uint64_t* pieces = pieceSquares[strong];
    if ((pieces[bishop] | pieces[rook] | pieces[queen]) == 0 && std::popcount(pieces[knight]) <= 2)
        return nearlyDrawn(score);
    return int16_t(score);
}

bool rookPawnHeld(int strong, int weakKing) {
    const uint64_t pawns = pieceSquares[strong][pawn];
    constexpr uint64_t fileA = 0x0101010101010101u, fileH = fileA << 7;
    const uint64_t file = (pawns & ~fileA) == 0 ? fileA : (pawns & ~fileH) == 0 ? fileH : 0;
    if (pawns == 0 || file == 0) return false;
    const int promotion = (file == fileA ? 0 : 7) + (strong == white ? 56 : 0);
    const uint64_t promotionColour = (darkSquares >> promotion) & 1 ? darkSquares : ~darkSquares;
    if ((pieceSquares[strong][bishop] & promotionColour) != 0) return false;
    const uint64_t* pieces = pieceSquares[strong];
    if ((pieces[knight] | pieces[rook] | pieces[queen]) != 0) return false;
    return kingDistance[weakKing][promotion] <= 1;
}

int16_t heldRookPawnScore(int16_t score) {
    const int strong = material[white] == 1200 ? black : white;
    const int weak = opposingSide[strong];
    if (material[weak] != 1200 || !rookPawnHeld(strong, pieceRoster[weak][0])) return score;
    return nearlyDrawn(score);
}

int16_t knownDrawScore(int side, int16_t score) {
    const int other = opposingSide[side];
    // Without pawns on the board a rook or less does not win against pieces.
    const auto cannotWin = [](int strong) {
        const bool pawnless = pawnMaterial[strong] + pawnMaterial[opposingSide[strong]] == 0;
        return pawnMaterial[strong] == 0 &&
               (pieceMaterial[strong] <= pieceValue[bishop] || onlyBishopsOfOneColour(strong) ||
                (pawnless && pieceMaterial[strong] <= pieceValue[rook]));
    };
    if ((score > 0 && cannotWin(side)) || (score < 0 && cannotWin(other))) return 0;
    if (material[white] == 1200 || material[black] == 1200) return heldRookPawnScore(score);
    return score;
}
