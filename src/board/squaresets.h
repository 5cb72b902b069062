// Square sets: 64-bit words with bit q for square q. The tables of the squares
// each move type reaches on an empty board and of the eight lines out of each
// square, and the attacks of a sliding piece with the other pieces in its way.
#pragma once

#include <bit>
#include <cstdint>

#include "board/board.h"

#if defined(__x86_64__) || defined(__i386__)
// Whether the running processor counts a square set in one instruction. The
// functions that count many sets are built twice, with and without that
// instruction, and take the build this answer allows when the program starts.
inline bool hasPopulationCount() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("popcnt");
}
#endif

// The squares each move type reaches from each square on a board with nothing
// else on it: a pawn's two captures, a knight's or king's steps, the whole
// lines of a bishop, rook or queen.
struct ReachTable {
    uint64_t squares[8][64];
};

constexpr ReachTable makeReachTable() {
    ReachTable reach{};
    for (int type = 1; type < 8; ++type) {
        const bool isPawn = type == 1 || type == 7;
        for (int m = 21; m <= 98; ++m) {
            const int from = mailboxSquare.square[m];
            if (from < 0) continue;
            // A pawn's first ray is its step forward; the two after it capture.
            for (int d = isPawn ? 1 : 0; d < 8; ++d) {
                const int offset = rayOffset[type][d];
                if (offset == 0) continue;
                const int length = isPawn ? 1 : rayLength[type];
                for (int p = m + offset, n = 0; n < length && mailboxSquare.square[p] >= 0;
                     p += offset, ++n) {
                    reach.squares[type][from] |= uint64_t(1) << mailboxSquare.square[p];
                }
            }
        }
    }
    return reach;
}
inline constexpr ReachTable reachTable = makeReachTable();

// The eight lines out of each square (in the queen's ray order) and, for two
// squares on one line, which of the lines of the first holds the second.
struct LineTable {
    uint64_t ray[8][64];
    int8_t direction[64][64];
};

constexpr LineTable makeLineTable() {
    LineTable lines{};
    for (int m = 21; m <= 98; ++m) {
        const int from = mailboxSquare.square[m];
        if (from < 0) continue;
        for (int d = 0; d < 8; ++d) {
            const int offset = rayOffset[queen][d];
            for (int p = m + offset; mailboxSquare.square[p] >= 0; p += offset) {
                lines.ray[d][from] |= uint64_t(1) << mailboxSquare.square[p];
                lines.direction[from][mailboxSquare.square[p]] = int8_t(d);
            }
        }
    }
    return lines;
}
inline constexpr LineTable lineTable = makeLineTable();

// The squares strictly between two squares of one line.
inline uint64_t squaresBetween(int a, int b) {
    const int d = lineTable.direction[a][b];
    return lineTable.ray[d][a] & ~lineTable.ray[d][b] & ~(uint64_t(1) << b);
}

// The lines of the queen's ray order that run toward higher squares (east,
// north, north-west, north-east): on them the nearest piece is the lowest bit.
inline constexpr bool lineRises[8] = {true, true, false, false, true, true, false, false};

// The nearest of the squares of line d out of a square, in a set of its squares.
inline int nearestSquare(int d, uint64_t squares) {
    return lineRises[d] ? std::countr_zero(squares) : 63 - std::countl_zero(squares);
}

// The squares a piece sliding along line d from square reaches: the empty
// squares of the line up to and with the first occupied one. Without a jump on
// whether the line is empty: the search for its nearest piece starts from the
// far corner (h8 for the lines that rise, a1 for the others), whose own line in
// that direction is empty, so that an empty line comes out whole.
inline uint64_t lineAttacks(int d, int square, uint64_t occupied) {
    const uint64_t line = lineTable.ray[d][square];
    const uint64_t blockers = line & occupied;
    const int first = lineRises[d] ? std::countr_zero(blockers | (uint64_t(1) << 63))
                                   : 63 - std::countl_zero(blockers | 1);
    return line & ~lineTable.ray[d][first];
}

// The squares off the a-file and off the h-file.
inline constexpr uint64_t notFileA = 0xFEFEFEFEFEFEFEFEu, notFileH = 0x7F7F7F7F7F7F7F7Fu;

// The squares pawns of side on the squares of pawns take on toward the a-file
// and toward the h-file.
inline uint64_t pawnCapturesWest(int side, uint64_t pawns) {
    return side == white ? (pawns & notFileA) << 7 : (pawns & notFileA) >> 9;
}
inline uint64_t pawnCapturesEast(int side, uint64_t pawns) {
    return side == white ? (pawns & notFileH) << 9 : (pawns & notFileH) >> 7;
}

// The lines of a bishop (4 to 7), rook (0 to 3) or queen (all eight), in the
// order of its rays in the move tables.
constexpr int firstLineOf(int kind) {
    return kind == bishop ? 4 : 0;
}
constexpr int lastLineOf(int kind) {
    return kind == rook ? 3 : 7;
}

// The squares a rook or queen on square reaches along the file and a bishop or
// queen along the two diagonals, each line in both directions; and, for a rook
// on each file of a row and each way the six inner squares of the row may be
// filled (the row's squares as bits, bit 0 for the a-file, the two end squares
// left out as nothing lies beyond them), the squares of the row it reaches.
struct CrossLines {
    uint64_t file[64];
    uint64_t diagonal[64];      // the line through a1 and h8
    uint64_t antiDiagonal[64];  // the line through h1 and a8
    uint8_t rowReach[8][128];
};

constexpr CrossLines makeCrossLines() {
    CrossLines lines{};
    for (int q = 0; q < 64; ++q) {
        lines.file[q] = lineTable.ray[1][q] | lineTable.ray[3][q];
        lines.antiDiagonal[q] = lineTable.ray[4][q] | lineTable.ray[6][q];
        lines.diagonal[q] = lineTable.ray[5][q] | lineTable.ray[7][q];
    }
    for (int file = 0; file < 8; ++file) {
        for (int filled = 0; filled < 128; filled += 2) {
            int reach = 0;
            for (int f = file + 1; f < 8; ++f) {
                reach |= 1 << f;
                if (filled & (1 << f)) break;
            }
            for (int f = file - 1; f >= 0; --f) {
                reach |= 1 << f;
                if (filled & (1 << f)) break;
            }
            lines.rowReach[file][filled] = uint8_t(reach);
        }
    }
    return lines;
}
inline constexpr CrossLines crossLines = makeCrossLines();

// The squares a piece on square reaches both ways along line (a file or a
// diagonal through square, without square itself): up to and with the first
// occupied square each way. Subtracting the piece's bit from the occupied
// squares of the line flips the squares above it up to the first occupied one;
// the board turned upside down (its rows in reverse order) does the same for
// the squares below it.
inline uint64_t bothWaysAttacks(uint64_t line, int square, uint64_t occupied) {
    const uint64_t piece = uint64_t(1) << square;
    const uint64_t up = (occupied & line) - piece;
    const uint64_t down =
        __builtin_bswap64(__builtin_bswap64(occupied & line) - __builtin_bswap64(piece));
    return (up ^ down) & line;
}

// The squares a piece on square reaches along its row, both ways.
inline uint64_t rowAttacks(int square, uint64_t occupied) {
    const int rowStart = square & 56;
    const int filled = int(occupied >> rowStart) & 0x7E;
    return uint64_t(crossLines.rowReach[square & 7][filled]) << rowStart;
}

// The squares a bishop, rook or queen on square attacks.
inline uint64_t slidingAttacks(int kind, int square, uint64_t occupied) {
    uint64_t attacks = 0;
    if (kind != bishop) {
        attacks |= rowAttacks(square, occupied) |
                   bothWaysAttacks(crossLines.file[square], square, occupied);
    }
    if (kind != rook) {
        attacks |= bothWaysAttacks(crossLines.diagonal[square], square, occupied) |
                   bothWaysAttacks(crossLines.antiDiagonal[square], square, occupied);
    }
    return attacks;
}

// Whether a piece of side attacks square q: a pawn, knight or king of side
// standing where it reaches q, or a bishop, rook or queen on one of q's lines
// with nothing between. Kept in line for the evaluation and the castling test.
[[gnu::always_inline]] inline bool attackedBy(int q, int side) {
    const uint64_t* own = pieceSquares[side];
    const int other = opposingSide[side];
    // A pawn of side takes on q from where a pawn of the other side on q would take.
    const uint64_t steppers = (reachTable.squares[moveTypeOf[other][pawn]][q] & own[pawn]) |
                              (reachTable.squares[knight][q] & own[knight]) |
                              (reachTable.squares[king][q] & own[king]);
    if (steppers != 0) return true;
    uint64_t sliders = (reachTable.squares[bishop][q] & (own[bishop] | own[queen])) |
                       (reachTable.squares[rook][q] & (own[rook] | own[queen]));
    if (sliders == 0) return false;
    const uint64_t occupied = own[0] | pieceSquares[other][0];
    for (; sliders != 0; sliders &= sliders - 1) {
        if ((squaresBetween(q, std::countr_zero(sliders)) & occupied) == 0) return true;
    }
    return false;
}

// Whether side's king on kf may castle to kt (two squares along its row) as far as
// the board shows without an attack test: king and rook at home and unmoved, the
// squares between them that the two cross or stand on empty.
[[gnu::always_inline]] inline bool castlingSquaresReady(int side, int kf, int kt) {
    if (kf != kingHome[side]) return false;
    const int rf = kt > kf ? kf + 3 : kf - 4;
    const int rt = kt > kf ? kt - 1 : kt + 1;
    if (squarePiece[kf] != king || squarePiece[rf] != rook) return false;
    if (squareMoves[kf] != 0 || squareMoves[rf] != 0) return false;
    return squareSide[kt] == neutral && squareSide[rt] == neutral && squareSide[kt - 1] == neutral;
}

// Whether side's king on kf may castle to kt: its squares ready, and the king's
// square, the one it crosses and the one it reaches not attacked.
[[gnu::always_inline]] inline bool castlingAllowed(int side, int kf, int kt) {
    const int rt = kt > kf ? kt - 1 : kt + 1;
    const int xside = opposingSide[side];
    return castlingSquaresReady(side, kf, kt) && !attackedBy(kf, xside) && !attackedBy(kt, xside) &&
           !attackedBy(rt, xside);
}

// The number of castling moves castlingAllowed allows side's king on kf. The
// king's own square, which both ask about, is tested once.
[[gnu::always_inline]] inline int castlingCount(int side, int kf) {
    const bool toH = castlingSquaresReady(side, kf, kf + 2);
    const bool toA = castlingSquaresReady(side, kf, kf - 2);
    if (!toH && !toA) return 0;
    const int xside = opposingSide[side];
    if (attackedBy(kf, xside)) return 0;
    return int(toH && !attackedBy(kf + 2, xside) && !attackedBy(kf + 1, xside)) +
           int(toA && !attackedBy(kf - 2, xside) && !attackedBy(kf - 1, xside));
}
