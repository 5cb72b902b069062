// Games of a second or two for the whole game: the engine learns from the clocks what its
// answers really cost and then shares the clock over its moves as it does in a long game,
// searching deeper than a ply or two, without running out of time.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/engine.h"
#include "game/game.h"
#include "search_support.h"

namespace {

// The engine's clock in a simulated game: the search takes one millisecond for every
// nodesPerMs nodes, and each answer costs answerMs more on its way to and from the GUI.
constexpr uint64_t nodesPerMs = 500;
constexpr int64_t answerMs = 2;
int64_t elapsedBefore = 0;
int64_t simulatedNow() {
    return elapsedBefore + int64_t(nodeCount / nodesPerMs);
}

struct BulletGame {
    int moves = 0;            // the engine's moves played
    int64_t clockLeftMs = 0;  // at the end
    int64_t searchedMs = 0;   // the time of all the engine's searches
    int64_t longestMs = 0;    // of one search
    int depths = 0;           // the sum of the depths reached
    int64_t costLearnt = 0;
};

// The engine plays White with a clock of baseMs for the whole game; Black answers at once
// with its first legal move, and when a game ends a new one begins on the same clock. Stops
// after the engine's moveLimit-th move or when the clock has run out.
void playBullet(int64_t baseMs, int moveLimit, BulletGame& game) {
    newEngineGame(false);
    int64_t clock = baseMs;
    elapsedBefore = 0;
    for (int move = 0; move < moveLimit; ++move) {
        SearchRequest request;
        request.timeLeftMs = clock;
        request.modern = true;
        nodeCount = 0;
        SearchResult result{};
        searchtest::quietly([&] { result = searchGame(request, SearchCallbacks{}); });
        const int64_t searched = int64_t(nodeCount / nodesPerMs);
        clock -= searched + answerMs;
        elapsedBefore += searched + answerMs;
        if (clock < 0) break;
        ++game.moves;
        game.searchedMs += searched;
        game.longestMs = std::max(game.longestMs, searched);
        game.depths += result.depth;
        ASSERT_TRUE(playGameMove(result.best)) << "move " << move + 1;
        MoveNode replies[maxMovesPerPosition];
        // A game the engine has won goes on as a new game on the same clock.
        if (gameLegalMoves(replies) == 0 || !playGameMove(replies[0]) ||
            gameLegalMoves(replies) == 0)
            newEngineGame(false);
    }
    game.clockLeftMs = clock;
    game.costLearnt = answerCost();
}

class BulletClock : public ::testing::Test {
   protected:
    static void SetUpTestSuite() { startEngine(EngineFiles::none); }
    void SetUp() override {
        setTimeOfDaySource(searchtest::frozenTime);
        setMillisecondSource(simulatedNow);
    }
    void TearDown() override {
        setMillisecondSource(nullptr);
        setTimeOfDaySource(nullptr);
    }
};

TEST_F(BulletClock, AShortGameIsSpentAsALongOneIs) {
    struct Case {
        int64_t baseMs;
        int moves;
    };
    for (const Case& c : {Case{1000, 40}, Case{2000, 40}}) {
        SCOPED_TRACE(std::to_string(c.baseMs) + " ms for the game");
        BulletGame game;
        playBullet(c.baseMs, c.moves, game);
        ASSERT_EQ(game.moves, c.moves) << "the clock ran out";
        EXPECT_GE(game.clockLeftMs, 0);
        // The answers cost 2 ms; the clocks show it, and the plan comes down to the least
        // cost they can tell.
        EXPECT_EQ(game.costLearnt, leastShownAnswerCostMs);
        // Most of the clock goes into the searches, some of it stays for the moves after.
        EXPECT_GE(game.searchedMs, c.baseMs / 2) << "left " << game.clockLeftMs << " ms";
        EXPECT_GE(game.clockLeftMs, c.baseMs / 20);
        // An even share of the clock is several times what two plies take.
        EXPECT_GE(game.longestMs, c.baseMs / 40);
        EXPECT_GE(game.depths, 3 * game.moves) << "plies a move";
    }
}

// With the cost of answering that quick GUIs show, the first move of a game gets the same
// part of its clock whether the clock holds a second or five minutes.
TEST(BulletPlan, TheFirstMoveGetsTheSamePartOfAnyClock) {
    for (int64_t baseMs : {1000, 2000, 10000, 300000}) {
        SearchRequest request;
        request.timeLeftMs = baseMs;
        const TimePlan plan = planTime(request, 0, leastShownAnswerCostMs);
        EXPECT_GE(plan.targetMs, baseMs / 33) << baseMs << " ms";
        EXPECT_LE(plan.targetMs, baseMs / 24) << baseMs << " ms";
        EXPECT_LE(plan.hardMs, baseMs / 2) << baseMs << " ms";
    }
}

}  // namespace
