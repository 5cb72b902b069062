// Making and retracting moves with the rosters, counts, material and both
// position hashes kept exact, and the table of position codes.
#include "board/makemove.h"

#include "board/board.h"
#include "board/squaresets.h"

// Castling and en passant change more than one piece's squares, so they are handled here, apart
// from the common path of making a move. Castling updates squares, rosters, hashes and square sets
// by hand, while en passant rebuilds them. The code table is shared by all threads and the hashes
// are per thread, so the table must be filled before any hash is built from it.
PositionCode positionCodes[2][7][64];
constinit thread_local uint32_t positionKey;
constinit thread_local uint32_t positionCheck;
constinit thread_local int16_t repetitionCount[2][256];

namespace {

inline void toggleCode(int side, int kind, int square) {
    positionKey ^= positionCodes[side][kind][square].key;
    positionCheck ^= positionCodes[side][kind][square].check;
}

}  // namespace

void updateRoster(int side, int q, int mode) {
    if (mode == rosterRemove)
        boardmove::removeFromRoster(side, q);
    else
        boardmove::appendToRoster(side, q);
}

// Tests, makes or retracts castling; kf and kt are the king's squares as the move was made, in
// every mode. For 4 to 6 the rook goes from 7 to 5, for 4 to 2 from 0 to 3.
int castlingMove(int side, int kf, int kt, int mode) {
    int rf, rt;
    if (kt > kf) {
        rf = kf + 3;
        rt = kt - 1;
    } else {
        rf = kf - 4;
        rt = kt + 1;
    }
    if (mode == testMode) return castlingAllowed(side, kf, kt) ? 1 : 0;
    if (mode == makeMode) {
        hasCastled[side] = 1;
        squareMoves[kf] += 1;
        squareMoves[rf] += 1;
    } else {
        hasCastled[side] = 0;
        squareMoves[kf] -= 1;
        squareMoves[rf] -= 1;
        // Swapping both pairs lets the code below carry the pieces back. The move counts come
        // first, while kf and rf still name the home squares.
        int t = kf;
        kf = kt;
        kt = t;
        t = rf;
        rf = rt;
        rt = t;
    }
    squarePiece[kt] = king;
    squareSide[kt] = int16_t(side);
    rosterSlot[kt] = 0;
    squarePiece[kf] = noPiece;
    squareSide[kf] = neutral;
    squarePiece[rt] = rook;
    squareSide[rt] = int16_t(side);
    // The rook keeps its roster slot, which must be copied before the roster entry is looked up
    // through rt.
    rosterSlot[rt] = rosterSlot[rf];
    squarePiece[rf] = noPiece;
    squareSide[rf] = neutral;
    pieceRoster[side][0] = int16_t(kt);
    pieceRoster[side][rosterSlot[rt]] = int16_t(rt);
    toggleCode(side, king, kf);
    toggleCode(side, king, kt);
    toggleCode(side, rook, rf);
    toggleCode(side, rook, rt);
    boardmove::toggleSquare(side, king, kf);
    boardmove::toggleSquare(side, king, kt);
    boardmove::toggleSquare(side, rook, rf);
    boardmove::toggleSquare(side, rook, rt);
    return 1;
}

void enPassantCapture(int capturedSide, int from, int to, int mode) {
    // The captured pawn is beside the start, not on the target: a capture from 36 to 43 removes
    // the one on 35.
    int p = to > from ? to - 8 : to + 8;
    if (mode == makeMode) {
        squarePiece[p] = noPiece;
        squareSide[p] = neutral;
    } else {
        squarePiece[p] = pawn;
        squareSide[p] = int16_t(capturedSide);
    }
    rebuildBoardState();
}

void applyMove(int side, const MoveNode& node, UndoValues& undo, int16_t& incrementalScore) {
    applyMoveInLine(side, node, undo, incrementalScore);
}

void retractMove(int side, const MoveNode& node, const UndoValues& undo) {
    retractMoveInLine(side, node, undo);
}

void fillPositionCodes() {
    // The fixed seed gives the same codes in every run; it also restarts the calling thread's
    // random sequence.
    seedRandom(1);
    for (int side = 0; side < 2; ++side)
        for (int kind = 1; kind <= 6; ++kind)
            for (int q = 0; q < 64; ++q) {
                // Each call gives 16 bits, so a 32-bit code takes two.
                uint32_t r1 = nextRandom(), r2 = nextRandom(), r3 = nextRandom(), r4 = nextRandom();
                positionCodes[side][kind][q].key = r1 + 65536u * r2;
                positionCodes[side][kind][q].check = r3 + 65536u * r4;
            }
}
