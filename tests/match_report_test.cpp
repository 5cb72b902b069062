// The report of the match tool (tools/match --report) on game files written here:
// the score, how the games ended and by whose fault, the openings, and the early
// stop's log-likelihood ratio. No games are played: the report reads a PGN file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// Runs tools/match as a separate process and compares its exit status, output and error text with
// what is expected, so the wording and rounding of the report are themselves under test. SetUp
// makes a temporary folder, the tests write their generated input there, and report() hands the
// same folder to the run. One test reads a PGN file from the source tree, one works on a hundred
// generated results, and one passes arguments that must end in status 2.
const std::string tool = std::string(PAWNLORE_SOURCE_DIR) + "/tools/match";

class MatchReportTest : public ::testing::Test {
   protected:
    void SetUp() override {
        // The skip returns from SetUp before the folder is made, and the test body does not run.
        if (std::system("command -v python3 >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "python3 is not installed";
        folder_ = makeTemporaryFolder();
    }
    RunResult report(const std::vector<std::string>& arguments) {
        return runProgram(tool, arguments, "", folder_, 60);
    }
    std::string folder_;
};

TEST_F(MatchReportTest, EndingsByWhoseFaultAndTheOpenings) {
    const RunResult run =
        report({"--report", std::string(PAWNLORE_SOURCE_DIR) + "/tests/data/match-endings.pgn",
                "--tc", "0:05"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Pawnlore's three losses are one on time, one crash and one protocol error; the illegal move
    // in game 4 was the opponent's, so it counts on the other side. The score is (3 + 0.5) / 7 =
    // 50%. The clocks in order are 0 2 3 3 4 4 4, hence the median of 3.0, and the 5 s come from
    // --tc.
    EXPECT_EQ(run.out,
              "games 7: +3 =1 -3, score 50.0%\n"
              "Elo +0 (95% interval -292 to +292)\n"
              "losses on time: 1\n"
              "losses (Pawnlore / the other side): illegal move 0 / 1, crash or disconnect "
              "1 / 0, protocol error 1 / 0, other 0 / 0\n"
              "games not ended by mate, draw, resignation or adjudication:\n"
              "  game 3 (Pawnlore - opponent, 0-1): Black wins on time\n"
              "  game 4 (opponent - Pawnlore, 0-1): Xboard: Forfeit due to invalid move: e1e5 "
              "(e1e5 via `0, `0) res=24\n"
              "  game 5 (Pawnlore - opponent, 0-1): Error writing to first chess program\n"
              "  game 6 (opponent - Pawnlore, 1-0): False win claim: 'White mates'\n"
              "distinct openings: 3\n"
              "clock left at the end (s): 4 4 0 2 3 4 3\n"
              "  median 3.0 s of 5 s\n");
}

// 60 wins, 20 draws and 20 losses, the engine White in every other game.
std::string writeScores(const std::string& folder) {
    const std::string path = folder + "/scores.pgn";
    std::ofstream pgn(path);
    for (int i = 0; i < 100; ++i) {
        const bool white = i % 2 == 0;
        // The result is written from White's side, so a win at i = 0 is 1-0 and a win at i = 1,
        // with Pawnlore Black, is 0-1.
        const char* result = i < 60   ? (white ? "1-0" : "0-1")
                             : i < 80 ? "1/2-1/2"
                                      : (white ? "0-1" : "1-0");
        pgn << "[Event \"Computer Chess Game\"]\n[White \"" << (white ? "Pawnlore" : "opponent")
            << "\"]\n[Black \"" << (white ? "opponent" : "Pawnlore") << "\"]\n[Result \"" << result
            << "\"]\n\n1. e4 e5 " << result << "\n\n";
    }
    // The stream is closed as the function returns, so the file is complete before the tool opens
    // it.
    return path;
}

TEST_F(MatchReportTest, EarlyStopRatioBoundsAndVerdict) {
    const std::string scores = writeScores(folder_);
    // Score 0.7, per-game variance 0.16: LLR = 100 (s1 - s0)(1.4 - s0 - s1) / 0.32.
    const struct {
        // For Elo 0 and 10 the expected scores are 0.5 and 0.51439: 100 * 0.01439 * 0.38561 / 0.32
        // = 1.73. The bounds are ln(0.95 / 0.05) = 2.94 and ln(0.9 / 0.1) = 2.20.
        std::vector<std::string> options;
        const char* last;
    } cases[] = {
        {{"--sprt", "0,10"},
         "SPRT Elo 0 to 10, alpha 0.05, beta 0.05: LLR 1.73 (bounds -2.94, 2.94), no decision"},
        {{"--sprt", "0,20"},
         "SPRT Elo 0 to 20, alpha 0.05, beta 0.05: LLR 3.34 (bounds -2.94, 2.94), H1 accepted "
         "(Elo >= 20)"},
        {{"--sprt", "250,300"},
         "SPRT Elo 250 to 300, alpha 0.05, beta 0.05: LLR -3.27 (bounds -2.94, 2.94), H0 "
         "accepted (Elo <= 250)"},
        {{"--sprt", "0,10", "--alpha", "0.1", "--beta", "0.1"},
         "SPRT Elo 0 to 10, alpha 0.1, beta 0.1: LLR 1.73 (bounds -2.20, 2.20), no decision"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"--report", scores};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const RunResult run = report(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.rfind("games 100: +60 =20 -20, score 70.0%\n", 0), 0u) << run.out;
        // The newlines on both sides make this a match of the whole line, verdict included.
        EXPECT_NE(run.out.find(std::string("\n") + c.last + "\n"), std::string::npos) << run.out;
    }
}

TEST_F(MatchReportTest, BadInputIsOneLineAndNoGames) {
    {
        // The unnamed stream closes at the end of the statement. The second position has only
        // seven squares in its last rank.
        std::ofstream(folder_ + "/bad.epd")
            << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\n"
            << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq -\n";
    }
    const struct {
        std::vector<std::string> arguments;
        const char* error;
    } cases[] = {
        {{"--openings", folder_ + "/none.epd", "--engine", "/bin/false"},
         "tools/match: cannot read "},
        {{"--sprt", "10", "--engine", "/bin/false"},
         "tools/match: --sprt takes ELO0,ELO1, e.g. 0,10: not 10\n"},
        {{"--sprt", "10,0", "--engine", "/bin/false"},
         "tools/match: --sprt: ELO1 must be above ELO0\n"},
        {{"--report", folder_ + "/none.pgn"}, "tools/match: no file "},
    };
    for (const auto& c : cases) {
        const RunResult run = report(c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments[1];
        EXPECT_EQ(run.out, "") << c.arguments[1];
        EXPECT_EQ(run.err.rfind(c.error, 0), 0u) << run.err;
        // Exactly one newline: a Python traceback would fail here.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    const RunResult bad = report({"--openings", folder_ + "/bad.epd", "--engine", "/bin/false"});
    EXPECT_EQ(bad.err, "tools/match: " + folder_ +
                           "/bad.epd:2: not a position: "
                           "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq -\n");
}

}  // namespace
