// Whether a move known only by its squares (from the transposition table or a
// line of the search) fits the position on the board, and the move it names.
#include <algorithm>

#include "board/board.h"
#include "board/squaresets.h"

namespace {

constexpr uint64_t bitOf(int square) {
    return uint64_t(1) << square;
}

// The rank a pawn of side stands on before its double step, and the rank of the
// square it passes over, where it may be taken en passant.
constexpr int pawnHomeRank[2] = {1, 6};
constexpr int passedOverRank[2] = {5, 2};

// A pawn of side going from from to to: a step, a double step from its home rank
// over an empty square, or a capture, en passant on the square just passed over.
bool pawnMayGo(int side, int from, int to, int16_t& flags) {
    const int forward = side == white ? 8 : -8;
    const int fileStep = (to & 7) - (from & 7);
    if (fileStep == 0) {
        if (squareSide[to] != neutral) return false;
        if (to == from + forward) return true;
        return to == from + 2 * forward && (from >> 3) == pawnHomeRank[side] &&
               squareSide[from + forward] == neutral;
    }
    if ((fileStep != 1 && fileStep != -1) || to != from + forward + fileStep) return false;
    if (squareSide[to] == opposingSide[side]) return true;
    const int passed = to - forward;
    if (to != enPassantSquare || (to >> 3) != passedOverRank[side] || squareSide[to] != neutral ||
        squarePiece[passed] != pawn || squareSide[passed] != opposingSide[side]) {
        return false;
    }
    flags |= enPassantFlag;
    return true;
}

// A king's castling, two squares along its home row, as the move list allows it.
bool kingMayCastle(int side, int from, int to) {
    return hasCastled[side] == 0 && (to == from + 2 || to == from - 2) &&
           castlingMove(side, from, to, testMode) != 0;
}

}  // namespace

bool moveFitsBoard(int side, int16_t word, MoveNode& move) {
    const int from = moveWordFrom(word), to = moveWordTo(word);
    if (from < 0 || from > 63 || to < 0 || to > 63 || from == to) return false;
    if (squareSide[from] != side || squareSide[to] == side || squarePiece[to] == king) return false;
    int16_t flags = squareSide[to] == neutral ? int16_t(0) : int16_t(captureFlag);
    const int kind = squarePiece[from];
    bool reaches = false;
    if (kind == pawn) {
        reaches = pawnMayGo(side, from, to, flags);
        if (flags & enPassantFlag) flags |= captureFlag;
        if ((to >> 3) == 0 || (to >> 3) == 7) flags |= promoteFlag | queen;
    } else if (kind == knight) {
        reaches = (reachTable.squares[knight][from] & bitOf(to)) != 0;
    } else if (kind == king) {
        reaches = (reachTable.squares[king][from] & bitOf(to)) != 0;
        if (!reaches && kingMayCastle(side, from, to)) {
            reaches = true;
            flags = castleFlag;
        }
    } else if (kind == bishop || kind == rook || kind == queen) {
        const uint64_t occupied = pieceSquares[white][0] | pieceSquares[black][0];
        reaches = (slidingAttacks(kind, from, occupied) & bitOf(to)) != 0;
    }
    if (!reaches) return false;
    move = MoveNode{int16_t(from), int16_t(to), 0, 0, flags};
    return true;
}

bool legalMoveWord(int side, int16_t word, MoveNode& move) {
    return moveFitsBoard(side, word, move) && !leavesKingAttacked(side, move);
}

int legalLineLength(int side, const int16_t* line, int length) {
    const int16_t passant = enPassantSquare, lastTo = lastToSquare;
    const int16_t logLength = gameLogLength;
    // Taking a capture back puts the taken piece at the end of its roster: the
    // rosters are kept whole, so that the order of the moves generated after stays.
    int16_t roster[2][16], size[2], slot[64];
    std::copy_n(&pieceRoster[0][0], 32, &roster[0][0]);
    std::copy_n(rosterSize, 2, size);
    std::copy_n(rosterSlot, 64, slot);
    // Every move is made on the board to test the next one; the log entries they
    // write are put back after.
    GameLogEntry entries[maxPly];
    MoveNode moves[maxPly];
    UndoValues undo[maxPly];
    int16_t passants[maxPly];
    int n = 0;
    for (; n < length && n < maxPly && gameLogLength + 1 < gameLogCapacity; ++n) {
        if (!legalMoveWord(side, line[n], moves[n])) break;
        entries[n] = gameLog[gameLogLength + 1];
        passants[n] = enPassantSquare;
        int16_t change;
        applyMove(side, moves[n], undo[n], change);
        side = opposingSide[side];
    }
    for (int k = n - 1; k >= 0; --k) {
        side = opposingSide[side];
        retractMove(side, moves[k], undo[k]);
        enPassantSquare = passants[k];
        gameLog[gameLogLength + 1] = entries[k];
    }
    enPassantSquare = passant;
    lastToSquare = lastTo;
    gameLogLength = logLength;
    std::copy_n(&roster[0][0], 32, &pieceRoster[0][0]);
    std::copy_n(size, 2, rosterSize);
    std::copy_n(slot, 64, rosterSlot);
    return n;
}
