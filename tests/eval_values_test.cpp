// The "p" and "debug" displays: numbers written over the squares of the board.
#include <cstring>
#include <string>

#include "display/display.h"
#include "e2e.h"
#include "eval_fixture.h"
#include "game/game.h"
#include "platform/platform.h"

namespace {

// The 64 numbers that "p" writes on the start position, square a1 first.
std::string startPositionValues() {
    const int firstRank[8] = {0, 9, 20, 0, -10, 20, 10, 0};
    const int secondRank[8] = {9, 9, 4, 0, 0, 4, 9, 9};
    std::string s;
    for (int q = 0; q < 64; ++q) {
        const int r = q >> 3, f = q & 7;
        s += "\033[" + std::to_string(2 * (7 - r) + 5) + ";" + std::to_string(5 * f + 4) + "H";
        char text[8] = "   ";
        if (r == 0 || r == 7) std::snprintf(text, sizeof text, "%3d ", firstRank[f]);
        if (r == 1 || r == 6) std::snprintf(text, sizeof text, "%3d ", secondRank[f]);
        s += text;
    }
    return s;
}

const char* const startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

class Inspection : public EvalTest {
   protected:
    void SetUp() override {
        EvalTest::SetUp();
        playFlags.reverse = 0;
        opponent = white;
        consoleFlush();
        testing::internal::CaptureStdout();
    }
    void TearDown() override {
        playFlags.reverse = 0;
        setConsoleInput(nullptr);
    }
    std::string output() {
        consoleFlush();
        return testing::internal::GetCapturedStdout();
    }
    // Where the number of square goes: row and column of the cursor sequence.
    static std::string place(int square, bool reversed = false) {
        int f = square & 7, r = square >> 3;
        if (reversed) f = 7 - f, r = 7 - r;
        return "\033[" + std::to_string(2 * (7 - r) + 5) + ";" + std::to_string(5 * f + 4) + "H";
    }
    static std::string number(int n) {
        char text[16];
        std::snprintf(text, sizeof text, "%3d ", n);
        return text;
    }
    // The 64 cursor moves and texts, square 0 first, that a display writes.
    static std::string squares(const std::string (&texts)[64], bool reversed = false) {
        std::string s;
        for (int q = 0; q < 64; ++q) s += place(q, reversed) + texts[q];
        return s;
    }
    struct Board {
        int16_t piece[64], side[64], roster[2][16], size[2];
    };
    static Board board() {
        Board b;
        std::memcpy(b.piece, squarePiece, sizeof b.piece);
        std::memcpy(b.side, squareSide, sizeof b.side);
        std::memcpy(b.roster, pieceRoster, sizeof b.roster);
        std::memcpy(b.size, rosterSize, sizeof b.size);
        return b;
    }
    static bool same(const Board& a, const Board& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
};

TEST_F(Inspection, ValuesOfTheStartPosition) {
    load(startFen);
    showValues();
    const std::string out = output();
    const std::string expected = startPositionValues() + "\033[5;46HScore= 10\033[K";
    EXPECT_EQ(out, expected);
}

TEST(InspectionCommand, PTypedToTheProgram) {
    const std::string home = makeTemporaryFolder();
    const RunResult r = runProgram(PAWNLORE_BINARY, {"5"}, "p\nquit\n", home);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(startPositionValues() + "\033[5;46HScore= 10"), std::string::npos);
}

TEST_F(Inspection, ReversedBoardPutsA1AtTheTopRight) {
    load(startFen);
    playFlags.reverse = 1;
    showValues();
    const std::string out = output();
    const std::string a1 = "\033[5;39H  0 ";  // a1's rook, first of the 64
    EXPECT_EQ(out.substr(0, a1.size()), a1);
    const std::string h8 = "\033[19;4H  0 ";  // h8's rook at the bottom left
    EXPECT_NE(out.find(h8), std::string::npos);
}

TEST_F(Inspection, WhiteQueenOnEverySquare) {
    load(startFen);
    const Board before = board();
    setConsoleInput("wq\n");
    showTestPieceValues();
    const std::string out = output();
    EXPECT_TRUE(same(before, board()));
    // e4: far from the black king and attacked by nothing.
    EXPECT_NE(out.find(place(sq("e4")) + "  0 "), std::string::npos);
    // e6: next to the black king's zone (12) but hung to the pawns (-8).
    EXPECT_NE(out.find(place(sq("e6")) + "  4 "), std::string::npos);
    EXPECT_NE(out.find(place(sq("d6")) + "  4 "), std::string::npos);
    // On the squares of black pieces the queen is scored as white's: on b8 it is hung
    // to the rook, on d8 to the king, next to which it earns 12.
    EXPECT_NE(out.find(place(sq("b8")) + " -8 "), std::string::npos);
    EXPECT_NE(out.find(place(sq("d8")) + "  4 "), std::string::npos);
    for (int q = 0; q < 64; ++q) EXPECT_NE(out.find(place(q)), std::string::npos) << q;
    EXPECT_EQ(out.find(place(0) + "   "), std::string::npos);
}

TEST_F(Inspection, NoColourShowsBlanks) {
    load(startFen);
    setConsoleInput("xq\n");
    showTestPieceValues();
    const std::string out = output();
    std::string texts[64];
    for (int q = 0; q < 64; ++q) texts[q] = "   ";
    EXPECT_NE(out.find(squares(texts)), std::string::npos);
}

TEST_F(Inspection, ColourWithoutAPieceShowsZeros) {
    bool first = true;
    for (const char* word : {"wz\n", "w\n", "B\n"}) {
        SCOPED_TRACE(word);
        if (!first) testing::internal::CaptureStdout();
        first = false;
        load(startFen);
        const Board before = board();
        setConsoleInput(word);
        showTestPieceValues();
        const std::string out = output();
        std::string texts[64];
        for (int q = 0; q < 64; ++q) texts[q] = "  0 ";
        EXPECT_NE(out.find(squares(texts)), std::string::npos);
        EXPECT_TRUE(same(before, board()));
    }
}

TEST_F(Inspection, TrialPieceForASideWithOnlyItsKing) {
    // Black has only its king: the trial piece still gets a roster slot.
    load("4k3/8/8/8/8/8/8/R3K3 w - -");
    const Board before = board();
    setConsoleInput("bn\n");
    showTestPieceValues();
    const std::string out = output();
    EXPECT_TRUE(same(before, board()));
    // A black knight on h8 at stage 10: centre 0, kings 5 - 7 and 5 - 3, outpost 8.
    EXPECT_NE(out.find(place(sq("h8")) + number(0 - 2 + 2 + 8)), std::string::npos);
}

TEST_F(Inspection, TrialSliderStopsAtThePawnWhoseSlotItTook) {
    // The trial rook takes white's first roster slot from the a2 pawn, which stays
    // on the board and still stops the rook's file: nothing seen through it to a7.
    load("7k/n7/8/8/8/8/P7/7K w - -");
    setConsoleInput("wr\n");
    showTestPieceValues();
    const std::string out = output();
    // Stage 10: 60, six moves along the first row 11, no black pawn on the a-file 4.
    EXPECT_NE(out.find(place(sq("a1")) + number(60 + 11 + 4)), std::string::npos);
}

TEST_F(Inspection, EndOfInputShowsBlanks) {
    load(startFen);
    setConsoleInput("");
    showTestPieceValues();
    const std::string out = output();
    EXPECT_NE(out.find(place(63) + "   "), std::string::npos);
}

}  // namespace
