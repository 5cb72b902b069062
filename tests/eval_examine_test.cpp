// The position examination: the stage of the game and its weights, and the square
// tables built from the root position.
#include "eval_fixture.h"

namespace {

const char* const startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// Pawn progress from white's side, rank 1 first.
constexpr int16_t progress[64] = {0,  0,  0,  0,  0,  0,  0,  0,  4,  4,  4,  0,  0,  4,  4,  4,
                                  6,  8,  2,  10, 10, 2,  8,  6,  6,  8,  12, 16, 16, 12, 8,  6,
                                  8,  12, 16, 24, 24, 16, 12, 8,  12, 16, 24, 32, 32, 24, 16, 12,
                                  12, 16, 24, 32, 32, 24, 16, 12, 0,  0,  0,  0,  0,  0,  0,  0};

using StageWeights = EvalTest;

// Gives each side a king and the piece material given, and no pawns.
void setPieceMaterial(int whitePieces, int blackPieces) {
    material[white] = int16_t(1200 + whitePieces);
    material[black] = int16_t(1200 + blackPieces);
    pawnMaterial[white] = pawnMaterial[black] = 0;
}

TEST_F(StageWeights, StageAndKingPawnStageFollowThePieceMaterial) {
    struct Case {
        int total, stage, kingPawn;
    };
    const Case cases[] = {{7220, 0, 0},   {6601, 0, 0},   {6600, 0, 0}, {6599, 0, 0}, {6081, 0, 0},
                          {6080, 1, 0},   {3601, 5, 0},   {3600, 5, 0}, {3380, 6, 1}, {1401, 9, 9},
                          {1400, 10, 10}, {1399, 10, 10}, {0, 10, 10}};
    for (const Case& c : cases) {
        gameStage = -1;
        setPieceMaterial(c.total / 2, c.total - c.total / 2);
        refreshStageWeights();
        EXPECT_EQ(gameStage, c.stage) << c.total;
        EXPECT_EQ(kingPawnStage, c.kingPawn) << c.total;
        EXPECT_EQ(pieceMaterial[white] + pieceMaterial[black], c.total);
    }
}

TEST_F(StageWeights, SameStageKeepsKingPawnStageButRefreshesPieceMaterial) {
    setPieceMaterial(3480, 0);
    refreshStageWeights();
    ASSERT_EQ(gameStage, 6);
    ASSERT_EQ(kingPawnStage, 0);
    setPieceMaterial(2970, 0);  // still stage 6; alone it would give king-pawn stage 2
    refreshStageWeights();
    EXPECT_EQ(gameStage, 6);
    EXPECT_EQ(kingPawnStage, 0);
    EXPECT_EQ(pieceMaterial[white], 2970);
    setPieceMaterial(2960, 0);  // stage 7
    refreshStageWeights();
    EXPECT_EQ(gameStage, 7);
    EXPECT_EQ(kingPawnStage, 2);
}

TEST_F(StageWeights, EveryStageDependentWeight) {
    struct Case {
        int stage;
        int shelter, pawnStage, knightNear, knightPost, bishopPost, bishopStage, rookStage,
            kingOpen, kingHalfOpen, castled, kingMoved, zone, safety;
    };
    const Case cases[] = {
        {0, 10, 0, 0, 3, 3, 0, 0, -15, -7, 10, -40, 5, 16},
        {1, 9, 1, 1, 3, 3, 2, 6, -13, -6, 9, -20, 4, 14},
        {5, 5, 5, 2, 5, 5, 10, 30, -7, -3, 5, -6, 2, 6},
        {7, 3, 7, 3, 6, 6, 14, 42, -4, -2, 3, -5, 1, 2},
        {8, 2, 8, 3, 7, 7, 16, 48, -3, -1, 2, -4, 1, 0},
        {10, 0, 10, 4, 8, 8, 20, 60, 0, 0, 0, -3, 0, 0},
    };
    for (const Case& c : cases) {
        gameStage = -1;
        setPieceMaterial(6600 - 520 * c.stage, 0);
        refreshStageWeights();
        ASSERT_EQ(gameStage, c.stage);
        EXPECT_EQ(pawnShelterBonus, c.shelter) << c.stage;
        EXPECT_EQ(pawnStageBonus, c.pawnStage) << c.stage;
        EXPECT_EQ(knightProximityBonus, c.knightNear) << c.stage;
        EXPECT_EQ(knightOutpostBonus, c.knightPost) << c.stage;
        EXPECT_EQ(bishopOutpostBonus, c.bishopPost) << c.stage;
        EXPECT_EQ(bishopStageBonus, c.bishopStage) << c.stage;
        EXPECT_EQ(rookStageBonus, c.rookStage) << c.stage;
        EXPECT_EQ(kingOpenFilePenalty, c.kingOpen) << c.stage;
        EXPECT_EQ(kingHalfOpenFilePenalty, c.kingHalfOpen) << c.stage;
        EXPECT_EQ(castledBonus, c.castled) << c.stage;
        EXPECT_EQ(kingMovedPenalty, c.kingMoved) << c.stage;
        EXPECT_EQ(kingZoneBonus, c.zone) << c.stage;
        EXPECT_EQ(kingSafetyWeight, c.safety) << c.stage;
    }
}

TEST_F(StageWeights, RealPositionsAtBothEnds) {
    examine(startFen);
    EXPECT_EQ(gameStage, 0);
    EXPECT_EQ(kingSafetyWeight, 16);
    EXPECT_EQ(kingMovedPenalty, -40);
    EXPECT_EQ(castledBonus, 10);
    EXPECT_EQ(rookStageBonus, 0);
    examine("4k3/pp6/8/8/8/8/5PPP/4K3 w - -");
    EXPECT_EQ(gameStage, 10);
    EXPECT_EQ(kingPawnStage, 10);
    EXPECT_EQ(kingSafetyWeight, 0);
    EXPECT_EQ(kingMovedPenalty, -3);
}

using SquareTables = EvalTest;

TEST_F(SquareTables, KingsAreDrawnToTheTargetOfAFreePawn) {
    examine("k7/8/8/8/8/8/4P3/7K w - -");
    ASSERT_EQ(kingPawnStage, 10);
    for (int side : {white, black}) {
        EXPECT_EQ(kingTable[side][sq("e4")], 36);       // the target itself
        EXPECT_EQ(kingTable[side][sq("e1")], 18 - 15);  // 3 steps, times 5
        EXPECT_EQ(kingTable[side][sq("e3")], 30 - 5);
        EXPECT_EQ(kingTable[side][sq("a1")], 0 - 35);
        EXPECT_EQ(kingTable[side][sq("h8")], 0 - 35);
    }
}

TEST_F(SquareTables, StoppedPawnsPullOnlyOnce) {
    // The black pawn on d4 covers e3, and the white pawn covers d3: neither is free.
    examine("k7/8/8/8/3p4/8/4P3/7K w - -");
    EXPECT_EQ(kingTable[white][sq("e1")], 18 - (3 + 2));  // targets e4 and d2
    EXPECT_EQ(kingTable[black][sq("d4")], 36 - (1 + 2));
}

TEST_F(SquareTables, NoPullBeforeTheEnding) {
    examine(startFen);
    EXPECT_EQ(kingTable[white][sq("e1")], -10);
    EXPECT_EQ(kingTable[black][sq("e4")], -24);
    EXPECT_EQ(kingTable[white][sq("g1")], 0);
}

TEST_F(SquareTables, CastledKingGetsShelterOnItsWingOnly) {
    load("r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 5 4");
    squareMoves[sq("e1")] = 1;  // the king has left e1
    hasCastled[white] = 1;
    prepareEvaluation();
    ASSERT_EQ(gameStage, 0);
    for (int q = 0; q < 64; ++q) {
        const int f = q & 7, r = q >> 3;
        const bool wing = f <= 1 || f >= 6;
        EXPECT_EQ(pawnTable[white][q] - progress[q], (f >= 5 && r <= 2) ? 10 : 0) << q;
        // Black's king is at home: half the bonus on the wings of its side.
        EXPECT_EQ(pawnTable[black][q] - progress[63 - q], (r >= 5 && wing) ? 5 : 0) << q;
    }
}

TEST_F(SquareTables, IsolatedFilesAndTheStageScaleThePawnTable) {
    // White pawns on a and e only, black pawns on b and c; stage 10.
    examine("4k3/1pp5/8/8/8/8/P3P3/4K3 w - -");
    ASSERT_EQ(gameStage, 10);
    // e5: white's neighbours d and f have no pawn, so 24 * 7 / 10 = 16, plus 10.
    EXPECT_EQ(pawnTable[white][sq("e5")], 16 + 10);
    // b5 has a white pawn on the a-file next to it: 12, plus 10.
    EXPECT_EQ(pawnTable[white][sq("b5")], 12 + 10);
    // For black, e4 is like e5 for white, and c6 has black pawns next to it.
    EXPECT_EQ(pawnTable[black][sq("e4")], 16 + 10);
    EXPECT_EQ(pawnTable[black][sq("c6")], 2 + 10);
    EXPECT_EQ(pawnTable[black][sq("a3")], 12 + 10);  // b-file pawns: not isolated
}

// Queens and rooks keep the stage at 4; the white king is on g1, the black on c8.
const char* const oppositeWingsFen = "2kr3r/ppp1qppp/8/8/8/8/PPP2PPP/R2Q1RK1 w - -";

TEST_F(SquareTables, PawnStormWhenTheKingsAreOnOppositeWings) {
    load(oppositeWingsFen);
    squareMoves[sq("e1")] = squareMoves[sq("e8")] = 1;  // both kings have moved
    prepareEvaluation();
    ASSERT_EQ(gameStage, 4);
    ASSERT_EQ(kingsOnOppositeWings, 1);
    // Progress, stage 4, shelter 6 near the own king, storm away from it.
    EXPECT_EQ(pawnTable[white][sq("a4")], 6 + 4 + 0 + (9 - 21));
    EXPECT_EQ(pawnTable[white][sq("g2")], 4 + 4 + 6 + 0);
    EXPECT_EQ(pawnTable[white][sq("c7")], 24 + 4 + 0 + (18 - 21));
    EXPECT_EQ(pawnTable[white][sq("h4")], 6 + 4 + 0 + 0);
    EXPECT_EQ(pawnTable[black][sq("h5")], 6 + 4 + 0 - 12);
    EXPECT_EQ(pawnTable[black][sq("b7")], 4 + 4 + 6 - 0);
    EXPECT_EQ(pawnTable[black][sq("f2")], 24 + 4 + 0 - 3);
    EXPECT_EQ(pawnTable[black][sq("a5")], 6 + 4 + 0 - 0);
}

TEST_F(SquareTables, KnightTableWithKingsOutpostAndNeighbours) {
    examine("4k3/8/8/8/8/8/8/4K1N1 w - -");
    ASSERT_EQ(gameStage, 10);
    // e6: centre 28, kings 0 and 3 steps nearer than 5, the black king within two
    // steps (4), no black pawn can drive it away (8).
    EXPECT_EQ(knightTable[white][sq("e6")], 28 + 0 + 3 + 4 + 8);
    // For black no white piece is near e6.
    EXPECT_EQ(knightTable[black][sq("e6")], 28 + 0 + 3 + 0 + 8);
    EXPECT_EQ(knightTable[white][sq("a1")], 0 + 1 + (5 - 7) + 0 + 8);
}

TEST_F(SquareTables, StartPositionMinorPieceTablesAndKingZones) {
    examine(startFen);
    // Centre, kings, two knights; no outpost on files that black pawns can reach.
    EXPECT_EQ(knightTable[white][sq("b1")], 4 + 2 - 2 + 5);
    EXPECT_EQ(knightTable[white][sq("g1")], 4 + 3 - 2 + 5);
    EXPECT_EQ(knightTable[black][sq("g8")], 4 + 3 - 2 + 5);
    EXPECT_EQ(bishopTable[white][sq("c1")], 14 + 8);
    EXPECT_EQ(bishopTable[white][sq("b2")], 22 + 8);
    // Rank 8 is out of reach of black pawns: an outpost for white.
    EXPECT_EQ(bishopTable[white][sq("d8")], 14 + 3 + 8);
    EXPECT_EQ(kingZone[white][sq("d8")], 5);
    EXPECT_EQ(kingZone[white][sq("e6")], 0);
    EXPECT_EQ(kingZone[white][sq("e8")], 0);
    EXPECT_EQ(kingZone[black][sq("f2")], 5);
}

TEST_F(SquareTables, MinorsDevelopedLooksAtKindsAndSticks) {
    examine(startFen);
    EXPECT_EQ(minorsDeveloped[white], 0);
    EXPECT_EQ(minorsDeveloped[black], 0);
    // White's minor pieces have left; a black knight on b1 still counts as at home.
    examine("r1bqkbnr/pppppppp/8/8/2BN1B2/2N5/PPPPPPPP/R2QK2R w KQkq -");
    EXPECT_EQ(minorsDeveloped[white], 1);
    EXPECT_EQ(minorsDeveloped[black], 0);
    examine("r1bqkbnr/pppppppp/8/8/2B2B2/2N2N2/PPPPPPPP/Rn1QK2R w KQkq -");
    EXPECT_EQ(minorsDeveloped[white], 1);  // stays set though a knight stands on b1
    minorsDeveloped[white] = 0;
    prepareEvaluation();
    EXPECT_EQ(minorsDeveloped[white], 0);  // the knight on b1 is black, but a knight
}

TEST_F(SquareTables, OppositeWingsOnlyBeforeTheEndingAndSticky) {
    examine("6k1/8/8/8/8/8/8/1K6 w - -");  // stage 10
    EXPECT_EQ(kingsOnOppositeWings, 0);
    examine(oppositeWingsFen);
    EXPECT_EQ(kingsOnOppositeWings, 1);
    examine("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    EXPECT_EQ(kingsOnOppositeWings, 1);
}

}  // namespace
