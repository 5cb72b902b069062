// The board editor: the words it understands, the counts it leaves for castling, and the
// positions it will not leave behind.
#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "display/display.h"
#include "game/game.h"
#include "playing.h"
#include "search/search.h"

namespace {

constexpr const char* startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

class EditorTest : public ::testing::Test {
   protected:
    void SetUp() override {
        setUpPosition(startFen);
        computer = black;
        opponent = white;
    }
    void TearDown() override { setConsoleInput(nullptr); }

    // Runs the editor on typed words; returns its screen output.
    std::string edit(const char* typed) {
        setConsoleInput(typed);
        std::string out = capturedOutput(editPosition);
        setConsoleInput(nullptr);
        return out;
    }
    static std::string at(const char* square) {
        int q = squareNamed(square);
        if (squarePiece[q] == noPiece) return squareSide[q] == neutral ? "." : "?";
        return std::string(1, (squareSide[q] == white ? " PNBRQK" : " pnbrqk")[squarePiece[q]]);
    }
    static int pieceCount() {
        int n = 0;
        for (int q = 0; q < 64; ++q) n += squarePiece[q] != noPiece;
        return n;
    }
};

TEST_F(EditorTest, KingsAQueenAndTheCountsForCastling) {
    playMoves({"e2e4", "e7e5"});
    repetitionCount[white][7] = 2;
    iterationDepth = 4;
    std::string out = edit("# Ke1 c Ke8 c Qd1 .");
    EXPECT_EQ(pieceCount(), 3);
    EXPECT_EQ(at("e1"), "K");
    EXPECT_EQ(at("e8"), "k");
    EXPECT_EQ(at("d1"), "Q");
    for (int q = 0; q < 64; ++q) {
        bool asAtStart = squarePiece[q] == startPiece[q];
        EXPECT_EQ(squareMoves[q], asAtStart ? 0 : 10) << "square " << q;
    }
    EXPECT_EQ(squareMoves[squareNamed("e4")], 0);   // empty, as at the start
    EXPECT_EQ(squareMoves[squareNamed("a1")], 10);  // the rook is gone
    EXPECT_EQ(squareMoves[squareNamed("e2")], 10);  // so is the pawn
    EXPECT_EQ(gameLogLength, 0);
    EXPECT_EQ(lastIrreversiblePly, 1);
    EXPECT_EQ(repetitionCount[white][7], 0);
    EXPECT_EQ(iterationDepth, 0);
    EXPECT_EQ(rosterSize[white], 1);
    EXPECT_EQ(pieceRoster[black][0], squareNamed("e8"));
    EXPECT_EQ(material[white], 1200 + 1100);
    EXPECT_EQ(castlingMove(white, 4, 6, testMode), 0);  // no rook to castle with

    // With the rooks put back on their squares White may castle again.
    edit("Ra1 Rh1 xd1 .");
    EXPECT_EQ(castlingMove(white, 4, 6, testMode), 1);
    EXPECT_EQ(castlingMove(white, 4, 2, testMode), 1);

    EXPECT_NE(out.find("\033[3;46H.   Exit to main"), std::string::npos);
    EXPECT_NE(out.find("\033[4;46H#   Clear board"), std::string::npos);
    EXPECT_NE(out.find("\033[5;46Hc   Change sides"), std::string::npos);
    EXPECT_NE(out.find("\033[7;46HEnter piece & location: "), std::string::npos);
    EXPECT_NE(out.find("\033[6;46HEditing: White"), std::string::npos);
    EXPECT_NE(out.find("\033[6;46HEditing: Black"), std::string::npos);
    EXPECT_NE(out.find("\033[7;70H\033[K"), std::string::npos);
}

TEST_F(EditorTest, HowEachWordIsRead) {
    struct Case {
        const char* typed;
        const char* square;
        const char* expected;
    };
    const Case cases[] = {
        {"Ne4 .", "e4", "N"},  // a piece letter in either case, of the colour placed
        {"ne4 .", "e4", "N"},
        {"c ne4 .", "e4", "n"},
        {"Ce4 Ne4 .", "e4", "n"},  // 'C' switches the colour, and empties e4
        {"Qd1 .", "d1", "Q"},      // a placement replaces what stood there
        {"xe2 .", "e2", "."},      // no piece letter: the square is emptied
        {"Ne4 xe4 .", "e4", "."},
        {"Ze2 .", "e2", "."},
        {"ce2 .", "e2", "."},
        {".e2", "e2", "."},  // emptied, and the editor is left
        {"Ke9 Ki1 K Q4 .", "e1", "K"},
        {"Pa8 .", "a8", "P"},  // no placement is refused, not even a pawn on the last row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        setUpPosition("4k3/8/8/8/8/8/4P3/3RK3 w - -");
        edit(c.typed);
        EXPECT_EQ(at(c.square), c.expected);
        EXPECT_EQ(gameLogLength, 0);
    }

    // Words that name no square change nothing.
    setUpPosition(startFen);
    BoardSnapshot before = BoardSnapshot::take();
    edit("Ke9 Ki1 K e 9z1 .");
    EXPECT_TRUE(std::equal(before.piece, before.piece + 64, squarePiece));
    EXPECT_TRUE(std::equal(before.side, before.side + 64, squareSide));

    // "Ke1" and "ke1" place the king of the colour being placed.
    setUpPosition(startFen);
    edit("# ke1 c Ke8 .");
    EXPECT_EQ(at("e1"), "K");
    EXPECT_EQ(at("e8"), "k");
}

TEST_F(EditorTest, APositionTheBoardCannotHoldIsNotLeftBehind) {
    struct Case {
        const char* typed;
        const char* refusal;
    };
    const Case cases[] = {
        {"# Ke1 . c Ke8 .", "Each side needs one king"},
        {"Kd4 . xd4 .", "Each side needs one king"},
        {"c xe8 . Ke8 .", "Each side needs one king"},
        {"Pe4 . xe4 .", "At most 16 pieces a side"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        setUpPosition(startFen);
        std::string out = edit(c.typed);
        // The editor stayed for the words after the refused "." and then left a playable board.
        int kings[2] = {0, 0}, pieces[2] = {0, 0};
        for (int q = 0; q < 64; ++q) {
            if (squareSide[q] == neutral) continue;
            pieces[squareSide[q]] += 1;
            kings[squareSide[q]] += squarePiece[q] == king;
        }
        EXPECT_EQ(kings[white], 1);
        EXPECT_EQ(kings[black], 1);
        EXPECT_LE(pieces[white], 16);
        EXPECT_EQ(squarePiece[pieceRoster[white][0]], king);
        EXPECT_EQ(squarePiece[pieceRoster[black][0]], king);
        EXPECT_NE(out.find(messageBytes(c.refusal)), std::string::npos);
        // The colour comes back on that line, cleared of the refusal, after the next word.
        size_t refusal = out.find(messageBytes(c.refusal));
        size_t shownWhite = out.find("\033[6;46HEditing: White\033[K", refusal);
        size_t shownBlack = out.find("\033[6;46HEditing: Black\033[K", refusal);
        EXPECT_TRUE(shownWhite != std::string::npos || shownBlack != std::string::npos);
    }
}

TEST_F(EditorTest, AtTheEndOfInputThePositionBeforeEditingComesBack) {
    playMoves({"e2e4", "e7e5", "g1f3"});
    BoardSnapshot before = BoardSnapshot::take();
    edit("# Ke1 Qd4");
    EXPECT_TRUE(BoardSnapshot::take() == before);
    EXPECT_EQ(gameLogLength, 3);  // the game goes on as it was
    edit("# Ke1 c Ke8");
    EXPECT_TRUE(BoardSnapshot::take() == before);
    EXPECT_EQ(gameLogLength, 3);
}

TEST_F(EditorTest, LeavingTheEditorEmptiesTheLogForTakeBack) {
    playMoves({"e2e4", "e7e5"});
    edit("xb1 Nc3 .");
    EXPECT_EQ(gameLogLength, 0);
    EXPECT_EQ(at("c3"), "N");
}

}  // namespace
