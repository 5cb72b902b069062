// The learnt evaluation through the protocols: the new search scores with the built-in
// net by default, EvalFile loads another net or goes back to the built-in one, and a
// file that is no net is refused with one line while the net in use stays.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "e2e.h"
#include "xboard_engine.h"

namespace {

const std::string standInNet = std::string(PAWNLORE_SOURCE_DIR) + "/tests/data/nnue-standin.nnue";
constexpr const char* searchedPosition =
    "position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

class NetOptionsUci : public ::testing::Test {
   protected:
    void SetUp() override {
        folder_ = makeTemporaryFolder();
        engine_ = std::make_unique<EngineProcess>(folder_, PAWNLORE_UCI);
        engine_->send("uci");
        ASSERT_TRUE(engine_->waitFor("uciok", 10000));
        ready({});
    }

    // The lines the engine writes for the commands, up to the readyok that follows them.
    std::vector<std::string> ready(const std::vector<std::string>& commands) {
        for (const std::string& c : commands) engine_->send(c);
        engine_->send("isready");
        std::vector<std::string> before;
        if (!engine_->waitFor("readyok", 30000, &before)) before.push_back("<no readyok>");
        return before;
    }

    // The last "info depth" line of a fixed-depth search of the position.
    std::string lastLineOfSearch() {
        // From an empty table, so that no search finds what an earlier one left.
        engine_->send("setoption name Clear Hash");
        engine_->send(searchedPosition);
        engine_->send("go depth 6");
        std::vector<std::string> before;
        if (!engine_->waitFor("bestmove ", 60000, &before)) return "<no bestmove>";
        std::string last;
        for (const std::string& line : before)
            if (line.rfind("info depth ", 0) == 0) last = line;
        // The time and the speed differ from run to run; the rest is the search's own.
        return std::regex_replace(last, std::regex(R"( (nps|time) \d+)"), "");
    }

    std::string folder_;
    std::unique_ptr<EngineProcess> engine_;
};

TEST_F(NetOptionsUci, ANetFileChangesTheScoresAndTheBuiltInNetComesBack) {
    EXPECT_EQ(ready({"setoption name NetEval value true"}), std::vector<std::string>{});
    const std::string builtIn = lastLineOfSearch();
    ASSERT_NE(builtIn.find(" score "), std::string::npos) << builtIn;
    EXPECT_EQ(ready({"setoption name EvalFile value " + standInNet}), std::vector<std::string>{});
    const std::string standIn = lastLineOfSearch();
    EXPECT_NE(standIn, builtIn) << "the stand-in net scores like the built-in one";
    EXPECT_EQ(ready({"setoption name EvalFile value <built-in>"}), std::vector<std::string>{});
    EXPECT_EQ(lastLineOfSearch(), builtIn);
    // Without the net the new search scores with the classic evaluation.
    EXPECT_EQ(ready({"setoption name NetEval value false"}), std::vector<std::string>{});
    EXPECT_NE(lastLineOfSearch(), builtIn);
}

TEST_F(NetOptionsUci, AFileThatIsNoNetIsRefusedWithOneLineAndTheNetStays) {
    EXPECT_EQ(ready({"setoption name NetEval value true"}), std::vector<std::string>{});
    const std::string before = lastLineOfSearch();
    const std::string text = folder_ + "/notes.txt";
    std::ofstream(text) << "not a net at all\n";
    const std::string truncated = folder_ + "/cut.nnue";
    {
        std::ifstream in(standInNet, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    const struct {
        std::string path, reason;
    } cases[] = {
        {folder_ + "/missing.nnue", "cannot be opened as a regular file"},
        {folder_, "cannot be opened as a regular file"},
        {text, "not a Pawnlore net"},
        {truncated, "truncated"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> lines = ready({"setoption name EvalFile value " + c.path});
        ASSERT_EQ(lines.size(), 1u) << c.path;
        EXPECT_EQ(lines[0],
                  "info string EvalFile " + c.path + ": " + c.reason + "; the net stays as it was");
    }
    EXPECT_EQ(lastLineOfSearch(), before);
}

TEST(NetOptionsXboard, EvalFileIsTakenOrRefusedWithOneErrorLine) {
    const std::string folder = makeTemporaryFolder();
    EngineProcess engine(folder, PAWNLORE_XBOARD);
    engine.send("xboard");
    engine.send("protover 2");
    ASSERT_TRUE(engine.waitFor("feature ", 10000));
    const std::string missing = folder + "/missing.nnue";
    std::vector<std::string> lines = engine.exchange({"option EvalFile=" + missing});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "Error (cannot be opened as a regular file; the net stays as it was): "
              "option EvalFile=" +
                  missing);
    EXPECT_EQ(engine.exchange({"option EvalFile=" + standInNet, "option EvalFile="}),
              std::vector<std::string>{});
    EXPECT_EQ(engine.exchange({"option NetEval=0", "option NetEval=1"}),
              std::vector<std::string>{});
    engine.send("new");
    engine.send("sd 5");
    engine.send("usermove e2e4");
    const auto move = engine.waitFor("move ", 60000);
    ASSERT_TRUE(move);
    TestBoard board;
    ASSERT_TRUE(board.play("e2e4"));
    EXPECT_TRUE(board.isLegal(move->substr(5))) << *move;
}

}  // namespace
