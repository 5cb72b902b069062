// The program in a real terminal: tmux runs it, keys are typed with send-keys
// and the screen is read back with capture-pane.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "console_process.h"
#include "tmux_session.h"

namespace {

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

TEST(Terminal, MovesCommandsAndClocksOnTheScreen) {
    if (std::system("tmux -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed; the real-terminal test needs it";
    TemporaryHome home;
    TerminalSession terminal(home.path(), "40 60");  // 40 moves in 60 minutes: no level menu
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitForText(46, 19, "Your move is?")) << terminal.dump();

    ASSERT_TRUE(terminal.typeLineAndAwaitPrompt("force")) << terminal.dump();
    terminal.typeLine("e4");
    ASSERT_TRUE(terminal.waitForText(46, 14, " 1:   Black")) << terminal.dump();
    terminal.typeLine("e5");
    ASSERT_TRUE(terminal.waitForText(46, 14, " 2:   White")) << terminal.dump();
    terminal.typeLine("Nf3");
    ASSERT_TRUE(terminal.waitForText(46, 14, " 2:   Black")) << terminal.dump();
    terminal.typeLine("hint");
    ASSERT_TRUE(terminal.waitForText(46, 6, "try e2e3")) << terminal.dump();
    const std::string screen = terminal.dump();

    // Title, side labels and the frame.
    EXPECT_EQ(terminal.textAt(46, 2, 8), "Pawnlore") << screen;
    EXPECT_EQ(terminal.textAt(5, 2, 8), "Computer") << screen;
    EXPECT_EQ(terminal.textAt(5, 23, 8), "Human   ") << screen;
    EXPECT_EQ(terminal.textAt(3, 4, 41), "┌" + repeated("────┬", 7) + "────┐") << screen;
    EXPECT_EQ(terminal.textAt(3, 6, 41), "├" + repeated("────┼", 7) + "────┤") << screen;
    EXPECT_EQ(terminal.textAt(3, 20, 41), "└" + repeated("────┴", 7) + "────┘") << screen;
    EXPECT_EQ(terminal.textAt(1, 5, 3), "8 │") << screen;
    EXPECT_EQ(terminal.textAt(1, 19, 3), "1 │") << screen;

    // The pieces after 1. e4 e5 2. Nf3.
    EXPECT_EQ(terminal.textAt(6, 5, 36), "R │  N │  B │  Q │  K │  B │  N │  R") << screen;
    EXPECT_EQ(terminal.textAt(6, 7, 36), "P │  P │  P │  P │    │  P │  P │  P") << screen;
    EXPECT_EQ(terminal.textAt(26, 11, 1), "P") << screen;
    EXPECT_EQ(terminal.textAt(26, 13, 1), "P") << screen;
    EXPECT_EQ(terminal.textAt(31, 15, 1), "N") << screen;
    EXPECT_EQ(terminal.textAt(6, 19, 36), "R │  N │  B │  Q │  K │  B │    │  R") << screen;

    // Black pieces in reverse video, White's in bold.
    const auto attributed = terminal.screen(true);
    std::string rank8, rank1;
    for (const auto& cell : attributed.at(4)) rank8 += cell;
    for (const auto& cell : attributed.at(18)) rank1 += cell;
    EXPECT_NE(rank8.find("\033[7mR"), std::string::npos) << rank8;
    EXPECT_NE(rank1.find("\033[1mK"), std::string::npos) << rank1;

    // The status column and both clocks counting down from 60 minutes.
    EXPECT_EQ(terminal.textAt(46, 19, 13), "Your move is?") << screen;
    EXPECT_EQ(terminal.textAt(46, 14, 11), " 2:   Black") << screen;
    const std::regex clock("(60: 0|59:[ 1-5][0-9]) *");
    EXPECT_TRUE(std::regex_match(terminal.textAt(20, 23, 8), clock)) << screen;
    EXPECT_TRUE(std::regex_match(terminal.textAt(20, 2, 8), clock)) << screen;

    terminal.typeLine("quit");
    EXPECT_TRUE(terminal.waitUntil([&] { return !terminal.running(); })) << terminal.dump();
}

// What a terminal user types that a pipe never sends: empty lines, a whole line
// to end a wait.
TEST(Terminal, EmptyLinesAndWaitsKeepTheScreenInOrder) {
    if (std::system("tmux -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed; the real-terminal test needs it";
    TemporaryHome home;
    TerminalSession terminal(home.path(), "40 60");
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitForText(46, 19, "Your move is?")) << terminal.dump();
    ASSERT_TRUE(terminal.typeLineAndAwaitPrompt("force")) << terminal.dump();
    ASSERT_TRUE(terminal.typeLineAndAwaitPrompt("")) << terminal.dump();
    ASSERT_TRUE(terminal.typeLineAndAwaitPrompt("")) << terminal.dump();
    terminal.typeLine("hint");
    ASSERT_TRUE(terminal.waitForText(46, 6, "try e2e3")) << terminal.dump();
    // The empty lines showed the prompt again: nothing was echoed below the board.
    EXPECT_EQ(terminal.textAt(1, 20, 4), "  └─") << terminal.dump();
    EXPECT_EQ(terminal.textAt(1, 21, 4), "    ") << terminal.dump();

    // The key that ends the help screen takes its whole line with it: f3 is not played.
    terminal.typeLine("help");
    ASSERT_TRUE(terminal.waitUntil([&] { return terminal.textAt(1, 1, 4) != "    "; }))
        << terminal.dump();
    terminal.typeLine("Nf3");
    ASSERT_TRUE(terminal.waitForText(46, 2, "Pawnlore")) << terminal.dump();
    terminal.typeLine("hint");
    ASSERT_TRUE(terminal.waitForText(46, 6, "try e2e3")) << terminal.dump();
    EXPECT_EQ(terminal.textAt(31, 15, 1), " ") << terminal.dump();
    EXPECT_EQ(terminal.textAt(31, 17, 1), "P") << terminal.dump();

    terminal.typeLine("quit");
    EXPECT_TRUE(terminal.waitUntil([&] { return !terminal.running(); })) << terminal.dump();
}

std::string fileText(const std::string& path) {
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
        std::fclose(file);
    }
    return text;
}

// A word typed at a number prompt is read as the next word, on its own line as it was typed.
TEST(Terminal, AWordAtANumberPromptStaysOnItsOwn) {
    if (std::system("tmux -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed; the real-terminal test needs it";
    TemporaryHome home;
    TerminalSession terminal(home.path(), "40 60");
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitForText(46, 19, "Your move is?")) << terminal.dump();
    terminal.typeLine("force");
    terminal.typeLine("e4");
    terminal.typeLine("e5");
    ASSERT_TRUE(terminal.waitForText(46, 14, " 2:   White")) << terminal.dump();
    for (const char* line : {"depth", "Bc", "4", "depth", "abc", "hint"}) terminal.typeLine(line);
    ASSERT_TRUE(terminal.waitForText(46, 6, "try ")) << terminal.dump();
    // Bc and 4 were no move: the bishop is still on f1 and White is to move.
    EXPECT_EQ(terminal.textAt(31, 19, 1), "B") << terminal.dump();
    EXPECT_EQ(terminal.textAt(16, 13, 1), " ") << terminal.dump();
    EXPECT_EQ(terminal.textAt(46, 14, 11), " 2:   White") << terminal.dump();
    terminal.typeLine("quit");
    EXPECT_TRUE(terminal.waitUntil([&] { return !terminal.running(); })) << terminal.dump();
}

// At a terminal the file name is asked for on its own line; an empty line names chess.000.
TEST(Terminal, FileNamesAreTypedOnTheirOwnLine) {
    if (std::system("tmux -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed; the real-terminal test needs it";
    TemporaryHome home;
    TerminalSession terminal(home.path(), "40 60");
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitForText(46, 19, "Your move is?")) << terminal.dump();
    terminal.typeLine("force");
    terminal.typeLine("e4");
    ASSERT_TRUE(terminal.waitForText(46, 14, " 1:   Black")) << terminal.dump();
    // Back at the prompt, the cursor stands after it.
    const auto atPrompt = [&] { return terminal.cursor() == std::make_pair(60, 19); };
    struct Case {
        const char* command;
        const char* name;
        const char* done;
    };
    const Case cases[] = {{"save", "", "Save done.  Press <Ret>"},
                          {"save", "g1", "Save done.  Press <Ret>"},
                          {"get", "g1", "Load done.  Press <Ret>"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.name);
        terminal.typeLine(c.command);
        ASSERT_TRUE(terminal.waitForText(46, 6, "File name:")) << terminal.dump();
        terminal.typeLine(c.name);
        ASSERT_TRUE(terminal.waitForText(46, 6, c.done)) << terminal.dump();
        // The wait drops what was typed before it: a key that came too early is typed again.
        bool back = false;
        for (int attempt = 0; attempt < 5 && !back; ++attempt) {
            terminal.typeLine("");
            back = terminal.waitUntil(atPrompt, 2);
        }
        ASSERT_TRUE(back) << terminal.dump();
    }
    const std::string saved = fileText(home.path() + "/chess.000");
    EXPECT_NE(saved.find("\n3100 0 0 0 "), std::string::npos) << saved;  // e2e4
    EXPECT_EQ(fileText(home.path() + "/g1"), saved);
    terminal.typeLine("quit");
    EXPECT_TRUE(terminal.waitUntil([&] { return !terminal.running(); })) << terminal.dump();
}

}  // namespace
