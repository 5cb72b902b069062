// The board consistency check: everything that making and retracting moves keeps
// up to date (rosters, counts, material, square sets, hashes), compared with what
// the squares themselves say. Debug builds assert
// it around every make and retract, so that a fault in the incremental state
// stops at the move that made it.
#include "board/board.h"

namespace {

// Has to run first, because the later checks use kind and side as array indexes. It adds to pieces
// and kings without clearing them, so the caller passes both zeroed. Like the other checks it
// returns nullptr when it finds nothing.
const char* checkSquares(int16_t pieces[2], int16_t kings[2]) {
    for (int q = 0; q < 64; ++q) {
        const int kind = squarePiece[q], side = squareSide[q];
        if (kind < noPiece || kind > king) return "a square holds no piece kind";
        if (side < white || side > neutral) return "a square holds no side";
        // Also catches a piece with the neutral side, so from here on the side of a piece is 0 or
        // 1 and fits the two-entry arrays.
        if ((kind == noPiece) != (side == neutral)) return "an empty square with a side";
        if (kind == noPiece) continue;
        pieces[side] += 1;
        if (kind == king) kings[side] += 1;
    }
    return nullptr;
}

const char* checkRoster(int side, int16_t pieces) {
    const int size = rosterSize[side];
    // rosterSize is the index of the last used slot, not the count: a lone king gives 0, 16 pieces
    // give 15. The limit keeps the loop below within the 16 slots.
    if (size < 0 || size > 15 || size + 1 != pieces) return "a roster size that is not the count";
    const int kingSquare = pieceRoster[side][0];
    if (kingSquare < 0 || kingSquare > 63 || squarePiece[kingSquare] != king ||
        squareSide[kingSquare] != side)
        return "a roster without its king first";
    for (int slot = 0; slot <= size; ++slot) {
        const int q = pieceRoster[side][slot];
        if (q < 0 || q > 63 || squareSide[q] != side) return "a roster entry on a wrong square";
        if (slot > 0 && squarePiece[q] == king) return "a king outside the first slot";
        // A square knows one slot, so none can be listed twice. With the size matching the piece
        // count, the roster then holds each piece of the side exactly once.
        if (rosterSlot[q] != slot) return "a square that does not know its roster slot";
    }
    return nullptr;
}

const char* checkCounts() {
    int16_t pawns[2][8] = {}, pieceMaterial[2] = {}, pawnValue[2] = {};
    uint64_t squares[2][7] = {};
    uint32_t key = 0, check = 0;
    for (int q = 0; q < 64; ++q) {
        const int kind = squarePiece[q], side = squareSide[q];
        if (kind == noPiece) continue;
        // King and pawns count too: the start position gives 800 + 700 + 710 + 1100 + 1100 + 1200
        // = 5610 a side.
        pieceMaterial[side] += pieceValue[kind];
        if (kind == pawn) {
            pawns[side][q & 7] += 1;
            pawnValue[side] += 100;
        }
        // XOR does not depend on order, so going through the squares gives the same hash as any
        // sequence of moves that led here.
        key ^= positionCodes[side][kind][q].key;
        check ^= positionCodes[side][kind][q].check;
        squares[side][0] |= uint64_t(1) << q;
        squares[side][kind] |= uint64_t(1) << q;
    }
    for (int side = white; side <= black; ++side) {
        for (int file = 0; file < 8; ++file)
            if (pawnCount[side][file] != pawns[side][file]) return "a pawn count per file";
        if (material[side] != pieceMaterial[side]) return "the material";
        if (pawnMaterial[side] != pawnValue[side]) return "the pawn material";
        for (int kind = 0; kind <= king; ++kind)
            if (pieceSquares[side][kind] != squares[side][kind]) return "the square sets";
    }
    if (positionKey != key || positionCheck != check) return "the position hashes";
    return nullptr;
}

}  // namespace

bool boardIsConsistent(const char** fault) {
    int16_t pieces[2] = {0, 0}, kings[2] = {0, 0};
    const char* problem = checkSquares(pieces, kings);
    if (problem == nullptr && (kings[white] != 1 || kings[black] != 1))
        problem = "a side without exactly one king";
    // The first problem found ends the checking, so no later check reads state that an earlier one
    // has refused.
    for (int side = white; problem == nullptr && side <= black; ++side)
        problem = checkRoster(side, pieces[side]);
    if (problem == nullptr) problem = checkCounts();
    // -1 means no square; otherwise it must be an empty square of the third to sixth rank.
    if (problem == nullptr && enPassantSquare != -1 &&
        (enPassantSquare < 16 || enPassantSquare >= 48 || squareSide[enPassantSquare] != neutral))
        problem = "an en passant square that no double step left";
    if (fault != nullptr) *fault = problem;
    return problem == nullptr;
}
