// The alpha-beta search and the move selection driver: mates, draws,
// repetitions, the iteration rules, the thinking time, the interrupt and the
// bounds of the search arrays.
#include <csignal>
#include <vector>

#include "eval/eval.h"
#include "search_support.h"

namespace {

using searchtest::hasLegalMove;
using searchtest::inCheck;
using searchtest::quietly;
using searchtest::squareOf;
using searchtest::wordOf;

class SearchTest : public searchtest::SearchFixture {
   public:
    void thinkWith(int side, int depth) { think(side, depth); }
    int positionOf(const char* fen) { return position(fen); }
};

// ---------------------------------------------------------------- mates

struct MateCase {
    const char* name;
    const char* fen;
    int moves;  // mate in this many moves
};

class MateTest : public SearchTest, public ::testing::WithParamInterface<MateCase> {};

// The computer finds the mate and plays it out against the best defence; the
// game ends with the mating move.
void findAndPlayTheMate(SearchTest& test, const MateCase& c) {
    auto think = [&test](int side, int depth) { test.thinkWith(side, depth); };
    auto position = [&test](const char* fen) { return test.positionOf(fen); };
    const int side = position(c.fen);
    const int other = opposingSide[side];
    for (int move = c.moves; move > 1; --move) {
        think(side, 6);
        ASSERT_EQ(moveTree[0].score, 9999 - (2 * move - 1)) << "mate in " << move;
        ASSERT_EQ(playFlags.gameOver, 0);
        const int16_t length = gameLogLength;
        think(other, 6);
        ASSERT_EQ(gameLogLength, length + 1) << "the defender moves";
    }
    const int16_t before = gameLogLength;
    think(side, 6);
    EXPECT_EQ(moveTree[0].score, 9998);
    EXPECT_TRUE(moveTree[0].flags & exactFlag);
    EXPECT_EQ(gameLogLength, before + 1);
    EXPECT_EQ(gameLog[gameLogLength].score, 9998);
    EXPECT_EQ(playFlags.gameOver, 1);
    EXPECT_EQ(hintMove, 0);
    EXPECT_TRUE(inCheck(other));
    EXPECT_FALSE(hasLegalMove(other));
}

TEST_P(MateTest, FindsAndPlaysTheMate) {
    findAndPlayTheMate(*this, GetParam());
}

// The pruning of the modern search keeps the mates: the defender may not pass
// out of them, and a lone king is never searched shallower for a static score.
TEST_P(MateTest, TheModernSearchFindsAndPlaysTheMateToo) {
    struct ModernSearchOn {
        ModernSearchOn() { modernSearch = true; }
        ~ModernSearchOn() { modernSearch = false; }
    } modern;
    findAndPlayTheMate(*this, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    BothColours, MateTest,
    ::testing::Values(MateCase{"WhiteBackRank", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1},
                      MateCase{"BlackBackRank", "r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", 1},
                      MateCase{"WhiteQueen", "k7/8/1K6/8/8/8/7Q/8 w - - 0 1", 1},
                      MateCase{"BlackQueen", "8/8/8/8/8/1k6/7q/K7 b - - 0 1", 1},
                      MateCase{"BlackSmothered", "6k1/8/8/8/4n3/8/6PP/6RK b - - 0 1", 1},
                      MateCase{"WhiteRookAndKing", "k7/8/1K6/8/8/8/8/1R6 w - - 0 1", 2},
                      MateCase{"WhiteTwoRooks", "7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", 2},
                      MateCase{"BlackTwoRooks", "1r4k1/r7/8/8/8/8/8/7K b - - 0 1", 2}),
    [](const ::testing::TestParamInfo<MateCase>& info) { return std::string(info.param.name); });

// Checkmated: every root move is illegal, no move is played and the game ends.
TEST_F(SearchTest, NoLegalMoveScoresMinus9999) {
    const int side = position("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
    think(side, 4);
    EXPECT_EQ(moveTree[0].score, -9999);
    EXPECT_FALSE(moveTree[0].flags & drawFlag);
    EXPECT_EQ(gameLogLength, 0);
    EXPECT_EQ(playFlags.gameOver, 1);
}

// Stalemated at the root: no move either, but the result is a draw.
TEST_F(SearchTest, NoLegalMoveWithoutCheckIsADraw) {
    const int side = position("k7/2Q5/1K6/8/8/8/8/8 b - - 0 1");
    think(side, 4);
    EXPECT_EQ(moveTree[0].score, -9999);
    EXPECT_TRUE(moveTree[0].flags & drawFlag);
    EXPECT_EQ(gameLogLength, 0);
    EXPECT_EQ(playFlags.gameOver, 1);
}

// Mated by the opponent's move: the computer has no move to play, and the log
// entry of the mating move keeps what it holds.
TEST_F(SearchTest, NoMoveLeavesTheLastLogEntryAlone) {
    const int side = position("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    const int other = opposingSide[side];
    computer = int16_t(other);
    opponent = int16_t(side);
    play(side, "a1a8");
    GameLogEntry& entry = gameLog[gameLogLength];
    entry.score = 77;
    entry.nodes = 1234;
    entry.time = 5;
    entry.depth = 6;
    const int16_t length = gameLogLength;
    think(other, 3);
    EXPECT_EQ(gameLogLength, length);
    EXPECT_EQ(playFlags.gameOver, 1);
    EXPECT_EQ(entry.score, 77);
    EXPECT_EQ(entry.nodes, 1234u);
    EXPECT_EQ(entry.time, 5);
    EXPECT_EQ(entry.depth, 6);
}

int rootIndexOf(const char* text) {
    for (int i = plyFirstNode[1]; i < plyFirstNode[2]; ++i) {
        if (moveWordOf(moveTree[i].from, moveTree[i].to) == wordOf(text)) return i;
    }
    return -1;
}

// Leaving the opponent without a move while not in check is a draw worth the
// contempt; the mate beside it scores 9998.
TEST_F(SearchTest, StalematingTheOpponentScoresAsADraw) {
    for (int16_t value : {int16_t(0), int16_t(37)}) {
        const int side = position("k7/8/1K6/8/8/8/8/2Q5 w - - 0 1");
        contempt = value;
        rootSearch(side, 2, -15000, 15000);
        const int stalemate = rootIndexOf("c1c7");
        const int mate = rootIndexOf("c1c8");
        ASSERT_GE(stalemate, 0);
        ASSERT_GE(mate, 0);
        EXPECT_TRUE(moveTree[stalemate].flags & drawFlag);
        EXPECT_TRUE(moveTree[stalemate].flags & exactFlag);
        EXPECT_EQ(moveTree[stalemate].score, value);
        EXPECT_EQ(moveTree[mate].score, 9998);
        EXPECT_FALSE(moveTree[mate].flags & drawFlag);
        EXPECT_EQ(moveTree[0].score, 9998) << "the mate leads the root list";
    }
}

// A mate given by uncovering a check with the king, or by castling, is a mate: the
// check is not given by the piece that moved.
TEST_F(SearchTest, MateByAKingMoveOrCastlingIsNoStalemate) {
    struct Case {
        const char* fen;
        std::vector<const char*> mates;
    };
    const Case cases[] = {
        {"2rkr3/2p5/6N1/3K4/8/8/PP4PP/3R4 w - - 0 1", {"d5c4", "d5c5", "d5c6"}},
        {"2rkr3/2p1p3/8/8/8/8/8/R3K3 w Q - 0 1", {"e1c1", "a1d1"}},
        {"4rkr1/4p1p1/8/8/8/8/8/4K2R w K - 0 1", {"e1g1", "h1f1"}},
    };
    for (const Case& c : cases) {
        const int side = position(c.fen);
        rootSearch(side, 2, -15000, 15000);
        for (const char* mate : c.mates) {
            const int i = rootIndexOf(mate);
            ASSERT_GE(i, 0) << mate;
            EXPECT_EQ(moveTree[i].score, 9998) << c.fen << " " << mate;
            EXPECT_FALSE(moveTree[i].flags & drawFlag) << c.fen << " " << mate;
        }
    }
}

// ---------------------------------------------------------------- iterations

// The first window is the static score with 90 either side: a queen won at
// once fails high and is searched again above; a queen lost at once fails low
// and is searched again below, the result shown with "+" or "-".
TEST_F(SearchTest, FirstWindowFailsHighAndLow) {
    struct Case {
        const char* fen;
        const char* marker;
        bool winning;
    };
    const Case cases[] = {
        {"4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", "Depth= 1+ ", true},
        {"4k3/8/8/8/8/8/8/r3K2Q w - - 0 1", "Depth= 1- ", false},
    };
    for (const Case& c : cases) {
        const int side = position(c.fen);
        depthLimit = 1;
        const std::string screen = searchtest::captured([side] { thinkAndMove(side, normalMode); });
        EXPECT_NE(screen.find(c.marker), std::string::npos) << c.fen;
        EXPECT_EQ(moveTree[0].score > 0, c.winning) << moveTree[0].score;
    }
}

TEST_F(SearchTest, SingleLegalMoveStopsAfterTheFirstIteration) {
    const int side = position("k7/8/1K6/8/8/8/8/R7 b - - 0 1");
    think(side, 10);
    EXPECT_EQ(gameLogLength, 1);
    EXPECT_EQ(gameLog[1].move, wordOf("a8b8"));
    EXPECT_EQ(gameLog[1].depth, 1);
}

TEST_F(SearchTest, DepthLimitBoundsTheIterations) {
    for (int limit : {1, 3}) {
        const int side = position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        think(side, limit);
        EXPECT_EQ(gameLogLength, 1);
        EXPECT_EQ(gameLog[1].depth, limit);
        EXPECT_GT(gameLog[1].nodes, 0);
        EXPECT_EQ(iterationDepth, 0) << "between moves";
        EXPECT_EQ(clockSide, opposingSide[side]);
    }
}

// Whatever depth is typed, the iterations stay inside the search's arrays:
// none goes past the deepest iteration, and there is always one. Every reply
// of the root is known to the transposition table at a great depth, so that
// each iteration costs one node per root move.
TEST_F(SearchTest, TypedDepthIsBounded) {
    const int side = position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    const int other = opposingSide[side];
    plyFirstNode[1] = 0;
    MoveList(side, 1);
    for (int i = plyFirstNode[1]; i < plyFirstNode[2]; ++i) {
        const MoveNode node = moveTree[i];
        UndoValues undo;
        int16_t change;
        applyMove(side, node, undo, change);
        storeInTable(other, 2, -i, 200, -i, -i, 0);
        retractMove(side, node, undo);
    }
    think(side, 32767);
    EXPECT_EQ(gameLog[1].depth, maxIterationDepth);
    EXPECT_LT(gameLog[1].nodes, 2 * 21 * maxIterationDepth) << "the replies came from the table";

    position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    think(side, -5);
    EXPECT_EQ(gameLogLength, 1) << "a move is played";
    EXPECT_EQ(gameLog[1].depth, 1);
}

// A full game log leaves no room for the search line: the computer does not
// move, and the game is over.
TEST_F(SearchTest, FullGameLogPlaysNoMove) {
    const int side = position("8/8/8/4k3/8/8/8/R3K3 w - - 0 1");
    for (int i = 1; i < gameLogCapacity; ++i) gameLog[i].move = moveWordOf(63, 0);
    gameLogLength = gameLogCapacity - 1;
    lastIrreversiblePly = gameLogLength;
    think(side, 4);
    EXPECT_EQ(gameLogLength, gameLogCapacity - 1);
    EXPECT_EQ(playFlags.gameOver, 1);
}

TEST_F(SearchTest, GameEndsAfter470Plies) {
    for (int length : {469, 470}) {
        const int side = position("8/8/8/4k3/8/8/8/R3K3 w - - 0 1");
        for (int i = 1; i <= length; ++i) gameLog[i].move = moveWordOf(63, 0);
        gameLogLength = int16_t(length);
        lastIrreversiblePly = gameLogLength;
        think(side, 2);
        EXPECT_EQ(gameLogLength, length + 1);
        EXPECT_EQ(playFlags.gameOver, length + 1 > 470 ? 1 : 0) << length;
    }
}

// ---------------------------------------------------------------- repetitions

class RepetitionTest : public SearchTest {
   protected:
    // After 1. e4 e5, the knights go out and back: the position after 1... e5
    // stands on the board again after every four plies.
    void knightsOutAndBack(int times) {
        position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        play(white, "e2e4");
        play(black, "e7e5");
        for (int i = 0; i < times; ++i) {
            play(white, "g1f3");
            play(black, "g8f6");
            play(white, "f3g1");
            play(black, "f6g8");
        }
    }
};

TEST_F(RepetitionTest, CountsEarlierOccurrencesFromTheLog) {
    struct Case {
        int times;
        std::vector<const char*> more;
        int count;
    };
    const Case cases[] = {
        {1, {}, 1},       {2, {}, 2},
        {1, {"g1f3"}, 1}, {2, {"g1f3", "g8f6"}, 2},
        {1, {"b1c3"}, 0}, {1, {"g1f3", "b8c6"}, 0},
    };
    for (const Case& c : cases) {
        knightsOutAndBack(c.times);
        int side = white;
        for (const char* move : c.more) {
            play(side, move);
            side = opposingSide[side];
        }
        int16_t count = -1;
        countRepetitions(count);
        EXPECT_EQ(count, c.count) << c.times << " rounds and " << c.more.size() << " more";
    }
}

// A take-back can leave the last irreversible move beyond the end of the log.
TEST_F(RepetitionTest, IrreversibleMoveBeyondTheLogCountsNothing) {
    knightsOutAndBack(2);
    lastIrreversiblePly = int16_t(gameLogLength + 2);
    int16_t count = -1;
    countRepetitions(count);
    EXPECT_EQ(count, 0);
}

// Inside the search a position that stood before on the line from the root
// scores 0 at once, without searching its moves; at the root the search goes on
// and reports the count.
TEST_F(RepetitionTest, RepeatedPositionInsideTheSearchScoresZero) {
    knightsOutAndBack(1);
    iterationDepth = 3;
    int16_t line[maxPly] = {};
    int16_t repetitions = -1;
    nodeCount = 0;
    // At ply 5 the four knight moves are the line searched from the root after 1... e5.
    EXPECT_EQ(searchNode(white, 5, 2, -500, 500, line, repetitions), 0);
    EXPECT_EQ(repetitions, 1);
    EXPECT_EQ(nodeCount, 1);

    // Too deep for the repetition test: the position is searched as any other.
    nodeCount = 0;
    plyFirstNode[iterationDepth + 4] = 0;
    searchNode(white, iterationDepth + 4, 0, -500, 500, line, repetitions);
    EXPECT_EQ(repetitions, 0);
}

TEST_F(RepetitionTest, RootRepetitionIsReportedAndSearched) {
    knightsOutAndBack(1);
    think(white, 2);
    EXPECT_EQ(rootRepetitions, 1);
    EXPECT_EQ(gameLogLength, 7);
    EXPECT_FALSE(moveTree[0].flags & drawFlag);
}

// The third occurrence of the root position: the move is played and reported
// as a draw, which ends computer-versus-computer play.
TEST_F(RepetitionTest, ThirdOccurrenceAtTheRootIsADraw) {
    for (int16_t both : {int16_t(0), int16_t(1)}) {
        knightsOutAndBack(2);
        playFlags.playsBoth = both;
        playFlags.gameOver = 0;
        think(white, 3);
        EXPECT_EQ(rootRepetitions, 2);
        EXPECT_TRUE(moveTree[0].flags & drawFlag);
        EXPECT_EQ(gameLogLength, 11) << "the move is still played";
        EXPECT_EQ(playFlags.gameOver, both);
    }
}

TEST_F(RepetitionTest, FourthOccurrencePlaysNoMove) {
    knightsOutAndBack(3);
    think(white, 3);
    EXPECT_EQ(rootRepetitions, 3);
    EXPECT_TRUE(moveTree[0].flags & drawFlag);
    EXPECT_EQ(gameLogLength, 14);
}

// A move after which the position has occurred twice before is a draw.
TEST_F(RepetitionTest, MoveIntoAThirdOccurrenceIsADraw) {
    knightsOutAndBack(1);
    play(white, "g1f3");
    play(black, "g8f6");
    play(white, "f3g1");
    contempt = 25;
    computer = black;
    think(black, 2);
    const int16_t back = wordOf("f6g8");
    bool seen = false;
    for (int i = plyFirstNode[1]; i < plyFirstNode[2]; ++i) {
        if (moveWordOf(moveTree[i].from, moveTree[i].to) != back) continue;
        seen = true;
        EXPECT_TRUE(moveTree[i].flags & drawFlag);
        EXPECT_EQ(moveTree[i].score, 25) << "the computer's draw is worth the contempt";
    }
    EXPECT_TRUE(seen);
}

// The fifty-move count: a move made when more than 99 plies of the log follow
// the last irreversible move is a draw.
TEST_F(SearchTest, NinetyNinePlyRule) {
    for (int gap : {98, 99}) {
        const int side = position("8/8/8/4k3/8/8/8/R3K3 w - - 0 1");
        for (int i = 1; i <= 200; ++i) gameLog[i].move = moveWordOf(63, 0);
        gameLogLength = 150;
        lastIrreversiblePly = int16_t(150 - gap);
        think(side, 1);
        int draws = 0;
        for (int i = plyFirstNode[1]; i < plyFirstNode[2]; ++i) {
            if (moveTree[i].flags & drawFlag) ++draws;
        }
        if (gap == 99) {
            EXPECT_EQ(draws, plyFirstNode[2] - plyFirstNode[1]) << "every move draws";
            EXPECT_EQ(moveTree[0].score, 0);
        } else {
            EXPECT_EQ(draws, 0);
            EXPECT_GT(moveTree[0].score, 300) << "a rook up";
        }
    }
}

// Whatever the window and contempt settings hold, the computer plays a legal move
// with a score short of the mate range.
TEST_F(SearchTest, ExtremeSettingsStillPlayAMove) {
    struct Setting {
        const char* name;
        int16_t* value;
    };
    const Setting settings[] = {
        {"Awindow", &Awindow}, {"Bwindow", &Bwindow}, {"xwndw", &xwndw}, {"contempt", &contempt}};
    for (const Setting& setting : settings) {
        for (int16_t value : {int16_t(-32768), int16_t(-20000), int16_t(-15000), int16_t(-1),
                              int16_t(15000), int16_t(32767)}) {
            for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                                    "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R b "
                                    "KQkq - 0 5"}) {
                const int side = position(fen);
                *setting.value = value;
                think(side, 3);
                EXPECT_EQ(gameLogLength, 1) << setting.name << " " << value << " " << fen;
                EXPECT_FALSE(inCheck(side)) << setting.name << " " << value;
                EXPECT_GT(moveTree[0].score, -mateRange) << setting.name << " " << value;
                EXPECT_LT(moveTree[0].score, mateRange) << setting.name << " " << value;
                EXPECT_EQ(playFlags.gameOver, 0) << setting.name << " " << value;
                quietly([] { resetGame(); });
            }
        }
    }
}

// At the fiftieth move every move draws: whatever the contempt, the computer plays
// one and the draw is no mate either way.
TEST_F(SearchTest, ADrawIsADrawWhateverTheContempt) {
    for (int16_t value : {int16_t(-32768), int16_t(-9999), int16_t(-9001), int16_t(9001),
                          int16_t(9998), int16_t(32767)}) {
        const int side = position("8/8/8/4k3/8/8/8/R3K3 w - - 0 1");
        for (int i = 1; i <= 200; ++i) gameLog[i].move = moveWordOf(63, 0);
        gameLogLength = 150;
        lastIrreversiblePly = 51;
        contempt = value;
        think(side, 2);
        EXPECT_EQ(gameLogLength, 151) << value;
        EXPECT_FALSE(inCheck(side)) << value;
        EXPECT_TRUE(moveTree[0].flags & drawFlag) << value;
        EXPECT_GT(moveTree[0].score, -mateRange) << value;
        EXPECT_LT(moveTree[0].score, mateRange) << value;
        EXPECT_EQ(playFlags.gameOver, 0) << value;
    }
}

// At the fiftieth move every legal move draws, but a move that leaves the king to
// be taken stays illegal, however early the ordering puts it.
TEST_F(SearchTest, AtTheFiftiethMoveTheKingStillMayNotBeLeftEnPrise) {
    const int side = position("8/8/8/8/8/4k3/3n4/R3K3 w - - 0 1");
    for (int i = 1; i <= 200; ++i) gameLog[i].move = moveWordOf(63, 0);
    gameLogLength = 150;
    lastIrreversiblePly = 51;
    think(side, 2);
    EXPECT_EQ(gameLogLength, 151);
    EXPECT_FALSE(inCheck(side)) << moveTree[0].from << "-" << moveTree[0].to;
    EXPECT_TRUE(moveTree[0].flags & drawFlag);
    const int capture = rootIndexOf("e1d2");
    ASSERT_GE(capture, 0);
    EXPECT_FALSE(moveTree[capture].flags & drawFlag);
    EXPECT_LT(moveTree[capture].score, -mateRange);
}

// ---------------------------------------------------------------- move picking

TEST(PickBestMove, BringsTheHighestScoreForwardAndKeepsTies) {
    const int16_t scores[] = {5, 9, 3, 9, 7};
    for (int i = 0; i < 5; ++i) moveTree[100 + i] = MoveNode{int16_t(i), 0, scores[i], 0, 0};
    pickBestMove(100, 104);
    EXPECT_EQ(moveTree[100].from, 1) << "the first of the two nines";
    EXPECT_EQ(moveTree[101].from, 0) << "exchanged with the head";
    EXPECT_EQ(moveTree[102].from, 2);
    EXPECT_EQ(moveTree[103].from, 3);
    pickBestMove(102, 102);
    EXPECT_EQ(moveTree[102].from, 2);
}

// ---------------------------------------------------------------- history and killers

// The history counter of a full-width node's best move grows by twice the
// depth and stops growing at 150.
TEST_F(SearchTest, HistoryOfTheBestMove) {
    const int side = position("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    historyTable[white][squareOf("a1")][squareOf("a8")] = 149;
    rootSearch(side, 2);
    EXPECT_EQ(historyTable[white][squareOf("a1")][squareOf("a8")], 149 + 4);
    int16_t repetitions;
    quietly([&] { searchNode(side, 1, 2, -9000, 9000, principalVariation, repetitions); });
    EXPECT_EQ(historyTable[white][squareOf("a1")][squareOf("a8")], 153) << "no growth past 150";
    EXPECT_EQ(principalVariation[1], wordOf("a1a8"));
    EXPECT_EQ(mateKiller[1], wordOf("a1a8"));
}

// ---------------------------------------------------------------- ordering hints

// A cut-off move becomes the ply's newest killer, pushing the old one down;
// a best move without cut-off is the third killer; a recapture on the square
// of the last move changes none of them.
TEST_F(SearchTest, KillersFollowCutOffs) {
    struct Case {
        const char* lastMove;  // the move that led to the node
        int beta;
        int16_t killer1;
        int16_t killer2;
        int16_t killer3;
    };
    const int16_t take = wordOf("e4d5");
    const int16_t old = wordOf("a1a2");
    const Case cases[] = {
        {"c6a5", 0, take, old, 0},     // cut-off
        {"c6a5", 5000, old, 0, take},  // no cut-off
        {"c6d5", 0, old, 0, 0},        // a recapture
    };
    for (const Case& c : cases) {
        const int side = position("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
        prepareEvaluation();
        iterationDepth = 3;
        for (int p = 0; p < maxPly; ++p) killer1[p] = killer2[p] = killer3[p] = mateKiller[p] = 0;
        killer1[2] = old;
        gameLog[0].move = wordOf(c.lastMove);
        pawnThreatAtPly[1] = captureAtPly[1] = 0;
        plyFirstNode[2] = 0;
        int16_t line[maxPly] = {};
        int16_t repetitions;
        const int16_t best = searchNode(side, 2, 1, -5000, int16_t(c.beta), line, repetitions);
        EXPECT_EQ(best > c.beta, c.beta == 0) << c.lastMove << " " << c.beta;
        EXPECT_EQ(killer1[2], c.killer1) << c.lastMove << " " << c.beta;
        EXPECT_EQ(killer2[2], c.killer2) << c.lastMove << " " << c.beta;
        EXPECT_EQ(killer3[2], c.killer3) << c.lastMove << " " << c.beta;
        EXPECT_EQ(mateKiller[2], 0);
        EXPECT_EQ(line[2], take);
    }
}

// The depth a node searches, after its extensions, is the depth it stores.
int storedDepth(int side) {
    for (int i = 0; i <= rehashLimit; ++i) {
        const TranspositionEntry& entry =
            transpositionTable[side][(positionKey + i) & (transpositionSlots - 1)];
        if (entry.check == positionCheck) return entry.depth;
    }
    return -1;
}

TEST_F(SearchTest, Extensions) {
    struct Case {
        const char* name;
        const char* fen;
        int ply;
        int16_t pawnThreat;  // the flag of the move that led here
        int16_t captures;    // the capture flags of the two moves that led here
        int16_t recaptureExtension;
        int depth;  // searched with depth 1
    };
    const Case cases[] = {
        {"quiet", "4k3/8/8/8/8/8/3P4/4K3 w - - 0 1", 2, 0, 0, 1, 1},
        {"in check", "4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", 2, 0, 0, 1, 2},
        {"pawn on the seventh", "4k3/3P4/8/8/8/8/8/4K3 b - - 0 1", 2, pawnThreatFlag, 0, 1, 2},
        {"recapture", "4k3/8/8/8/8/8/3P4/4K3 w - - 0 1", 3, 0, captureFlag, 1, 2},
        {"recapture switched off", "4k3/8/8/8/8/8/3P4/4K3 w - - 0 1", 3, 0, captureFlag, 0, 1},
    };
    for (const Case& c : cases) {
        const int side = position(c.fen);
        clearTable();
        prepareEvaluation();
        iterationDepth = 3;
        playFlags.recaptureExtension = c.recaptureExtension;
        pawnThreatAtPly[c.ply - 1] = c.pawnThreat;
        captureAtPly[c.ply - 1] = captureAtPly[c.ply - 2] = c.captures;
        for (int p = 0; p < maxPly; ++p) checkRecord[p] = 0;
        plyFirstNode[c.ply] = 0;
        int16_t line[maxPly] = {};
        int16_t repetitions;
        searchNode(side, c.ply, 1, -5000, 5000, line, repetitions);
        EXPECT_EQ(storedDepth(side), c.depth) << c.name;
    }
    playFlags.recaptureExtension = 1;
}

// At the root a new best move goes to the head of the list; the moves before
// it move down one place, the rest stay.
TEST_F(SearchTest, NewBestRootMoveGoesToTheHead) {
    const int side = position("4k3/8/8/8/8/7q/8/R3K1N1 w - - 0 1");
    prepareEvaluation();
    iterationDepth = 2;
    const MoveNode list[] = {
        {int16_t(squareOf("e1")), int16_t(squareOf("f2")), -20000, 0, 0},
        {int16_t(squareOf("a1")), int16_t(squareOf("a3")), -20000, 0, 0},  // hangs the rook
        {int16_t(squareOf("g1")), int16_t(squareOf("h3")), -20000, 0, captureFlag},
        {int16_t(squareOf("a1")), int16_t(squareOf("a2")), -20000, 0, 0},
    };
    for (int i = 0; i < 4; ++i) moveTree[i] = list[i];
    plyFirstNode[1] = 0;
    plyFirstNode[2] = 4;
    int16_t repetitions;
    quietly([&] { searchNode(side, 1, 2, -5000, 5000, principalVariation, repetitions); });
    const char* order[] = {"g1h3", "e1f2", "a1a3", "a1a2"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(moveWordOf(moveTree[i].from, moveTree[i].to), wordOf(order[i])) << i;
    }
    EXPECT_EQ(principalVariation[1], wordOf("g1h3"));
    EXPECT_GT(moveTree[0].score, moveTree[1].score);
    EXPECT_GT(moveTree[1].score, moveTree[2].score);
}

// A search that runs out of time gives every move back the score it had
// before, so nothing found under the time-out counts.
TEST_F(SearchTest, TimeOutKeepsTheEarlierScores) {
    const int side = position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    rootSearch(side, 2);
    const MoveNode head = moveTree[0];
    const MoveNode second = moveTree[1];
    moveScoreAtPly[0] = 77;
    playFlags.timeUp = 1;
    int16_t repetitions;
    int16_t result = 0;
    iterationDepth = 3;
    quietly([&] { result = searchNode(side, 1, 3, -5000, 5000, principalVariation, repetitions); });
    EXPECT_EQ(result, -77);
    EXPECT_EQ(moveTree[0].from, head.from);
    EXPECT_EQ(moveTree[0].to, head.to);
    EXPECT_EQ(moveTree[0].score, head.score);
    EXPECT_EQ(moveTree[1].score, second.score);
    playFlags.timeUp = 0;
}

// ---------------------------------------------------------------- the clock

int32_t secondsAfterTheStart = 0;
int32_t jumpingClock() {
    return 1000 + secondsAfterTheStart;
}

// With ten seconds per move and a hundred gone, no iteration beyond the
// second starts: the first always completes, the clock ends the second.
TEST_F(SearchTest, ClockEndsTheSearch) {
    const int side = position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    gameClock.secondsPerMove = 10;
    secondsAfterTheStart = 0;
    setTimeOfDaySource(jumpingClock);
    quietly([] { checkClock(clockMoveEnd); });
    secondsAfterTheStart = 100;
    think(side, 29);
    ASSERT_EQ(gameLogLength, 1);
    EXPECT_GE(gameLog[1].depth, 1);
    EXPECT_LE(gameLog[1].depth, 2);
    EXPECT_EQ(gameLog[1].time, 100);
}

// After the last iteration the extra time follows how clearly the best move
// leads: none when it wins a queen, the budget once more in a quiet position.
TEST_F(SearchTest, ExtraTimeAfterAnIteration) {
    struct Case {
        const char* fen;
        int32_t adjustment;
    };
    const Case cases[] = {
        {"4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 1000},
    };
    for (const Case& c : cases) {
        const int side = position(c.fen);
        gameClock.secondsPerMove = 1000;
        think(side, 3);
        EXPECT_EQ(budgetAdjustment, c.adjustment) << c.fen;
        EXPECT_EQ(gameLog[1].depth, 3);
    }
}

// ---------------------------------------------------------------- the book

// While a book line fits the game its next move is played without a search;
// once none fits, the book is off and the computer searches.
TEST_F(SearchTest, BookMoveIsPlayedWithoutASearch) {
    int16_t moves[] = {wordOf("e2e4"), wordOf("e7e5"), wordOf("g1f3"), 0};
    BookLine line{nullptr, moves};
    position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    bookLines = &line;
    think(white, 4);
    ASSERT_EQ(gameLogLength, 1);
    EXPECT_EQ(gameLog[1].move, wordOf("e2e4"));
    EXPECT_EQ(gameLog[1].score, 0);
    EXPECT_EQ(gameLog[1].depth, 0);
    EXPECT_EQ(gameLog[1].nodes, 0);
    EXPECT_EQ(hintMove, wordOf("e7e5"));
    EXPECT_EQ(bookLines, &line);

    play(black, "e7e5");
    think(white, 4);
    EXPECT_EQ(gameLog[3].move, wordOf("g1f3"));
    EXPECT_EQ(gameLog[3].depth, 0);

    think(black, 3);
    EXPECT_EQ(bookLines, nullptr) << "the line has ended";
    EXPECT_EQ(gameLog[4].depth, 3);
    EXPECT_GT(gameLog[4].nodes, 0);
}

// ---------------------------------------------------------------- thinking time

struct BudgetCase {
    const char* name;
    int16_t enabled;
    int16_t movesPerControl;
    int16_t movesLeft;
    int32_t secondsLeft;
    int16_t operatorTime;
    int32_t secondsPerMove;
    int mode;
    int32_t budget;
};

class ResponseTimeTest : public SearchTest, public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(ResponseTimeTest, FollowsTheClock) {
    const BudgetCase& c = GetParam();
    gameClock.enabled = c.enabled;
    gameClock.movesPerControl = c.movesPerControl;
    gameClock.movesLeft[black] = c.movesLeft;
    gameClock.secondsLeft[black] = c.secondsLeft;
    gameClock.operatorTime = c.operatorTime;
    gameClock.secondsPerMove = c.secondsPerMove;
    iterationDepth = 0;
    EXPECT_EQ(responseTime(black, c.mode), c.budget);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ResponseTimeTest,
    ::testing::Values(BudgetCase{"SixtyInFive", 1, 60, 60, 300, 0, 0, normalMode, 5},
                      BudgetCase{"FortyInSixty", 1, 40, 40, 3600, 1, 0, normalMode, 122},
                      BudgetCase{"LastMoveOfThePeriod", 1, 40, 1, 100, 0, 0, normalMode, 25},
                      BudgetCase{"FlagFallen", 1, 40, 10, -50, 1, 0, normalMode, 1},
                      BudgetCase{"NoDivisionByZero", 1, 40, -3, 100, 0, 0, normalMode, 1},
                      BudgetCase{"FixedTime", 0, 40, 40, 3600, 1, 17, normalMode, 17},
                      BudgetCase{"FixedTimeAtLeastOne", 0, 40, 40, 3600, 1, 0, normalMode, 1},
                      BudgetCase{"Pondering", 1, 40, 40, 3600, 1, 0, ponderMode, 99999}),
    [](const ::testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

// Continuing a pondered search: the pondering time is taken off, unless the
// head's score has dropped below what the search expected.
TEST_F(SearchTest, PonderTimeIsTakenOffAContinuedSearch) {
    gameClock.enabled = 0;
    gameClock.secondsPerMove = 10;
    ponderTime = 14;
    iterationDepth = 3;
    averageScore = 100;
    scoreMargin = 28;
    moveTree[0].score = 73;
    EXPECT_EQ(responseTime(white, normalMode), -4) << "no lower bound";
    moveTree[0].score = 72;
    EXPECT_EQ(responseTime(white, normalMode), 10);
    iterationDepth = 0;
}

// ---------------------------------------------------------------- pondering

// A ponder call searches, plays nothing and leaves its depth; the normal call
// in the same position goes on from there with the root list it left.
TEST_F(SearchTest, PonderedSearchIsContinued) {
    const int side = position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    depthLimit = 3;
    quietly([side] { thinkAndMove(side, ponderMode); });
    EXPECT_EQ(gameLogLength, 0) << "nothing played";
    EXPECT_EQ(iterationDepth, 3);
    const int32_t ponderNodes = nodeCount;
    --iterationDepth;  // as the command reader does
    depthLimit = 4;
    quietly([side] { thinkAndMove(side, normalMode); });
    EXPECT_EQ(gameLogLength, 1);
    EXPECT_EQ(gameLog[1].depth, 4);
    EXPECT_GT(gameLog[1].nodes, ponderNodes) << "the node count goes on";
}

// A continued search in another position than the pondered one would play a
// move of the wrong list: it starts afresh instead.
TEST_F(SearchTest, PonderedSearchInAnotherPositionStartsAfresh) {
    const int side = position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    depthLimit = 3;
    quietly([side] { thinkAndMove(side, ponderMode); });
    ASSERT_EQ(iterationDepth, 3);
    position("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    iterationDepth = 2;
    think(side, 3);
    ASSERT_EQ(gameLogLength, 1);
    const int from = moveWordFrom(gameLog[1].move);
    EXPECT_TRUE(from == squareOf("e1") || from == squareOf("e2")) << "a move of this position";
    EXPECT_EQ(gameLog[1].depth, 3);
}

// ---------------------------------------------------------------- interrupt

int clockReads = 0;
int32_t interruptingClock() {
    if (++clockReads == 40) std::raise(SIGINT);
    return 1000;
}

// The console interrupt while the computer thinks: it moves at once with the
// best move found, and stops playing both sides.
TEST_F(SearchTest, InterruptMakesTheComputerMoveAtOnce) {
    const int side = position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    setConsoleHandler(askAbort);
    playFlags.playsBoth = 1;
    clockReads = 0;
    setTimeOfDaySource(interruptingClock);
    think(side, 7);
    EXPECT_GE(clockReads, 40) << "the clock is examined while searching";
    EXPECT_EQ(playFlags.playsBoth, 0);
    EXPECT_EQ(playFlags.timeUp, 1);
    ASSERT_EQ(gameLogLength, 1) << "a move is played";
    EXPECT_LT(gameLog[1].depth, 7);
    EXPECT_EQ(playFlags.gameOver, 0);
    EXPECT_FALSE(moveTree[0].flags & drawFlag);
    EXPECT_FALSE(inCheck(side)) << "the move played is legal";

    // A second interrupt asks "Abort? " instead; "no" goes on.
    setConsoleInput("no\n");
    std::raise(SIGINT);
    bool asked = false;
    const std::string screen = searchtest::captured([&] { asked = serviceInterrupt(); });
    ignoreInterrupt();
    EXPECT_TRUE(asked);
    EXPECT_NE(screen.find("Abort? "), std::string::npos);
}

// ---------------------------------------------------------------- bounds

// A tree that is almost full: a node whose list would start past its room is
// searched as a leaf, and nothing is written past the end.
TEST_F(SearchTest, MoveTreeOverflowIsALeaf) {
    const int side = position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    iterationDepth = 3;
    plyFirstNode[2] = moveTreeSize;
    moveTree[moveTreeSize] = MoveNode{1, 2, 3, 4, 5};
    int16_t line[maxPly] = {};
    int16_t repetitions;
    nodeCount = 0;
    searchNode(side, 2, 3, -500, 500, line, repetitions);
    EXPECT_EQ(nodeCount, 1);
    EXPECT_EQ(moveTree[moveTreeSize].from, 1) << "no list generated";
}

// The deepest node the ply limit lets through, with replies that still look
// the position up: every per-ply entry it writes lies inside the arrays.
TEST_F(SearchTest, DeepestPlyStaysInsideTheArrays) {
    const int side = position("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
    prepareEvaluation();
    iterationDepth = maxIterationDepth;
    const int ply = maxIterationDepth + 11;
    plyFirstNode[ply] = 0;
    int16_t line[maxPly] = {};
    int16_t repetitions;
    nodeCount = 0;
    searchNode(side, ply, 2, -500, 500, line, repetitions);
    EXPECT_GT(nodeCount, 40) << "its moves are searched";
    EXPECT_EQ(plyFirstNode[ply + 1], 48) << "the list of the deepest ply";
}

}  // namespace

// A root search of the modern search in which every move fails low (its window
// lies above what any move can reach) keeps the head of the list and its line:
// the later moves' scores are only bounds, and the highest bound is no better
// move. The head here is the list's first move, a queen taking a guarded pawn;
// the result is still the highest bound.
TEST_F(SearchTest, TheModernSearchKeepsTheHeadWhenEveryRootMoveFailsLow) {
    struct ModernSearchOn {
        ModernSearchOn() { modernSearch = true; }
        ~ModernSearchOn() { modernSearch = false; }
    } modern;
    const int side = position("4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1");
    const int windowAlpha = 1500;
    const int16_t result = rootSearch(side, 4, windowAlpha, 9000);
    EXPECT_EQ(moveWordOf(moveTree[0].from, moveTree[0].to), wordOf("d1d5"));
    EXPECT_EQ(principalVariation[1], wordOf("d1d5"));
    EXPECT_LE(result, windowAlpha);
    int16_t highest = moveTree[0].score;
    for (int i = 1; i < plyFirstNode[2]; ++i) highest = std::max(highest, moveTree[i].score);
    EXPECT_EQ(result, highest);
    EXPECT_GT(highest, moveTree[0].score) << "another move's bound is higher than the head's";
}
