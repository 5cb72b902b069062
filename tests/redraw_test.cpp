// What a full redraw writes besides the board: the fields of the last search and
// move as they stand, both clocks, and the board again after evaluation numbers;
// and which frame characters each terminal character set gets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/board.h"
#include "console_capture.h"
#include "display/display.h"
#include "game/game.h"
#include "platform/platform.h"
#include "search/search.h"

namespace {

// Checks, byte for byte, what the display code sends to the terminal when it draws the screen
// again. The fixture puts the display's global state and a fake clock at known values. A test then
// usually makes a few calls whose output it discards, so that the display code remembers their
// fields, and compares the output of a later redraw with a string built from cursor positions and
// line clears. Because whole strings are compared, an extra field or a different order fails as
// well as a missing one. The last two tests need no fixture: they cover the choice of frame
// characters and their translation on output.
int16_t word(const char* from, const char* to) {
    return moveWordOf(squareOf(from), squareOf(to));
}

class RedrawTest : public ::testing::Test {
   protected:
    void SetUp() override {
        playFlags = PlayFlags{};
        for (int q = 0; q < 64; ++q) {
            squarePiece[q] = startPiece[q];
            squareSide[q] = startSide[q];
        }
        // Nodes left by an earlier test could change the Max Tree figure, which is expected to be
        // 40 from the one high entry that reportAMove fills.
        for (MoveNode& node : moveTree) node = MoveNode{};
        gameClock = GameClock{};
        fakeNow = 5000;
        setTimeOfDaySource(fakeTimeOfDay);
        // Equal to fakeNow, so no time has passed at the start; a test lets time pass by raising
        // fakeNow alone.
        clockStart = 5000;
        secondsElapsed = lastSecondsElapsed = 0;
        iterationDepth = 0;
        nodeCount = 0;
        nodeRate = 0;
        gameLogLength = 0;
        clockSide = white;
        consoleFrame = FrameCharacters::cp437;
        forgetMoveReports();
    }
    void TearDown() override {
        forgetMoveReports();
        setTimeOfDaySource(nullptr);
        consoleFrame = FrameCharacters::cp437;
    }

    // A search of depth 3 with post on, then the computer's move e7e5 with a mate
    // announced; the bell rings with it.
    static void reportAMove() {
        playFlags.post = 1;
        playFlags.beep = 1;
        iterationDepth = 3;
        putSearchedMove(2, squareOf("e7"), squareOf("e5"));
        // The moves start at index 1 and a zero word ends them; entry 0 is not shown.
        const int16_t line[] = {0, word("e7", "e5"), word("g1", "f3"), 0};
        putVariation(25, line, '.');
        squarePiece[squareOf("e7")] = noPiece;
        squareSide[squareOf("e7")] = neutral;
        squarePiece[squareOf("e5")] = pawn;
        squareSide[squareOf("e5")] = black;
        // The score 9998 is what brings the "Computer mates!" line.
        moveTree[0] = MoveNode{int16_t(squareOf("e7")), int16_t(squareOf("e5")), 9998, 0, 0};
        moveTree[40] = MoveNode{int16_t(squareOf("a2")), int16_t(squareOf("a3")), 0, 0, 0};
        std::strcpy(moveStrings[0], "e7e5");
        nodeCount = 5120;
        nodeRate = 640;
        putComputerMove();
    }
};

// The number comes from the plies in the log: 2 / 2 + 1 = 2, and 3 plies give 2 again, with Black
// to move.
const std::string moveNumberWhite = at(46, 14) + " 2:   White" + clearLine;

TEST_F(RedrawTest, StatusColumnWritesTheReportOfTheLastMoveAgain) {
    captureOutput(reportAMove);
    // Changed only after the report, so the redraw must work out the move number afresh while it
    // repeats the other fields from memory.
    gameLogLength = 2;
    const std::string expected =
        at(46, 4) + "Depth= 3. " + clearLine + at(46, 5) + "Score= 25" + clearLine + at(46, 7) +
        "( 2) e7e5" + clearLine + at(46, 8) + " e7e5  g1f3 " + clearLine + moveNumberWhite +
        at(46, 17) + "My move is: e7e5" + clearLine + at(46, 21) +
        "Nodes=     5120, Nodes/Sec=   640" + clearLine + at(46, 22) + "Max Tree=    40" +
        clearLine + at(46, 24) + "Computer mates!" + clearLine;
    EXPECT_EQ(captureOutput([] { showStatusColumn(); }), expected);
}

TEST_F(RedrawTest, ANewSearchBlanksItsRowsButKeepsTheLastMove) {
    captureOutput(reportAMove);
    gameLogLength = 2;
    std::string cleared;
    // Rows 4 to 13 belong to the search; the move number on row 14 and everything below it must
    // not be touched.
    for (int row = 4; row <= 13; ++row) cleared += at(46, row) + clearLine;
    EXPECT_EQ(captureOutput([] { clearSearchFields(); }), cleared);
    // The blanked rows must also be forgotten, or this redraw would bring the old depth, score and
    // variation back.
    EXPECT_EQ(captureOutput([] { showStatusColumn(); }),
              moveNumberWhite + at(46, 17) + "My move is: e7e5" + clearLine + at(46, 21) +
                  "Nodes=     5120, Nodes/Sec=   640" + clearLine + at(46, 22) + "Max Tree=    40" +
                  clearLine + at(46, 24) + "Computer mates!" + clearLine);
}

TEST_F(RedrawTest, AReplacedPositionLeavesOnlyTheMoveNumber) {
    captureOutput([] {
        reportAMove();
        putScore(-40);
    });
    forgetMoveReports();
    gameLogLength = 3;
    clockSide = black;
    EXPECT_EQ(captureOutput([] { showStatusColumn(); }), at(46, 14) + " 2:   Black" + clearLine);
}

TEST_F(RedrawTest, AShorterVariationLeavesNoOldMovesBehind) {
    playFlags.post = 1;
    // Nine moves fill entries 1 to 9, and the zeros after them end the line.
    int16_t longLine[12] = {0};
    for (int k = 1; k <= 9; ++k) longLine[k] = word("b1", "c3");
    const int16_t shortLine[] = {0, word("d2", "d4"), 0};
    captureOutput([&] {
        putVariation(10, longLine, '.');
        putVariation(12, shortLine, '&');
    });
    // The depth is 0 because SetUp cleared iterationDepth; the mark after it and the score are
    // those of the second call.
    EXPECT_EQ(captureOutput([] { showStatusColumn(); }),
              at(46, 4) + "Depth= 0& " + clearLine + at(46, 5) + "Score= 12" + clearLine +
                  at(46, 8) + " d2d4 " + clearLine + at(46, 14) + " 1:   White" + clearLine);
}

TEST_F(RedrawTest, BothClocksWithAControlShowTheTimeLeft) {
    gameClock.enabled = 1;
    gameClock.secondsLeft[white] = 3000;
    gameClock.secondsLeft[black] = 1795;
    clockSide = white;
    fakeNow = 5065;  // White has thought 65 seconds on the current move
    // Only the side to move is charged for the running time: White has 3000 - 65 = 2935 seconds,
    // or 48:55, and Black keeps all 1795, or 29:55.
    EXPECT_EQ(captureOutput([] { showBothClocks(); }),
              at(20, 23) + "48:55   " + at(20, 2) + "29:55   ");
    // Reversing the board swaps the clock rows, so White moves from row 23 to row 2, though White
    // is still written first.
    playFlags.reverse = 1;
    clockSide = black;
    gameClock.secondsLeft[black] = 30;  // less than Black has used: shown as 0
    EXPECT_EQ(captureOutput([] { showBothClocks(); }),
              at(20, 2) + "50: 0   " + at(20, 23) + "0: 0   ");
}

TEST_F(RedrawTest, BothClocksWithoutAControlShowTheMoveTimes) {
    // Black's move took 83 seconds; White has now been thinking for 7.
    clockSide = black;
    // The fake clock has not advanced, so the 83 seconds can come only from here; showClock stores
    // them as Black's move time, shown later as 1:23.
    secondsElapsed = 83;
    captureOutput([] { showClock(); });
    clockSide = white;
    fakeNow = 5007;
    EXPECT_EQ(captureOutput([] { showBothClocks(); }),
              at(20, 23) + "0: 7   " + at(20, 2) + "1:23   ");
    // Only the stored times go: White's 7 seconds are counted from clockStart and stay.
    forgetMoveTimes();
    EXPECT_EQ(captureOutput([] { showBothClocks(); }),
              at(20, 23) + "0: 7   " + at(20, 2) + "0: 0   ");
}

TEST_F(RedrawTest, TheFirstMoveAfterEvaluationNumbersRedrawsTheWholeBoard) {
    const std::string wholeBoard = captureOutput([] { refreshBoard(0, 0, 1, 0); });
    const std::string moveOnly = captureOutput([] { refreshBoard(12, 28, 0, 0); });
    // If both outputs were equal, the comparisons below could not tell a full drawing from a
    // partial one.
    ASSERT_LT(moveOnly.size(), wholeBoard.size());
    markBoardCovered();
    // The mark works once: this call draws everything and removes it, so the same call on the next
    // line draws only the move.
    EXPECT_EQ(captureOutput([] { refreshBoard(12, 28, 0, 0); }), wholeBoard);
    EXPECT_EQ(captureOutput([] { refreshBoard(12, 28, 0, 0); }), moveOnly);
    // A full redraw uncovers the board too.
    markBoardCovered();
    captureOutput(redrawScreen);
    EXPECT_EQ(captureOutput([] { refreshBoard(12, 28, 0, 0); }), moveOnly);
}

// Case, a hyphen and the prefix may vary for the two known sets; other names, an empty one and a
// null pointer fall back to ASCII.
TEST(FrameCharacters, ChosenByTheCharacterSetName) {
    struct Case {
        const char* codeset;
        FrameCharacters frame;
    };
    const Case cases[] = {
        {"UTF-8", FrameCharacters::utf8},
        {"utf8", FrameCharacters::utf8},
        {"UTF8", FrameCharacters::utf8},
        {"IBM437", FrameCharacters::cp437},
        {"CP437", FrameCharacters::cp437},
        {"cp437", FrameCharacters::cp437},
        {"IBM-437", FrameCharacters::cp437},
        {"437", FrameCharacters::cp437},
        {"ANSI_X3.4-1968", FrameCharacters::ascii},
        {"ISO-8859-1", FrameCharacters::ascii},
        {"CP850", FrameCharacters::ascii},
        {"UTF-16", FrameCharacters::ascii},
        {"", FrameCharacters::ascii},
        {nullptr, FrameCharacters::ascii},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frameCharactersFor(c.codeset), c.frame) << (c.codeset ? c.codeset : "null");
}

TEST(FrameCharacters, EachSetWritesTheFrameInItsOwnForm) {
    // The casts are needed where char is signed, since values such as 0xDA would be a narrowing
    // error inside braces. The final x shows that ordinary text passes through unchanged, and the
    // 0 ends the string.
    const char frame[] = {char(0xDA), char(0xC4), char(0xC2), char(0xBF), char(0xB3),
                          char(0xC3), char(0xC5), char(0xB4), char(0xC0), char(0xC1),
                          char(0xD9), 'x',        0};
    struct Case {
        FrameCharacters set;
        std::string bytes;
    };
    // In ASCII the horizontal line becomes a minus, the vertical line a bar, and the nine corners
    // and junctions a plus.
    const Case cases[] = {
        {FrameCharacters::cp437, std::string(frame)},
        {FrameCharacters::utf8,
         "\u250C\u2500\u252C\u2510\u2502\u251C\u253C\u2524\u2514\u2534"
         "\u2518x"},
        {FrameCharacters::ascii, "+-++|++++++x"},
    };
    for (const Case& c : cases) {
        consoleFrame = c.set;
        EXPECT_EQ(captureOutput([&] { consoleWrite(frame); }), c.bytes) << int(c.set);
    }
    // These tests have no TearDown, so the global must be put back by hand for whatever runs next.
    consoleFrame = FrameCharacters::cp437;
}

}  // namespace
