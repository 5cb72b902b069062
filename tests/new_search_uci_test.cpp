// The NewSearch option of the UCI and xboard programs: the engine's own principal
// variation search plays, answers a ponder hit in the time of the clock, and a bad
// value of the option is refused with one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "e2e.h"
#include "xboard_engine.h"

namespace {

// The move of a "bestmove" line.
std::string bestMoveOf(const std::string& line) {
    return line.substr(9, line.find(' ', 9) - 9);
}

bool isInfoDepth(const std::string& line) {
    return line.rfind("info depth ", 0) == 0;
}

class NewSearchUci : public ::testing::Test {
   protected:
    void SetUp() override {
        folder_ = makeTemporaryFolder();
        engine_ = std::make_unique<EngineProcess>(folder_, PAWNLORE_UCI);
        engine_->send("uci");
        ASSERT_TRUE(engine_->waitFor("uciok", 10000));
        // The note that the working folder has no book comes before the first readyok.
        engine_->send("isready");
        ASSERT_TRUE(engine_->waitFor("readyok", 10000));
    }
    EngineProcess& engine() { return *engine_; }
    std::string folder_;
    std::unique_ptr<EngineProcess> engine_;
};

TEST_F(NewSearchUci, PlaysToTheDepthAskedWithALegalLine) {
    engine().send("setoption name NewSearch value true");
    engine().send("position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6");
    engine().send("go depth 8");
    std::vector<std::string> before;
    const auto best = engine().waitFor("bestmove ", 60000, &before);
    ASSERT_TRUE(best);
    int deepest = 0;
    for (const std::string& line : before)
        if (isInfoDepth(line)) deepest = std::max(deepest, std::stoi(line.substr(11)));
    EXPECT_EQ(deepest, 8);
    TestBoard board;
    for (const char* move : {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6"})
        ASSERT_TRUE(board.play(move));
    EXPECT_TRUE(board.isLegal(bestMoveOf(*best))) << *best;
}

// Pondering searches until the opponent's move is known; a ponder hit then times the
// search by the clock, which leaves it a fraction of a second.
TEST_F(NewSearchUci, APonderHitTimesTheSearchFromTheHit) {
    engine().send("setoption name NewSearch value true");
    engine().send("setoption name Ponder value true");
    engine().send("position startpos moves e2e4 e7e5");
    engine().send("go ponder wtime 3000 btime 3000");
    std::vector<std::string> before;
    ASSERT_TRUE(engine().waitFor("info depth 6 ", 30000, &before));
    for (const std::string& line : before) EXPECT_NE(line.rfind("bestmove", 0), 0u) << line;
    engine().send("ponderhit");
    const auto best = engine().waitFor("bestmove ", 5000);
    ASSERT_TRUE(best) << "no answer after the ponder hit";
    TestBoard board;
    ASSERT_TRUE(board.play("e2e4"));
    ASSERT_TRUE(board.play("e7e5"));
    EXPECT_TRUE(board.isLegal(bestMoveOf(*best))) << *best;
}

TEST_F(NewSearchUci, ABadValueIsRefusedWithOneLine) {
    engine().send("setoption name NewSearch value maybe");
    engine().send("isready");
    std::vector<std::string> before;
    ASSERT_TRUE(engine().waitFor("readyok", 10000, &before));
    EXPECT_EQ(before, std::vector<std::string>{"info string NewSearch is true or false"});
}

// The xboard program takes the option as announced and plays with it.
TEST(NewSearchXboard, TheOptionIsTakenAndPlayed) {
    const std::string folder = makeTemporaryFolder();
    EngineProcess engine(folder, PAWNLORE_XBOARD);
    engine.send("xboard");
    engine.send("protover 2");
    ASSERT_TRUE(engine.waitFor("feature ", 10000));
    engine.send("option NewSearch=1");
    engine.send("option NewSearch=2");
    engine.send("new");
    engine.send("sd 6");
    engine.send("usermove e2e4");
    std::vector<std::string> before;
    const auto move = engine.waitFor("move ", 60000, &before);
    ASSERT_TRUE(move);
    int refusals = 0;
    for (const std::string& line : before)
        refusals += line == "Error (bad option value): option NewSearch=2";
    EXPECT_EQ(refusals, 1);
    TestBoard board;
    ASSERT_TRUE(board.play("e2e4"));
    EXPECT_TRUE(board.isLegal(move->substr(5))) << *move;
}

}  // namespace
