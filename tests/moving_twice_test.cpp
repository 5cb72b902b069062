// The computer moving for the side that has just moved: after a double pawn step of its own it
// has no en passant capture, and its move takes nothing that is not on the board.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "e2e.h"

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string startSquareLine(int q) {
    int code = startSide[q] == neutral ? 0 : startSide[q] + 1;
    return std::to_string(startPiece[q] * 256 + code) + " 0";
}

TEST(MovingTwice, AfterItsOwnDoubleStepASideTakesNothingEnPassant) {
    std::string home = makeTemporaryFolder();
    // White plays e2e4, then the computer is made to play White again, then both plies go.
    RunResult r = runProgram(PAWNLORE_BINARY, {"1"},
                             "book\ndepth\n4\nforce\ne2e4\nforce\nwhite\nsave\ntwice\n\n"
                             "remove\nsave\nback\n\nquit\n",
                             home);
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> twice = linesOf(readFile(home + "/twice"));
    ASSERT_EQ(twice.size(), 68u + 2);
    int white = 0, black = 0;
    for (int q = 0; q < 64; ++q) {
        std::istringstream square(twice[4 + q]);
        int code = 0;
        square >> code;
        white += code % 256 == 1;
        black += code % 256 == 2;
    }
    EXPECT_EQ(white, 16);
    EXPECT_EQ(black, 16);
    // Neither ply captured anything: the last two fields of each log line are 0 0.
    for (int ply = 0; ply < 2; ++ply) {
        const std::string& line = twice[68 + ply];
        EXPECT_EQ(line.substr(line.size() - 4), " 0 0") << line;
    }
    std::vector<std::string> back = linesOf(readFile(home + "/back"));
    ASSERT_EQ(back.size(), 68u);
    for (int q = 0; q < 64; ++q) EXPECT_EQ(back[4 + q], startSquareLine(q)) << "square " << q;
}

}  // namespace
