// Thinking on the human's time in a real terminal: a line typed meanwhile is the
// human's move at once, and what is typed while the computer thinks is never echoed
// over the board or the status column. No book lies in the working folder, so the
// computer ponders from the first move on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "console_process.h"
#include "tmux_session.h"

namespace {

constexpr double slowStep = 60;  // seconds: a computer move or a restart on a loaded machine

int column(char file) {
    return 6 + 5 * (file - 'a');
}
int row(char rank) {
    return 5 + 2 * ('8' - rank);
}
std::string pieceOn(const TerminalSession& terminal, const char* square) {
    return terminal.textAt(column(square[0]), row(square[1]), 1);
}

using Screen = std::vector<std::vector<std::string>>;

// The depth the status column shows, -1 when the line shows none.
int shownDepth(const Screen& screen) {
    std::smatch match;
    const std::string line = TerminalSession::textIn(screen, 46, 4, 12);
    static const std::regex depth("Depth= (\\d+).*");
    return std::regex_match(line, match, depth) ? std::stoi(match[1]) : -1;
}
int shownDepth(const TerminalSession& terminal) {
    return shownDepth(terminal.screen());
}

std::string fileText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The words of the first numbered line of the listing: White's move, score, depth, nodes
// and time, then Black's.
std::vector<std::string> firstListedMoves(const std::string& listing) {
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;) fields.push_back(word);
        if (fields.size() == 10 && fields[0] != "score") return fields;
    }
    return {};
}

// Waits until the clock of the side at row clockRow has moved on: the program has written
// to the screen after everything typed before the call.
bool programWroteSince(const TerminalSession& terminal, int clockRow) {
    const std::string before = terminal.textAt(20, clockRow, 6);
    return terminal.waitUntil([&] { return terminal.textAt(20, clockRow, 6) != before; });
}

constexpr const char* noTmux = "tmux is not installed; the real-terminal test needs it";

TEST(PonderingTerminal, ALineTypedWhilePonderingIsPlayedAtOnce) {
    if (!tmuxAvailable()) GTEST_SKIP() << noTmux;
    TemporaryHome home;
    const std::string after = home.path() + "/settings-after";
    auto terminal = TerminalSession::followedBy(home.path(), "-a 2", "stty -a > " + quoted(after));
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitForText(46, 19, "Your move is?")) << terminal.dump();
    // The computer thinks about 1. e3 on the human's time, with the echo off.
    ASSERT_TRUE(terminal.waitUntil([&] { return shownDepth(terminal) >= 2; })) << terminal.dump();
    ASSERT_TRUE(terminal.waitUntil([&] { return terminal.echoHidden(); }));

    terminal.typeText("e2e4");
    ASSERT_TRUE(programWroteSince(terminal, 23)) << terminal.dump();
    // The letters stand after the prompt, and nowhere else.
    EXPECT_EQ(terminal.textAt(60, 19, 4), "e2e4") << terminal.dump();
    EXPECT_EQ(terminal.dump().find("e2e4"), terminal.dump().rfind("e2e4"))
        << "typed letters drawn elsewhere on the screen:\n"
        << terminal.dump();
    EXPECT_EQ(pieceOn(terminal, "e2"), "P") << "the line is not complete yet";

    const auto entered = std::chrono::steady_clock::now();
    terminal.pressKey("Enter");
    const bool played = terminal.waitUntil(
        [&] { return pieceOn(terminal, "e4") == "P" && pieceOn(terminal, "e2") == " "; }, 10);
    const double delay =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - entered).count();
    ASSERT_TRUE(played) << terminal.dump();
    std::printf("Enter to the move on the screen: %.3f s\n", delay);
    RecordProperty("secondsFromEnterToMove", std::to_string(delay));

    // The computer answers, and thinks on the human's time again.
    ASSERT_TRUE(
        terminal.waitUntil([&] { return terminal.textAt(46, 17, 12) == "My move is: "; }, slowStep))
        << terminal.dump();
    ASSERT_TRUE(terminal.waitForText(46, 14, " 2:   White")) << terminal.dump();
    ASSERT_TRUE(terminal.waitUntil([&] { return terminal.echoHidden(); }));

    // "quit" ends that pondering too, and the terminal echoes again after the program.
    terminal.typeLine("quit");
    ASSERT_TRUE(terminal.waitUntil(
        [&] { return fileText(after).find("speed") != std::string::npos; }, slowStep))
        << terminal.dump();
    const std::string settings = fileText(after);
    EXPECT_NE(settings.find(" echo "), std::string::npos) << settings;
    EXPECT_EQ(settings.find(" -echo "), std::string::npos) << settings;
}

// Typing exactly the expected move lets the search made on the human's time go on: the
// depth line keeps its depth and never starts again from the first iterations.
TEST(PonderingTerminal, TheExpectedMoveContinuesThePonderedSearch) {
    if (!tmuxAvailable()) GTEST_SKIP() << noTmux;
    TemporaryHome home;
    TerminalSession terminal(home.path(), "-a 2");
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitForText(46, 19, "Your move is?")) << terminal.dump();
    // After a new game the computer expects 1. e3.
    ASSERT_TRUE(terminal.waitUntil([&] { return shownDepth(terminal) >= 9; }, slowStep))
        << terminal.dump();
    const int pondered = shownDepth(terminal);

    terminal.typeLine("e3");
    // Until the computer has moved; after that it thinks afresh on the human's time.
    int lowest = pondered;
    ASSERT_TRUE(terminal.waitUntil(
        [&] {
            const Screen screen = terminal.screen();
            if (TerminalSession::textIn(screen, 46, 17, 12) == "My move is: ") return true;
            lowest = std::min(lowest, shownDepth(screen));
            return false;
        },
        slowStep))
        << terminal.dump();
    EXPECT_GE(lowest, pondered) << "the search started afresh";
    EXPECT_EQ(pieceOn(terminal, "e3"), "P") << terminal.dump();

    terminal.typeLine("quit");
    ASSERT_TRUE(terminal.waitUntil([&] { return !terminal.running(); }, slowStep))
        << terminal.dump();
    const auto moves = firstListedMoves(fileText(home.path() + "/chess.lst"));
    ASSERT_EQ(moves.size(), 10u) << fileText(home.path() + "/chess.lst");
    EXPECT_EQ(moves[0], "e2e3");
    EXPECT_GE(std::stoi(moves[7]), pondered) << "the reply's depth";
}

// The interrupt keeps its meaning: it ends the pondering, and a second one at the prompt
// asks "Abort? ". At the prompt, typing is seen as it is typed.
TEST(PonderingTerminal, InterruptEndsThePonderingAndThePromptEchoes) {
    if (!tmuxAvailable()) GTEST_SKIP() << noTmux;
    TemporaryHome home;
    TerminalSession terminal(home.path(), "-a 2");
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitForText(46, 19, "Your move is?")) << terminal.dump();
    ASSERT_TRUE(terminal.waitUntil([&] { return shownDepth(terminal) >= 2; })) << terminal.dump();
    ASSERT_TRUE(terminal.waitUntil([&] { return terminal.echoHidden(); }));

    terminal.pressKey("C-c");
    ASSERT_TRUE(terminal.waitUntil([&] { return terminal.echoes(); })) << terminal.dump();
    terminal.typeText("e2");
    ASSERT_TRUE(terminal.waitForText(60, 19, "e2")) << terminal.dump();
    EXPECT_NE(terminal.textAt(46, 6, 7), "Abort? ") << terminal.dump();
    terminal.typeLine("e4");
    ASSERT_TRUE(terminal.waitUntil([&] { return pieceOn(terminal, "e4") == "P"; }))
        << terminal.dump();
    ASSERT_TRUE(
        terminal.waitUntil([&] { return terminal.textAt(46, 17, 12) == "My move is: "; }, slowStep))
        << terminal.dump();
    ASSERT_TRUE(terminal.waitUntil([&] { return terminal.echoHidden(); }));

    terminal.pressKey("C-c");
    ASSERT_TRUE(terminal.waitUntil([&] { return terminal.echoes(); })) << terminal.dump();
    terminal.pressKey("C-c");
    ASSERT_TRUE(terminal.waitForText(46, 6, "Abort? ")) << terminal.dump();
    terminal.typeText("no");
    ASSERT_TRUE(terminal.waitForText(53, 6, "no")) << terminal.dump();
    terminal.pressKey("Enter");
    terminal.typeLine("hint");
    ASSERT_TRUE(terminal.waitForText(46, 6, "try ")) << terminal.dump();
    terminal.typeLine("quit");
    EXPECT_TRUE(terminal.waitUntil([&] { return !terminal.running(); }, slowStep))
        << terminal.dump();
}

// Letters typed while the computer thinks about its own move are not drawn, and are dropped
// with the rest of the typed-ahead input when it has moved.
TEST(PonderingTerminal, TypingDuringTheComputersMoveIsNotDrawn) {
    if (!tmuxAvailable()) GTEST_SKIP() << noTmux;
    TemporaryHome home;
    TerminalSession terminal(home.path(), "30");  // easy on: no thinking on the human's time
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitForText(46, 19, "Your move is?")) << terminal.dump();
    ASSERT_TRUE(terminal.echoes());
    terminal.typeLine("e4");
    ASSERT_TRUE(terminal.waitForText(46, 14, " 1:   Black")) << terminal.dump();
    ASSERT_TRUE(terminal.waitUntil([&] { return terminal.echoHidden(); }));

    terminal.typeText("zz");
    ASSERT_TRUE(programWroteSince(terminal, 2)) << terminal.dump();
    EXPECT_EQ(terminal.dump().find("zz"), std::string::npos) << terminal.dump();

    terminal.pressKey("C-c");
    ASSERT_TRUE(
        terminal.waitUntil([&] { return terminal.textAt(46, 17, 12) == "My move is: "; }, slowStep))
        << terminal.dump();
    ASSERT_TRUE(terminal.waitUntil([&] { return terminal.echoes(); }));
    terminal.typeLine("hint");
    ASSERT_TRUE(terminal.waitForText(46, 6, "try ")) << "the letters were kept:\n"
                                                     << terminal.dump();
    terminal.typeLine("quit");
    EXPECT_TRUE(terminal.waitUntil([&] { return !terminal.running(); }, slowStep))
        << terminal.dump();
}

// A signal that ends the program while the echo is off leaves the terminal echoing.
TEST(PonderingTerminal, EchoComesBackWhenTheProgramIsKilled) {
    if (!tmuxAvailable()) GTEST_SKIP() << noTmux;
    TemporaryHome home;
    const std::string after = home.path() + "/settings-after";
    auto terminal = TerminalSession::followedBy(home.path(), "-a 2", "stty -a > " + quoted(after));
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitForText(46, 19, "Your move is?")) << terminal.dump();
    ASSERT_TRUE(terminal.waitUntil([&] { return terminal.echoHidden(); }));
    const int program = terminal.programId();
    ASSERT_GT(program, 0);
    ASSERT_EQ(kill(program, SIGTERM), 0);
    ASSERT_TRUE(terminal.waitUntil(
        [&] { return fileText(after).find("speed") != std::string::npos; }, slowStep));
    const std::string settings = fileText(after);
    EXPECT_NE(settings.find(" echo "), std::string::npos) << settings;
    EXPECT_EQ(settings.find(" -echo "), std::string::npos) << settings;
}

// The state letter of a process in /proc: 'T' while it is stopped.
char processState(int id) {
    const std::string stat = fileText("/proc/" + std::to_string(id) + "/stat");
    const size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() ? stat[end + 2] : '?';
}

// Suspended with Ctrl-Z from a shell, the program leaves the echo to the shell; brought
// back with fg while it thinks, it hides the typing again and still takes a typed move.
TEST(PonderingTerminal, AfterASuspensionTheTypingIsHiddenAgain) {
    if (!tmuxAvailable()) GTEST_SKIP() << noTmux;
    if (std::system("bash --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "bash is not installed; the suspension test needs a shell with job control";
    TemporaryHome home;
    auto terminal = TerminalSession::shell(home.path());
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitForText(1, 1, "ready> ")) << terminal.dump();
    terminal.typeLine(TerminalSession::programLine(home.path(), "-a 2"));
    ASSERT_TRUE(terminal.waitForText(46, 19, "Your move is?")) << terminal.dump();
    ASSERT_TRUE(terminal.waitUntil([&] { return terminal.echoHidden(); }));
    const int program = terminal.programId();
    ASSERT_GT(program, 0);

    terminal.pressKey("C-z");
    ASSERT_TRUE(terminal.waitUntil([&] { return processState(program) == 'T'; }));
    const std::string atShell = home.path() + "/settings-at-shell";
    terminal.typeLine("stty -a > " + quoted(atShell));
    ASSERT_TRUE(terminal.waitUntil([&] {
        return fileText(atShell).find("speed") != std::string::npos;
    })) << terminal.dump();
    EXPECT_NE(fileText(atShell).find(" echo "), std::string::npos) << fileText(atShell);

    terminal.typeLine("fg");
    ASSERT_TRUE(terminal.waitUntil([&] { return processState(program) != 'T'; }))
        << terminal.dump();
    EXPECT_TRUE(terminal.waitUntil([&] { return terminal.echoHidden(); }));
    terminal.typeLine("bd");  // the shell wrote over the board
    ASSERT_TRUE(terminal.waitForText(46, 19, "Your move is?")) << terminal.dump();
    terminal.typeLine("e4");
    EXPECT_TRUE(terminal.waitUntil([&] { return pieceOn(terminal, "e4") == "P"; }))
        << terminal.dump();
    ASSERT_TRUE(
        terminal.waitUntil([&] { return terminal.textAt(46, 17, 12) == "My move is: "; }, slowStep))
        << terminal.dump();
    terminal.typeLine("quit");
    EXPECT_TRUE(terminal.waitUntil([&] { return processState(program) == '?'; }, slowStep))
        << terminal.dump();
}

}  // namespace
