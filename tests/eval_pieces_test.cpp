// Piece scoring: values of single pieces worked out by hand, the threat terms,
// pins and x-rays, king safety, and the rules of the final sum.
#include "eval_fixture.h"

namespace {

const char* const startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

class PieceScoring : public EvalTest {
   protected:
    // The score of the piece on q for its own side.
    int16_t pieceScore(int q, int sideToMove = white) {
        scoringSide = squareSide[q];
        return scorePiece(q, sideToMove);
    }
    // The threat term of the piece on q: its score minus its score when the enemy
    // attacked nothing on q; also returns the hung count it adds. For a pawn the
    // number of attackers also counts when it is weak, so the pawn cases are not weak.
    int threatTerm(int q, int& hung) {
        const int enemy = opposingSide[squareSide[q]];
        hungCount[white] = hungCount[black] = 0;
        const int16_t attacked = pieceScore(q);
        hung = hungCount[squareSide[q]];
        const int16_t saved = attackMap[enemy][q];
        attackMap[enemy][q] = 0;
        const int16_t unattacked = pieceScore(q);
        attackMap[enemy][q] = saved;
        return attacked - unattacked;
    }
    // The sum of the piece scores of side as left in squareValue.
    int pieceSum(int side) {
        int sum = 0;
        for (int slot = 0; slot <= rosterSize[side]; ++slot)
            sum += squareValue[pieceRoster[side][slot]];
        return sum;
    }
};

TEST_F(PieceScoring, StartPositionPieceByPiece) {
    examine(startFen);
    // Rank 1 and rank 2 from file a, worked out from the tables.
    const int firstRank[8] = {0, 9, 20, 0, -10, 20, 10, 0};
    const int secondRank[8] = {9, 9, 4, 0, 0, 4, 9, 9};
    for (int side : {white, black}) {
        EXPECT_EQ(scoreFor(side), 10) << side;
        EXPECT_EQ(hungCount[white] + hungCount[black], 0);
        for (int f = 0; f < 8; ++f) {
            EXPECT_EQ(squareValue[f], firstRank[f]) << f;
            EXPECT_EQ(squareValue[56 + f], firstRank[f]) << f;
            EXPECT_EQ(squareValue[8 + f], secondRank[f]) << f;
            EXPECT_EQ(squareValue[48 + f], secondRank[f]) << f;
        }
    }
}

TEST_F(PieceScoring, PassedPawnInsideAndOutsideTheSquare) {
    // Pawn e5: table 16 + 10, isolated -24, weak -6 and -4 on an open file.
    examine("4k3/8/8/4P3/8/8/8/4K3 w - -");
    ASSERT_EQ(gameStage, 10);
    EXPECT_EQ(pieceScore(sq("e5"), white), 26 - 24 - 10 + 50);  // table 2, inside the square
    examine("k7/8/8/4P3/8/8/8/4K3 w - -");
    EXPECT_EQ(pieceScore(sq("e5"), white), 26 - 24 - 10 + 200);  // table 0, unscaled
    // With black to move the king on a8 is inside the square again.
    EXPECT_EQ(pieceScore(sq("e5"), black), 26 - 24 - 10 + 50);
}

TEST_F(PieceScoring, PassedPawnBlockedOrCoveredByPawns) {
    // A black pawn on d7 covers e6: the pawn runs into a pawn attack (table 3).
    examine("k7/3p4/8/4P3/8/8/8/4K3 w - -");
    ASSERT_EQ(gameStage, 10);
    // The other terms stay: black has no pawn on the e-file.
    EXPECT_EQ(pieceScore(sq("e5"), white), 26 - 24 - 10 + 20);
    // Black has a knight that attacks nothing ahead of the pawn: table 1.
    examine("k7/8/8/4P3/8/8/8/n3K3 w - -");
    EXPECT_EQ(pieceScore(sq("e5"), white), 26 - 24 - 10 + 100 * gameStage / 10);
}

TEST_F(PieceScoring, ThreatTermsByAttackerAndDefender) {
    struct Case {
        const char* fen;
        const char* square;
        int term, hung;
        const char* what;
    };
    const Case cases[] = {
        {"7k/8/1b6/8/3N4/4P3/8/7K w - -", "d4", -6, 0, "knight, bishop attacks, pawn defends"},
        {"7k/8/8/8/r2N4/4P3/8/7K w - -", "d4", 0, 0, "knight, rook attacks, pawn defends"},
        {"7k/8/8/8/r2N4/8/8/7K w - -", "d4", -8, 1, "knight, rook attacks, undefended"},
        {"4k3/8/2n5/8/3R4/4P3/8/4K3 w - -", "d4", -8, 1, "rook, knight attacks, pawn defends"},
        {"7k/8/8/8/r2R4/4P3/8/7K w - -", "d4", -6, 0, "rook, rook attacks, pawn defends"},
        {"7k/8/8/8/q2R4/4P3/8/7K w - -", "d4", 0, 0, "rook, queen attacks, pawn defends"},
        {"7k/8/8/8/q2R4/8/4N3/7K w - -", "d4", -6, 0, "rook, queen attacks, knight defends"},
        {"7k/4p3/8/3p4/4P3/3P4/8/7K w - -", "e4", 0, 0, "pawn, pawn attacks, pawn defends"},
        {"7k/4p3/5n2/3p4/4P3/3P4/8/7K w - -", "e4", -8, 1, "pawn, pawn and knight attack"},
        {"7k/4p3/5n2/8/4P3/3P4/8/7K w - -", "e4", 0, 0, "pawn, knight attacks, pawn defends"},
        {"7k/4p3/5n2/8/3PP3/8/4Q3/7K w - -", "e4", -6, 0, "pawn, knight attacks, queen defends"},
        {"7k/8/8/8/3b4/8/1K6/8 w - -", "b2", -8, 1, "king in check"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        examine(c.fen);
        int hung = 0;
        EXPECT_EQ(threatTerm(sq(c.square), hung), c.term);
        EXPECT_EQ(hung, c.hung);
    }
}

TEST_F(PieceScoring, TrappedHungPieceCountsTwice) {
    // The knight on h1 is hung; f2 and g3 are covered by black pawns.
    examine("7k/8/8/3b4/7p/4p3/8/K6N w - -");
    int hung = 0;
    EXPECT_EQ(threatTerm(sq("h1"), hung), -8);
    EXPECT_EQ(hung, 2);
    EXPECT_EQ(isTrapped(sq("h1")), 1);
    // Without the h-pawn g3 is a safe square.
    examine("7k/8/8/3b4/8/4p3/8/K6N w - -");
    EXPECT_EQ(threatTerm(sq("h1"), hung), -8);
    EXPECT_EQ(hung, 1);
}

TEST_F(PieceScoring, TrappedTestOfPawns) {
    // e4 is blocked by e5 and attacked by the knight on f6; nothing to capture.
    examine("7k/8/5n2/4p3/4P3/8/8/7K w - -");
    scoringSide = white;
    EXPECT_EQ(isTrapped(sq("e4")), 1);
    // A black piece on d5 can be taken.
    examine("7k/8/5n2/3np3/4P3/8/8/7K w - -");
    scoringSide = white;
    EXPECT_EQ(isTrapped(sq("e4")), 0);
    // The step square e4 is attacked by the knight on f6 and defended by nothing.
    examine("7k/8/5n2/8/8/4P3/8/7K w - -");
    scoringSide = white;
    EXPECT_EQ(isTrapped(sq("e3")), 1);
    // From e2 the double step is safe while e3 is attacked by a piece, not a pawn.
    examine("7k/8/8/5n2/8/8/4P3/7K w - -");
    scoringSide = white;
    EXPECT_EQ(isTrapped(sq("e2")), 0);
    examine("7k/8/8/8/3p4/8/4P3/7K w - -");
    scoringSide = white;
    EXPECT_EQ(isTrapped(sq("e2")), 1);
}

TEST_F(PieceScoring, TrappedTestOfPieces) {
    struct Case {
        const char* fen;
        const char* square;
        int trapped;
        const char* what;
    };
    const Case cases[] = {
        {"7k/8/8/8/8/1p6/8/R3K3 w - -", "a1", 0, "rook with free squares on the first rank"},
        {"7k/8/8/8/p7/1p6/8/N6K w - -", "a1", 1, "knight: defended pawn on b3, c2 covered"},
        {"7k/8/8/8/8/1p6/8/N6K w - -", "a1", 0, "knight: the pawn on b3 is undefended"},
        {"7k/8/8/8/p7/1r6/8/N6K w - -", "a1", 0, "knight: a rook on b3 is worth taking"},
        {"7k/8/8/8/8/1P2n3/8/N6K w - -", "a1", 1, "knight: own pawn on b3, c2 covered"},
        {"7k/8/8/8/8/1P6/8/N6K w - -", "a1", 0, "knight: c2 is free"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        examine(c.fen);
        scoringSide = white;
        EXPECT_EQ(isTrapped(sq(c.square)), c.trapped);
    }
}

TEST_F(PieceScoring, RookOnOpenFilesAndTheSeventhRank) {
    examine("4k3/8/8/8/8/8/8/R3K3 w - -");
    ASSERT_EQ(gameStage, 10);
    // Stage 60, ten squares (14), half-open and open file, 14 - 11 to the king.
    EXPECT_EQ(pieceScore(sq("a1")), 60 + 14 + 10 + 4 + 3);
    examine("4k3/R4pp1/8/8/8/8/8/4K3 w - -");
    // Eleven squares (14), files, the seventh with two pawns to attack, 14 - 5.
    EXPECT_EQ(pieceScore(sq("a7")), 60 + 14 + 10 + 4 + 10 + 9);
}

TEST_F(PieceScoring, QueenNearTheKing) {
    examine("4k3/8/8/8/8/8/3Q4/4K3 w - -");
    EXPECT_EQ(pieceScore(sq("d2")), 0 + 14 - (1 + 6));
    examine("4k3/8/3Q4/8/8/8/8/4K3 b - -");
    EXPECT_EQ(pieceScore(sq("d6")), 12 + 14 - (1 + 2));
}

TEST_F(PieceScoring, BishopMobilityAndKingZone) {
    // Stage 10: no zone bonus; a bishop on d4 with 13 free squares.
    examine("7k/8/8/8/3B4/8/8/K7 b - -");
    EXPECT_EQ(bishopTable[white][sq("d4")], 22 + 20 + 8);
    // Rays: e5 f6 g7 h8 (king), c5 b6 a7, e3 f2 g1, c3 b2 a1 (king): 11 free squares.
    EXPECT_EQ(pieceScore(sq("d4")), 22 + 20 + 8 + 16);
}

TEST_F(PieceScoring, PinsAndXraysOfABishop) {
    struct Case {
        const char* fen;
        int bonus, enemyHung;
        const char* what;
    };
    const Case cases[] = {
        {"7k/8/2n5/8/B7/8/8/K3r3 w - -", 0, 0, "knight with nothing behind it"},
        {"4r2k/8/2n5/8/B7/8/8/K7 w - -", 10, 1, "undefended knight before a rook"},
        {"4q2k/8/2n5/8/B7/8/8/K7 w - -", 10, 0, "knight defended by the queen behind it"},
        {"4n2k/8/2n5/8/B7/8/8/K7 w - -", 10, 1, "undefended knight behind a knight"},
        {"4nk2/8/2n5/8/B7/8/8/K7 w - -", 0, 0, "defended knight behind a knight"},
        {"4r2k/8/2N5/8/B7/8/8/K7 w - -", 8, 0, "own knight before an enemy rook"},
        {"4r2k/8/2p5/8/B7/8/8/K7 w - -", 0, 0, "a pawn stops the ray"},
        {"4r2k/3p4/2n5/8/B7/8/8/K7 w - -", 10, 0, "defended knight before an undefended pawn"},
        {"4b2k/3p4/2n5/8/B7/8/8/K7 w - -", 0, 0, "defended pawn behind the knight"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        examine(c.fen);
        ASSERT_EQ(kingZoneBonus, 0);  // stage 10: the ray squares add nothing else
        scoringSide = white;
        hungCount[white] = hungCount[black] = 0;
        int16_t score = 0, mobility = 0;
        scanSlider(sq("a4"), score, mobility);
        EXPECT_EQ(score, c.bonus);
        EXPECT_EQ(hungCount[black], c.enemyHung);
        EXPECT_EQ(hungCount[white], 0);
    }
}

TEST_F(PieceScoring, SliderMobilityCountsSquaresBehindTheFirstPiece) {
    // Rook a1: b1 free, c1 own knight, d1 e1 free behind it, f1 enemy rook; a-file to
    // the black pawn on a5 (a2 a3 a4 free).
    examine("7k/8/8/p7/8/8/8/R1N2r1K w - -");
    scoringSide = white;
    int16_t score = 0, mobility = 0;
    scanSlider(sq("a1"), score, mobility);
    EXPECT_EQ(mobility, 1 + 2 + 3);
    EXPECT_EQ(score, 8);  // x-ray through the own knight to the undefended rook
}

TEST_F(PieceScoring, SliderScanAddsTheKingZoneSquaresItReaches) {
    // Queen d1 with the d- and e-pawns gone: e1 (own king) stops the rank; the d-file
    // reaches d2 to d8, two of them (d7, d8) next to the black king; c1 and b1 to the
    // west, c2 to the north-west, e2 to h5 to the north-east.
    examine("rnbqkbnr/ppp2ppp/8/8/8/8/PPP2PPP/RNBQKBNR w KQkq -");
    ASSERT_EQ(kingZoneBonus, 5);
    scoringSide = white;
    int16_t score = 0, mobility = 0;
    scanSlider(sq("d1"), score, mobility);
    EXPECT_EQ(mobility, 6 + 4);
    EXPECT_EQ(score, 2 * 5);
}

TEST_F(PieceScoring, KingSafetyScan) {
    struct Case {
        const char* fen;
        int stage, score;
        const char* what;
    };
    const Case cases[] = {
        {"r2q2k1/1b3ppp/8/8/8/8/5PPP/R2Q2K1 w - -", 5, -3, "queen on the d-file, rook defends d1"},
        {"r5k1/1b3ppp/8/8/7q/8/5PPP/R2Q2K1 w - -", 5, -12, "queen on h4 bears on f2 and h2"},
        {"r5k1/1b3ppp/8/8/7q/3n4/5PPP/R2Q2K1 w - -", 4, -43, "queen and knight on f2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        examine(c.fen);
        ASSERT_EQ(gameStage, c.stage);
        scoringSide = white;
        int16_t score = 0;
        scanKingSafety(sq("g1"), score);
        EXPECT_EQ(score, c.score);
    }
}

TEST_F(PieceScoring, KingOnItsSquareWithCastlingAndFiles) {
    load("r2q2k1/1b3ppp/8/8/8/8/5PPP/R2Q2K1 w - -");
    hasCastled[white] = 1;
    prepareEvaluation();
    scoringSide = white;
    // Table at stage 5: (0 * 5 + 6 * 5) / 10 = 3 on g1; safety -3; castled +5; the g- and
    // h-files hold pawns of both sides.
    EXPECT_EQ(scoreKing(sq("g1")), 3 - 3 + 5);
    hasCastled[white] = 0;
    squareMoves[sq("e1")] = 1;
    EXPECT_EQ(scoreKing(sq("g1")), 3 - 3 - 6);
}

TEST_F(PieceScoring, KingOnOpenFiles) {
    // Stage 0 by material; the white king on e1 with no e- or f-pawns on the board.
    examine("rnbqkbnr/pppp2pp/8/8/8/8/PPPP2PP/RNBQKBNR w KQkq -");
    ASSERT_EQ(gameStage, 0);
    scoringSide = white;
    // Table -10; no scan (black undeveloped, stage 0); two files open for both: 2 * (-15 - 7).
    EXPECT_EQ(scoreKing(sq("e1")), -10 - 44);
}

TEST_F(PieceScoring, LeadWithoutPawnsIsPulledTowardADraw) {
    struct Case {
        const char* fen;
        const char* what;
        int expect;  // 0: zero; 2: halved; 1: unchanged
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/R3K2n w - -", "a rook against a knight", 2},
        {"4k3/p7/8/8/8/8/8/B3K3 w - -", "a bishop against a pawn", 0},
        {"4k3/8/8/8/8/8/8/RR2K2n w - -", "two rooks against a knight", 1},
        {"4k3/8/8/8/8/8/8/R3K2n b - -", "the other side's rook", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int side = examine(c.fen);
        const int16_t score = scoreFor(side);
        const int raw =
            pieceSum(side) - pieceSum(1 - side) + material[side] - material[1 - side] + 10;
        if (c.expect == 0) {
            ASSERT_GT(raw, 0);
            EXPECT_EQ(score, 0);
        } else if (c.expect == 2) {
            ASSERT_LT(std::abs(raw), 550);
            ASSERT_NE(raw / 2, raw);
            EXPECT_EQ(score, raw / 2);
        } else {
            ASSERT_GE(raw, 550);
            EXPECT_EQ(score, raw);
        }
    }
}

TEST_F(PieceScoring, BareKingOpponentAddsTwoHundred) {
    const int side = examine("4k3/8/8/8/8/8/8/R3K3 w - -");
    const int16_t score = scoreFor(side);
    const int raw = pieceSum(white) - pieceSum(black) + 550 + 10;
    ASSERT_GE(raw, 550);
    EXPECT_EQ(score, raw + 200);
    EXPECT_EQ(scoreFor(black), -(pieceSum(white) - pieceSum(black) + 550 - 10) - 200);
}

TEST_F(PieceScoring, TwoHungPiecesCostTheMultiplePenaltyOnce) {
    // White's knights on c3 and f3 are both attacked by rooks and undefended.
    const int side = examine("2r1kr2/pp1p2pp/8/8/8/2N2N2/8/4K3 w - -");
    const int16_t score = scoreFor(side);
    EXPECT_EQ(hungCount[white], 2);
    EXPECT_EQ(hungCount[black], 0);
    const int raw = pieceSum(white) - pieceSum(black) + material[white] - material[black] + 10;
    EXPECT_EQ(score, raw - 12);
}

TEST_F(PieceScoring, RandomnessAddsLessThanItsValue) {
    const int side = examine(startFen);
    randomness = 6;
    for (int i = 0; i < 50; ++i) {
        const int16_t score = scoreFor(side);
        EXPECT_GE(score, 10);
        EXPECT_LE(score, 15);
    }
}

}  // namespace
