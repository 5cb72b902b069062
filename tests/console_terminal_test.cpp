// The screen at a terminal smaller than its 80 columns and 24 rows: a full drawing begins
// with a line on the top row that asks for a larger terminal. The output goes to a
// pseudo-terminal of a chosen size, whose other end the test reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "board/board.h"
#include "console_capture.h"
#include "display/display.h"
#include "engine/engine.h"
#include "game/game.h"
#include "search/search.h"

namespace {

// Runs body with standard output on a pseudo-terminal of the given size; returns the bytes
// written, or a text in angle brackets when no pseudo-terminal could be had.
template <class Body>
std::string captureOnTerminal(int columns, int rows, Body body) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "<no terminal>";
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) {
        close(master);
        return "<no terminal>";
    }
    termios raw;
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);  // the bytes as written, no line ends turned into two
    tcsetattr(slave, TCSANOW, &raw);
    winsize size = {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(slave, TIOCSWINSZ, &size);
    std::string bytes;
    // The terminal holds a few kilobytes only: its other end is read while body writes.
    std::thread reader([&] {
        char chunk[4096];
        ssize_t n;
        while ((n = read(master, chunk, sizeof chunk)) > 0) bytes.append(chunk, size_t(n));
    });
    consoleFlush();
    std::fflush(stdout);
    const int saved = dup(1);
    dup2(slave, 1);
    body();
    consoleFlush();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(slave);  // the reader meets the end once everything written is read
    reader.join();
    close(master);
    return bytes;
}

class SmallTerminal : public ::testing::Test {
   protected:
    static void SetUpTestSuite() { startEngine(EngineFiles::none); }
    void SetUp() override {
        fakeNow = 7000;
        setTimeOfDaySource(fakeTimeOfDay);
        gameClock = GameClock{};
        gameClock.secondsPerMove = 5;  // no level menu at a new game
        captureOutput([] { resetGame(); });
    }
    void TearDown() override {
        setTimeOfDaySource(nullptr);
        setConsoleInput(nullptr);
        ignoreInterrupt();
    }
};

const std::string drawingStart = "\033[2J";
const std::string banner = at(46, 2) + "Pawnlore";

TEST_F(SmallTerminal, ADrawingAtASmallTerminalBeginsWithTheRequestForALargerOne) {
    struct Case {
        int columns, rows;
        std::string line;  // "" for none
    };
    const Case cases[] = {
        {60, 20, "Please make the terminal 80x24 (it is 60x20)"},
        {79, 24, "Please make the terminal 80x24 (it is 79x24)"},
        {80, 23, "Please make the terminal 80x24 (it is 80x23)"},
        {132, 10, "Please make the terminal 80x24 (it is 132x10)"},
        // Cut before the last column, where it would wrap.
        {30, 24, "Please make the terminal 80x2"},
        {1, 1, ""},
        {80, 24, ""},
        {200, 60, ""},
    };
    for (const Case& c : cases) {
        setConsoleInput("bd quit");
        const std::string output = captureOnTerminal(c.columns, c.rows, [] { readCommand(); });
        const std::string expected =
            drawingStart + (c.line.empty() ? "" : at(1, 1) + c.line) + banner;
        EXPECT_NE(output.find(expected), std::string::npos)
            << c.columns << "x" << c.rows << "\n"
            << ::testing::PrintToString(output.substr(0, 120));
        if (c.line.empty()) EXPECT_EQ(output.find("Please make"), std::string::npos);
    }
}

// The first drawing of a game, as at the start, says so as well.
TEST_F(SmallTerminal, ANewGameSaysSoBeforeTheBoard) {
    const std::string output = captureOnTerminal(70, 24, [] { resetGame(); });
    EXPECT_NE(output.find(drawingStart + at(1, 1) + "Please make the terminal 80x24 (it is 70x24)" +
                          banner),
              std::string::npos)
        << ::testing::PrintToString(output.substr(0, 120));
}

// Output that is no terminal has no size: the drawing is what it always was.
TEST_F(SmallTerminal, OutputThatIsNoTerminalGetsNoSuchLine) {
    setConsoleInput("bd quit");
    const std::string output = captureOutput([] { readCommand(); });
    EXPECT_NE(output.find(drawingStart + banner), std::string::npos);
    EXPECT_EQ(output.find("Please make"), std::string::npos);
}

}  // namespace
