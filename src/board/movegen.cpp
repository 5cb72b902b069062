// Move generation with ordering scores, the castling test and the attack test.
#include <bit>

#include "board/board.h"
#include "board/squaresets.h"

MoveNode moveTree[moveTreeSize + maxMovesPerPosition];
int16_t plyFirstNode[maxPly + 2];
int16_t preferredMove;
int16_t mateKiller[maxPly];
int16_t killer1[maxPly];
int16_t killer2[maxPly];
int16_t killer3[maxPly];
uint8_t historyTable[2][64][64];
int16_t lastToSquare;

namespace {

// The ordering bonus of a move that matches one of the five comparison moves of
// its ply, the first match counting: the preferred move (or the mate killer),
// the three killers of the ply and the first killer two plies up.
constexpr int16_t hintBonus[5] = {2000, 60, 50, 40, 30};

// By side: the row of a square passed over by a double step of the other side's pawn, the only
// en passant square that side may take on.
constexpr int enPassantRow[2] = {5, 2};

// One move list as it is generated: where the next move goes and what orders
// the moves. Kept in locals so that the generation loops hold it in registers.
struct ListBuilder {
    MoveNode* next;
    int16_t hint[5];
    // The squares the comparison moves go to: a move to any other square
    // matches none of them.
    uint64_t hintTargets;
    const uint8_t (*history)[64];  // the mover's history counters by from, to
};

ListBuilder startList(int side, int ply) {
    ListBuilder list;
    list.next = moveTree + plyFirstNode[ply];
    list.hint[0] = preferredMove != 0 ? preferredMove : mateKiller[ply];
    list.hint[1] = killer1[ply];
    list.hint[2] = killer2[ply];
    list.hint[3] = killer3[ply];
    list.hint[4] = ply > 2 ? killer1[ply - 2] : 0;
    list.hintTargets = 0;
    for (const int16_t word : list.hint) list.hintTargets |= uint64_t(1) << (word & 63);
    list.history = historyTable[side];
    return list;
}

void finishList(const ListBuilder& list, int ply) {
    plyFirstNode[ply + 1] = int16_t(list.next - moveTree);
}

inline void writeNode(MoveNode* node, int from, int to, int score, int flags) {
    *node = MoveNode{int16_t(from), int16_t(to), int16_t(score), 0, int16_t(flags)};
}

inline void appendNode(ListBuilder& list, int from, int to, int score, int flags) {
    writeNode(list.next++, from, to, score, flags);
}

// The ordering score every move starts from: its comparison-move bonus and its
// history count.
inline int baseScore(const ListBuilder& list, int from, int to) {
    int score = list.history[from][to];
    if (list.hintTargets & (uint64_t(1) << to)) {
        const int16_t word = moveWordOf(from, to);
        for (int i = 0; i < 5; ++i) {
            if (word == list.hint[i]) return score + hintBonus[i];
        }
    }
    return score;
}

// The ordering bonus of taking the piece on to with a piece of kind: the taken
// piece's value less the taker's kind, and more for retaking on the square
// the last move went to.
inline int captureBonus(int to, int kind) {
    return (to == lastToSquare ? 500 : 0) + pieceValue[squarePiece[to]] - kind;
}

// A move of a piece other than a pawn; a capture when the target is occupied.
inline void addPieceMove(ListBuilder& list, int from, int to, int kind, int flags) {
    int score = baseScore(list, from, to);
    if (squareSide[to] != neutral) score += captureBonus(to, kind);
    appendNode(list, from, to, score - orderingOffset, flags);
}

// A pawn move: four promotions on the last row, a threat on the row before it.
[[gnu::always_inline]] inline void addPawnMove(ListBuilder& list, int from, int to, int flags) {
    int score = baseScore(list, from, to);
    if (squareSide[to] != neutral) score += captureBonus(to, pawn);
    const int row = to >> 3;
    if (row == 0 || row == 7) {
        const int promote = flags | promoteFlag;
        appendNode(list, from, to, score + 800 - orderingOffset, promote | queen);
        appendNode(list, from, to, score + 600 - orderingOffset, promote | knight);
        appendNode(list, from, to, score + 550 - orderingOffset, promote | rook);
        appendNode(list, from, to, score + 500 - orderingOffset, promote | bishop);
        return;
    }
    if (row == 1 || row == 6) {
        flags |= pawnThreatFlag;
        score += 600;
    }
    appendNode(list, from, to, score - orderingOffset, flags);
}

void addMoves(ListBuilder& list, int q, int side, int xside) {
    const int k = squarePiece[q];
    const int t = moveTypeOf[side][k];
    if (k == pawn) {
        int c = nextSquare[t][q][q];
        if (squareSide[c] == neutral) {
            addPawnMove(list, q, c, 0);
            c = nextSquare[t][q][c];
            if (squareSide[c] == neutral) addPawnMove(list, q, c, 0);
        }
        c = nextDirection[t][q][q];
        for (int n = 0; n < 2; ++n) {
            if (squareSide[c] == xside)
                addPawnMove(list, q, c, captureFlag);
            else if (c == enPassantSquare && (c >> 3) == enPassantRow[side])
                addPawnMove(list, q, c, captureFlag | enPassantFlag);
            c = nextDirection[t][q][c];
        }
        return;
    }
    const uint64_t enemy = pieceSquares[xside][0];
    if (!slides[k]) {
        // A knight's or king's squares: an empty one a move, an enemy's a capture.
        const uint8_t* direction = nextDirection[t][q];
        int c = direction[q];
        do {
            const int occupant = squareSide[c];
            if (occupant == neutral) {
                appendNode(list, q, c, baseScore(list, q, c) - orderingOffset, 0);
            } else if (occupant == xside) {
                appendNode(list, q, c, baseScore(list, q, c) + captureBonus(c, k) - orderingOffset,
                           captureFlag);
            }
            c = direction[c];
        } while (c != q);
        return;
    }
    // Each line in the order of the piece's rays: its empty squares nearest
    // first, then the first piece on it when that is an enemy's.
    const uint64_t occupied = pieceSquares[side][0] | enemy;
    for (int d = firstLineOf(k); d <= lastLineOf(k); ++d) {
        const uint64_t line = lineTable.ray[d][q];
        const uint64_t blockers = line & occupied;
        const int blocker = blockers != 0 ? nearestSquare(d, blockers) : -1;
        uint64_t empty = blockers != 0 ? line & ~lineTable.ray[d][blocker] & ~blockers : line;
        while (empty != 0) {
            const int c = nearestSquare(d, empty);
            empty &= ~(uint64_t(1) << c);
            appendNode(list, q, c, baseScore(list, q, c) - orderingOffset, 0);
        }
        if (blocker >= 0 && (enemy & (uint64_t(1) << blocker))) {
            appendNode(list, q, blocker,
                       baseScore(list, q, blocker) + captureBonus(blocker, k) - orderingOffset,
                       captureFlag);
        }
    }
}

// The capture of the piece on to by a piece of kind from from, scored by the
// victim's value and the value it has on its square, less the taker's kind.
inline MoveNode* addCapture(MoveNode* next, int from, int to, int kind) {
    writeNode(next, from, to, pieceValue[squarePiece[to]] + squareValue[to] - kind, captureFlag);
    return next + 1;
}

// A pawn of side on the row before the last: its captures, then its step
// forward, each made a queen.
MoveNode* addPromotions(MoveNode* next, int side, int q) {
    const int t = moveTypeOf[side][pawn];
    const int xside = opposingSide[side];
    int c = nextDirection[t][q][q];
    for (int n = 0; n < 2; ++n) {
        if (squareSide[c] == xside)
            writeNode(next++, q, c, 1100, captureFlag | promoteFlag | queen);
        c = nextDirection[t][q][c];
    }
    c = nextSquare[t][q][q];
    if (squareSide[c] == neutral) writeNode(next++, q, c, 1100, promoteFlag | queen);
    return next;
}

// The captures of the piece of kind on q of the squares in targets, in the
// order of the piece's rays: a line at a time for a sliding piece (one capture
// a line), along its move table's chain for the others.
MoveNode* addCaptures(MoveNode* next, int q, int kind, int type, uint64_t targets) {
    if ((targets & (targets - 1)) == 0) return addCapture(next, q, std::countr_zero(targets), kind);
    if (slides[kind]) {
        for (int d = firstLineOf(kind); d <= lastLineOf(kind); ++d) {
            const uint64_t onLine = targets & lineTable.ray[d][q];
            if (onLine != 0) next = addCapture(next, q, std::countr_zero(onLine), kind);
        }
        return next;
    }
    const uint8_t* direction = nextDirection[type][q];
    for (int c = direction[q]; c != q; c = direction[c]) {
        if (targets & (uint64_t(1) << c)) next = addCapture(next, q, c, kind);
    }
    return next;
}

// The enemy pieces among candidates (squares on the lines of a sliding piece
// on q) that nothing stands between it and.
inline uint64_t openTargets(int q, uint64_t candidates, uint64_t occupied) {
    uint64_t open = 0;
    for (; candidates != 0; candidates &= candidates - 1) {
        const int c = std::countr_zero(candidates);
        if ((squaresBetween(q, c) & occupied) == 0) open |= uint64_t(1) << c;
    }
    return open;
}

// The pieces of side that may have a capture: the pawns, knights and the king
// that reach an enemy piece, the sliding pieces with an enemy piece on one of
// their lines, and the pawns about to promote (they may step forward).
uint64_t possibleTakers(int side, uint64_t enemy) {
    const uint64_t* own = pieceSquares[side];
    const int other = opposingSide[side];
    // A pawn of side takes on a square from where a pawn of the other side there would take.
    uint64_t takers = own[pawn] & (pawnCapturesWest(other, enemy) | pawnCapturesEast(other, enemy));
    takers |= own[knight] & knightSteps(enemy);
    const int kingSquare = pieceRoster[side][0];
    if (reachTable.squares[king][kingSquare] & enemy) takers |= uint64_t(1) << kingSquare;
    for (uint64_t sliders = own[bishop] | own[rook] | own[queen]; sliders != 0;
         sliders &= sliders - 1) {
        const int q = std::countr_zero(sliders);
        if (reachTable.squares[squarePiece[q]][q] & enemy) takers |= uint64_t(1) << q;
    }
    return takers | (own[pawn] & (uint64_t(0xFF) << (8 * seventhRow[side])));
}

}  // namespace

void MoveList(int side, int ply) {
    const int xside = opposingSide[side];
    ListBuilder list = startList(side, ply);
    for (int i = rosterSize[side]; i >= 0; --i) addMoves(list, pieceRoster[side][i], side, xside);
    if (hasCastled[side] == 0) {
        const int kf = pieceRoster[side][0];
        if (castlingMove(side, kf, kf + 2, testMode))
            addPieceMove(list, kf, kf + 2, king, castleFlag);
        if (castlingMove(side, kf, kf - 2, testMode))
            addPieceMove(list, kf, kf - 2, king, castleFlag);
    }
    finishList(list, ply);
}

void CaptureList(int side, int ply) {
    const int xside = opposingSide[side];
    MoveNode* next = moveTree + plyFirstNode[ply];
    const uint64_t enemy = pieceSquares[xside][0];
    const uint64_t occupied = pieceSquares[side][0] | enemy;
    // The possible takers by roster slot, so that they come in roster order.
    uint32_t slots = 0;
    for (uint64_t takers = possibleTakers(side, enemy); takers != 0; takers &= takers - 1) {
        slots |= uint32_t(1) << rosterSlot[std::countr_zero(takers)];
    }
    const int promotionRow = seventhRow[side];
    for (; slots != 0; slots &= slots - 1) {
        const int q = pieceRoster[side][std::countr_zero(slots)];
        const int k = squarePiece[q];
        if (k == pawn && (q >> 3) == promotionRow) {
            next = addPromotions(next, side, q);
            continue;
        }
        const int t = moveTypeOf[side][k];
        uint64_t targets = reachTable.squares[t][q] & enemy;
        // A sliding piece takes only those with nothing in between.
        if (slides[k]) {
            targets = openTargets(q, targets, occupied);
            if (targets == 0) continue;
        }
        next = addCaptures(next, q, k, t, targets);
    }
    plyFirstNode[ply + 1] = int16_t(next - moveTree);
}

int squareAttacked(int q, int side) {
    return attackedBy(q, side) ? 1 : 0;
}
