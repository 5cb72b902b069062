// The xboard program's answers to draw offers, "bk" and "nps", and how both
// protocol programs end when the GUI goes away in the middle of a game.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "e2e.h"
#include "search/search.h"
#include "xboard_engine.h"

namespace {

class XboardDetailsTest : public ::testing::Test {
   protected:
    void SetUp() override { folder_ = makeTemporaryFolder(); }
    XboardEngine& engine() {
        if (!engine_) engine_ = std::make_unique<XboardEngine>(folder_);
        return *engine_;
    }
    // Sends the commands, then waits for "move"; the lines before it go to before.
    std::string moveAfter(const std::vector<std::string>& commands,
                          std::vector<std::string>* before = nullptr) {
        for (const std::string& c : commands) engine().send(c);
        auto line = engine().waitFor("move ", 60000, before);
        return line ? line->substr(5) : std::string();
    }
    void writeBook(const std::string& text) { std::ofstream(folder_ + "/pawnlore.book") << text; }
    std::string folder_;
    std::unique_ptr<XboardEngine> engine_;
};

// The nodes of a thinking line, -1 for a line that is none.
long long nodesOf(const std::string& line) {
    static const std::regex format(R"((\d+) (-?\d+) (\d+) (\d+)( .*)?)");
    std::smatch fields;
    return std::regex_match(line, fields, format) ? std::stoll(fields[4]) : -1;
}

// A thinking line without its time, which is all that may differ between two runs.
std::string withoutTime(const std::string& line) {
    static const std::regex time(R"(^(\d+ -?\d+) \d+ )");
    return std::regex_replace(line, time, "$1 ");
}

TEST_F(XboardDetailsTest, FeaturesDeclareDrawOffersAndTheNodeRate) {
    engine().send("protover 2");
    auto line = engine().waitFor("feature ", 10000);
    ASSERT_TRUE(line);
    EXPECT_NE(line->find(" draw=1 "), std::string::npos) << *line;
    EXPECT_NE(line->find(" nps=1 "), std::string::npos) << *line;
    EXPECT_EQ(line->find("draw=0"), std::string::npos) << *line;
}

// ---------------------------------------------------------------- draw offers

TEST_F(XboardDetailsTest, TakesADrawOfferOnlyWhenADrawIsWorthAsMuchAsPlayingOn) {
    struct Case {
        const char* fen;
        bool taken;
    };
    const Case cases[] = {
        // Level rooks at move 40: a draw is what the game is worth.
        {"8/5k2/8/3r4/8/8/2R5/5K2 w - - 0 40", true},
        {"8/5k2/8/3r4/8/8/2R5/5K2 b - - 0 40", true},
        // The same at move 10: still the opening, the offer is let pass.
        {"8/5k2/8/3r4/8/8/2R5/5K2 w - - 0 10", false},
        // A queen up: the engine plays on.
        {"4k3/8/8/8/8/8/3QK3/8 w - - 0 40", false},
        // A queen down: a draw is more than the game is worth.
        {"3qk3/8/8/8/8/8/P7/4K3 w - - 0 40", true},
    };
    for (const Case& c : cases) {
        // Before the engine has searched the position it has no score to judge by.
        EXPECT_EQ(engine().exchange({"new", "force", std::string("setboard ") + c.fen, "draw"}),
                  std::vector<std::string>{})
            << c.fen;
        ASSERT_FALSE(moveAfter({"sd 5", "go"}).empty()) << c.fen;
        const std::vector<std::string> taken{"offer draw"};
        EXPECT_EQ(engine().exchange({"draw"}), c.taken ? taken : std::vector<std::string>{})
            << c.fen;
        // In force mode the engine plays neither side: no offer is its to take.
        EXPECT_EQ(engine().exchange({"force", "draw"}), std::vector<std::string>{}) << c.fen;
    }
}

TEST_F(XboardDetailsTest, ADrawOfferAfterATakeBackWaitsForAFreshScore) {
    ASSERT_FALSE(
        moveAfter({"new", "force", "setboard 8/5k2/8/3r4/8/8/2R5/5K2 w - - 0 40", "sd 5", "go"})
            .empty());
    // The opponent answers with the reply the engine expects, and the engine moves again.
    engine().send("hint");
    auto hint = engine().waitFor("Hint: ", 30000);
    ASSERT_TRUE(hint);
    ASSERT_FALSE(moveAfter({"usermove " + hint->substr(6)}).empty());
    ASSERT_EQ(engine().exchange({"draw"}), std::vector<std::string>{"offer draw"});
    // Both moves taken back: the opponent is to move again, but the engine's score
    // was of a position that is no longer on the board.
    EXPECT_EQ(engine().exchange({"remove", "draw"}), std::vector<std::string>{});
}

TEST_F(XboardDetailsTest, ClaimsTheDrawThatItsOwnMoveMakesOnTheLineAfterTheMove) {
    struct Case {
        const char* fen;
        const char* result;
    };
    const Case cases[] = {
        // The hundredth ply without a capture or a pawn move.
        {"7k/8/8/8/8/8/R7/K7 w - - 99 80", "1/2-1/2 {Draw by fifty move rule}"},
        // The only legal move takes the last piece but the kings.
        {"7k/8/8/8/8/8/1r6/K7 w - - 0 60", "1/2-1/2 {Insufficient material}"},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(
            moveAfter({"new", "force", std::string("setboard ") + c.fen, "sd 3", "go"}).empty())
            << c.fen;
        auto result = engine().readLine(10000);
        ASSERT_TRUE(result) << c.fen;
        EXPECT_EQ(*result, c.result);
        // Once it is over, a draw offer has nothing left to settle.
        EXPECT_EQ(engine().exchange({"draw"}), std::vector<std::string>{}) << c.fen;
    }
}

// ---------------------------------------------------------------- book moves

TEST_F(XboardDetailsTest, BkListsTheBookMovesOfThePosition) {
    writeBook(
        "e2e4 e7e5 g1f3 ; one\n"
        "e2e4 e7e5 f1c4 ; two\n"
        "e2e4 c7c5 ; three\n"
        "d2d4 d7d5 ; four\n");
    EXPECT_EQ(
        engine().exchange({"new", "bk"}),
        (std::vector<std::string>{" e2e4 75% (3 of 4 lines)", " d2d4 25% (1 of 4 lines)", ""}));
    EXPECT_EQ(
        engine().exchange({"force", "usermove e2e4", "bk"}),
        (std::vector<std::string>{" e7e5 67% (2 of 3 lines)", " c7c5 33% (1 of 3 lines)", ""}));
    EXPECT_EQ(
        engine().exchange({"usermove e7e5", "bk"}),
        (std::vector<std::string>{" g1f3 50% (1 of 2 lines)", " f1c4 50% (1 of 2 lines)", ""}));
    // The line ends here: no book move is left.
    EXPECT_EQ(engine().exchange({"usermove g1f3", "bk"}),
              (std::vector<std::string>{" no book moves", ""}));
    // Off the book's lines, and in a position set up, there are none either.
    EXPECT_EQ(engine().exchange({"new", "force", "usermove a2a3", "bk"}),
              (std::vector<std::string>{" no book moves", ""}));
    EXPECT_EQ(engine().exchange(
                  {"setboard rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "bk"}),
              (std::vector<std::string>{" no book moves", ""}));
}

TEST_F(XboardDetailsTest, BkWithoutABookSaysThereAreNoBookMoves) {
    EXPECT_EQ(engine().exchange({"new", "bk"}), (std::vector<std::string>{" no book moves", ""}));
}

// ---------------------------------------------------------------- the clock of nodes

// The thinking lines of the engine's first move from the start position after the
// commands, in a program of its own.
std::vector<std::string> thinkingOfFirstMove(const std::vector<std::string>& commands) {
    const std::string folder = makeTemporaryFolder();
    XboardEngine engine(folder);
    std::vector<std::string> all{"new", "post"};
    all.insert(all.end(), commands.begin(), commands.end());
    all.push_back("go");
    for (const std::string& c : all) engine.send(c);
    std::vector<std::string> lines;
    if (!engine.waitFor("move ", 120000, &lines)) lines.push_back("<no move>");
    return lines;
}

TEST_F(XboardDetailsTest, OnTheClockOfNodesAMoveTakesNoMoreNodesThanItsTimeAllows) {
    struct Case {
        std::vector<std::string> commands;
        long long mostNodes;
    };
    const Case cases[] = {
        // Two seconds a move at 3000 nodes a second.
        {{"st 2", "nps 3000"}, 6000},
        // A minute for the game at 1000 nodes a second: the first move gets a small part.
        {{"level 0 1 0", "nps 1000", "time 6000", "otim 6000"}, 6000},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = thinkingOfFirstMove(c.commands);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back(), "<no move>");
        for (const std::string& line : lines) {
            ASSERT_GE(nodesOf(line), 0) << line;
            EXPECT_LE(nodesOf(line), c.mostNodes) << c.commands[0] << ": " << line;
        }
    }
}

TEST_F(XboardDetailsTest, OnTheClockOfNodesTheSearchDependsOnTimeTimesRateAlone) {
    // Half a second at 40000 nodes a second and five seconds at 4000 are the same
    // 20000 nodes: the same search, however long either takes on the wall clock.
    const std::vector<std::string> fast = thinkingOfFirstMove({"st 0.5", "nps 40000"});
    const std::vector<std::string> slow = thinkingOfFirstMove({"st 5", "nps 4000"});
    ASSERT_GE(fast.size(), 3u);
    ASSERT_EQ(fast.size(), slow.size());
    for (size_t i = 0; i < fast.size(); ++i) EXPECT_EQ(withoutTime(fast[i]), withoutTime(slow[i]));
}

TEST_F(XboardDetailsTest, OnTheClockOfNodesAPonderHitIsSearchedAfresh) {
    std::vector<std::string> lines;
    ASSERT_FALSE(moveAfter({"new", "hard", "post", "st 1", "nps 2000", "go"}, &lines).empty());
    engine().send("hint");
    auto hint = engine().waitFor("Hint: ", 30000);
    ASSERT_TRUE(hint);
    // Thinking on the opponent's time goes on until well past the nodes of a move.
    bool pondered = false;
    while (!pondered) {
        auto line = engine().readLine(30000);
        ASSERT_TRUE(line);
        pondered = nodesOf(*line) > 4000;
    }
    // The move the engine expected: its search counts only its own nodes, from the
    // first iteration on, as the GUI charges them all.
    const std::string expected = hint->substr(6);
    lines.clear();
    ASSERT_FALSE(moveAfter({"usermove " + expected}, &lines).empty());
    // Lines of the pondering may still have been on their way; they begin with the
    // move pondered on.
    const std::regex ofPondering("\\d+ -?\\d+ \\d+ \\d+ " + expected + "( .*)?");
    lines.erase(std::remove_if(
                    lines.begin(), lines.end(),
                    [&](const std::string& line) { return std::regex_match(line, ofPondering); }),
                lines.end());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("1 ", 0), 0u) << lines.front();
    for (const std::string& line : lines) EXPECT_LE(nodesOf(line), 2000) << line;
}

TEST_F(XboardDetailsTest, TheNodeRateLastsUntilNewAndBadRatesAreRefused) {
    for (const char* bad : {"nps", "nps fast", "nps -5", "nps 10 20", "nps 99999999999"}) {
        const auto lines = engine().exchange({bad});
        ASSERT_EQ(lines.size(), 1u) << bad;
        EXPECT_EQ(lines[0], std::string("Error (bad node rate): ") + bad);
    }
    std::vector<std::string> lines;
    ASSERT_FALSE(moveAfter({"new", "post", "st 1", "nps 1000", "go"}, &lines).empty());
    for (const std::string& line : lines) EXPECT_LE(nodesOf(line), 1000) << line;
    // After new the wall clock counts again: a second is far more than 1000 nodes.
    lines.clear();
    ASSERT_FALSE(moveAfter({"new", "post", "st 1", "go"}, &lines).empty());
    ASSERT_FALSE(lines.empty());
    EXPECT_GT(nodesOf(lines.back()), 1000) << lines.back();
    // So does it after nps 0.
    lines.clear();
    ASSERT_FALSE(moveAfter({"new", "post", "st 1", "nps 1000", "nps 0", "go"}, &lines).empty());
    ASSERT_FALSE(lines.empty());
    EXPECT_GT(nodesOf(lines.back()), 1000) << lines.back();
}

// ---------------------------------------------------------------- a GUI that goes away

// A protocol program whose output the test reads, then closes, as a GUI that quits
// without a word does.
class VanishingGui {
   public:
    VanishingGui(const std::string& folder, const char* program) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[0]);
            close(in[1]);
            close(out[0]);
            close(out[1]);
            // The program's own disposition of SIGPIPE is what is tested.
            signal(SIGPIPE, SIG_DFL);
            setenv("HOME", folder.c_str(), 1);
            if (chdir(folder.c_str()) != 0) _exit(126);
            execl(program, program, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        toEngine_ = in[1];
        fromEngine_ = out[0];
        signal(SIGPIPE, SIG_IGN);
    }
    ~VanishingGui() {
        closeInput();
        closeOutput();
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    void send(const std::string& text) {
        const std::string line = text + "\n";
        if (toEngine_ >= 0 && write(toEngine_, line.data(), line.size()) < 0) closeInput();
    }
    // Reads the output until a line begins with prefix.
    bool waitFor(const std::string& prefix, long long timeoutMs) {
        const long long end = testClockMs() + timeoutMs;
        for (;;) {
            for (size_t newline; (newline = pending_.find('\n')) != std::string::npos;) {
                const std::string line = pending_.substr(0, newline);
                pending_.erase(0, newline + 1);
                if (line.rfind(prefix, 0) == 0) return true;
            }
            const long long left = end - testClockMs();
            if (left <= 0 || fromEngine_ < 0) return false;
            pollfd fd{fromEngine_, POLLIN, 0};
            if (poll(&fd, 1, int(left)) <= 0) continue;
            char buffer[4096];
            const ssize_t n = read(fromEngine_, buffer, sizeof buffer);
            if (n <= 0) return false;
            pending_.append(buffer, size_t(n));
        }
    }
    void closeOutput() {
        if (fromEngine_ >= 0) close(fromEngine_);
        fromEngine_ = -1;
    }
    void closeInput() {
        if (toEngine_ >= 0) close(toEngine_);
        toEngine_ = -1;
    }
    // The wait status of the ended program; -1 when it did not end in time.
    int waitStatus(long long timeoutMs) {
        const long long end = testClockMs() + timeoutMs;
        while (testClockMs() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return status;
            }
            usleep(5000);
        }
        return -1;
    }

   private:
    pid_t pid_ = -1;
    int toEngine_ = -1;
    int fromEngine_ = -1;
    bool exited_ = false;
    std::string pending_;
};

// A transposition file of empty records in a fresh folder; returns the folder.
std::string folderWithEmptyTranspositionFile() {
    const std::string folder = makeTemporaryFolder();
    std::ofstream(folder + "/pawnlore.has", std::ios::binary)
        << std::string(size_t(transpositionRecords) * sizeof(TranspositionRecord), '\0');
    return folder;
}

struct ProtocolGame {
    const char* program;
    std::vector<std::string> commands;  // up to a search whose results go to the file
    const char* answer;                 // the line that ends the search
    const char* later;                  // a command that is answered
};

// The file keeps the table of the classic and modern searches; the new search has a
// table of its own that stays in memory.
const ProtocolGame protocolGames[] = {
    {PAWNLORE_XBOARD,
     {"xboard", "protover 2", "option NewSearch=0", "new", "sd 7", "st 1000", "go"},
     "move ",
     "ping 1"},
    {PAWNLORE_UCI,
     {"uci", "setoption name NewSearch value false", "position startpos", "go depth 7"},
     "bestmove ",
     "isready"},
};

// The transposition file after the search of a game that ends with quit.
std::string fileAfterQuit(const ProtocolGame& game) {
    const std::string folder = folderWithEmptyTranspositionFile();
    EngineProcess engine(folder, game.program);
    for (const std::string& c : game.commands) engine.send(c);
    if (!engine.waitFor(game.answer, 120000)) return "<no answer>";
    engine.send("quit");
    if (engine.waitExit(30000) != 0) return "<no clean end>";
    return readFile(folder + "/pawnlore.has");
}

TEST(ProtocolEndTest, AGuiThatGoesAwayLeavesTheTranspositionFileComplete) {
    for (const ProtocolGame& game : protocolGames) {
        const std::string reference = fileAfterQuit(game);
        ASSERT_EQ(reference.size(), size_t(transpositionRecords) * sizeof(TranspositionRecord))
            << game.program << ": " << reference.substr(0, 20);
        // The search wrote to the file: there is something to lose.
        ASSERT_NE(reference, std::string(reference.size(), '\0')) << game.program;

        const std::string folder = folderWithEmptyTranspositionFile();
        VanishingGui gui(folder, game.program);
        for (const std::string& c : game.commands) gui.send(c);
        ASSERT_TRUE(gui.waitFor(game.answer, 120000)) << game.program;
        // The GUI closes its end of the engine's output; the answer to the next
        // command finds nobody to read it, and then the input ends.
        gui.closeOutput();
        gui.send(game.later);
        gui.closeInput();
        const int status = gui.waitStatus(30000);
        ASSERT_NE(status, -1) << game.program << " did not end";
        EXPECT_FALSE(WIFSIGNALED(status))
            << game.program << " ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << game.program;
        EXPECT_TRUE(readFile(folder + "/pawnlore.has") == reference)
            << game.program << ": the transposition file differs from that of a game ended by quit";
    }
}

TEST(ProtocolEndTest, TheXboardProgramEndsByItselfWhenItsOutputIsGone) {
    VanishingGui gui(makeTemporaryFolder(), PAWNLORE_XBOARD);
    gui.send("xboard");
    gui.send("ping 1");
    ASSERT_TRUE(gui.waitFor("pong 1", 30000));
    gui.closeOutput();
    // The input stays open: the failed answer alone ends the program.
    gui.send("ping 2");
    const int status = gui.waitStatus(30000);
    ASSERT_NE(status, -1) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                : "exit status " + std::to_string(WEXITSTATUS(status)));
}

TEST(ProtocolEndTest, OutputClosedFromTheStartIsNoSignalOfDeath) {
    // As in "... | pawnlore-uci | true": nobody ever reads the output.
    for (const char* program : {PAWNLORE_XBOARD, PAWNLORE_UCI}) {
        VanishingGui gui(makeTemporaryFolder(), program);
        gui.closeOutput();
        gui.send(program == std::string(PAWNLORE_UCI) ? "uci" : "protover 2");
        gui.send("quit");
        gui.closeInput();
        const int status = gui.waitStatus(30000);
        ASSERT_NE(status, -1) << program << " did not end";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << program << (WIFSIGNALED(status) ? " killed by signal " : " exit status ")
            << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
    }
}

}  // namespace
