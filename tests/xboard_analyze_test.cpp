// Analyze mode of the xboard program through its pipes: the endless search and its
// thinking lines, the status line, the commands that change the position and start
// the analysis again, those it answers as it goes on, leaving it, and a position
// without moves; and once in a real XBoard, headless, in its analysis mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"
#include "gui_game.h"
#include "xboard_engine.h"

namespace {

constexpr const char* startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* afterE4Fen = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
constexpr const char* afterE4E5Fen =
    "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2";
constexpr const char* middlegameFen =
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8";

// A thinking line: ply, score, centiseconds, nodes and the line.
struct Thinking {
    int ply = -1;
    std::string firstMove;
};

std::optional<Thinking> thinkingOf(const std::string& line) {
    static const std::regex format(R"((\d+) (-?\d+) (\d+) (\d+) (\S+).*)");
    std::smatch m;
    if (!std::regex_match(line, m, format)) return std::nullopt;
    return Thinking{std::stoi(m[1]), m[5]};
}

class AnalyzeTest : public ::testing::Test {
   protected:
    void SetUp() override { folder_ = makeTemporaryFolder(); }
    void TearDown() override {
        // Whatever happened, no move is ever played while analysing.
        if (engine_) EXPECT_EQ(engine_->transcript().find("\nmove "), std::string::npos);
    }
    XboardEngine& engine() {
        if (!engine_) engine_ = std::make_unique<XboardEngine>(folder_);
        return *engine_;
    }
    // Negotiates the protocol, then a new game with the commands and post on.
    void start(const std::vector<std::string>& commands = {}) {
        engine().send("xboard");
        engine().send("protover 2");
        auto features = engine().waitFor("feature ", 10000);
        ASSERT_TRUE(features);
        features_ = *features;
        std::vector<std::string> all{"new", "post"};
        all.insert(all.end(), commands.begin(), commands.end());
        EXPECT_EQ(engine().exchange(all), std::vector<std::string>{});
    }
    // Reads thinking lines until one of at least ply; every line must be a thinking
    // line whose first move is legal in fen. The last line read, or nothing.
    std::optional<Thinking> thinkUntil(int ply, const std::string& fen,
                                       long long timeoutMs = 60000) {
        TestBoard board;
        EXPECT_TRUE(board.setUp(fen));
        const long long end = testClockMs() + timeoutMs;
        for (;;) {
            auto line = engine().readLine(end - testClockMs());
            if (!line) {
                ADD_FAILURE() << "no thinking line of ply " << ply;
                return std::nullopt;
            }
            auto thinking = thinkingOf(*line);
            if (!thinking) {
                ADD_FAILURE() << "not a thinking line: " << *line;
                return std::nullopt;
            }
            EXPECT_TRUE(board.isLegal(thinking->firstMove)) << *line << " in " << fen;
            if (thinking->ply >= ply) return thinking;
        }
    }
    // Reads lines up to the next that is no thinking line; the highest ply of those
    // passed over goes to highestPly.
    std::string nextOtherLine(int& highestPly, long long timeoutMs = 60000) {
        const long long end = testClockMs() + timeoutMs;
        for (;;) {
            auto line = engine().readLine(end - testClockMs());
            if (!line) return "<nothing>";
            auto thinking = thinkingOf(*line);
            if (!thinking) return *line;
            highestPly = std::max(highestPly, thinking->ply);
        }
    }
    std::string folder_;
    std::string features_;
    std::unique_ptr<XboardEngine> engine_;
};

// "stat01: TIME NODES PLY MVLEFT MVTOT [MVNAME]".
struct Status {
    long long centiseconds = -1, nodes = -1;
    int ply = -1, left = -1, total = -1;
    std::string move;
};
std::optional<Status> statusOf(const std::string& line) {
    static const std::regex format(R"(stat01: (\d+) (\d+) (\d+) (\d+) (\d+)(?: (\S+))?)");
    std::smatch m;
    if (!std::regex_match(line, m, format)) return std::nullopt;
    return Status{std::stoll(m[1]), std::stoll(m[2]), std::stoi(m[3]),
                  std::stoi(m[4]),  std::stoi(m[5]),  m[6]};
}

// Each search the program can play analyses without end: the thinking lines go deeper
// and deeper, "." is answered with the status line while the search goes on (the next
// line is deeper still, not the first of a new search), and exit ends it without a move.
TEST_F(AnalyzeTest, AnalyzeSearchesWithoutEndAndAnswersTheStatusRequestAsItGoesOn) {
    for (const char* search : {"option Classic=0", "option NewSearch=1", "option Classic=1"}) {
        SCOPED_TRACE(search);
        engine_.reset();
        start({search});
        EXPECT_NE(features_.find(" analyze=1 "), std::string::npos) << features_;
        engine().send("analyze");
        auto reached = thinkUntil(4, startFen);
        ASSERT_TRUE(reached);
        engine().send(".");
        int highest = reached->ply;
        const std::string line = nextOtherLine(highest);
        auto status = statusOf(line);
        ASSERT_TRUE(status) << line;
        EXPECT_GE(status->ply, highest);
        EXPECT_GT(status->nodes, 0);
        EXPECT_EQ(status->total, 20);
        EXPECT_LT(status->left, 20);
        TestBoard board;
        EXPECT_TRUE(status->move.empty() || board.isLegal(status->move)) << line;
        auto deeper = thinkUntil(1, startFen);
        ASSERT_TRUE(deeper);
        EXPECT_GT(deeper->ply, highest) << "the search started again";
        engine().send("exit");
        const auto lines = engine().exchange({});
        for (const std::string& l : lines) EXPECT_TRUE(thinkingOf(l)) << l;
        // Out of analyze mode nothing more comes until asked.
        EXPECT_EQ(engine().exchange({}), std::vector<std::string>{});
    }
}

// Ping, hint and the settings that leave the position alone are answered inside the
// running search: it goes on deeper. The hint is the first move of the last line shown.
TEST_F(AnalyzeTest, PingHintAndSettingsDoNotStopTheAnalysis) {
    start();
    engine().send("analyze");
    auto reached = thinkUntil(4, startFen);
    ASSERT_TRUE(reached);
    std::string lastFirstMove = reached->firstMove;
    int highest = reached->ply;
    for (const char* command : {"hint", "ping 77", "time 3000", "otim 3000", "post", "sd 3"}) {
        engine().send(command);
    }
    std::vector<std::string> answers;
    while (answers.size() < 2) {
        auto line = engine().readLine(60000);
        ASSERT_TRUE(line);
        if (auto thinking = thinkingOf(*line)) {
            lastFirstMove = thinking->firstMove;
            highest = std::max(highest, thinking->ply);
            continue;
        }
        if (line->rfind("Hint: ", 0) == 0) EXPECT_EQ(*line, "Hint: " + lastFirstMove);
        answers.push_back(*line);
    }
    EXPECT_EQ(answers[0].rfind("Hint: ", 0), 0u) << answers[0];
    EXPECT_EQ(answers[1], "pong 77");
    auto deeper = thinkUntil(1, startFen);
    ASSERT_TRUE(deeper);
    EXPECT_GT(deeper->ply, highest) << "the search started again";
}

// nopost silences the thinking lines at once and post brings them back, while the
// search goes on: the first line after post is deeper than the status line's ply.
TEST_F(AnalyzeTest, NopostAndPostTakeEffectWhileTheSearchGoesOn) {
    start();
    engine().send("analyze");
    ASSERT_TRUE(thinkUntil(3, startFen));
    engine().send("nopost");
    engine().exchange({});
    // From the pong on no thinking line comes: the status line is the next line.
    engine().send(".");
    auto line = engine().readLine(60000);
    ASSERT_TRUE(line);
    auto status = statusOf(*line);
    ASSERT_TRUE(status) << *line;
    engine().send("post");
    auto deeper = thinkUntil(1, startFen);
    ASSERT_TRUE(deeper);
    EXPECT_GE(deeper->ply, status->ply) << "the search started again";
}

// A change of the position while analysing starts the search again on the new one
// (from ply 1, every line beginning with a legal move there); force and an illegal
// move keep the position, and the analysis goes on.
TEST_F(AnalyzeTest, ChangesOfThePositionStartTheAnalysisAgainOnTheNewOne) {
    struct Case {
        std::vector<std::string> before;  // after new, before analyze
        std::string fenBefore;
        std::string command;  // while analysing
        std::string answer;   // what the command is answered with ("" for nothing)
        std::string fenAfter;
    };
    const std::string setboard = std::string("setboard ") + middlegameFen;
    const Case cases[] = {
        {{"force"}, startFen, "usermove e2e4", "", afterE4Fen},
        {{"force"}, startFen, "e2e4", "", afterE4Fen},
        {{"force", "usermove e2e4"}, afterE4Fen, "undo", "", startFen},
        {{"force", "usermove e2e4"}, afterE4Fen, "new", "", startFen},
        {{"force", "usermove e2e4", "usermove e7e5"}, afterE4E5Fen, "remove", "", startFen},
        {{"force", "usermove e2e4"}, afterE4Fen, setboard, "", middlegameFen},
        {{"force", "usermove e2e4"}, afterE4Fen, "force", "", afterE4Fen},
        {{"force"}, startFen, "usermove e2e5", "Illegal move: e2e5", startFen},
        {{}, startFen, "bk", " no book moves", startFen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        engine_.reset();
        start(c.before);
        engine().send("analyze");
        ASSERT_TRUE(thinkUntil(3, c.fenBefore));
        engine().send(c.command);
        // The old search has shown ply 3 and more: the first line of ply 1 begins the new
        // one, which may start before the ping is answered.
        const auto lines = engine().exchange({});
        TestBoard after;
        ASSERT_TRUE(after.setUp(c.fenAfter));
        std::vector<std::string> answers;
        bool restarted = false;
        for (const std::string& l : lines) {
            auto thinking = thinkingOf(l);
            if (!thinking) {
                answers.push_back(l);
                continue;
            }
            restarted = restarted || thinking->ply == 1;
            if (restarted) EXPECT_TRUE(after.isLegal(thinking->firstMove)) << l;
        }
        std::vector<std::string> expected;
        if (!c.answer.empty()) expected.push_back(c.answer);
        if (c.command == "bk") expected.push_back("");
        EXPECT_EQ(answers, expected);
        if (!restarted) {
            auto first = thinkUntil(1, c.fenAfter);
            ASSERT_TRUE(first);
            EXPECT_EQ(first->ply, 1);
        }
        ASSERT_TRUE(thinkUntil(3, c.fenAfter));
    }
}

// After exit the engine is in force mode: go makes it play the side to move.
TEST_F(AnalyzeTest, AfterExitGoPlaysAMove) {
    start({"sd 3"});
    engine().send("analyze");
    ASSERT_TRUE(thinkUntil(2, startFen));
    engine().send("exit");
    engine().exchange({});
    engine().send("go");
    auto move = engine().waitFor("move ", 30000);
    ASSERT_TRUE(move);
    TestBoard board;
    EXPECT_TRUE(board.isLegal(move->substr(5))) << *move;
    // The move is the only one: what follows is the game's play, checked by TearDown's rule
    // on the analysis alone.
    engine_->send("quit");
    EXPECT_EQ(engine_->waitExit(10000), 0);
    engine_.reset();
}

// quit in the middle of a deep analysis ends the program at once, in every search.
TEST_F(AnalyzeTest, QuitEndsTheProgramDuringAnalysis) {
    for (const char* search : {"option Classic=0", "option NewSearch=1", "option Classic=1"}) {
        SCOPED_TRACE(search);
        engine_.reset();
        start({search});
        engine().send("analyze");
        ASSERT_TRUE(thinkUntil(7, startFen));
        engine().send("quit");
        const long long sent = testClockMs();
        EXPECT_EQ(engine().waitExit(10000), 0);
        EXPECT_LT(testClockMs() - sent, 10000);
    }
}

// A position without a legal move is not searched: with post a line of depth 0 with
// no moves (mated at -100000, stalemate 0), a status line of zeros, no hint; a new
// position is analysed again.
TEST_F(AnalyzeTest, AMatedOrStalematedPositionIsShownWithoutASearch) {
    struct Case {
        const char* fen;
        const char* line;
    };
    const Case cases[] = {
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", "0 -100000 0 0"},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "0 0 0 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        engine_.reset();
        start({"force", std::string("setboard ") + c.fen});
        EXPECT_EQ(engine().exchange({"analyze", ".", "hint"}),
                  (std::vector<std::string>{c.line, "stat01: 0 0 0 0 0"}));
        // A command that might change the position starts the analysis again.
        EXPECT_EQ(engine().exchange({"usermove e2e4"}),
                  (std::vector<std::string>{"Illegal move: e2e4", c.line}));
        engine().send(std::string("setboard ") + startFen);
        ASSERT_TRUE(thinkUntil(3, startFen));
    }
}

// The book does not end an analysis in the opening: the position is searched.
TEST_F(AnalyzeTest, TheBookDoesNotEndTheAnalysis) {
    std::filesystem::copy_file(PAWNLORE_SOURCE_DIR "/pawnlore.book", folder_ + "/pawnlore.book");
    for (const char* search : {"option Classic=0", "option Classic=1"}) {
        SCOPED_TRACE(search);
        engine_.reset();
        start({search});
        const auto book = engine().exchange({"bk"});
        ASSERT_FALSE(book.empty());
        EXPECT_NE(book.front(), " no book moves");
        engine().send("analyze");
        ASSERT_TRUE(thinkUntil(5, startFen));
    }
}

// A real XBoard started in its analysis mode: the engine is sent analyze and its
// thinking lines reach the GUI; the GUI never says the engine cannot analyse.
TEST(AnalyzeInXboard, XboardInAnalysisModeGetsThinkingLines) {
    const std::string xvfb = findTool("Xvfb");
    const std::string xboard = findTool("xboard");
    if (xvfb.empty() || xboard.empty())
        GTEST_SKIP() << "Xvfb or xboard is not installed (.ci/install)";
    const std::string folder = makeTemporaryFolder();
    // With the book in the working folder, as a user's would have it: analysis searches.
    std::filesystem::copy_file(PAWNLORE_SOURCE_DIR "/pawnlore.book", folder + "/pawnlore.book");
    VirtualDisplay display(xvfb, folder + "/xvfb.out");
    ASSERT_FALSE(display.display().empty()) << readFile(folder + "/xvfb.out");
    const std::string debug = folder + "/xboard.debug";
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (chdir(folder.c_str()) != 0) _exit(126);
        setenv("HOME", folder.c_str(), 1);
        setenv("DISPLAY", display.display().c_str(), 1);
        FILE* out = std::fopen((folder + "/xboard.out").c_str(), "w");
        if (out != nullptr) {
            dup2(fileno(out), 1);
            dup2(fileno(out), 2);
        }
        execl(xboard.c_str(), xboard.c_str(), "-fcp", PAWNLORE_XBOARD, "-fd", folder.c_str(),
              "-mode", "Analysis", "-popupExitMessage", "false", "-debug", "-nameOfDebugFile",
              debug.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    setpgid(pid, pid);
    // XBoard's record of the conversation: ">first : " what it sent, "<first : " what
    // the engine said. Waited for until analyze went out and three thinking lines and
    // a status line came back after it.
    static const std::regex thinking(R"(<first : \d+ -?\d+ \d+ \d+ \S.*)");
    int thinkingLines = 0;
    bool analyzeSent = false, statusSeen = false;
    const long long end = testClockMs() + 120000;
    const auto refused = [&] {
        return readFile(folder + "/xboard.out").find("does not support analysis") !=
               std::string::npos;
    };
    while (testClockMs() < end && !(thinkingLines >= 3 && statusSeen) && !refused()) {
        std::istringstream in(readFile(debug));
        thinkingLines = 0;
        analyzeSent = statusSeen = false;
        for (std::string line; std::getline(in, line);) {
            analyzeSent = analyzeSent || line.find(">first : analyze") != std::string::npos;
            if (!analyzeSent) continue;
            if (std::regex_search(line, thinking)) ++thinkingLines;
            statusSeen = statusSeen || line.find("<first : stat01: ") != std::string::npos;
        }
        usleep(100000);
    }
    EXPECT_TRUE(endGroup(pid, 20000));
    const std::string log = readFile(debug);
    EXPECT_TRUE(analyzeSent) << tailOf(debug);
    EXPECT_GE(thinkingLines, 3) << tailOf(debug);
    EXPECT_TRUE(statusSeen) << tailOf(debug);
    EXPECT_EQ(log.find("does not support analysis"), std::string::npos);
    EXPECT_FALSE(refused()) << readFile(folder + "/xboard.out");
    EXPECT_EQ(log.find("<first : move "), std::string::npos) << tailOf(debug);
}

}  // namespace
