// Take-back: retracting the last ply of the game from the game log and the board.
#include <cstdlib>

#include "board/board.h"
#include "display/display.h"
#include "game/game.h"
#include "search/search.h"

namespace {

int rowOf(int square) {
    return square >> 3;
}
int columnOf(int square) {
    return square & 7;
}
int stepsBetween(int a, int b) {
    int columns = std::abs(columnOf(a) - columnOf(b));
    int rows = std::abs(rowOf(a) - rowOf(b));
    return columns > rows ? columns : rows;
}

// Whether the piece on square t, brought there from f at ply n, is a pawn that promoted at that
// ply: follows its squares back through the log to where it stood before its first move. A
// piece that reached the last row before was no pawn any more from then on: a pawn gets there
// only by the promotion that makes it a piece.
bool tracesToPawnRow(const GameLogEntry* log, int n, int f, int side) {
    int lastRow = side == white ? 7 : 0;
    int g = f;
    for (int i = n - 1; i >= 1; --i) {
        if (moveWordTo(log[i].move) == g) {
            if (rowOf(g) == lastRow) return false;
            g = moveWordFrom(log[i].move);
        }
    }
    return rowOf(g) == (side == white ? 1 : 6);
}

bool retractCastling(LoggedBoard& board, const GameLogEntry& entry, int f, int t) {
    int side = entry.capturedSide;
    if (side != white && side != black) return false;
    if (board.side[t] != side || entry.capturedPiece != 0) return false;
    if (f != kingHome[side] || (t != f + 2 && t != f - 2)) return false;
    int rookFrom = t > f ? f + 3 : f - 4;
    int rookTo = t > f ? t - 1 : t + 1;
    if (board.piece[rookTo] != rook || board.side[rookTo] != side) return false;
    if (board.piece[f] != noPiece || board.piece[rookFrom] != noPiece) return false;
    if (board.moves[f] < 1 || board.moves[rookFrom] < 1) return false;
    board.piece[f] = king;
    board.side[f] = side;
    board.piece[t] = noPiece;
    board.side[t] = neutral;
    board.piece[rookFrom] = rook;
    board.side[rookFrom] = side;
    board.piece[rookTo] = noPiece;
    board.side[rookTo] = neutral;
    board.moves[f] -= 1;
    board.moves[rookFrom] -= 1;
    return true;
}

bool retractOrdinaryPly(LoggedBoard& board, const GameLogEntry* log, int n, int f, int t) {
    const GameLogEntry& entry = log[n];
    int side = board.side[t];
    int kind = board.piece[t];
    if (kind == noPiece || (side != white && side != black)) return false;
    if (board.piece[f] != noPiece || board.moves[f] < 1) return false;
    int takenKind = entry.capturedPiece;
    int takenSide = entry.capturedSide;
    if (takenKind < noPiece || takenKind > king || takenSide < white || takenSide > neutral)
        return false;
    if ((takenKind == noPiece) != (takenSide == neutral) || takenSide == side) return false;
    if (takenSide != neutral && board.moves[t] < 1) return false;

    // A piece that stepped from the seventh row to the eighth may be a promoted pawn; a king
    // never is one.
    bool lastRowStep =
        side == white ? rowOf(f) == 6 && rowOf(t) == 7 : rowOf(f) == 1 && rowOf(t) == 0;
    if (lastRowStep && kind >= knight && kind <= queen && tracesToPawnRow(log, n, f, side))
        kind = pawn;

    // A pawn that stepped diagonally onto an empty square from its fifth row took en passant:
    // the captured pawn stood beside the from-square, on the destination's file.
    bool enPassant = false;
    int passedPawn = side == white ? t - 8 : t + 8;
    if (kind == pawn && takenSide == neutral && columnOf(f) != columnOf(t)) {
        enPassant = side == white ? rowOf(f) == 4 && rowOf(t) == 5 : rowOf(f) == 3 && rowOf(t) == 2;
        if (enPassant && board.piece[passedPawn] != noPiece) return false;
    }

    board.piece[f] = int16_t(kind);
    board.side[f] = int16_t(side);
    board.piece[t] = int16_t(takenKind);
    board.side[t] = int16_t(takenSide);
    if (takenSide != neutral) board.moves[t] -= 1;
    board.moves[f] -= 1;
    if (enPassant) {
        board.piece[passedPawn] = pawn;
        board.side[passedPawn] = opposingSide[side];
    }
    return true;
}

}  // namespace

bool boardIsPlayable(const LoggedBoard& board) {
    int kings[2] = {0, 0};
    int pieces[2] = {0, 0};
    for (int q = 0; q < 64; ++q) {
        int side = board.side[q];
        int kind = board.piece[q];
        if (kind < noPiece || kind > king || side < white || side > neutral) return false;
        if ((kind == noPiece) != (side == neutral)) return false;
        if (side == neutral) continue;
        pieces[side] += 1;
        if (kind == king) kings[side] += 1;
    }
    for (int side = white; side <= black; ++side) {
        if (kings[side] != 1 || pieces[side] > 16) return false;
    }
    return true;
}

bool loggedPlyIsCastling(const LoggedBoard& board, int16_t move) {
    int f = moveWordFrom(move), t = moveWordTo(move);
    if (f > 63 || t > 63) return false;
    return board.piece[t] == king && stepsBetween(f, t) > 1;
}

bool retractLoggedPly(LoggedBoard& board, const GameLogEntry* log, int n) {
    if (n < 1 || n >= gameLogCapacity) return false;
    const GameLogEntry& entry = log[n];
    int f = moveWordFrom(entry.move), t = moveWordTo(entry.move);
    if (f > 63 || t > 63 || f == t) return false;
    LoggedBoard before = board;
    bool done = loggedPlyIsCastling(before, entry.move) ? retractCastling(before, entry, f, t)
                                                        : retractOrdinaryPly(before, log, n, f, t);
    if (!done || !boardIsPlayable(before)) return false;
    board = before;
    return true;
}

void takeBack() {
    int n = gameLogLength;
    if (n < 1) return;
    LoggedBoard board;
    for (int q = 0; q < 64; ++q) {
        board.piece[q] = squarePiece[q];
        board.side[q] = squareSide[q];
        board.moves[q] = squareMoves[q];
    }
    // The log of a game always leads to its board; one that does not is left alone rather than
    // retracted into a position the board cannot hold.
    bool castling = loggedPlyIsCastling(board, gameLog[n].move);
    if (!retractLoggedPly(board, gameLog, n)) return;

    int f = moveWordFrom(gameLog[n].move), t = moveWordTo(gameLog[n].move);
    if (castling) {
        castlingMove(gameLog[n].capturedSide, f, t, retractMode);
    } else {
        for (int q = 0; q < 64; ++q) {
            squarePiece[q] = board.piece[q];
            squareSide[q] = board.side[q];
            squareMoves[q] = board.moves[q];
        }
    }

    if (gameClock.enabled == 1) gameClock.movesLeft[squareSide[f]] += 1;
    gameLogLength -= 1;
    computer = opposingSide[computer];
    opponent = opposingSide[opponent];
    playFlags.gameOver = 0;
    iterationDepth = 0;
    // The human now moves for the other side; the clock and the move number follow.
    clockSide = opponent;
    forgetMoveReports();
    redrawScreen();
    rebuildBoardState();
    followTakeBack(opponent);
}
