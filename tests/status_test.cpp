// The status column: each field at its row with its exact format.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/board.h"
#include "console_capture.h"
#include "display/display.h"
#include "game/game.h"
#include "search/search.h"

namespace {

// Checks the text that the status functions write to the terminal, byte for byte, including cursor
// moves, line clears and their order. Each test puts its inputs into the engine's global state,
// runs a put function inside captureOutput and compares the captured string with one built from
// at(column, row), the text and clearLine. The fixture resets most of that shared state before
// each test, and a test that needs more sets it itself. Reordering two writes therefore fails a
// test even if the screen would look the same.
const std::string bold = "\033[1m", reverse = "\033[7m", reset = "\033[0m";

class StatusTest : public ::testing::Test {
   protected:
    // The state tested here is global and outlives a test, so it is reset before each one.
    // gameLogLength, clockSide and moveStrings are not covered: a test that depends on them must
    // set them.
    void SetUp() override {
        playFlags = PlayFlags{};
        for (int q = 0; q < 64; ++q) {
            squarePiece[q] = startPiece[q];
            squareSide[q] = startSide[q];
        }
        // The Max Tree figure comes from scanning this array for moves, so an entry left by an
        // earlier test would change it.
        for (MoveNode& node : moveTree) node = MoveNode{};
        iterationDepth = 0;
        nodeCount = 0;
        nodeRate = 0;
    }
};

TEST_F(StatusTest, SingleLineFields) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture. Each one runs only
        // when the loop calls it, and any global it needs is set inside it.
        std::string (*write)();
        std::string expected;
    };
    // Numbers are padded to a minimum width and grow past it: the node count has 8 places, so
    // 1234567 gets one extra blank and 123456789 pushes the rest right. The message with a percent
    // sign must come out literally, not be taken as a format. A searched move of 0, 0 prints four
    // blanks in place of the squares, which overwrites an older move, as that field does not clear
    // its line.
    const Case cases[] = {
        {"depth",
         [] {
             iterationDepth = 12;
             return captureOutput([] { putDepth('+'); });
         },
         at(46, 4) + "Depth= 12+ " + clearLine},
        {"depth blank",
         [] {
             // A depth of one digit is not padded; of the two blanks expected after the 3, the
             // first is the mark passed in.
             iterationDepth = 3;
             return captureOutput([] { putDepth(' '); });
         },
         at(46, 4) + "Depth= 3  " + clearLine},
        {"score", [] { return captureOutput([] { putScore(-37); }); },
         at(46, 5) + "Score= -37" + clearLine},
        {"message", [] { return captureOutput([] { putMessage("Load failed"); }); },
         at(46, 6) + "Load failed" + clearLine},
        {"message with percent", [] { return captureOutput([] { putMessage("100%d"); }); },
         at(46, 6) + "100%d" + clearLine},
        {"clear message", [] { return captureOutput([] { clearMessageLine(); }); },
         at(46, 6) + clearLine},
        {"searched move",
         [] { return captureOutput([] { putSearchedMove(3, squareOf("e2"), squareOf("e4")); }); },
         at(46, 7) + "( 3) e2e4"},
        {"searched move, no move", [] { return captureOutput([] { putSearchedMove(12, 0, 0); }); },
         at(46, 7) + "(12)     "},
        {"prompt", [] { return captureOutput([] { putMovePrompt(); }); },
         at(46, 19) + "Your move is? " + clearLine},
        {"nodes", [] { return captureOutput([] { putNodes(1234567, 89); }); },
         at(46, 21) + "Nodes=  1234567, Nodes/Sec=    89" + clearLine},
        {"nodes, wide", [] { return captureOutput([] { putNodes(123456789, 1234567); }); },
         at(46, 21) + "Nodes= 123456789, Nodes/Sec= 1234567" + clearLine},
    };
    for (const Case& c : cases) EXPECT_EQ(c.write(), c.expected) << c.name;
}

TEST_F(StatusTest, MoveNumberCountsFullMovesWithTheRunningSide) {
    struct Case {
        int16_t plies, side;
        std::string text;
    };
    // The number is plies / 2 + 1 in integer division: 19 plies give 10, 200 give 101. The side's
    // name is set through clockSide, separately from the ply count.
    const Case cases[] = {{0, white, " 1:   White"},
                          {1, black, " 1:   Black"},
                          {2, white, " 2:   White"},
                          {19, black, "10:   Black"},
                          {200, white, "101:   White"}};
    for (const Case& c : cases) {
        gameLogLength = c.plies;
        clockSide = c.side;
        EXPECT_EQ(captureOutput([] { putMoveNumber(); }), at(46, 14) + c.text + clearLine);
    }
    // SetUp does not reset the log length, so it is put back here for the tests that follow.
    gameLogLength = 0;
}

// The moveWord of a move given by square names.
int16_t word(const char* from, const char* to) {
    return moveWordOf(squareOf(from), squareOf(to));
}

TEST_F(StatusTest, VariationOfFiveMovesFillsTwoRowsAndBlanksTheRest) {
    playFlags.post = 1;
    iterationDepth = 4;
    const int16_t line[] = {word("a2", "a3"),  // element 0 is not shown
                            word("e2", "e4"), word("e7", "e5"), word("g1", "f3"),
                            word("b8", "c6"), word("f1", "b5"), 0};
    // Four moves fit a row. Each row is cleared before its moves are written, and one more clear
    // follows the last move, here after f1b5.
    const std::string expected = at(46, 4) + "Depth= 4. " + clearLine + at(46, 5) + "Score= 25" +
                                 clearLine + at(46, 8) + clearLine + " e2e4  e7e5  g1f3  b8c6 " +
                                 at(46, 9) + clearLine + " f1b5 " + clearLine + at(46, 10) +
                                 clearLine + at(46, 11) + clearLine + at(46, 12) + clearLine +
                                 at(46, 13) + clearLine;
    EXPECT_EQ(captureOutput([&] { putVariation(25, line, '.'); }), expected);
}

TEST_F(StatusTest, EmptyVariationShowsDepthAndScoreAndBlanksAllRows) {
    playFlags.post = 1;
    iterationDepth = 2;
    // The zero in element 1 ends the line at once, so d2d4 behind it must not appear.
    const int16_t line[] = {word("e2", "e4"), 0, word("d2", "d4"), 0};
    // The second clearLine after the score is the one that follows the last move; it is written
    // even when there are no moves.
    std::string expected =
        at(46, 4) + "Depth= 2& " + clearLine + at(46, 5) + "Score= -9000" + clearLine + clearLine;
    for (int row = 8; row <= 13; ++row) expected += at(46, row) + clearLine;
    EXPECT_EQ(captureOutput([&] { putVariation(-9000, line, '&'); }), expected);
}

TEST_F(StatusTest, LongVariationStaysAboveTheMoveNumber) {
    playFlags.post = 1;
    int16_t line[maxPly] = {};
    // Elements 1 to 39 hold moves, more than the 24 that fit in six rows of four, from row 8 to
    // row 13.
    for (int k = 1; k < 40; ++k) line[k] = word("a2", "a3");
    const std::string output = captureOutput([&] { putVariation(0, line, '.'); });
    EXPECT_NE(output.find(at(46, 13)), std::string::npos);
    // Row 14 belongs to putMoveNumber, so a long variation must stop before it.
    EXPECT_EQ(output.find(at(46, 14)), std::string::npos);
    size_t moves = 0;
    for (size_t i = output.find("a2a3"); i != std::string::npos; i = output.find("a2a3", i + 1))
        ++moves;
    EXPECT_EQ(moves, 24u);
}

// The line does hold a move, so the silence comes from the post flag that SetUp cleared. Depth and
// score are withheld too.
TEST_F(StatusTest, VariationIsSilentWithoutPost) {
    const int16_t line[] = {0, word("e2", "e4"), 0};
    EXPECT_EQ(captureOutput([&] { putVariation(10, line, '.'); }), "");
}

TEST_F(StatusTest, ComputerMoveWithTheResultOfTheGame) {
    struct Case {
        int16_t score, flags;
        const char* result;
    };
    // The draw flag outranks the score: 9998 with it is a draw, without it a mate by the computer.
    // Only exactly -9999 and 9998 announce a mate now; other scores strictly beyond 9000 either
    // way announce one soon, so 9000 itself prints nothing.
    const Case cases[] = {
        {9998, drawFlag, "Drawn game!"},
        {-9999, 0, "Opponent mates!"},
        {9998, 0, "Computer mates!"},
        {-9001, 0, "Opponent will soon mate!"},
        {-9998, 0, "Opponent will soon mate!"},
        {9001, 0, "Computer will soon mate!"},
        {9999, 0, "Computer will soon mate!"},
        {9000, 0, ""},
        {-9000, 0, ""},
        {35, 0, ""},
    };
    playFlags.beep = 0;
    for (const Case& c : cases) {
        // The computer, Black, has moved its e-pawn two squares.
        squarePiece[squareOf("e7")] = noPiece;
        squareSide[squareOf("e7")] = neutral;
        squarePiece[squareOf("e5")] = pawn;
        squareSide[squareOf("e5")] = black;
        // Squares, score and flags are taken from the root entry, while the printed move text
        // comes separately from moveStrings[0].
        moveTree[0] =
            MoveNode{int16_t(squareOf("e7")), int16_t(squareOf("e5")), c.score, 0, c.flags};
        std::strcpy(moveStrings[0], "e7e5");
        // The two squares are redrawn first, the emptied e7 and then the pawn on e5, two screen
        // rows to a rank. Row 24 is cleared even when the result is empty, which removes an older
        // message.
        const std::string expected = at(26, 7) + bold + " " + reset + at(26, 11) + reverse + "P" +
                                     reset + at(46, 17) + "My move is: e7e5" + clearLine +
                                     at(46, 24) + c.result + clearLine;
        EXPECT_EQ(captureOutput([] { putComputerMove(); }), expected) << c.score;
    }
}

TEST_F(StatusTest, ComputerMoveRingsAndShowsStatisticsWhenAsked) {
    playFlags.beep = 1;
    playFlags.post = 1;
    moveTree[0] = MoveNode{int16_t(squareOf("g8")), int16_t(squareOf("f6")), 12, 0, 0};
    // A move from square 0 still counts, because its target is not 0. This makes 57 the highest
    // index holding a move, despite the scored entry at 1999.
    moveTree[57] = MoveNode{0, int16_t(squareOf("b1")), 0, 0, 0};
    moveTree[1999] = MoveNode{0, 0, 500, 0, 0};  // a score alone is no move
    std::strcpy(moveStrings[0], "g8f6");
    nodeCount = 4321;
    nodeRate = 210;
    const std::string output = captureOutput([] { putComputerMove(); });
    // Only the end of the output is compared, since the board was not updated for this move. The
    // bell follows the move text, and the statistics come after the result row.
    const std::string tail = at(46, 17) + "My move is: g8f6\a" + clearLine + at(46, 24) +
                             clearLine + at(46, 21) + "Nodes=     4321, Nodes/Sec=   210" +
                             clearLine + at(46, 22) + "Max Tree=    57" + clearLine;
    // Without this check a short output would make the unsigned subtraction below wrap around, and
    // substr would throw.
    ASSERT_GE(output.size(), tail.size());
    EXPECT_EQ(output.substr(output.size() - tail.size()), tail);
}

TEST_F(StatusTest, EmptyTreeReportsMinusOne) {
    playFlags.post = 1;
    playFlags.beep = 0;
    // Empties the move text, which SetUp leaves as an earlier test wrote it.
    moveText(0, 0, 0);
    const std::string output = captureOutput([] { putComputerMove(); });
    EXPECT_NE(output.find(at(46, 17) + "My move is: " + clearLine), std::string::npos);
    EXPECT_NE(output.find(at(46, 22) + "Max Tree=    -1" + clearLine), std::string::npos);
}

}  // namespace
