// The screen in a real terminal after the commands that draw it in full, after the
// evaluation numbers, under other character sets, and the program started with
// make. Typed lines are not echoed (stty -echo), so that everything on the screen
// is the program's own output whenever a line arrives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "console_process.h"
#include "tmux_session.h"

namespace {

#define SKIP_WITHOUT_TMUX() \
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed; the real-terminal test needs it"

std::string quietProgram(const std::string& home, const std::string& arguments,
                         const std::string& locale = "C.UTF-8") {
    return "cd " + quoted(home) + " && stty -echo && exec env HOME=" + quoted(home) +
           " LC_ALL=" + quoted(locale) + " " + quoted(PAWNLORE_BINARY) + " " + arguments;
}

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The status field at row, from column 46 to the end of the line.
std::string field(const TerminalSession& terminal, int row) {
    return trimmed(terminal.textAt(46, row, 55));
}

bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// The rows that report the last search and the computer's move: depth, score, the
// move under search, the variation, the move, the statistics and the result.
constexpr int reportRows[] = {4, 5, 7, 8, 9, 10, 11, 12, 13, 17, 21, 22, 24};
using Report = std::vector<std::string>;

Report reportOf(const TerminalSession& terminal) {
    Report report;
    for (int row : reportRows) report.push_back(field(terminal, row));
    return report;
}

const Report blankReport(std::size(reportRows), "");

// Waits until the program has set up the next command: the "depth" prompt stays
// on the message line. Typed at the prompt only.
bool beginCommand(TerminalSession& terminal) {
    terminal.typeLine("depth");
    terminal.typeLine("2");
    return terminal.waitUntil([&] { return field(terminal, 6) == "depth="; });
}

// Waits until the lines typed since beginCommand have been dealt with: "hint" comes
// after them and shows "try ..." on the message line.
bool endCommand(TerminalSession& terminal) {
    terminal.typeLine("hint");
    return terminal.waitUntil([&] { return startsWith(field(terminal, 6), "try"); });
}

// Leaves a screen that waits for a key, then does what endCommand does. Such a screen drops
// what was typed before its wait began and what came after its key, so a Return or the
// "hint" that came too early is typed again: an extra empty line at the prompt is harmless.
bool leaveWaitingScreen(TerminalSession& terminal) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        terminal.typeLine("");
        terminal.typeLine("hint");
        if (terminal.waitUntil([&] { return startsWith(field(terminal, 6), "try"); }, 10))
            return true;
    }
    return false;
}

// Waits for the computer's move and the human's turn that follows it: the human's
// move number is written when the turn starts, after the computer has moved.
bool awaitTurn(const TerminalSession& terminal, const std::string& moveNumber) {
    return terminal.waitUntil(
        [&] {
            return field(terminal, 14) == moveNumber &&
                   startsWith(field(terminal, 17), "My move is: ");
        },
        120);
}

const std::string fullHour = "60: 0|59:[ 0-5][0-9]";

// Both clocks shown at column 20, each matching pattern.
void expectClocks(const TerminalSession& terminal, const std::string& pattern,
                  const std::string& step) {
    const std::regex clock(pattern);
    for (int row : {2, 23}) {
        EXPECT_TRUE(std::regex_match(trimmed(terminal.textAt(20, row, 10)), clock))
            << step << ": clock on row " << row << "\n"
            << terminal.dump();
    }
}

void expectLabels(const TerminalSession& terminal, const std::string& top,
                  const std::string& bottom, const std::string& step) {
    EXPECT_EQ(terminal.textAt(5, 2, 8), top) << step << "\n" << terminal.dump();
    EXPECT_EQ(terminal.textAt(5, 23, 8), bottom) << step << "\n" << terminal.dump();
}

const std::string computerTop = "Computer", humanTop = "Human   ";

TEST(ScreenRedraw, KeepsTheReportOfTheLastMoveWithBothClocksAndTheLabels) {
    SKIP_WITHOUT_TMUX();
    TemporaryHome home;
    TerminalSession terminal(quietProgram(home.path(), "40 60"));
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitForText(46, 19, "Your move is?")) << terminal.dump();
    ASSERT_TRUE(terminal.waitForText(46, 14, " 1:   White")) << terminal.dump();
    expectClocks(terminal, fullHour, "start");
    expectLabels(terminal, computerTop, humanTop, "start");

    ASSERT_TRUE(beginCommand(terminal)) << terminal.dump();  // searches two plies deep
    terminal.typeLine("post");
    terminal.typeLine("e4");
    ASSERT_TRUE(awaitTurn(terminal, " 2:   White")) << terminal.dump();
    const Report report = reportOf(terminal);
    EXPECT_TRUE(startsWith(report[0], "Depth= 2")) << terminal.dump();
    EXPECT_TRUE(startsWith(report[1], "Score= ")) << terminal.dump();
    EXPECT_FALSE(report[3].empty()) << terminal.dump();  // the variation
    EXPECT_TRUE(startsWith(report[10], "Nodes= ")) << terminal.dump();
    EXPECT_TRUE(startsWith(report[11], "Max Tree= ")) << terminal.dump();

    struct Step {
        const char* name;
        std::vector<std::string> lines;
        const char* waitingScreen;  // the help screen, which waits for a key
        bool reversed;
        std::string clocks;
    };
    const std::string halfHour = "30: 0|29:[ 0-5][0-9]";
    const Step steps[] = {
        {"bd", {"bd"}, nullptr, false, fullHour},
        {"reverse", {"reverse"}, nullptr, true, fullHour},
        {"help", {"help"}, "CHESS command summary", true, fullHour},
        {"level", {"level", "4"}, nullptr, true, halfHour},
        {"reverse again", {"reverse"}, nullptr, false, halfHour},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(beginCommand(terminal)) << step.name << "\n" << terminal.dump();
        for (const std::string& line : step.lines) terminal.typeLine(line);
        if (step.waitingScreen != nullptr) {
            ASSERT_TRUE(terminal.waitForText(1, 1, step.waitingScreen)) << step.name << "\n"
                                                                        << terminal.dump();
            ASSERT_TRUE(leaveWaitingScreen(terminal)) << step.name << "\n" << terminal.dump();
        } else {
            ASSERT_TRUE(endCommand(terminal)) << step.name << "\n" << terminal.dump();
        }
        EXPECT_EQ(reportOf(terminal), report) << step.name << "\n" << terminal.dump();
        EXPECT_EQ(field(terminal, 14), " 2:   White") << step.name << "\n" << terminal.dump();
        EXPECT_EQ(field(terminal, 2), "Pawnlore") << step.name;
        if (step.reversed)
            expectLabels(terminal, humanTop, computerTop, step.name);
        else
            expectLabels(terminal, computerTop, humanTop, step.name);
        expectClocks(terminal, step.clocks, step.name);
    }
    terminal.typeLine("quit");
    EXPECT_TRUE(terminal.waitUntil([&] { return !terminal.running(); })) << terminal.dump();
}

TEST(ScreenRedraw, TakeBacksAndNewSidesShowTheSidesAsTheyAre) {
    SKIP_WITHOUT_TMUX();
    TemporaryHome home;
    TerminalSession terminal(quietProgram(home.path(), "40 60"));
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitForText(46, 14, " 1:   White")) << terminal.dump();
    ASSERT_TRUE(beginCommand(terminal)) << terminal.dump();  // searches two plies deep
    terminal.typeLine("post");
    terminal.typeLine("e4");
    ASSERT_TRUE(awaitTurn(terminal, " 2:   White")) << terminal.dump();

    // The reply is taken back: the human now moves for Black, the computer plays White.
    ASSERT_TRUE(beginCommand(terminal)) << terminal.dump();
    terminal.typeLine("undo");
    ASSERT_TRUE(endCommand(terminal)) << terminal.dump();
    EXPECT_EQ(reportOf(terminal), blankReport) << terminal.dump();
    EXPECT_EQ(field(terminal, 14), " 1:   Black") << terminal.dump();
    expectLabels(terminal, humanTop, computerTop, "undo");
    expectClocks(terminal, fullHour, "undo");

    terminal.typeLine("e5");
    ASSERT_TRUE(awaitTurn(terminal, " 2:   Black")) << terminal.dump();
    ASSERT_NE(reportOf(terminal), blankReport) << terminal.dump();

    // The computer's second move and the human's e5 go; the roles stay.
    ASSERT_TRUE(beginCommand(terminal)) << terminal.dump();
    terminal.typeLine("remove");
    ASSERT_TRUE(endCommand(terminal)) << terminal.dump();
    EXPECT_EQ(reportOf(terminal), blankReport) << terminal.dump();
    EXPECT_EQ(field(terminal, 14), " 1:   Black") << terminal.dump();
    expectLabels(terminal, humanTop, computerTop, "remove");
    expectClocks(terminal, fullHour, "remove");

    // Each change of sides hands the move to the computer; the labels change at once.
    struct Change {
        const char* word;
        const char* nextTurn;
        std::string top, bottom;
    };
    const Change changes[] = {
        {"switch", " 2:   White", computerTop, humanTop},
        {"white", " 2:   Black", humanTop, computerTop},
        {"black", " 3:   White", computerTop, humanTop},
    };
    for (const Change& change : changes) {
        terminal.typeLine(change.word);
        ASSERT_TRUE(awaitTurn(terminal, change.nextTurn)) << change.word << "\n" << terminal.dump();
        expectLabels(terminal, change.top, change.bottom, change.word);
    }
    terminal.typeLine("quit");
    EXPECT_TRUE(terminal.waitUntil([&] { return !terminal.running(); })) << terminal.dump();
}

// The seconds left of both sides in a saved game (its fourth line).
std::vector<long> savedSecondsLeft(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    for (int i = 0; i < 4 && std::getline(file, line); ++i) {
    }
    long white = 0, black = 0;
    if (std::sscanf(line.c_str(), "%ld %ld", &white, &black) != 2) return {};
    return {white, black};
}

std::string clockText(long seconds) {
    char text[48];
    std::snprintf(text, sizeof text, "%ld:%2ld", seconds / 60, seconds % 60);
    return text;
}

TEST(ScreenRedraw, ANewGameAnEditedPositionAndALoadedGameDropTheOldReport) {
    SKIP_WITHOUT_TMUX();
    TemporaryHome home;
    TerminalSession terminal(quietProgram(home.path(), "40 60"));
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitForText(46, 14, " 1:   White")) << terminal.dump();
    ASSERT_TRUE(beginCommand(terminal)) << terminal.dump();  // searches two plies deep
    terminal.typeLine("post");
    terminal.typeLine("e4");
    ASSERT_TRUE(awaitTurn(terminal, " 2:   White")) << terminal.dump();
    ASSERT_TRUE(beginCommand(terminal)) << terminal.dump();
    terminal.typeLine("save");
    terminal.typeLine("inprogress");
    ASSERT_TRUE(terminal.waitForText(46, 6, "Save done.  Press <Ret>")) << terminal.dump();
    ASSERT_TRUE(leaveWaitingScreen(terminal)) << terminal.dump();

    ASSERT_TRUE(beginCommand(terminal)) << terminal.dump();
    terminal.typeLine("new");
    ASSERT_TRUE(endCommand(terminal)) << terminal.dump();
    EXPECT_EQ(reportOf(terminal), blankReport) << terminal.dump();
    EXPECT_EQ(field(terminal, 14), " 1:   White") << terminal.dump();
    expectLabels(terminal, computerTop, humanTop, "new");
    expectClocks(terminal, fullHour, "new");
    EXPECT_EQ(terminal.textAt(26, 13, 1), " ") << terminal.dump();  // e4 is empty again

    // The new game set the depth and post back.
    ASSERT_TRUE(beginCommand(terminal)) << terminal.dump();
    terminal.typeLine("post");
    terminal.typeLine("e4");
    ASSERT_TRUE(awaitTurn(terminal, " 2:   White")) << terminal.dump();
    ASSERT_NE(reportOf(terminal), blankReport) << terminal.dump();

    // A position where Black, the computer, mates at once with Ra1.
    ASSERT_TRUE(beginCommand(terminal)) << terminal.dump();
    for (const char* word : {"edit", "#", "Kh1", "Pg2", "Ph2", "c", "Kg8", "Ra8", "."})
        terminal.typeLine(word);
    ASSERT_TRUE(endCommand(terminal)) << terminal.dump();
    EXPECT_EQ(reportOf(terminal), blankReport) << terminal.dump();
    EXPECT_EQ(field(terminal, 14), " 1:   White") << terminal.dump();
    expectLabels(terminal, computerTop, humanTop, "edit");
    expectClocks(terminal, "[0-9]+:[ 0-5][0-9]", "edit");
    EXPECT_EQ(terminal.textAt(41, 19, 1), "K") << terminal.dump();

    terminal.typeLine("go");
    ASSERT_TRUE(terminal.waitUntil(
        [&] {
            return field(terminal, 24) == "Computer mates!" && field(terminal, 14) == " 1:   White";
        },
        120))
        << terminal.dump();
    EXPECT_EQ(field(terminal, 17), "My move is: a8a1") << terminal.dump();

    // The game in progress comes back: nothing of the finished game stays on the screen.
    ASSERT_TRUE(beginCommand(terminal)) << terminal.dump();
    terminal.typeLine("get");
    terminal.typeLine("inprogress");
    ASSERT_TRUE(terminal.waitForText(46, 6, "Load done.  Press <Ret>")) << terminal.dump();
    ASSERT_TRUE(leaveWaitingScreen(terminal)) << terminal.dump();
    EXPECT_EQ(reportOf(terminal), blankReport) << terminal.dump();
    EXPECT_EQ(field(terminal, 14), " 2:   White") << terminal.dump();
    expectLabels(terminal, computerTop, humanTop, "get");
    EXPECT_EQ(terminal.textAt(26, 13, 1), "P") << terminal.dump();
    EXPECT_EQ(terminal.textAt(41, 19, 1), "R") << terminal.dump();
    // Black's clock shows its saved time; White's runs down from its saved time.
    const std::vector<long> left = savedSecondsLeft(home.path() + "/inprogress");
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(trimmed(terminal.textAt(20, 2, 10)), clockText(left[1])) << terminal.dump();
    int minutes = -1, seconds = -1;
    ASSERT_EQ(std::sscanf(terminal.textAt(20, 23, 10).c_str(), "%d:%d", &minutes, &seconds), 2)
        << terminal.dump();
    const long white = 60L * minutes + seconds;
    EXPECT_LE(white, left[0]) << terminal.dump();
    EXPECT_GT(white, left[0] - 120) << terminal.dump();
    terminal.typeLine("quit");
    EXPECT_TRUE(terminal.waitUntil([&] { return !terminal.running(); })) << terminal.dump();
}

// A rank row from column 1: the rank, the frame and the pieces ('.' for an empty square).
std::string rankRow(int rank, const std::string& pieces) {
    std::string row = std::to_string(rank) + " │";
    for (char piece : pieces) row += std::string("  ") + (piece == '.' ? ' ' : piece) + " │";
    return row;
}

bool digitsOnBoard(const TerminalSession& terminal) {
    for (int row = 5; row <= 19; row += 2) {
        const std::string text = terminal.textAt(4, row, 40);
        if (text.find_first_of("0123456789") != std::string::npos) return true;
    }
    return false;
}

void expectBoard(const TerminalSession& terminal, const std::vector<std::string>& ranks,
                 const std::string& step) {
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(terminal.textAt(1, 5 + 2 * i, 43), rankRow(8 - i, ranks[i])) << step << "\n"
                                                                               << terminal.dump();
    }
}

TEST(ScreenRedraw, TheMoveAfterEvaluationNumbersShowsTheBoardAgain) {
    SKIP_WITHOUT_TMUX();
    TemporaryHome home;
    TerminalSession terminal(quietProgram(home.path(), "40 60"));
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitForText(46, 14, " 1:   White")) << terminal.dump();
    terminal.typeLine("force");
    terminal.typeLine("p");
    ASSERT_TRUE(terminal.waitUntil([&] { return digitsOnBoard(terminal); })) << terminal.dump();
    terminal.typeLine("e4");
    ASSERT_TRUE(terminal.waitForText(46, 14, " 1:   Black")) << terminal.dump();
    expectBoard(terminal,
                {"RNBQKBNR", "PPPPPPPP", "........", "........", "....P...", "........", "PPPP.PPP",
                 "RNBQKBNR"},
                "p, then e4");

    terminal.typeLine("debug");
    terminal.typeLine("wq");
    ASSERT_TRUE(terminal.waitUntil([&] { return digitsOnBoard(terminal); })) << terminal.dump();
    terminal.typeLine("e5");
    ASSERT_TRUE(terminal.waitForText(46, 14, " 2:   White")) << terminal.dump();
    expectBoard(terminal,
                {"RNBQKBNR", "PPPP.PPP", "........", "....P...", "....P...", "........", "PPPP.PPP",
                 "RNBQKBNR"},
                "debug, then e5");
    terminal.typeLine("quit");
    EXPECT_TRUE(terminal.waitUntil([&] { return !terminal.running(); })) << terminal.dump();
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

TEST(ScreenFrame, EveryCharacterSetGetsAFrameInTheSameColumns) {
    SKIP_WITHOUT_TMUX();
    struct Case {
        const char* locale;
        std::string top, middle, bottom, bar;
    };
    const Case cases[] = {
        // No UTF-8 and no code page 437: ASCII.
        {"C", "+" + repeated("----+", 8), "+" + repeated("----+", 8), "+" + repeated("----+", 8),
         "|"},
        // A locale that is not installed still names the character set of the terminal.
        {"pawnlore_XX.UTF-8", "┌" + repeated("────┬", 7) + "────┐",
         "├" + repeated("────┼", 7) + "────┤", "└" + repeated("────┴", 7) + "────┘", "│"},
    };
    for (const Case& c : cases) {
        TemporaryHome home;
        TerminalSession terminal(quietProgram(home.path(), "40 60", c.locale));
        ASSERT_TRUE(terminal.started());
        ASSERT_TRUE(terminal.waitForText(46, 19, "Your move is?")) << c.locale << terminal.dump();
        EXPECT_EQ(terminal.textAt(3, 4, 41), c.top) << c.locale << "\n" << terminal.dump();
        EXPECT_EQ(terminal.textAt(3, 6, 41), c.middle) << c.locale << "\n" << terminal.dump();
        EXPECT_EQ(terminal.textAt(3, 20, 41), c.bottom) << c.locale << "\n" << terminal.dump();
        std::string rank8 = "8 " + c.bar;
        for (char piece : std::string("RNBQKBNR")) rank8 += std::string("  ") + piece + " " + c.bar;
        EXPECT_EQ(terminal.textAt(1, 5, 43), rank8) << c.locale << "\n" << terminal.dump();
        EXPECT_EQ(terminal.textAt(3, 21, 38), "  a    b    c    d    e    f    g    h") << c.locale;
        terminal.typeLine("quit");
        EXPECT_TRUE(terminal.waitUntil([&] { return !terminal.running(); })) << terminal.dump();
    }
}

bool commandWorks(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(MakePlay, BuildsOnlyTheProgramAndEndsWithItsStatusAfterCtrlC) {
    SKIP_WITHOUT_TMUX();
    if (!commandWorks("make --version") || !commandWorks("cmake --version"))
        GTEST_SKIP() << "make and cmake are needed to build the program";
    TemporaryHome home;
    const std::string build = home.path() + "/build";
    TerminalSession terminal(
        "cd " + quoted(PAWNLORE_SOURCE_DIR) + " && HOME=" + quoted(home.path()) +
        " LC_ALL=C.UTF-8 make --no-print-directory play JOBS=2 ARGS=5 BUILD=" + quoted(build) +
        "; echo \"make status $?\"; exec sleep 600");
    ASSERT_TRUE(terminal.started());
    // The build comes first; a make that ends without starting the program ends the wait.
    const auto makeEnded = [&] {
        return terminal.dump().find("make status ") != std::string::npos;
    };
    terminal.waitUntil([&] { return field(terminal, 19) == "Your move is?" || makeEnded(); }, 500);
    ASSERT_EQ(field(terminal, 19), "Your move is?") << terminal.dump();

    // Ctrl-C asks "Abort? " as in the program alone; the game goes on after "no".
    terminal.pressKey("C-c");
    ASSERT_TRUE(terminal.waitForText(46, 6, "Abort?")) << terminal.dump();
    terminal.typeLine("no");
    terminal.typeLine("hint");
    ASSERT_TRUE(terminal.waitForText(46, 6, "try e2e3")) << terminal.dump();
    terminal.typeLine("quit");
    ASSERT_TRUE(terminal.waitUntil(makeEnded)) << terminal.dump();
    EXPECT_NE(terminal.dump().find("make status 0\n"), std::string::npos) << terminal.dump();

    namespace fs = std::filesystem;
    EXPECT_TRUE(fs::exists(build + "/pawnlore"));
    for (const char* other : {"pawnlore_tests", "pawnlore-xboard", "pawnlore-perft"})
        EXPECT_FALSE(fs::exists(build + "/" + other)) << other << " was built too";
}

}  // namespace
