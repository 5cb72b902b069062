// Endings against a bare king: mating material, the bishop and knight mate, and
// pawns that the lone king may or may not catch.
#include "eval_fixture.h"

namespace {

class BareKing : public EvalTest {
   protected:
    int16_t bareKingScore(const char* fen) {
        const int side = load(fen);
        int16_t score = 0;
        scoreBareKing(side, score);
        return score;
    }
};

TEST_F(BareKing, QueenAgainstKingInTheCorner) {
    // 1100 - 2 * 2 + 500 - 0: kings in opposition, the lone king in the corner.
    EXPECT_EQ(bareKingScore("8/7Q/8/8/8/K7/8/k7 w - -"), 1596);
    EXPECT_EQ(bareKingScore("8/7Q/8/8/8/K7/8/k7 b - -"), -1596);
    // The lone king in the centre on e4, the white king on a1 (distance 4).
    EXPECT_EQ(bareKingScore("7Q/8/8/8/4k3/8/8/K7 w - -"), 1100 - 8 + 500 - 72);
    // Black is the stronger side; white, in check, is to move.
    EXPECT_EQ(bareKingScore("8/8/8/8/8/6k1/8/4q2K w - -"), -(1100 - 4 + 500 - 0));
}

TEST_F(BareKing, MaterialThatCannotMate) {
    EXPECT_EQ(bareKingScore("8/8/8/3k4/8/8/8/B3K3 w - -"), 0);
    EXPECT_EQ(bareKingScore("8/8/8/3k4/8/8/8/N3K3 b - -"), 0);
    // Two knights pass the 355 limit and are scored like a rook or queen.
    EXPECT_EQ(bareKingScore("8/8/8/3k4/8/8/8/N3K1N1 w - -"), 700 - 2 * 4 - 72 + 500);
    // Two bare kings: black counts as the stronger side, and nothing is there.
    EXPECT_EQ(bareKingScore("8/8/8/3k4/8/8/8/4K3 w - -"), 0);
    EXPECT_EQ(bareKingScore("8/8/8/3k4/8/8/8/4K3 b - -"), 0);
}

TEST_F(BareKing, BishopAndKnightDriveTowardTheBishopsCorner) {
    // Light bishop on b1: h1 reads the a1 entry, 99. King f2, knight c3.
    EXPECT_EQ(bareKingScore("8/8/8/8/8/2N5/5K2/1B5k w - -"), 705 - 300 + 99 - 3 - 6 - 5);
    // Dark bishop on c1: h1 reads its own entry, 40.
    EXPECT_EQ(bareKingScore("8/8/8/8/8/2N5/5K2/2B4k w - -"), 705 - 300 + 40 - 3 - 5 - 5);
    // Dark bishop, lone king on a1: 99.
    EXPECT_EQ(bareKingScore("8/8/8/8/8/2K5/8/k1B3N1 b - -"), -(705 - 300 + 99 - 4 - 2 - 6));
}

TEST_F(BareKing, PawnInsideTheSquare) {
    // e2 against the king on e8: 50 + 10, key square e4: 8 * (4 - 3).
    EXPECT_EQ(bareKingScore("4k3/8/8/8/8/8/4P3/4K3 w - -"), 50 + 10 + 8);
    // With the lone king to move the square is one rank larger: still inside.
    EXPECT_EQ(bareKingScore("4k3/8/8/8/8/8/4P3/4K3 b - -"), -(50 + 10 + 8));
}

TEST_F(BareKing, PawnOutsideTheSquareRuns) {
    // e5 against the king on a8, white to move: 500 + 200, key square e7: 8 * (5 - 10).
    EXPECT_EQ(bareKingScore("k7/8/8/4P3/8/8/8/K7 w - -"), 700 - 40);
    // Black to move: the king reaches the square, 50 + 40 - 40.
    EXPECT_EQ(bareKingScore("k7/8/8/4P3/8/8/8/K7 b - -"), -(50 + 40 - 40));
}

TEST_F(BareKing, BlackPawnsAndTheBaseOfSeveralPawns) {
    // Black pawns on a3 and h6 against the king on e1; black to move.
    // a3: base 120 (two pawns), rank 2 from black's side: inside (rank 0 <= 2,
    // distance 4 < 3? no) - runs: 500 + 50 * 5; key a1: 8 * (4 - 7).
    // h6: e = 5, king rank 0 <= 5, distance max(3, 5) = 5 < 6: inside, 120 + 10 * 2;
    // key h4: 8 * (md(e1, h4) = 6 - md(a8, h4) = 11).
    EXPECT_EQ(bareKingScore("k7/8/7p/8/8/p7/8/4K3 b - -"),
              (500 + 250 + 8 * (4 - 7)) + (120 + 20 + 8 * (6 - 11)));
}

TEST_F(BareKing, PawnOnTheSeventhHasItsKeySquareInFront) {
    // White pawn d7, lone king h1, white king a1, white to move: the pawn runs,
    // 500 + 300, key d8: 8 * (md(h1, d8) = 11 - md(a1, d8) = 10).
    EXPECT_EQ(bareKingScore("8/3P4/8/8/8/8/8/K6k w - -"), 800 + 8);
}

}  // namespace
