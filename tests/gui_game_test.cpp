// One short game per protocol in a real GUI: XBoard, headless on a virtual display,
// plays Pawnlore against Fairy-Max, once with the UCI program through the PolyGlot
// adapter and once with the xboard program directly. The game must end on the
// board, and Pawnlore must never complain about a line the GUI or the adapter sent.
// The test ends XBoard itself once the game is in the PGN file. Skipped when Xvfb,
// xboard, polyglot or fairymax is missing (.ci/install installs them).
#include "gui_game.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// XBoard's own output without the complaints of its sound player.
std::string xboardOutput(const std::string& folder) {
    std::istringstream in(readFile(folder + "/xboard.out"));
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.find("aplay") == std::string::npos) kept += line + "\n";
    return kept;
}

// Whether the process is there and not a zombie.
bool processAlive(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// A GUI that saves its game and then stays, with an engine it started, is ended as
// soon as the game is in the file: the wait never depends on the GUI leaving. One
// that ignores SIGTERM, and its engine with it, is killed after the grace time.
TEST(GuiHarness, AGuiThatStaysAfterItsGamesIsEndedWithItsEngines) {
    const char* game =
        "[Event \"Test\"]\n[White \"Pawnlore\"]\n[Black \"Other\"]\n[Result \"1-0\"]\n\n"
        "1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# {White mates} 1-0\n\n";
    for (const bool ignoresTerm : {false, true}) {
        SCOPED_TRACE(ignoresTerm ? "SIGTERM ignored" : "SIGTERM obeyed");
        const std::string folder = makeTemporaryFolder();
        const std::string script = std::string(ignoresTerm ? "trap '' TERM; " : "") +
                                   "sleep 600 & echo $! > engine.pid; printf '%s' '" + game +
                                   "' > games.pgn; exec sleep 600";
        const long long start = testClockMs();
        const GuiRun run = runXboard("/bin/sh", {"-c", script}, "", folder, folder + "/games.pgn",
                                     "Pawnlore", 1, 300, 2000);
        EXPECT_LT(testClockMs() - start, 60000);
        EXPECT_TRUE(run.inTime);
        EXPECT_EQ(run.endedCleanly, !ignoresTerm);
        ASSERT_EQ(run.games.size(), 1u) << readFile(folder + "/games.pgn");
        EXPECT_EQ(run.games[0].result, "1-0");
        EXPECT_EQ(run.games[0].ending, "{White mates}");
        const std::string engine = readFile(folder + "/engine.pid");
        ASSERT_FALSE(engine.empty());
        EXPECT_FALSE(processAlive(pid_t(std::stol(engine))));
    }
}

// A game whose record is still being written is not yet a game: the move text must
// end with the result of its tags.
TEST(GuiHarness, OnlyGamesWrittenToTheirResultCount) {
    const std::string whole =
        "[Event \"Test\"]\n[White \"Other\"]\n[Black \"Pawnlore\"]\n[Result \"0-1\"]\n\n"
        "1. f3 {+0.10/3 +9.5} e5 {-0.20/5 +1:02.4} 2. g4 {+0.00/4 +9.1} Qh4# {-1000.01/2 +58.7}\n"
        "{Black mates} 0-1\n\n";
    const std::vector<GuiGame> games =
        guiGames(whole + whole.substr(0, whole.size() - 10), "Pawnlore");
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].white, "Other");
    EXPECT_EQ(games[0].ending, "{Black mates}");
    EXPECT_EQ(games[0].lowestSeconds, 58) << "Pawnlore's clocks: 62 s, then 58 s";
    EXPECT_EQ(endingFault(games[0], "Pawnlore"), "");
}

// How a game ended decides whether it passes: on the board, or by the other side's
// clock, yes; by Pawnlore's clock, an illegal move, a false claim or a lost engine, no.
TEST(GuiHarness, TheEndingOfAGameIsJudged) {
    struct Case {
        const char* white;
        const char* result;
        const char* ending;
        bool fault;
    };
    const Case cases[] = {
        {"Pawnlore", "1-0", "{Xboard adjudication: Checkmate}", false},
        {"Other", "1/2-1/2", "{Draw by repetition}", false},
        {"Other", "0-1", "{White's flag fell}", false},
        {"Other", "1-0", "{Black's flag fell}", true},
        {"Pawnlore", "0-1", "{White loses on time}", true},
        {"Pawnlore", "1-0", "{Xboard adjudication: Illegal move}", true},
        {"Other", "0-1", "{False win claim}", true},
        {"Pawnlore", "0-1", "{xboard exit}", true},
        {"Pawnlore", "*", "{Game aborted}", true},
    };
    for (const Case& c : cases) {
        GuiGame game;
        game.white = c.white;
        game.black = std::string(c.white) == "Pawnlore" ? "Other" : "Pawnlore";
        game.result = c.result;
        game.ending = c.ending;
        EXPECT_EQ(endingFault(game, "Pawnlore").empty(), !c.fault) << c.ending;
    }
}

class GuiGameTest : public ::testing::Test {
   protected:
    void SetUp() override {
        xvfb_ = findTool("Xvfb");
        xboard_ = findTool("xboard");
        polyglot_ = findTool("polyglot");
        fairymax_ = findTool("fairymax");
        if (xvfb_.empty() || xboard_.empty() || polyglot_.empty() || fairymax_.empty())
            GTEST_SKIP() << "Xvfb, xboard, polyglot or fairymax is not installed (.ci/install)";
        folder_ = makeTemporaryFolder();
        // The engine's working folder holds the book, as a user's would.
        std::filesystem::copy_file(PAWNLORE_SOURCE_DIR "/pawnlore.book",
                                   folder_ + "/pawnlore.book");
        pgn_ = folder_ + "/games.pgn";
    }

    // Plays one game of 10 seconds and 0.2 second a move between first (White) and
    // second in XBoard; the game as the PGN file holds it.
    GuiGame playOne(const std::string& first, const std::string& second,
                    const std::vector<std::string>& extra) {
        VirtualDisplay display(xvfb_, folder_ + "/xvfb.out");
        if (display.display().empty()) {
            ADD_FAILURE() << "Xvfb did not start: " << readFile(folder_ + "/xvfb.out");
            return {};
        }
        // clang-format off
        std::vector<std::string> arguments = {
            "-fcp", first, "-fd", folder_,
            "-scp", second, "-sd", folder_,
            "-mg", "1", "-tc", "0:10", "-inc", "0.2", "-autoCallFlag", "true",
            "-noGUI", "-popupExitMessage", "false",
            "-sgf", pgn_, "-pgnExtendedInfo", "true", "-pgnTimeLeft", "true"};
        // clang-format on
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const GuiRun run =
            runXboard(xboard_, arguments, display.display(), folder_, pgn_, "Pawnlore", 1, 300);
        EXPECT_TRUE(run.inTime) << "the game was not in the PGN file in time\n"
                                << readFile(pgn_) << xboardOutput(folder_);
        if (run.games.size() != 1) {
            ADD_FAILURE() << run.games.size() << " games\n" << readFile(pgn_);
            return {};
        }
        const GuiGame& game = run.games[0];
        EXPECT_EQ(endingFault(game, "Pawnlore"), "") << readFile(pgn_);
        std::printf("%s - %s %s %s, Pawnlore's lowest clock %d s\n", game.white.c_str(),
                    game.black.c_str(), game.result.c_str(), game.ending.c_str(),
                    game.lowestSeconds);
        return game;
    }

    std::string xvfb_, xboard_, polyglot_, fairymax_, folder_, pgn_;
};

// XBoard sends PolyGlot xboard commands, PolyGlot passes them on in UCI; XBoard
// lets the engines think on the opponent's time, so the game holds ponder hits.
TEST_F(GuiGameTest, TheUciProgramPlaysAGameThroughPolyglot) {
    const std::string adapterLog = folder_ + "/polyglot.log";
    const std::string engine = polyglot_ + " -noini -ec " + PAWNLORE_UCI + " -ed " + folder_ +
                               " -log true -lf " + adapterLog;
    const GuiGame game = playOne(engine, fairymax_, {});
    EXPECT_EQ(game.white.rfind("Pawnlore", 0), 0u) << game.white;
    // The engine answered, and never had to say that a line of the adapter's made no
    // sense to it.
    const std::string log = readFile(adapterLog);
    EXPECT_NE(log.find("Engine->Adapter: uciok"), std::string::npos) << tailOf(adapterLog);
    EXPECT_NE(log.find("Engine->Adapter: bestmove"), std::string::npos) << tailOf(adapterLog);
    const size_t complaint = log.find("Engine->Adapter: info string");
    EXPECT_EQ(complaint, std::string::npos) << log.substr(complaint, 300);
}

// The xboard program plays Black: its first move answers a usermove.
TEST_F(GuiGameTest, TheXboardProgramPlaysAGame) {
    const std::string debug = folder_ + "/xboard.debug";
    const GuiGame game = playOne(fairymax_, PAWNLORE_XBOARD,
                                 {"-ponderNextMove", "false", "-debug", "-nameOfDebugFile", debug});
    EXPECT_EQ(game.black.rfind("Pawnlore", 0), 0u) << game.black;
    // XBoard's record of the conversation: the engine told its features, moved, and
    // never had to answer a command with an error or an illegal move.
    std::istringstream in(readFile(debug));
    bool features = false;
    int moves = 0;
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("<second: ");
        if (at == std::string::npos) continue;
        const std::string said = line.substr(at + 9);
        features = features ||
                   (said.rfind("feature ", 0) == 0 && said.find("done=1") != std::string::npos);
        moves += said.rfind("move ", 0) == 0;
        EXPECT_EQ(said.rfind("Error", 0), std::string::npos) << said;
        EXPECT_EQ(said.rfind("Illegal move", 0), std::string::npos) << said;
    }
    EXPECT_TRUE(features) << tailOf(debug);
    EXPECT_GT(moves, 0) << tailOf(debug);
}

}  // namespace
