// The console in a real terminal: what the human types while the computer thinks on the
// human's time shows after the prompt, and a terminal smaller than the screen is asked to
// grow and drawn again when its size changes. No book lies in the working folder, so with
// -a the computer thinks on the human's time from the first move on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "console_process.h"
#include "tmux_session.h"

namespace {

constexpr double slowStep = 60;  // seconds: a computer move on a loaded machine
constexpr const char* noTmux = "tmux is not installed; the real-terminal test needs it";

int column(char file) {
    return 6 + 5 * (file - 'a');
}
int row(char rank) {
    return 5 + 2 * ('8' - rank);
}
std::string pieceOn(const TerminalSession& terminal, const char* square) {
    return terminal.textAt(column(square[0]), row(square[1]), 1);
}

// The prompt and the place after it, where the human's letters go.
constexpr int promptColumn = 46, promptRow = 19, typingColumn = 60;

bool cursorAt(const TerminalSession& terminal, int column, int row) {
    return terminal.cursor() == std::pair<int, int>(column, row);
}

// Thinking on the human's time has begun: the search shows its depth, and the terminal's
// own echo is off.
bool ponderingBegun(const TerminalSession& terminal) {
    return terminal.waitUntil([&] { return terminal.textAt(46, 4, 6) == "Depth="; }, slowStep) &&
           terminal.waitUntil([&] { return terminal.echoHidden(); });
}

// Waits until the human's clock (White's, on the bottom row) has moved on: the program has
// written to the status column since the call.
bool clockMovedOn(const TerminalSession& terminal) {
    const std::string before = terminal.textAt(20, 23, 6);
    return terminal.waitUntil([&] { return terminal.textAt(20, 23, 6) != before; });
}

TEST(PonderingPrompt, LettersShowAfterThePromptAndBackspaceTakesThemBack) {
    if (!tmuxAvailable()) GTEST_SKIP() << noTmux;
    TemporaryHome home;
    TerminalSession terminal(home.path(), "-a 5");
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitForText(promptColumn, promptRow, "Your move is? ")) << terminal.dump();
    ASSERT_TRUE(ponderingBegun(terminal)) << terminal.dump();

    terminal.typeText("O-O");
    ASSERT_TRUE(terminal.waitForText(typingColumn, promptRow, "O-O")) << terminal.dump();
    // The clock and the search keep writing; the cursor comes back after the letters.
    ASSERT_TRUE(clockMovedOn(terminal)) << terminal.dump();
    EXPECT_TRUE(terminal.waitUntil([&] { return cursorAt(terminal, typingColumn + 3, promptRow); }))
        << terminal.cursor().first << "," << terminal.cursor().second;
    EXPECT_EQ(terminal.dump().find("O-O"), terminal.dump().rfind("O-O")) << terminal.dump();

    terminal.pressKey("BSpace");
    ASSERT_TRUE(terminal.waitForText(typingColumn, promptRow, "O- ")) << terminal.dump();
    EXPECT_TRUE(
        terminal.waitUntil([&] { return cursorAt(terminal, typingColumn + 2, promptRow); }));
    terminal.pressKey("BSpace");
    terminal.pressKey("BSpace");
    ASSERT_TRUE(terminal.waitForText(typingColumn, promptRow, "   ")) << terminal.dump();
    EXPECT_TRUE(terminal.waitUntil([&] { return cursorAt(terminal, typingColumn, promptRow); }));

    // Ctrl-U takes the whole line back; what the prompt cannot show as typed is left out.
    terminal.typeText("Nf3");
    ASSERT_TRUE(terminal.waitForText(typingColumn, promptRow, "Nf3")) << terminal.dump();
    terminal.pressKey("C-u");
    ASSERT_TRUE(terminal.waitForText(typingColumn, promptRow, "   ")) << terminal.dump();
    terminal.typeText("\u00e9\t");
    terminal.pressKey("C-a");

    // What is left after the corrections is the move.
    terminal.typeText("e4x");
    ASSERT_TRUE(terminal.waitForText(typingColumn, promptRow, " e4x")) << terminal.dump();
    terminal.pressKey("BSpace");
    ASSERT_TRUE(terminal.waitForText(typingColumn, promptRow, " e4 ")) << terminal.dump();
    EXPECT_EQ(pieceOn(terminal, "e2"), "P") << "no Enter yet";
    terminal.pressKey("Enter");
    ASSERT_TRUE(terminal.waitUntil([&] {
        return pieceOn(terminal, "e4") == "P" && pieceOn(terminal, "e2") == " ";
    })) << terminal.dump();
    ASSERT_TRUE(
        terminal.waitUntil([&] { return terminal.textAt(46, 17, 12) == "My move is: "; }, slowStep))
        << terminal.dump();
    terminal.typeLine("quit");
    EXPECT_TRUE(terminal.waitUntil([&] { return !terminal.running(); }, slowStep))
        << terminal.dump();
}

// The interrupt ends the thinking; the letters typed before it stay after the prompt, and
// the rest of the line joins them.
TEST(PonderingPrompt, LettersTypedBeforeAnInterruptStayOnTheLine) {
    if (!tmuxAvailable()) GTEST_SKIP() << noTmux;
    TemporaryHome home;
    TerminalSession terminal(home.path(), "-a 5");
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitForText(promptColumn, promptRow, "Your move is? ")) << terminal.dump();
    ASSERT_TRUE(ponderingBegun(terminal)) << terminal.dump();

    terminal.typeText("e2");
    ASSERT_TRUE(terminal.waitForText(typingColumn, promptRow, "e2")) << terminal.dump();
    terminal.pressKey("C-c");
    ASSERT_TRUE(terminal.waitForText(typingColumn, promptRow, "e2")) << terminal.dump();
    EXPECT_TRUE(
        terminal.waitUntil([&] { return cursorAt(terminal, typingColumn + 2, promptRow); }));
    terminal.typeText("e4");
    ASSERT_TRUE(terminal.waitForText(typingColumn, promptRow, "e2e4")) << terminal.dump();
    terminal.pressKey("Enter");
    ASSERT_TRUE(terminal.waitUntil([&] {
        return pieceOn(terminal, "e4") == "P" && pieceOn(terminal, "e2") == " ";
    })) << terminal.dump();
    ASSERT_TRUE(
        terminal.waitUntil([&] { return terminal.textAt(46, 17, 12) == "My move is: "; }, slowStep))
        << terminal.dump();
    terminal.typeLine("quit");
    EXPECT_TRUE(terminal.waitUntil([&] { return !terminal.running(); }, slowStep))
        << terminal.dump();
}

std::string fileText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Ctrl-D on an empty line ends the input, as it does at the prompt: the game ends as
// with "quit", the listing is written, and the terminal edits lines and echoes again.
TEST(PonderingPrompt, EndOfInputOnAnEmptyLineEndsTheGame) {
    if (!tmuxAvailable()) GTEST_SKIP() << noTmux;
    TemporaryHome home;
    const std::string after = home.path() + "/settings-after";
    auto terminal = TerminalSession::followedBy(home.path(), "-a 5", "stty -a > " + quoted(after));
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitForText(promptColumn, promptRow, "Your move is? ")) << terminal.dump();
    ASSERT_TRUE(ponderingBegun(terminal)) << terminal.dump();
    terminal.typeText("e4");
    ASSERT_TRUE(terminal.waitForText(typingColumn, promptRow, "e4")) << terminal.dump();
    terminal.pressKey("C-d");  // not on an empty line: nothing
    terminal.pressKey("BSpace");
    terminal.pressKey("BSpace");
    ASSERT_TRUE(terminal.waitForText(typingColumn, promptRow, "  ")) << terminal.dump();
    EXPECT_GT(terminal.programId(), 0);
    terminal.pressKey("C-d");
    ASSERT_TRUE(terminal.waitUntil(
        [&] { return fileText(after).find("speed") != std::string::npos; }, slowStep))
        << terminal.dump();
    EXPECT_TRUE(std::filesystem::exists(home.path() + "/chess.lst"));
    const std::string settings = fileText(after);
    EXPECT_NE(settings.find(" icanon "), std::string::npos) << settings;
    EXPECT_NE(settings.find(" echo "), std::string::npos) << settings;
}

const std::string sizeLine = "Please make the terminal 80x24 (it is ";

// The top row, which the screen leaves blank.
bool topRowBlank(const TerminalSession& terminal) {
    return terminal.textAt(1, 1, 50) == std::string(50, ' ');
}

// The start position on the screen, with the banner and the prompt.
bool startPositionShown(const TerminalSession& terminal) {
    return terminal.textAt(46, 2, 8) == "Pawnlore" && pieceOn(terminal, "e1") == "K" &&
           pieceOn(terminal, "e8") == "K" && pieceOn(terminal, "h2") == "P" &&
           terminal.textAt(3, 20, 1) == "\u2514" &&
           terminal.textAt(promptColumn, promptRow, 13) == "Your move is?";
}

TEST(SmallTerminalScreen, AskedForAtTheStartAndDrawnAgainWhenItGrows) {
    if (!tmuxAvailable()) GTEST_SKIP() << noTmux;
    TemporaryHome home;
    // The program starts once the terminal has its small size.
    TerminalSession terminal("cd " + quoted(home.path()) + " && read start && exec " +
                             TerminalSession::programLine(home.path(), "5"));
    ASSERT_TRUE(terminal.started());
    terminal.resize(60, 20);
    terminal.typeLine("go");
    ASSERT_TRUE(terminal.waitForText(1, 1, sizeLine + "60x20)")) << terminal.dump();

    terminal.resize(80, 24);
    ASSERT_TRUE(terminal.waitUntil([&] { return topRowBlank(terminal); })) << terminal.dump();
    EXPECT_TRUE(terminal.waitUntil([&] { return startPositionShown(terminal); }))
        << terminal.dump();

    // Smaller again, in columns only: the screen is drawn again, with the line.
    terminal.resize(79, 24);
    ASSERT_TRUE(terminal.waitForText(1, 1, sizeLine + "79x24)")) << terminal.dump();

    // A move at the larger size, then "bd" there: no line.
    terminal.resize(100, 30);
    ASSERT_TRUE(terminal.waitUntil([&] { return topRowBlank(terminal); })) << terminal.dump();
    terminal.typeLine("force");
    terminal.typeLine("e4");
    ASSERT_TRUE(terminal.waitUntil([&] { return pieceOn(terminal, "e4") == "P"; }))
        << terminal.dump();
    terminal.typeLine("hint");
    ASSERT_TRUE(terminal.waitForText(46, 6, "try ")) << terminal.dump();
    // The drawing of "bd" leaves the message line blank.
    terminal.typeLine("bd");
    ASSERT_TRUE(terminal.waitForText(46, 6, "    ")) << terminal.dump();
    EXPECT_TRUE(topRowBlank(terminal)) << terminal.dump();
    EXPECT_EQ(pieceOn(terminal, "e4"), "P");
    terminal.typeLine("quit");
    EXPECT_TRUE(terminal.waitUntil([&] { return !terminal.running(); }, slowStep))
        << terminal.dump();
}

// A new size while the human types at the prompt: the letters typed so far come back with
// the prompt, and the line goes on from them.
TEST(SmallTerminalScreen, ANewSizeAtThePromptKeepsTheTypedLetters) {
    if (!tmuxAvailable()) GTEST_SKIP() << noTmux;
    TemporaryHome home;
    TerminalSession terminal(home.path(), "5");  // no thinking on the human's time
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitForText(promptColumn, promptRow, "Your move is? ")) << terminal.dump();
    ASSERT_TRUE(terminal.waitUntil([&] { return terminal.echoes(); }));
    terminal.typeText("e2");
    ASSERT_TRUE(terminal.waitForText(typingColumn, promptRow, "e2")) << terminal.dump();

    terminal.resize(60, 20);
    ASSERT_TRUE(terminal.waitForText(1, 1, sizeLine + "60x20)")) << terminal.dump();
    terminal.resize(80, 24);
    ASSERT_TRUE(terminal.waitUntil([&] { return topRowBlank(terminal); })) << terminal.dump();
    EXPECT_TRUE(terminal.waitUntil([&] { return startPositionShown(terminal); }))
        << terminal.dump();
    ASSERT_TRUE(terminal.waitForText(typingColumn, promptRow, "e2 ")) << terminal.dump();
    EXPECT_TRUE(
        terminal.waitUntil([&] { return cursorAt(terminal, typingColumn + 2, promptRow); }));

    terminal.pressKey("BSpace");
    terminal.typeText("3");
    ASSERT_TRUE(terminal.waitForText(typingColumn, promptRow, "e3 ")) << terminal.dump();
    terminal.pressKey("Enter");
    ASSERT_TRUE(terminal.waitUntil([&] {
        return pieceOn(terminal, "e3") == "P" && pieceOn(terminal, "e2") == " ";
    })) << terminal.dump();
    ASSERT_TRUE(
        terminal.waitUntil([&] { return terminal.textAt(46, 17, 12) == "My move is: "; }, slowStep))
        << terminal.dump();
    // The next line is read as the terminal edits it again.
    ASSERT_TRUE(terminal.waitUntil([&] { return terminal.echoes(); })) << terminal.dump();
    terminal.typeLine("quit");
    EXPECT_TRUE(terminal.waitUntil([&] { return !terminal.running(); }, slowStep))
        << terminal.dump();
}

// A new size while the computer thinks on the human's time: the screen is drawn again at
// the game's position, with the letters typed so far, and the thinking goes on.
TEST(SmallTerminalScreen, ANewSizeWhilePonderingKeepsTheTypedLetters) {
    if (!tmuxAvailable()) GTEST_SKIP() << noTmux;
    TemporaryHome home;
    TerminalSession terminal(home.path(), "-a 5");
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitForText(promptColumn, promptRow, "Your move is? ")) << terminal.dump();
    ASSERT_TRUE(ponderingBegun(terminal)) << terminal.dump();
    terminal.typeText("e2");
    ASSERT_TRUE(terminal.waitForText(typingColumn, promptRow, "e2")) << terminal.dump();

    terminal.resize(60, 20);
    ASSERT_TRUE(terminal.waitForText(1, 1, sizeLine + "60x20)")) << terminal.dump();
    terminal.resize(80, 24);
    ASSERT_TRUE(terminal.waitUntil([&] { return topRowBlank(terminal); })) << terminal.dump();
    // The expected move is not on the board: the position is the game's.
    EXPECT_TRUE(terminal.waitUntil([&] { return startPositionShown(terminal); }))
        << terminal.dump();
    EXPECT_EQ(pieceOn(terminal, "e3"), " ");
    ASSERT_TRUE(terminal.waitForText(typingColumn, promptRow, "e2")) << terminal.dump();
    EXPECT_TRUE(terminal.waitUntil([&] { return terminal.textAt(46, 4, 6) == "Depth="; }))
        << terminal.dump();
    EXPECT_TRUE(terminal.echoHidden());

    terminal.typeText("e4");
    terminal.pressKey("Enter");
    ASSERT_TRUE(terminal.waitUntil([&] {
        return pieceOn(terminal, "e4") == "P" && pieceOn(terminal, "e2") == " ";
    })) << terminal.dump();
    ASSERT_TRUE(
        terminal.waitUntil([&] { return terminal.textAt(46, 17, 12) == "My move is: "; }, slowStep))
        << terminal.dump();
    terminal.typeLine("quit");
    EXPECT_TRUE(terminal.waitUntil([&] { return !terminal.running(); }, slowStep))
        << terminal.dump();
}

}  // namespace
