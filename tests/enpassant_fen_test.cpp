// The en passant square of a position record: it stands for a pawn that has just gone two
// squares, so the pawn stands in front of it and the square it passed and the square it came
// from are both empty. Any other en passant square is refused with the position left as it
// was.
#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "e2e.h"
#include "game/game.h"
#include "playing.h"

namespace {

TEST(EnPassantInARecord, OnlyAPawnThatCanHaveJustGoneTwoSquares) {
    struct Case {
        const char* fen;
        int enPassant;  // the square the record gives the game, -1 for a refused record
    };
    const Case cases[] = {
        // A white pawn on d5 may take the black pawn that went from e7 to e5.
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1", 44},
        // A black pawn on d4 may take the white pawn that went from e2 to e4.
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", 20},
        // The start square holds a piece of either side: that pawn cannot have come from it.
        {"4k3/4r3/8/3Pp3/8/8/8/4K3 w - e6 0 1", -1},
        {"4k3/4N3/8/3Pp3/8/8/8/4K3 w - e6 0 1", -1},
        {"4k3/4p3/8/3Pp3/8/8/8/4K3 w - e6 0 1", -1},
        {"4k3/8/8/8/3pP3/8/4N3/4K3 b - e3 0 1", -1},
        {"4k3/8/8/8/3pP3/8/4b3/4K3 b - e3 0 1", -1},
        {"4k3/8/8/8/pP6/8/1R6/4K3 b - b3 0 1", -1},
        // The square passed is taken, or no pawn of the side that moved stands before it.
        {"4k3/8/4n3/3Pp3/8/8/8/4K3 w - e6 0 1", -1},
        {"4k3/8/8/3P1p2/8/8/8/4K3 w - e6 0 1", -1},
        {"4k3/8/8/3PP3/8/8/8/4K3 w - e6 0 1", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        setUpPosition("4k3/8/8/8/8/8/8/R3K3 w - -");
        const BoardSnapshot before = BoardSnapshot::take();
        int side = 7;
        const char* error = nullptr;
        const bool loaded = loadFen(c.fen, side, &error);
        EXPECT_EQ(loaded, c.enPassant >= 0) << (error ? error : "");
        if (loaded) {
            EXPECT_EQ(enPassantSquare, c.enPassant);
        } else {
            EXPECT_NE(error, nullptr);
            EXPECT_EQ(side, 7);
            EXPECT_EQ(enPassantSquare, -1);
            EXPECT_TRUE(BoardSnapshot::take() == before);
        }
    }
}

// A GUI that sends such a record hears why it is refused, and the move after it is not
// played as an en passant capture of a pawn that never passed.
TEST(EnPassantInARecord, TheProtocolsRefuseTheRecord) {
    const std::string home = makeTemporaryFolder();
    const RunResult uci = runProgram(
        PAWNLORE_UCI, {},
        "uci\nposition fen 4k3/4r3/8/3Pp3/8/8/8/4K3 w - e6 0 1 moves d5e6\nisready\nquit\n", home,
        60, -1, home);
    EXPECT_EQ(uci.status, 0);
    EXPECT_NE(uci.out.find("info string position refused, the position is not valid: en passant "
                           "square whose pawn cannot have come from its start square; the "
                           "position stays as it was\nreadyok\n"),
              std::string::npos)
        << uci.out;
    const RunResult xboard = runProgram(
        PAWNLORE_XBOARD, {},
        "xboard\nprotover 2\nsetboard 4k3/4r3/8/3Pp3/8/8/8/4K3 w - e6 0 1\nping 1\nquit\n", home,
        60, -1, home);
    EXPECT_EQ(xboard.status, 0);
    EXPECT_NE(xboard.out.find("tellusererror Illegal position\npong 1\n"), std::string::npos)
        << xboard.out;
}

}  // namespace
