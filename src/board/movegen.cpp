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

// The five comparison moves of the list being generated.
int16_t compareMove[5];

// By side: the row of a square passed over by a double step of the other side's pawn, the only
// en passant square that side may take on.
constexpr int enPassantRow[2] = {5, 2};

inline void appendNode(int ply, int from, int to, int score, int flags) {
    MoveNode& node = moveTree[plyFirstNode[ply + 1]++];
    node.from = int16_t(from);
    node.to = int16_t(to);
    node.score = int16_t(score);
    node.reply = 0;
    node.flags = int16_t(flags);
}

inline void appendCapture(int ply, int from, int to, int kind) {
    appendNode(ply, from, to, pieceValue[squarePiece[to]] + squareValue[to] - kind, captureFlag);
}

}  // namespace

void addMove(int ply, int a, int b, int flags, int xside) {
    int s = 0;
    int16_t m = moveWordOf(a, b);
    if (m == compareMove[0])
        s = 2000;
    else if (m == compareMove[1])
        s = 60;
    else if (m == compareMove[2])
        s = 50;
    else if (m == compareMove[3])
        s = 40;
    else if (m == compareMove[4])
        s = 30;
    s += historyTable[opposingSide[xside]][a][b];
    if (squareSide[b] != neutral) {
        if (b == lastToSquare) s += 500;
        s += pieceValue[squarePiece[b]] - squarePiece[a];
    }
    if (squarePiece[a] == pawn) {
        int row = b >> 3;
        if (row == 0 || row == 7) {
            int promote = flags | promoteFlag;
            appendNode(ply, a, b, s + 800 - 20000, promote | queen);
            appendNode(ply, a, b, s + 600 - 20000, promote | knight);
            appendNode(ply, a, b, s + 550 - 20000, promote | rook);
            appendNode(ply, a, b, s + 500 - 20000, promote | bishop);
            return;
        }
        if (row == 1 || row == 6) {
            flags |= pawnThreatFlag;
            s += 600;
        }
    }
    appendNode(ply, a, b, s - 20000, flags);
}

void pieceMoves(int ply, int q, int side, int xside) {
    int k = squarePiece[q];
    int t = moveTypeOf[side][k];
    if (k == pawn) {
        int c = nextSquare[t][q][q];
        if (squareSide[c] == neutral) {
            addMove(ply, q, c, 0, xside);
            c = nextSquare[t][q][c];
            if (squareSide[c] == neutral) addMove(ply, q, c, 0, xside);
        }
        c = nextDirection[t][q][q];
        for (int n = 0; n < 2; ++n) {
            if (squareSide[c] == xside)
                addMove(ply, q, c, captureFlag, xside);
            else if (c == enPassantSquare && (c >> 3) == enPassantRow[side])
                addMove(ply, q, c, captureFlag | enPassantFlag, xside);
            c = nextDirection[t][q][c];
        }
        return;
    }
    const uint8_t* square = nextSquare[t][q];
    const uint8_t* direction = nextDirection[t][q];
    int c = square[q];
    do {
        if (squareSide[c] == neutral) {
            addMove(ply, q, c, 0, xside);
            c = square[c];
        } else {
            if (squareSide[c] == xside) addMove(ply, q, c, captureFlag, xside);
            c = direction[c];
        }
    } while (c != q);
}

void MoveList(int side, int ply) {
    int xside = opposingSide[side];
    plyFirstNode[ply + 1] = plyFirstNode[ply];
    compareMove[0] = preferredMove != 0 ? preferredMove : mateKiller[ply];
    compareMove[1] = killer1[ply];
    compareMove[2] = killer2[ply];
    compareMove[3] = killer3[ply];
    compareMove[4] = ply > 2 ? killer1[ply - 2] : 0;
    for (int i = rosterSize[side]; i >= 0; --i) pieceMoves(ply, pieceRoster[side][i], side, xside);
    if (hasCastled[side] == 0) {
        int kf = pieceRoster[side][0];
        if (castlingMove(side, kf, kf + 2, 0)) addMove(ply, kf, kf + 2, castleFlag, xside);
        if (castlingMove(side, kf, kf - 2, 0)) addMove(ply, kf, kf - 2, castleFlag, xside);
    }
}

void CaptureList(int side, int ply) {
    int xside = opposingSide[side];
    plyFirstNode[ply + 1] = plyFirstNode[ply];
    int r7 = seventhRow[side];
    for (int i = 0; i <= rosterSize[side]; ++i) {
        int q = pieceRoster[side][i];
        int k = squarePiece[q];
        if (slides[k]) {
            const uint8_t* square = nextSquare[k][q];
            const uint8_t* direction = nextDirection[k][q];
            int c = square[q];
            do {
                if (squareSide[c] == neutral) {
                    c = square[c];
                } else {
                    if (squareSide[c] == xside) appendCapture(ply, q, c, k);
                    c = direction[c];
                }
            } while (c != q);
            continue;
        }
        int t = moveTypeOf[side][k];
        if (k == pawn && (q >> 3) == r7) {
            int c = nextDirection[t][q][q];
            for (int n = 0; n < 2; ++n) {
                if (squareSide[c] == xside)
                    appendNode(ply, q, c, 1100, captureFlag | promoteFlag | queen);
                c = nextDirection[t][q][c];
            }
            c = nextSquare[t][q][q];
            if (squareSide[c] == neutral) appendNode(ply, q, c, 1100, promoteFlag | queen);
            continue;
        }
        const uint8_t* direction = nextDirection[t][q];
        int c = direction[q];
        do {
            if (squareSide[c] == xside) appendCapture(ply, q, c, k);
            c = direction[c];
        } while (c != q);
    }
}

int castlingMove(int side, int kf, int kt, int mode);

namespace {

// Whether a piece of side that slides like type (a bishop or a rook), or a queen,
// reaches q: the rays from q stop at the first piece.
inline bool slidingAttack(int q, int side, int type) {
    const uint8_t* square = nextSquare[type][q];
    const uint8_t* direction = nextDirection[type][q];
    int c = square[q];
    while (c != q) {
        if (squareSide[c] == neutral) {
            c = square[c];
        } else {
            if (squareSide[c] == side && (squarePiece[c] == type || squarePiece[c] == queen))
                return true;
            c = direction[c];
        }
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
