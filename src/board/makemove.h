// Making and retracting a move, in line: the one body of applyMove and
// retractMove, which the search also takes into its loop, so that it does not
// pay a call's saving and restoring of registers for every move of the tree.
#pragma once

#include <cassert>

#include "board/board.h"

namespace boardmove {

// Takes the piece on q out of side's roster; the pieces after it move up a slot.
inline void removeFromRoster(int side, int q) {
    rosterSize[side] -= 1;
    for (int i = rosterSlot[q]; i <= rosterSize[side]; ++i) {
        pieceRoster[side][i] = pieceRoster[side][i + 1];
        rosterSlot[pieceRoster[side][i]] = int16_t(i);
    }
}

// Puts the piece on q into side's roster, in the slot after the last.
inline void appendToRoster(int side, int q) {
    rosterSize[side] += 1;
    pieceRoster[side][rosterSize[side]] = int16_t(q);
    rosterSlot[q] = rosterSize[side];
}

// Adds to change the codes of a piece of side and kind on the square. A move
// gathers its hash change in a local and applies it once: a store to the hash
// could otherwise stand for a change of the code table read next.
inline void addCode(PositionCode& change, int side, int kind, int square) {
    change.key ^= positionCodes[side][kind][square].key;
    change.check ^= positionCodes[side][kind][square].check;
}

inline void applyCodes(const PositionCode& change) {
    positionKey ^= change.key;
    positionCheck ^= change.check;
}

// Puts a piece of side and kind on the square, or takes it off, in the square sets.
inline void toggleSquare(int side, int kind, int square) {
    const uint64_t bit = uint64_t(1) << square;
    pieceSquares[side][0] ^= bit;
    pieceSquares[side][kind] ^= bit;
}

inline void countPromotion(int side, int kind, int change) {
    switch (kind) {
        case queen:
            queenCount[side] += change;
            break;
        case rook:
            rookCount[side] += change;
            break;
        case bishop:
            bishopCount[side] += change;
            break;
        case knight:
            knightCount[side] += change;
            break;
        default:
            break;
    }
}

// The pawn-structure change of a pawn capture from file F to file T, seen
// with the mover's pawn counts after the capture.
inline int pawnCaptureTerm(int side, int F, int T) {
    const int16_t* P = pawnCount[side];
    if (P[F] + 1 < P[T]) return -15;
    if (P[F] + 1 > P[T]) return 15;
    if (T == 0 || T == 7 || P[2 * T - F] == 0) return -15;
    return 0;
}

// Makes the move on the board: the squares, the rosters, the counts, the material and
// both hashes, the log entry, the repetition count and the en passant square. What it
// reads from the board is held in locals: every store to one of the board's arrays
// could otherwise stand for a change of the next value read.
[[gnu::always_inline]] inline void makeBoardMove(int side, const MoveNode& node, UndoValues& undo,
                                                 int16_t& incrementalScore) {
    const int f = node.from, t = node.to, flags = node.flags, xside = opposingSide[side];
    gameLogLength += 1;
    lastToSquare = int16_t(t);
    // The callers keep the game and search line inside the log; the clamp only
    // keeps a runaway line from writing past its end.
    GameLogEntry& entry =
        gameLog[gameLogLength < gameLogCapacity ? gameLogLength : gameLogCapacity - 1];
    entry.move = moveWordOf(f, t);
    if (flags & castleFlag) {
        enPassantSquare = -1;
        incrementalScore = 0;
        entry.capturedPiece = 0;
        entry.capturedSide = int16_t(side);
        castlingMove(side, f, t, makeMode);
        return;
    }
    const int kind = squarePiece[f];
    const int capturedSide = squareSide[t], capturedKind = squarePiece[t];
    const int fromValue = squareValue[f], toValue = squareValue[t];
    // A pawn's double step leaves the square it passed over to be taken en passant.
    // From a pawn's second rank (a2-h2, a7-h7) the two squares of the step differ in
    // the 16 bit alone, and no other pawn move's squares do. The rare step is tested
    // first, as whether the mover is a pawn follows no order a processor could learn.
    const bool doubleStep = (f ^ t) == 16 && kind == pawn;
    enPassantSquare = int16_t(doubleStep ? (f + t) / 2 : -1);
    if (!(flags & captureFlag) && kind != pawn) repetitionCount[side][positionKey & 0xFF] += 1;
    undo = UndoValues{int16_t(capturedKind), int16_t(capturedSide), int16_t(fromValue),
                      int16_t(toValue),      positionKey,           positionCheck};
    entry.capturedPiece = int16_t(capturedKind);
    entry.capturedSide = int16_t(capturedSide);
    int score = 0;
    PositionCode change{0, 0};
    if (capturedSide != neutral) {
        removeFromRoster(capturedSide, t);
        if (capturedKind == pawn) {
            pawnCount[capturedSide][t & 7] -= 1;
            pawnMaterial[xside] -= 100;
        }
        if (kind == pawn) {
            pawnCount[side][f & 7] -= 1;
            pawnCount[side][t & 7] += 1;
            score += pawnCaptureTerm(side, f & 7, t & 7);
        }
        material[xside] -= pieceValue[capturedKind];
        addCode(change, xside, capturedKind, t);
        toggleSquare(capturedSide, capturedKind, t);
        score += toValue;
        squareMoves[t] += 1;
    }
    const int slot = rosterSlot[f];
    squareSide[t] = int16_t(side);
    squareValue[t] = int16_t(fromValue);
    rosterSlot[t] = int16_t(slot);
    pieceRoster[side][slot] = int16_t(t);
    squareSide[f] = neutral;
    squarePiece[f] = noPiece;
    const uint64_t fromBit = uint64_t(1) << f, toBit = uint64_t(1) << t;
    int arrivingKind = kind;
    if (flags & promoteFlag) {
        arrivingKind = flags & promoteKindMask;
        countPromotion(side, arrivingKind, 1);
        pawnCount[side][t & 7] -= 1;
        material[side] += pieceValue[arrivingKind] - 100;
        pawnMaterial[side] -= 100;
        addCode(change, side, pawn, f);
        addCode(change, side, arrivingKind, f);
        pieceSquares[side][kind] ^= fromBit;
        pieceSquares[side][arrivingKind] ^= toBit;
        score -= fromValue;
    } else {
        pieceSquares[side][kind] ^= fromBit | toBit;
    }
    pieceSquares[side][0] ^= fromBit | toBit;
    squarePiece[t] = int16_t(arrivingKind);
    // An en passant capture rebuilds the board state, the hashes with it.
    if (!(flags & enPassantFlag)) {
        addCode(change, side, arrivingKind, f);
        addCode(change, side, arrivingKind, t);
    }
    applyCodes(change);
    squareMoves[f] += 1;
    incrementalScore = int16_t(score);
    if (flags & enPassantFlag) enPassantCapture(xside, f, t, makeMode);
}

// Takes the move back: everything makeBoardMove changed, but the log entry.
[[gnu::always_inline]] inline void unmakeBoardMove(int side, const MoveNode& node,
                                                   const UndoValues& undo) {
    const int f = node.from, t = node.to, flags = node.flags, xside = opposingSide[side];
    enPassantSquare = -1;
    gameLogLength -= 1;
    if (flags & castleFlag) {
        castlingMove(side, f, t, retractMode);
        return;
    }
    const int arrivedKind = squarePiece[t];
    const int kind = flags & promoteFlag ? int(pawn) : arrivedKind;
    const int capturedSide = undo.capturedSide, capturedKind = undo.capturedKind;
    const int slot = rosterSlot[t];
    squareSide[f] = int16_t(side);
    squarePiece[f] = int16_t(kind);
    squareValue[f] = undo.fromSquareValue;
    rosterSlot[f] = int16_t(slot);
    pieceRoster[side][slot] = int16_t(f);
    squareSide[t] = int16_t(capturedSide);
    squarePiece[t] = int16_t(capturedKind);
    squareValue[t] = undo.toSquareValue;
    const uint64_t fromBit = uint64_t(1) << f, toBit = uint64_t(1) << t;
    if (flags & promoteFlag) {
        pawnCount[side][t & 7] += 1;
        material[side] += 100 - pieceValue[arrivedKind];
        pawnMaterial[side] += 100;
        countPromotion(side, arrivedKind, -1);
        pieceSquares[side][arrivedKind] ^= toBit;
        pieceSquares[side][kind] ^= fromBit;
    } else {
        pieceSquares[side][kind] ^= fromBit | toBit;
    }
    pieceSquares[side][0] ^= fromBit | toBit;
    if (capturedSide != neutral) {
        appendToRoster(capturedSide, t);
        if (capturedKind == pawn) {
            pawnCount[capturedSide][t & 7] += 1;
            pawnMaterial[xside] += 100;
        }
        if (kind == pawn) {
            pawnCount[side][t & 7] -= 1;
            pawnCount[side][f & 7] += 1;
        }
        material[xside] += pieceValue[capturedKind];
        toggleSquare(capturedSide, capturedKind, t);
        squareMoves[t] -= 1;
    }
    if (flags & enPassantFlag) enPassantCapture(xside, f, t, retractMode);
    positionKey = undo.key;
    positionCheck = undo.check;
    squareMoves[f] -= 1;
    if (!(flags & captureFlag) && kind != pawn) repetitionCount[side][positionKey & 0xFF] -= 1;
}

}  // namespace boardmove

// applyMove and retractMove in line. In a debug build the board is checked before
// and after every make and retract.
[[gnu::always_inline]] inline void applyMoveInLine(int side, const MoveNode& node, UndoValues& undo,
                                                   int16_t& incrementalScore) {
    assert(boardIsConsistent());
    boardmove::makeBoardMove(side, node, undo, incrementalScore);
    assert(boardIsConsistent());
}

[[gnu::always_inline]] inline void retractMoveInLine(int side, const MoveNode& node,
                                                     const UndoValues& undo) {
    assert(boardIsConsistent());
    boardmove::unmakeBoardMove(side, node, undo);
    assert(boardIsConsistent());
}
