// Counting the legal moves of a position without making them: the moves the
// generator gives that do not leave the mover's king attacked, found from the
// square sets by the pins and checks on the king.
#include <bit>
#include <initializer_list>

#include "board/board.h"
#include "board/squaresets.h"

namespace {

constexpr uint64_t bitOf(int square) {
    return uint64_t(1) << square;
}

// Whether a piece of side attacks q with the pieces on occupied in the way, not
// counting side's pieces on the squares of taken.
bool attackedWith(int q, int side, uint64_t occupied, uint64_t taken) {
    const uint64_t* own = pieceSquares[side];
    const uint64_t kept = ~taken;
    const int other = opposingSide[side];
    if (reachTable.squares[moveTypeOf[other][pawn]][q] & own[pawn] & kept) return true;
    if (reachTable.squares[knight][q] & own[knight] & kept) return true;
    if (reachTable.squares[king][q] & own[king] & kept) return true;
    const uint64_t diagonal = (own[bishop] | own[queen]) & kept;
    const uint64_t straight = (own[rook] | own[queen]) & kept;
    return (slidingAttacks(bishop, q, occupied) & diagonal) != 0 ||
           (slidingAttacks(rook, q, occupied) & straight) != 0;
}

// Where the pieces of side may go without leaving their king attacked: for a
// piece pinned to the king the line between them up to the pinner, for the
// others every square (a set of all ones).
struct Pins {
    uint64_t pinned = 0;
    uint64_t line[64];
    uint64_t allowed(int square) const { return pinned & bitOf(square) ? line[square] : ~0ull; }
};

Pins findPins(int side, int kingSquare, uint64_t occupied) {
    Pins pins;
    const uint64_t* enemy = pieceSquares[opposingSide[side]];
    const uint64_t own = pieceSquares[side][0];
    for (int d = 0; d < 8; ++d) {
        const uint64_t ray = lineTable.ray[d][kingSquare];
        const uint64_t blockers = ray & occupied;
        if (blockers == 0) continue;
        const int first = nearestSquare(d, blockers);
        if ((own & bitOf(first)) == 0) continue;
        const uint64_t beyond = lineTable.ray[d][first] & occupied;
        if (beyond == 0) continue;
        const int second = nearestSquare(d, beyond);
        const uint64_t pinners = enemy[queen] | (d < 4 ? enemy[rook] : enemy[bishop]);
        if ((pinners & bitOf(second)) == 0) continue;
        pins.pinned |= bitOf(first);
        pins.line[first] = ray & ~lineTable.ray[d][second];
    }
    return pins;
}

// The squares a move must go to when the king stands in check: the checker's
// square and, for a sliding checker, the squares between; every square when
// not in check, none in double check.
uint64_t checkBlockSquares(int side, int kingSquare, uint64_t occupied) {
    const int other = opposingSide[side];
    const uint64_t* enemy = pieceSquares[other];
    uint64_t checkers =
        (reachTable.squares[moveTypeOf[side][pawn]][kingSquare] & enemy[pawn]) |
        (reachTable.squares[knight][kingSquare] & enemy[knight]) |
        (slidingAttacks(bishop, kingSquare, occupied) & (enemy[bishop] | enemy[queen])) |
        (slidingAttacks(rook, kingSquare, occupied) & (enemy[rook] | enemy[queen]));
    if (checkers == 0) return ~0ull;
    if (checkers & (checkers - 1)) return 0;
    const int checker = std::countr_zero(checkers);
    const int kind = squarePiece[checker];
    return bitOf(checker) | (slides[kind] ? squaresBetween(kingSquare, checker) : 0);
}

// The pawn on q: its steps, captures and en passant capture, a promotion
// counting four moves.
int countPawnMoves(int side, int q, uint64_t occupied, uint64_t targets) {
    const int type = moveTypeOf[side][pawn];
    const uint8_t* steps = nextSquare[type][q];
    uint64_t moves = 0;
    int c = steps[q];
    if (c != q && (occupied & bitOf(c)) == 0) {
        moves |= bitOf(c);
        c = steps[c];
        if (c != q && (occupied & bitOf(c)) == 0) moves |= bitOf(c);
    }
    moves |= reachTable.squares[type][q] & pieceSquares[opposingSide[side]][0];
    moves &= targets;
    constexpr uint64_t lastRows = 0xFF000000000000FFull;
    return std::popcount(moves & ~lastRows) + 4 * std::popcount(moves & lastRows);
}

// The en passant captures, which also take a pawn beside the target square:
// made to be sure. (Making one rebuilds the rosters, so this comes after the
// walk through them.)
int countEnPassantCaptures(int side) {
    const int e = enPassantSquare;
    if (e < 0 || (e >> 3) != (side == white ? 5 : 2) || squareSide[e] == opposingSide[side])
        return 0;
    int count = 0;
    // The own pawns that take on e stand where a pawn of the other side on e would take.
    uint64_t takers =
        reachTable.squares[moveTypeOf[opposingSide[side]][pawn]][e] & pieceSquares[side][pawn];
    for (; takers != 0; takers &= takers - 1) {
        const MoveNode node{int16_t(std::countr_zero(takers)), int16_t(e), 0, 0,
                            int16_t(captureFlag | enPassantFlag)};
        if (!leavesKingAttacked(side, node)) ++count;
    }
    return count;
}

}  // namespace

bool leavesKingAttacked(int side, const MoveNode& move) {
    const int16_t passant = enPassantSquare, lastTo = lastToSquare;
    // The log entry the move writes, clamped as making it clamps it.
    const int next = gameLogLength + 1 < gameLogCapacity ? gameLogLength + 1 : gameLogCapacity - 1;
    const GameLogEntry entry = gameLog[next];
    UndoValues undo;
    int16_t change;
    applyMove(side, move, undo, change);
    const bool attacked = squareAttacked(pieceRoster[side][0], opposingSide[side]) != 0;
    retractMove(side, move, undo);
    enPassantSquare = passant;
    lastToSquare = lastTo;
    gameLog[next] = entry;
    return attacked;
}

int countLegalMoves(int side) {
    const int other = opposingSide[side];
    const uint64_t own = pieceSquares[side][0];
    const uint64_t occupied = own | pieceSquares[other][0];
    const int kingSquare = pieceRoster[side][0];

    // The king: to every square not its own side's that no enemy piece reaches
    // once the king has left its square.
    int count = 0;
    const uint64_t withoutKing = occupied & ~bitOf(kingSquare);
    for (uint64_t steps = reachTable.squares[king][kingSquare] & ~own; steps != 0;
         steps &= steps - 1) {
        const int t = std::countr_zero(steps);
        if (!attackedWith(t, other, withoutKing | bitOf(t), bitOf(t))) ++count;
    }
    if (hasCastled[side] == 0) {
        for (const int kt : {kingSquare + 2, kingSquare - 2}) {
            if (!castlingMove(side, kingSquare, kt, testMode)) continue;
            const MoveNode node{int16_t(kingSquare), int16_t(kt), 0, 0, castleFlag};
            if (!leavesKingAttacked(side, node)) ++count;
        }
    }

    count += countEnPassantCaptures(side);
    const uint64_t check = checkBlockSquares(side, kingSquare, occupied);
    if (check == 0) return count;
    const Pins pins = findPins(side, kingSquare, occupied);
    for (int slot = 1; slot <= rosterSize[side]; ++slot) {
        const int q = pieceRoster[side][slot];
        const int kind = squarePiece[q];
        const uint64_t targets = ~own & check & pins.allowed(q);
        if (kind == pawn) {
            count += countPawnMoves(side, q, occupied, targets);
        } else if (slides[kind]) {
            count += std::popcount(slidingAttacks(kind, q, occupied) & targets);
        } else {
            count += std::popcount(reachTable.squares[moveTypeOf[side][kind]][q] & targets);
        }
    }
    return count;
}
