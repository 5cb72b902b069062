// The evaluation entry: attack maps, the choice between estimate and full
// evaluation, the answer for a capturable king, the check flags.
#include <set>
#include <string>

#include "board/squaresets.h"
#include "eval_fixture.h"

namespace {

const char* const startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

using AttackMaps = EvalTest;

TEST_F(AttackMaps, TwoRooksOnOneSquareGiveCountTwoAndTheRookBit) {
    load("4k3/8/8/8/R6R/8/8/4K3 w - -");
    buildAttackMap(white, attackMap[white]);
    EXPECT_EQ(attackMap[white][sq("e4")], 0x0402);
    // Each rook's ray stops at the other rook, which it defends.
    EXPECT_EQ(attackMap[white][sq("h4")], 0x0401);
    EXPECT_EQ(attackMap[white][sq("a4")], 0x0401);
}

TEST_F(AttackMaps, QueenRaysReachTheFirstPieceAndNothingBehind) {
    load("7k/8/3p4/8/3Q4/8/8/K7 b - -");
    buildAttackMap(white, attackMap[white]);
    const std::set<std::string> rays = {"e3", "f2", "g1", "d3", "d2", "d1", "c3", "b2", "a1",
                                        "c4", "b4", "a4", "e4", "f4", "g4", "h4", "d5", "d6",
                                        "c5", "b6", "a7", "e5", "f6", "g7", "h8"};
    for (int q = 0; q < 64; ++q) {
        const std::string name{char('a' + (q & 7)), char('1' + (q >> 3))};
        EXPECT_EQ((attackMap[white][q] & 0x0200) != 0, rays.count(name) == 1) << name;
    }
    EXPECT_EQ(attackMap[white][sq("d6")], 0x0201);
    EXPECT_EQ(attackMap[white][sq("d7")], 0);
    EXPECT_EQ(attackMap[white][sq("b2")], 0x0302);  // queen and king
    EXPECT_EQ(attackMap[white][sq("d4")], 0);       // nothing defends the queen
}

TEST_F(AttackMaps, PawnsAttackOnlyDiagonallyAndTheKingCountsLast) {
    load("7k/8/3p4/8/8/8/P7/7K w - -");
    buildAttackMap(white, attackMap[white]);
    buildAttackMap(black, attackMap[black]);
    for (int q = 0; q < 64; ++q) {
        const bool pawnBit = (attackMap[white][q] & 0x4000) != 0;
        EXPECT_EQ(pawnBit, q == sq("b3")) << q;
    }
    EXPECT_EQ(attackMap[white][sq("a3")], 0);
    EXPECT_EQ(attackMap[black][sq("c5")], 0x4001);
    EXPECT_EQ(attackMap[black][sq("e5")], 0x4001);
    EXPECT_EQ(attackMap[black][sq("d5")], 0);
    EXPECT_EQ(attackMap[black][sq("g7")], 0x0101);
}

TEST_F(AttackMaps, StartPositionWordsCombineKindsAndCounts) {
    load(startFen);
    buildAttackMap(white, attackMap[white]);
    // e2: king, queen, bishop f1 and knight g1; knight and bishop share the minor bit.
    EXPECT_EQ(attackMap[white][sq("e2")], 0x3B04);
    EXPECT_EQ(attackMap[white][sq("f3")], 0x6803);  // pawns e2, g2 and knight g1
    EXPECT_EQ(attackMap[white][sq("b1")], 0x0401);  // the rook defends the knight
    EXPECT_EQ(attackMap[white][sq("a1")], 0);
    EXPECT_EQ(attackMap[white][sq("e4")], 0);
    buildAttackMap(black, attackMap[black]);
    EXPECT_EQ(attackMap[black][sq("f6")], 0x6803);
}

// The word of square q in side's map counted piece by piece: one for each piece
// of side that attacks q, and the OR of their classes.
int16_t countedWord(int side, int q) {
    const uint64_t occupied = pieceSquares[white][0] | pieceSquares[black][0];
    const uint64_t target = uint64_t(1) << q;
    int count = 0, classes = 0;
    for (int p = 0; p < 64; ++p) {
        if (squareSide[p] != side) continue;
        const int kind = squarePiece[p];
        const uint64_t piece = uint64_t(1) << p;
        int attackers = 0;
        if (kind == pawn) {
            attackers = ((pawnCapturesWest(side, piece) & target) != 0) +
                        ((pawnCapturesEast(side, piece) & target) != 0);
        } else if (kind == knight || kind == king) {
            attackers = (reachTable.squares[kind][p] & target) != 0;
        } else {
            attackers = (slidingAttacks(kind, p, occupied) & target) != 0;
        }
        count += attackers;
        if (attackers != 0) classes |= controlBit[kind];
    }
    return int16_t(count | classes);
}

TEST_F(AttackMaps, EveryWordMatchesTheAttackersCountedOneByOne) {
    // Crowded boards with promoted pieces: three knights, bishops of one colour,
    // two queens, knights and bishops on the same squares, pawns side by side.
    const char* const fens[] = {
        startFen,
        "r1bqk2r/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R1BQKB1R w KQkq -",
        "k7/8/2N1N3/8/2NB1B2/8/1Q1Q4/4K3 w - -",
        "4k3/1b1b4/2b5/1n1n4/3q1q2/8/PPPPPPPP/4K3 b - -",
        "2r1r1k1/pp1n1ppp/2pq4/3p4/3P4/2NBPN2/PPQ2PPP/2RR2K1 w - -",
    };
    for (const char* fen : fens) {
        load(fen);
        for (int side : {white, black}) {
            buildAttackMap(side, attackMap[side]);
            for (int q = 0; q < 64; ++q) {
                EXPECT_EQ(attackMap[side][q], countedWord(side, q))
                    << fen << " side " << side << " square " << q;
            }
        }
    }
}

class EvaluationEntry : public EvalTest {
   protected:
    struct Result {
        int16_t score, loneKing, inCheck;
        int32_t fullEvaluations;
    };
    Result evaluate(int side, int ply, int alpha, int beta, int incremental = 0) {
        Result r{0, -1, -1, 0};
        const int32_t before = evaluationCount;
        r.score = evaluatePosition(side, ply, alpha, beta, incremental, r.loneKing, r.inCheck);
        r.fullEvaluations = evaluationCount - before;
        return r;
    }
};

TEST_F(EvaluationEntry, ChoosesTheFullEvaluationByPlyAndWindow) {
    struct Case {
        int ply, estimate;
        bool full;
    };
    // iterationDepth 4, window 100..200, xwndw 90.
    const Case cases[] = {
        {1, 5000, true}, {1, -5000, true}, {3, 5000, true}, {4, 150, false},  {4, 100, false},
        {5, 10, false},  {5, 11, true},    {5, 290, false}, {5, 289, true},   {6, 10, false},
        {6, 11, true},   {6, 290, false},  {6, 289, true},  {7, 75, true},    {7, 74, false},
        {7, 225, true},  {7, 226, false},  {12, 75, true},  {12, 226, false}, {5, 150, true},
    };
    examine(startFen);
    iterationDepth = 4;
    for (const Case& c : cases) {
        positionalScore[c.ply - 1] = int16_t(-c.estimate);  // no material balance, no move
        Result r = evaluate(white, c.ply, 100, 200);
        EXPECT_EQ(r.fullEvaluations, c.full ? 1 : 0)
            << "ply " << c.ply << " estimate " << c.estimate;
        EXPECT_EQ(r.score, c.full ? 10 : c.estimate)
            << "ply " << c.ply << " estimate " << c.estimate;
        EXPECT_EQ(r.loneKing, 0);
        EXPECT_EQ(r.inCheck, 0);
        EXPECT_EQ(positionalScore[c.ply], r.score);
    }
}

TEST_F(EvaluationEntry, XwndwSettingMovesTheBoundsOfTheNextTwoPlies) {
    examine(startFen);
    iterationDepth = 4;
    xwndw = 30;
    positionalScore[4] = -70;  // estimate 70 = alpha - xwndw
    EXPECT_EQ(evaluate(white, 5, 100, 200).fullEvaluations, 0);
    positionalScore[4] = -71;
    EXPECT_EQ(evaluate(white, 5, 100, 200).fullEvaluations, 1);
}

TEST_F(EvaluationEntry, EstimateCarriesTheParentsPositionalScoreAndTheMove) {
    // White is a knight up; black moved last and gained 30 by it.
    examine("4k3/pppp4/8/8/8/8/PPPP4/1N2K3 w - -");
    iterationDepth = 3;
    positionalScore[2] = -40;  // the parent's view: black's positional edge is -40
    Result r = evaluate(white, 3, -50, 50, 30);
    EXPECT_EQ(r.fullEvaluations, 0);
    EXPECT_EQ(r.score, 350 + 40 - 30);
    EXPECT_EQ(positionalScore[3], 40 - 30);
    // The same from black's side: the balance is -350.
    r = evaluate(black, 3, -50, 50, 30);
    EXPECT_EQ(r.score, -350 + 40 - 30);
    EXPECT_EQ(positionalScore[3], 40 - 30);
}

TEST_F(EvaluationEntry, FullPathStoresItsPositionalPart) {
    examine("4k3/pppp4/8/8/8/8/PPPP4/1N2K3 w - -");
    Result r = evaluate(white, 1, -50, 50);
    EXPECT_EQ(r.fullEvaluations, 1);
    EXPECT_EQ(r.score, scoreFor(white));
    EXPECT_EQ(positionalScore[1], r.score - 350);
}

TEST_F(EvaluationEntry, LoneKingIsNeverEvaluatedInFull) {
    // King and queen against the king in the corner, kings in opposition.
    examine("8/7Q/8/8/8/K7/8/k7 w - -");
    for (int side : {white, black}) {
        Result r = evaluate(side, 1, -50, 50);
        EXPECT_EQ(r.loneKing, 1);
        EXPECT_EQ(r.inCheck, 0);
        EXPECT_EQ(r.fullEvaluations, 0);
        EXPECT_EQ(r.score, side == white ? 1596 : -1596);
        EXPECT_EQ(positionalScore[1], side == white ? 1596 - 1100 : -1596 + 1100);
    }
}

TEST_F(EvaluationEntry, BareKingsAreALoneKingEnding) {
    examine("8/8/8/3k4/8/8/8/4K3 w - -");
    Result r = evaluate(white, 1, -50, 50);
    EXPECT_EQ(r.loneKing, 1);
    EXPECT_EQ(r.inCheck, 0);
    EXPECT_EQ(r.score, 0);
    EXPECT_EQ(r.fullEvaluations, 0);
}

TEST_F(EvaluationEntry, CapturableKingAnswersOnBothPathsAndWritesNothing) {
    // White to move with its rook on e2 attacking the black king: black's last move
    // left its king in check.
    load("4k3/p7/8/8/8/8/P7/R4K2 w - -");
    put("a1", noPiece, white);
    put("e2", rook, white);
    prepareEvaluation();
    iterationDepth = 4;
    for (int ply : {1, 4}) {
        positionalScore[ply] = 1234;
        checkRecord[ply] = 55;
        hungCount[white] = hungCount[black] = 3;
        Result r{0, -1, 7, 0};
        const int32_t before = evaluationCount;
        r.score = evaluatePosition(white, ply, -50, 50, 0, r.loneKing, r.inCheck);
        EXPECT_EQ(r.score, 10001 - ply);
        EXPECT_EQ(evaluationCount - before, ply == 1 ? 1 : 0);
        EXPECT_EQ(r.loneKing, 0);
        EXPECT_EQ(r.inCheck, 7);
        EXPECT_EQ(positionalScore[ply], 1234);
        EXPECT_EQ(checkRecord[ply], 55);
        EXPECT_EQ(hungCount[white], 0);
        EXPECT_EQ(hungCount[black], 0);
    }
}

TEST_F(EvaluationEntry, CheckRecordHoldsTheSlotOfTheCheckingPiece) {
    examine("4k3/p7/8/8/8/8/P7/4RK2 b - -");  // black in check from the rook
    iterationDepth = 4;
    lastToSquare = int16_t(sq("e1"));
    ASSERT_NE(rosterSlot[sq("e1")], 0);
    for (int ply : {1, 4}) {
        checkRecord[ply] = 55;
        Result r = evaluate(black, ply, -50, 50);
        EXPECT_EQ(r.inCheck, 1) << ply;
        EXPECT_EQ(checkRecord[ply], rosterSlot[sq("e1")]) << ply;
    }
    // Before the first move of a search there is no last destination.
    lastToSquare = -1;
    Result r = evaluate(black, 1, -50, 50);
    EXPECT_EQ(r.inCheck, 1);
    EXPECT_EQ(checkRecord[1], 0);
}

TEST_F(EvaluationEntry, NoCheckLeavesAZeroRecord) {
    examine("4k3/p7/8/8/8/8/P7/3R1K2 b - -");
    lastToSquare = int16_t(sq("d1"));
    for (int ply : {1, 4}) {
        checkRecord[ply] = 55;
        Result r = evaluate(black, ply, -50, 50);
        EXPECT_EQ(r.inCheck, 0);
        EXPECT_EQ(checkRecord[ply], 0);
    }
}

}  // namespace
