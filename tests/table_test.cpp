// The transposition table: depth acceptance, exact hits and bounds, the
// replacement walk and its wrap at the end of the table, and clearing.
#include "search_support.h"

namespace {

using searchtest::quietly;

// The ply of the node that stores or looks up; only mate scores depend on it.
constexpr int nodePly = 3;

class TableTest : public searchtest::SearchFixture {
   protected:
    void SetUp() override {
        SearchFixture::SetUp();
        savedKey = positionKey;
        savedCheck = positionCheck;
    }
    void TearDown() override {
        positionKey = savedKey;
        positionCheck = savedCheck;
        SearchFixture::TearDown();
    }
    // Makes the current position one with this home slot and check.
    static void at(uint32_t home, uint32_t check) {
        positionKey = 0x5A5A0000u | home;
        positionCheck = check;
    }
    static int probe(int side, int depth, int16_t& alpha, int16_t& beta, int16_t& score) {
        return probeTable(side, nodePly, depth, alpha, beta, score);
    }
    static int probe(int side, int depth) {
        int16_t alpha = -100, beta = 100, score = 0;
        return probeTable(side, nodePly, depth, alpha, beta, score);
    }
    uint32_t savedKey = 0, savedCheck = 0;
};

TEST_F(TableTest, StoredDepthServesLookupsNoDeeper) {
    at(77, 0xABCD);
    storeInTable(white, nodePly, 30, 4, 30, 100, 0x0C1C);
    EXPECT_EQ(probe(white, 3), 1);
    EXPECT_EQ(probe(white, 4), 1);
    EXPECT_EQ(probe(white, 5), 0);
    EXPECT_EQ(probe(black, 4), 0) << "each side has its own table";
    at(77, 0xABCE);
    EXPECT_EQ(probe(white, 1), 0) << "another position in the same slot";
}

TEST_F(TableTest, ExactEntryGivesItsScoreAndTheSignal) {
    at(5, 1);
    storeInTable(black, nodePly, 42, 3, 42, 100, 0x3424);
    EXPECT_EQ(transpositionTable[black][5].flags, exactScore);
    int16_t alpha = -50, beta = 50, score = 7;
    preferredMove = 0;
    EXPECT_EQ(probe(black, 2, alpha, beta, score), 1);
    EXPECT_EQ(score, 42);
    EXPECT_EQ(beta, exactHitBeta);
    EXPECT_EQ(alpha, -50);
    EXPECT_EQ(preferredMove, 0x3424);
}

TEST_F(TableTest, LowerBoundAboveAlphaRaisesIt) {
    at(9, 2);
    storeInTable(white, nodePly, 120, 3, 120, 100, 0x0102);
    EXPECT_EQ(transpositionTable[white][9].flags, lowerBound);
    int16_t alpha = 50, beta = 100, score = 0;
    EXPECT_EQ(probe(white, 3, alpha, beta, score), 1);
    EXPECT_EQ(alpha, 119);
    EXPECT_EQ(beta, 100);
    EXPECT_EQ(score, 0);
    alpha = 130;
    probe(white, 3, alpha, beta, score);
    EXPECT_EQ(alpha, 130) << "a bound not above alpha changes nothing";
}

TEST_F(TableTest, UpperBoundOnlyNamesTheMove) {
    at(11, 3);
    storeInTable(white, nodePly, -80, 3, -40, 100, 0x0203);
    EXPECT_EQ(transpositionTable[white][11].flags, upperBound);
    int16_t alpha = -100, beta = 100, score = 5;
    preferredMove = 0;
    EXPECT_EQ(probe(white, 3, alpha, beta, score), 1);
    EXPECT_EQ(alpha, -100);
    EXPECT_EQ(beta, 100);
    EXPECT_EQ(score, 5);
    EXPECT_EQ(preferredMove, 0x0203);
}

// The modern search plays with the table's bounds more boldly than the classic one.
struct ModernSearchOn {
    ModernSearchOn() { modernSearch = true; }
    ~ModernSearchOn() { modernSearch = false; }
};

// A result too shallow to settle anything still names the move the modern search
// tries first; the classic search takes nothing from it. Neither takes a move
// from another position's entry.
TEST_F(TableTest, TheModernSearchTriesTheMoveOfAShallowerResultFirst) {
    at(91, 0x1234);
    storeInTable(white, nodePly, 30, 2, -100, 100, 0x0C1C);
    for (const bool modern : {false, true}) {
        modernSearch = modern;
        int16_t alpha = -100, beta = 100, score = 0;
        preferredMove = 0;
        EXPECT_EQ(probe(white, 5, alpha, beta, score), 0);
        EXPECT_EQ(preferredMove, modern ? 0x0C1C : 0) << "modern " << modern;
        EXPECT_EQ(alpha, -100);
        EXPECT_EQ(beta, 100);
        EXPECT_EQ(score, 0);
        at(91, 0x1235);
        preferredMove = 0;
        EXPECT_EQ(probe(white, 1, alpha, beta, score), 0);
        EXPECT_EQ(preferredMove, 0) << "another position's move";
        at(91, 0x1234);
    }
    modernSearch = false;
}

// An upper bound ends a node of the modern search when it lies below the window,
// or at the score of a window closed on one score; otherwise it only names the move.
TEST_F(TableTest, TheModernSearchFailsLowOnAnUpperBoundBelowTheWindow) {
    struct Case {
        int stored, alpha, beta;
        bool ends;
    };
    const Case cases[] = {
        {-80, -50, 50, true},   {-50, -50, 50, false}, {-50, -50, -50, true},
        {-40, -50, -50, false}, {60, -50, 50, false},
    };
    for (const Case& c : cases) {
        at(12, 6);
        storeInTable(white, nodePly, c.stored, 3, c.stored + 1, 100, 0x0203);
        ASSERT_EQ(transpositionTable[white][12].flags, upperBound);
        for (const bool modern : {false, true}) {
            modernSearch = modern;
            int16_t alpha = int16_t(c.alpha), beta = int16_t(c.beta), score = 5;
            preferredMove = 0;
            EXPECT_EQ(probe(white, 3, alpha, beta, score), 1);
            const bool ends = modern && c.ends;
            EXPECT_EQ(beta, ends ? exactHitBeta : c.beta) << c.stored << " modern " << modern;
            EXPECT_EQ(score, ends ? c.stored : 5) << c.stored << " modern " << modern;
            EXPECT_EQ(alpha, c.alpha);
            EXPECT_EQ(preferredMove, 0x0203);
        }
        modernSearch = false;
    }
}

// A lower bound above beta is a fail-high for the modern search; the classic one
// raises alpha to one below the bound and cuts only beyond beta.
TEST_F(TableTest, TheModernSearchCutsOnALowerBoundAboveBeta) {
    at(13, 7);
    storeInTable(white, nodePly, 120, 3, 120, 100, 0x0102);
    int16_t alpha = 50, beta = 119, score = 0;
    probe(white, 3, alpha, beta, score);
    EXPECT_EQ(alpha, 119) << "the classic search is not cut";
    const ModernSearchOn modern;
    alpha = 50;
    probe(white, 3, alpha, beta, score);
    EXPECT_EQ(alpha, 120);
    EXPECT_GT(alpha, beta);
    alpha = 50;
    beta = 120;
    probe(white, 3, alpha, beta, score);
    EXPECT_EQ(alpha, 119) << "a bound at beta is no fail-high";
}

// What failed low is remembered without a move of its own: a known move of the
// position stays, and a result of another kind at the same depth is not replaced.
TEST_F(TableTest, AnUpperBoundKeepsTheKnownMoveAndGivesWayToDeeperResults) {
    at(30, 5);
    storeInTable(white, nodePly, 10, 4, 10, 100, 0x0C1C);
    storeUpperBound(white, nodePly, -30, 4);
    EXPECT_EQ(transpositionTable[white][30].flags, exactScore) << "same depth";
    EXPECT_EQ(transpositionTable[white][30].score, 10);
    storeUpperBound(white, nodePly, -30, 5);
    EXPECT_EQ(transpositionTable[white][30].flags, upperBound);
    EXPECT_EQ(transpositionTable[white][30].depth, 5);
    EXPECT_EQ(transpositionTable[white][30].score, -30);
    EXPECT_EQ(transpositionTable[white][30].move, 0x0C1C);
    storeUpperBound(white, nodePly, -60, 5);
    EXPECT_EQ(transpositionTable[white][30].score, -60) << "a bound replaces a bound";
    storeUpperBound(white, nodePly, -90, 3);
    EXPECT_EQ(transpositionTable[white][30].depth, 5) << "the deeper bound stays";
    EXPECT_EQ(transpositionTable[white][31].depth, 0);
    storeInTable(white, nodePly, 40, 5, 40, 100, 0x0D1D);
    EXPECT_EQ(transpositionTable[white][30].flags, exactScore) << "a score replaces a bound";

    at(31, 6);
    transpositionTable[white][31].move = 0x7777;
    storeUpperBound(white, nodePly, -5, 2);
    EXPECT_EQ(transpositionTable[white][31].move, 0) << "a new position has no move";
    preferredMove = 0x0E1E;
    EXPECT_EQ(probe(white, 2), 1);
    EXPECT_EQ(preferredMove, 0x0E1E) << "the move to search first stays";
    // A deeper result of another position keeps its slot; the shallower next one gives way.
    at(30, 9);
    storeUpperBound(white, nodePly, -5, 3);
    EXPECT_EQ(transpositionTable[white][30].check, 5u);
    EXPECT_EQ(transpositionTable[white][31].check, 9u);
    EXPECT_EQ(transpositionTable[white][31].depth, 3);
}

TEST_F(TableTest, DeeperResultOfTheSamePositionStays) {
    at(20, 4);
    storeInTable(white, nodePly, 10, 5, 10, 100, 0x0101);
    storeInTable(white, nodePly, 99, 3, 99, 100, 0x0202);
    EXPECT_EQ(transpositionTable[white][20].depth, 5);
    EXPECT_EQ(transpositionTable[white][20].score, 10);
    storeInTable(white, nodePly, 77, 6, 77, 100, 0x0303);
    EXPECT_EQ(transpositionTable[white][20].depth, 6) << "replaced in place";
    EXPECT_EQ(transpositionTable[white][20].score, 77);
    EXPECT_EQ(transpositionTable[white][21].depth, 0);
}

// Home slot and the next six hold deeper results of other positions: the
// seventh slot of the walk gives way. The walk wraps at the end of the table.
TEST_F(TableTest, ReplacementWalkAndWrap) {
    for (uint32_t home : {100u, 2045u}) {
        for (uint32_t i = 0; i < 7; ++i) {
            at((home + i) & 2047, 1000 + i);
            storeInTable(black, nodePly, int(i), 9, int(i), 100, 0);
        }
        at(home, 555);
        storeInTable(black, nodePly, 66, 4, 66, 100, 0x0505);
        const uint32_t last = (home + 6) & 2047;
        EXPECT_EQ(transpositionTable[black][last].check, 555u) << home;
        EXPECT_EQ(transpositionTable[black][last].depth, 4);
        for (uint32_t i = 0; i < 6; ++i) {
            EXPECT_EQ(transpositionTable[black][(home + i) & 2047].check, 1000 + i);
        }
        EXPECT_EQ(probe(black, 4), 1) << "found at the end of its walk";
        at(home, 556);
        EXPECT_EQ(probe(black, 1), 0);
    }
    EXPECT_EQ(transpositionTable[black][3].check, 555u) << "2045 + 6 wraps to 3";
}

// A shallower entry in the walk is the one replaced, even before an empty slot.
TEST_F(TableTest, FirstSlotOfNoGreaterDepthIsTaken) {
    at(300, 1);
    storeInTable(white, nodePly, 0, 8, 0, 100, 0);
    at(301, 2);
    storeInTable(white, nodePly, 0, 2, 0, 100, 0);
    at(300, 3);
    storeInTable(white, nodePly, 5, 2, 5, 100, 0);
    EXPECT_EQ(transpositionTable[white][301].check, 3u);
    EXPECT_EQ(transpositionTable[white][300].check, 1u);
}

// A mate is kept as a distance from the node that found it, so that the same
// position met at another ply reports the mate counted from there; scores short
// of the mate range are kept as they are.
TEST_F(TableTest, MateScoresAreCountedFromTheNodeThatMeetsThem) {
    struct Case {
        int score, storedAt, probedAt, found;
    };
    const Case cases[] = {
        {9999 - 7, 3, 5, 9999 - 9},        // mating in two moves from ply 3, then met at ply 5
        {9999 - 7, 5, 3, 9999 - 5},        // the other way round
        {-(9999 - 8), 4, 2, -(9999 - 6)},  // being mated
        {8999, 3, 7, 8999},
        {-8999, 7, 3, -8999},
    };
    for (const Case& c : cases) {
        at(70, 8);
        storeInTable(white, c.storedAt, c.score, 4, c.score, 10000, 0x0C1C);
        int16_t alpha = -10000, beta = 10000, score = 0;
        ASSERT_EQ(probeTable(white, c.probedAt, 4, alpha, beta, score), 1);
        EXPECT_EQ(score, c.found) << c.score << " stored at ply " << c.storedAt;
        EXPECT_EQ(beta, exactHitBeta);
    }
    // A lower bound in the mate range raises alpha by the same count.
    at(71, 9);
    storeInTable(black, 2, 9999 - 5, 6, 9999 - 5, 9500, 0x3424);
    int16_t alpha = 9100, beta = 9800, score = 0;
    ASSERT_EQ(probeTable(black, 4, 6, alpha, beta, score), 1);
    EXPECT_EQ(alpha, 9999 - 7 - 1);
    EXPECT_EQ(beta, 9800);
}

TEST_F(TableTest, NewGameEmptiesTheTableOnlyWithHashOn) {
    at(40, 9);
    storeInTable(white, nodePly, 1, 3, 1, 100, 0);
    ASSERT_EQ(probe(white, 3), 1);
    quietly([] { resetGame(); });
    at(40, 9);
    EXPECT_EQ(probe(white, 1), 0);

    storeInTable(white, nodePly, 1, 3, 1, 100, 0);
    playFlags.hash = 0;
    clearTable();
    EXPECT_EQ(probe(white, 3), 1) << "with hash off nothing is cleared";
    playFlags.hash = 1;
}

// Through the search: an exact entry ends a node at once with the stored move
// as its line; a lower bound above the window returns alpha.
TEST_F(TableTest, SearchUsesTheHits) {
    const int side = position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    iterationDepth = 4;
    prepareEvaluation();
    storeInTable(side, 2, 333, 3, 333, 1000, 0x0515);
    int16_t line[maxPly] = {};
    int16_t repetitions;
    nodeCount = 0;
    plyFirstNode[2] = 0;
    EXPECT_EQ(searchNode(side, 2, 3, -500, 500, line, repetitions), 333);
    EXPECT_EQ(nodeCount, 1);
    EXPECT_EQ(line[2], 0x0515);
    EXPECT_EQ(line[3], 0);

    storeInTable(side, 2, 120, 3, 120, 100, 0x0616);
    nodeCount = 0;
    EXPECT_EQ(searchNode(side, 2, 3, 50, 100, line, repetitions), 119);
    EXPECT_EQ(nodeCount, 1);

    playFlags.hash = 0;
    nodeCount = 0;
    line[2] = 0x7777;
    searchNode(side, 2, 1, 50, 100, line, repetitions);
    EXPECT_GT(nodeCount, 1) << "with hash off the node is searched";
    playFlags.hash = 1;

    // A shallower entry is not used.
    nodeCount = 0;
    searchNode(side, 2, 4, -500, 500, line, repetitions);
    EXPECT_GT(nodeCount, 1);
}

}  // namespace
