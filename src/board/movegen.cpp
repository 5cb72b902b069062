// Move generation with ordering scores, the castling test and the attack test.
#include "board/board.h"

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

// One move list as it is generated: where the next move goes and what orders
// the moves. Kept in locals so that the generation loops hold it in registers.
struct ListBuilder {
    MoveNode* next;
    int16_t hint[5];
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
// history count. The comparisons run from the last to the first so that the
// first match wins without a jump per comparison.
inline int baseScore(const ListBuilder& list, int from, int to) {
    const int16_t word = moveWordOf(from, to);
    int bonus = 0;
    for (int i = 4; i >= 0; --i) bonus = word == list.hint[i] ? hintBonus[i] : bonus;
    return bonus + list.history[from][to];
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
    appendNode(list, from, to, score - 20000, flags);
}

// A pawn move: four promotions on the last row, a threat on the row before it.
void addPawnMove(ListBuilder& list, int from, int to, int flags) {
    int score = baseScore(list, from, to);
    if (squareSide[to] != neutral) score += captureBonus(to, pawn);
    const int row = to >> 3;
    if (row == 0 || row == 7) {
        const int promote = flags | promoteFlag;
        appendNode(list, from, to, score + 800 - 20000, promote | queen);
        appendNode(list, from, to, score + 600 - 20000, promote | knight);
        appendNode(list, from, to, score + 550 - 20000, promote | rook);
        appendNode(list, from, to, score + 500 - 20000, promote | bishop);
        return;
    }
    if (row == 1 || row == 6) {
        flags |= pawnThreatFlag;
        score += 600;
    }
    appendNode(list, from, to, score - 20000, flags);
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
            else if (c == enPassantSquare)
                addPawnMove(list, q, c, captureFlag | enPassantFlag);
            c = nextDirection[t][q][c];
        }
        return;
    }
    // Along each ray while the squares are empty; an enemy piece ends the ray
    // with a capture, an own piece without one. Whether a square is empty,
    // hostile or own is too random to predict, so the loop does not jump on it:
    // each square's move is written and kept by advancing past it unless an own
    // piece stands there, and the next square comes from the ray's chain past an
    // empty square and from the next ray's past a piece.
    const uint8_t* const chain[2] = {nextSquare[t][q], nextDirection[t][q]};
    int c = chain[0][q];
    do {
        const int occupant = squareSide[c];
        const bool capture = occupant == xside;
        const int score = baseScore(list, q, c) + (capture ? captureBonus(c, k) : 0);
        writeNode(list.next, q, c, score - 20000, capture ? captureFlag : 0);
        list.next += occupant != side;
        c = chain[occupant != neutral][c];
    } while (c != q);
}

}  // namespace

void MoveList(int side, int ply) {
    const int xside = opposingSide[side];
    ListBuilder list = startList(side, ply);
    for (int i = rosterSize[side]; i >= 0; --i) addMoves(list, pieceRoster[side][i], side, xside);
    if (hasCastled[side] == 0) {
        const int kf = pieceRoster[side][0];
        if (castlingMove(side, kf, kf + 2, 0)) addPieceMove(list, kf, kf + 2, king, castleFlag);
        if (castlingMove(side, kf, kf - 2, 0)) addPieceMove(list, kf, kf - 2, king, castleFlag);
    }
    finishList(list, ply);
}

void CaptureList(int side, int ply) {
    const int xside = opposingSide[side];
    ListBuilder list = startList(side, ply);
    const int r7 = seventhRow[side];
    for (int i = 0; i <= rosterSize[side]; ++i) {
        const int q = pieceRoster[side][i];
        const int k = squarePiece[q];
        // As in the full list, a node is written for every square reached and
        // kept only for a capture.
        if (slides[k]) {
            const uint8_t* const chain[2] = {nextSquare[k][q], nextDirection[k][q]};
            int c = chain[0][q];
            do {
                const int occupant = squareSide[c];
                writeNode(list.next, q, c, pieceValue[squarePiece[c]] + squareValue[c] - k,
                          captureFlag);
                list.next += occupant == xside;
                c = chain[occupant != neutral][c];
            } while (c != q);
            continue;
        }
        const int t = moveTypeOf[side][k];
        if (k == pawn && (q >> 3) == r7) {
            int c = nextDirection[t][q][q];
            for (int n = 0; n < 2; ++n) {
                if (squareSide[c] == xside)
                    appendNode(list, q, c, 1100, captureFlag | promoteFlag | queen);
                c = nextDirection[t][q][c];
            }
            c = nextSquare[t][q][q];
            if (squareSide[c] == neutral) appendNode(list, q, c, 1100, promoteFlag | queen);
            continue;
        }
        const uint8_t* direction = nextDirection[t][q];
        int c = direction[q];
        do {
            writeNode(list.next, q, c, pieceValue[squarePiece[c]] + squareValue[c] - k,
                      captureFlag);
            list.next += squareSide[c] == xside;
            c = direction[c];
        } while (c != q);
    }
    finishList(list, ply);
}

namespace {

// Whether a piece of side that slides like type (a bishop or a rook), or a queen,
// reaches q: the rays from q stop at the first piece.
inline bool slidingAttack(int q, int side, int type) {
    const uint8_t* square = nextSquare[type][q];
    const uint8_t* direction = nextDirection[type][q];
    int c = square[q];
    while (c != q) {
        const int occupant = squareSide[c];
        if (occupant == side && (squarePiece[c] == type || squarePiece[c] == queen)) return true;
        const uint8_t* chain = occupant == neutral ? square : direction;
        c = chain[c];
    }
    return false;
}

}  // namespace

int squareAttacked(int q, int side) {
    int t = moveTypeOf[opposingSide[side]][pawn];
    int c = nextDirection[t][q][q];
    if (c != q) {
        if (squarePiece[c] == pawn && squareSide[c] == side) return 1;
        c = nextDirection[t][q][c];
        if (c != q && squarePiece[c] == pawn && squareSide[c] == side) return 1;
    }
    if (kingDistance[q][pieceRoster[side][0]] == 1) return 1;

    if (slidingAttack(q, side, bishop) || slidingAttack(q, side, rook)) return 1;
    const uint8_t* direction = nextDirection[knight][q];
    c = direction[q];
    do {
        if (squarePiece[c] == knight && squareSide[c] == side) return 1;
        c = direction[c];
    } while (c != q);
    return 0;
}
