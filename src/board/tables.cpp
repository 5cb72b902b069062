// The board arrays, the distance tables, the move tables and the rebuild of
// everything derived from the squares.
#include "board/board.h"

// Holds one position per thread and computes the lookup tables, which all threads share. The two
// build functions fill those tables from the board geometry and ray definitions alone, so they
// must run before anything reads the tables. rebuildBoardState takes squarePiece and squareSide as
// given and recomputes rosters, counts, material, square sets and position codes for the calling
// thread only.
constinit thread_local int16_t squarePiece[64];
constinit thread_local int16_t squareSide[64];
constinit thread_local int16_t squareMoves[64];
constinit thread_local int16_t pieceRoster[2][16];
constinit thread_local int16_t rosterSize[2];
constinit thread_local int16_t rosterSlot[64];
constinit thread_local int16_t pawnCount[2][8];
constinit thread_local int16_t material[2];
constinit thread_local int16_t pawnMaterial[2];
constinit thread_local int16_t knightCount[2];
constinit thread_local int16_t bishopCount[2];
constinit thread_local int16_t rookCount[2];
constinit thread_local int16_t queenCount[2];
constinit thread_local int16_t enPassantSquare = -1;
constinit thread_local int16_t hasCastled[2];
constinit thread_local int16_t squareValue[64];
constinit thread_local uint64_t pieceSquares[2][7];

int16_t kingDistance[64][64];
int16_t manhattanDistance[64][64];
// Both tables are indexed by move type, origin and current square, and a walk is over when the
// entry equals the origin. nextSquare runs on square by square; nextDirection skips what remains
// of the current ray.
uint8_t nextSquare[8][64][64];
uint8_t nextDirection[8][64][64];

// From square 0 to square 10 the files differ by 2 and the ranks by 1, giving a Manhattan distance
// of 3 and a king distance of 2.
void buildDistanceTables() {
    for (int a = 0; a < 64; ++a) {
        for (int b = 0; b < 64; ++b) {
            int dc = (a & 7) - (b & 7);
            int dr = (a >> 3) - (b >> 3);
            if (dc < 0) dc = -dc;
            if (dr < 0) dr = -dr;
            manhattanDistance[a][b] = int16_t(dc + dr);
            kingDistance[a][b] = int16_t(dc > dr ? dc : dr);
        }
    }
}

namespace {

bool isPawnType(int type) {
    return type == 1 || type == 7;
}

// The squares of one ray from f, nearest first; square[0] is f when the ray is empty.
struct Ray {
    int length;
    uint8_t square[8];
};

Ray collectRay(int type, int mailbox, int from, int d) {
    Ray ray{0, {uint8_t(from)}};
    if (rayOffset[type][d] == 0) return ray;
    int p = mailbox;
    int n = 0;
    while (n < rayLength[type]) {
        p += rayOffset[type][d];
        if (mailboxSquare.square[p] == -1) break;
        // A second pawn step exists only on ray 0, and only from a square that holds a pawn in the
        // starting position.
        if (isPawnType(type) && n > 0 && (d > 0 || startPiece[from] != pawn)) break;
        ray.square[n] = uint8_t(mailboxSquare.square[p]);
        n += 1;
    }
    ray.length = n;
    return ray;
}

// The forward steps are linked through nextSquare and the two captures through nextDirection. If
// the first capture is off the board, its square[0] is the origin, so c stays there and the second
// pass overwrites the entry with the other capture.
void chainPawn(int type, int from, const Ray* ray) {
    int c = from;
    for (int n = 0; n < ray[0].length; ++n) {
        nextSquare[type][from][c] = ray[0].square[n];
        c = ray[0].square[n];
    }
    c = from;
    for (int d = 1; d <= 2; ++d) {
        nextDirection[type][from][c] = ray[d].square[0];
        c = ray[d].square[0];
    }
}

// For a rook on a1, nextSquare goes b1 to h1, on to a2 up to a8, then back to a1, while
// nextDirection leads from any of b1 to h1 straight to a2. An empty ray placed between the others
// would send nextDirection to the origin and end the walk early.
void chainPiece(int type, int from, const Ray* ray) {
    // Rays with squares first, in ascending order, then the empty ones.
    int order[8];
    int count = 0;
    for (int d = 0; d < 8; ++d)
        if (ray[d].length > 0) order[count++] = d;
    for (int d = 0; d < 8; ++d)
        if (ray[d].length == 0) order[count++] = d;

    nextDirection[type][from][from] = ray[order[0]].square[0];
    int c = from;
    for (int k = 0; k < 8; ++k) {
        const Ray& r = ray[order[k]];
        for (int n = 0; n < r.length; ++n) {
            nextSquare[type][from][c] = r.square[n];
            c = r.square[n];
            if (k < 7) nextDirection[type][from][c] = ray[order[k + 1]].square[0];
        }
    }
}

}  // namespace

void buildMoveTables() {
    for (int t = 0; t < 8; ++t)
        for (int f = 0; f < 64; ++f)
            for (int c = 0; c < 64; ++c) {
                nextSquare[t][f][c] = uint8_t(f);
                nextDirection[t][f][c] = uint8_t(f);
            }
    for (int t = 1; t < 8; ++t) {
        for (int m = 21; m <= 98; ++m) {
            int f = mailboxSquare.square[m];
            if (f == -1) continue;
            Ray ray[8];
            for (int d = 0; d < 8; ++d) ray[d] = collectRay(t, m, f, d);
            if (isPawnType(t))
                chainPawn(t, f, ray);
            else
                chainPiece(t, f, ray);
        }
    }
}

// Squares must hold a valid side wherever they hold a piece. squareMoves, hasCastled and
// squareValue are left as they are.
void rebuildBoardState() {
    enPassantSquare = -1;
    for (int s = 0; s < 2; ++s) {
        for (int c = 0; c < 8; ++c) pawnCount[s][c] = 0;
        pawnMaterial[s] = 0;
        material[s] = 0;
        rosterSize[s] = 0;
        for (uint64_t& squares : pieceSquares[s]) squares = 0;
    }
    positionKey = 0;
    positionCheck = 0;
    for (int q = 0; q < 64; ++q) {
        if (squarePiece[q] == noPiece) continue;
        int s = squareSide[q];
        int k = squarePiece[q];
        material[s] += pieceValue[k];
        if (k == pawn) {
            pawnMaterial[s] += 100;
            pawnCount[s][q & 7] += 1;
        }
        // The king always takes slot 0 and is not counted in rosterSize, so the other pieces fill
        // slots 1 to rosterSize in ascending square order.
        if (k == king) {
            rosterSlot[q] = 0;
        } else {
            rosterSize[s] += 1;
            rosterSlot[q] = rosterSize[s];
        }
        pieceRoster[s][rosterSlot[q]] = int16_t(q);
        pieceSquares[s][0] |= uint64_t(1) << q;
        pieceSquares[s][k] |= uint64_t(1) << q;
        positionKey ^= positionCodes[s][k][q].key;
        positionCheck ^= positionCodes[s][k][q].check;
    }
}
