// The attacks of the sliding pieces from the square sets, against a walk along
// the rays of the 10 x 12 mailbox.
#include "board/squaresets.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>

namespace {

// The squares a bishop, rook or queen on square reaches, walked ray by ray on
// the mailbox up to and with the first occupied square.
uint64_t walkedAttacks(int kind, int square, uint64_t occupied) {
    const int start = mailboxIndex(square / 8 + 2, square % 8 + 1);
    uint64_t reached = 0;
    for (int d = 0; d < 8; ++d) {
        const int offset = rayOffset[kind][d];
        if (offset == 0) continue;
        for (int m = start + offset; mailboxSquare.square[m] >= 0; m += offset) {
            const uint64_t bit = uint64_t(1) << mailboxSquare.square[m];
            reached |= bit;
            if (occupied & bit) break;
        }
    }
    return reached;
}

TEST(SlidingAttacks, MatchTheRayWalkOnEveryFilling) {
    std::mt19937_64 random(20261221);
    for (int round = 0; round < 3000; ++round) {
        // Sparse, middling and crowded boards.
        uint64_t occupied = random();
        if (round % 3 == 0) occupied &= random() & random();
        if (round % 3 == 1) occupied |= random();
        for (int square = 0; square < 64; ++square) {
            // The piece's own square is occupied on a real board; both ways must agree.
            for (const uint64_t board : {occupied, occupied | uint64_t(1) << square}) {
                for (const int kind : {bishop, rook, queen}) {
                    ASSERT_EQ(slidingAttacks(kind, square, board),
                              walkedAttacks(kind, square, board))
                        << "kind " << kind << " square " << square << " occupied " << std::hex
                        << board;
                }
            }
        }
    }
}

TEST(SlidingAttacks, KnownSquares) {
    const uint64_t a1 = 1, h8 = uint64_t(1) << 63;
    // On an empty board a rook reaches 14 squares, a bishop in a corner 7.
    EXPECT_EQ(std::popcount(slidingAttacks(rook, 0, a1)), 14);
    EXPECT_EQ(slidingAttacks(bishop, 0, a1), 0x8040201008040200u);
    EXPECT_EQ(slidingAttacks(bishop, 63, h8), 0x0040201008040201u);
    // A rook on d4 with pieces on d6, b4 and h4: d5, d6, c4, b4, e4 to h4 and d1 to d3.
    const int d4 = squareAt(3, 3);
    const uint64_t blockers = uint64_t(1) << squareAt(3, 5) | uint64_t(1) << squareAt(1, 3) |
                              uint64_t(1) << squareAt(7, 3);
    uint64_t expected = uint64_t(1) << squareAt(3, 4) | uint64_t(1) << squareAt(3, 5) |
                        uint64_t(1) << squareAt(2, 3) | uint64_t(1) << squareAt(1, 3);
    for (int file = 4; file < 8; ++file) expected |= uint64_t(1) << squareAt(file, 3);
    for (int rank = 0; rank < 3; ++rank) expected |= uint64_t(1) << squareAt(3, rank);
    EXPECT_EQ(slidingAttacks(rook, d4, blockers | uint64_t(1) << d4), expected);
    // A queen hemmed in by eight neighbours reaches only them.
    const uint64_t ring = reachTable.squares[king][d4];
    EXPECT_EQ(slidingAttacks(queen, d4, ring), ring);
}

}  // namespace
