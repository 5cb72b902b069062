// Taking back plies of the game from the game log: castling, captures, promotions, en passant,
// the exchange of roles and the clocks.
#include <gtest/gtest.h>

#include "board/board.h"
#include "game/game.h"
#include "playing.h"
#include "search/search.h"

namespace {

class TakeBackTest : public ::testing::Test {
   protected:
    void SetUp() override {
        gameClock.enabled = 0;
        computer = black;
        opponent = white;
        playFlags.gameOver = 0;
    }
};

// Each case plays its moves from the position, then takes back the last ones: every ply taken
// back must give exactly the board and derived state that stood before it.
TEST_F(TakeBackTest, EachPlyTakenBackRestoresTheBoardBeforeIt) {
    struct Case {
        const char* name;
        const char* fen;
        std::vector<const char*> moves;
    };
    const Case cases[] = {
        {"white castles king side", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", {"e1g1"}},
        {"black castles queen side", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", {"e8c8"}},
        {"a capture", "4k3/8/8/3p4/4P3/8/8/4K3 w - -", {"e4d5"}},
        {"a capture of a rook at home", "r3k2r/8/8/8/8/6n1/8/R3K2R b KQkq -", {"g3h1"}},
        {"white takes en passant", "4k3/3p4/8/4P3/8/8/8/4K3 b - -", {"d7d5", "e5d6"}},
        {"black takes en passant", "4k3/8/8/8/5p2/8/4P3/4K3 w - -", {"e2e4", "f4e3"}},
        {"a pawn walks up and promotes",
         "7k/8/8/8/8/8/4P3/K7 w - -",
         {"e2e4", "h8g8", "e4e5", "g8h8", "e5e6", "h8g8", "e6e7", "g8h8", "e7e8q"}},
        {"a black pawn promotes by capture",
         "K7/3p4/8/8/8/8/7k/4R3 b - -",
         {"d7d5", "a8b8", "d5d4", "b8a8", "d4d3", "a8b8", "d3d2", "b8a8", "d2e1n"}},
        {"promoted pieces step back and forth between the last two rows",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
         {"a2a4", "h7h6", "a4a5", "h6h5", "a5a6", "h5h4", "a6b7", "h4h3", "b7a8q", "h3g2", "a8b7",
          "g2h1q", "b7b8", "h1g2", "b8b7", "g2h1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setUpPosition(c.fen);
        std::vector<BoardSnapshot> before;
        for (const char* m : c.moves) {
            before.push_back(BoardSnapshot::take());
            playMove(m);
        }
        for (size_t i = c.moves.size(); i > 0; --i) {
            takeBackQuietly();
            ASSERT_EQ(gameLogLength, int(i - 1));
            EXPECT_TRUE(BoardSnapshot::take() == before[i - 1])
                << "after taking back " << c.moves[i - 1];
            EXPECT_EQ(enPassantSquare, -1);
        }
    }
}

TEST_F(TakeBackTest, AfterCastlingIsTakenBackTheSideMayCastleAgain) {
    setUpPosition("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
    playMove("e1c1");
    EXPECT_EQ(castlingMove(white, 4, 2, testMode), 0);
    takeBackQuietly();
    EXPECT_EQ(squarePiece[squareNamed("a1")], rook);
    EXPECT_EQ(squarePiece[squareNamed("d1")], noPiece);
    EXPECT_EQ(hasCastled[white], 0);
    EXPECT_EQ(castlingMove(white, 4, 2, testMode), 1);
    EXPECT_EQ(castlingMove(white, 4, 6, testMode), 1);
}

TEST_F(TakeBackTest, APieceOnTheLastRowKeepsItsKindUnlessItTracesToAPawn) {
    // A rook that was always a rook steps from a7 to a8: it stays a rook.
    setUpPosition("7k/R7/8/8/8/8/8/K7 w - -");
    playMove("a7a8");
    takeBackQuietly();
    EXPECT_EQ(squarePiece[squareNamed("a7")], rook);

    // A king that set out from its pawn row and reached the last row is never made a pawn.
    setUpPosition("7k/8/8/8/8/8/4K3/8 w - -");
    playMoves(
        {"e2e3", "h8g8", "e3e4", "g8h8", "e4e5", "h8g8", "e5e6", "g8h8", "e6e7", "h8g8", "e7e8"});
    takeBackQuietly();
    EXPECT_EQ(squarePiece[squareNamed("e7")], king);
    EXPECT_EQ(squareSide[squareNamed("e7")], white);

    // A promoted queen that later steps from the seventh row to the eighth again stays a queen:
    // the log traces it back to its promotion on e8, not on to e2.
    setUpPosition("7k/8/8/8/8/8/4P3/K7 w - -");
    playMoves({"e2e4", "h8g8", "e4e5", "g8h8", "e5e6", "h8g8", "e6e7", "g8h8", "e7e8q", "h8g8",
               "e8e7", "g8h8", "e7e8"});
    takeBackQuietly();
    EXPECT_EQ(squarePiece[squareNamed("e7")], queen);
    EXPECT_EQ(squareSide[squareNamed("e7")], white);
    // The same for Black, with the piece made by a promotion that captured.
    setUpPosition("K7/3p4/8/8/8/8/7k/4R3 b - -");
    playMoves({"d7d5", "a8b8", "d5d4", "b8a8", "d4d3", "a8b8", "d3d2", "b8a8", "d2e1n", "a8b8",
               "e1d3", "b8a8", "d3c1", "a8b8", "c1b3", "b8a8", "b3d2", "a8b8", "d2b1"});
    takeBackQuietly();
    EXPECT_EQ(squarePiece[squareNamed("d2")], knight);
    EXPECT_EQ(squareSide[squareNamed("d2")], black);
}

TEST_F(TakeBackTest, RolesAreExchangedAndTheMoverGetsItsMoveBack) {
    setUpPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    playMoves({"e2e4", "e7e5"});
    gameClock.enabled = 1;
    gameClock.movesLeft[white] = 39;
    gameClock.movesLeft[black] = 39;
    gameClock.secondsLeft[black] = 3500;
    playFlags.gameOver = 1;
    iterationDepth = 7;
    takeBackQuietly();
    EXPECT_EQ(computer, white);
    EXPECT_EQ(opponent, black);
    EXPECT_EQ(gameClock.movesLeft[black], 40);
    EXPECT_EQ(gameClock.movesLeft[white], 39);
    EXPECT_EQ(gameClock.secondsLeft[black], 3500);
    EXPECT_EQ(playFlags.gameOver, 0);
    EXPECT_EQ(iterationDepth, 0);
    // A second take-back ("remove") puts the roles back as they were.
    takeBackQuietly();
    EXPECT_EQ(computer, black);
    EXPECT_EQ(opponent, white);
    EXPECT_EQ(gameClock.movesLeft[white], 40);

    // Without a control the counts stay as they are.
    setUpPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    playMove("e2e4");
    gameClock.enabled = 0;
    gameClock.movesLeft[white] = -1;
    takeBackQuietly();
    EXPECT_EQ(gameClock.movesLeft[white], -1);
}

TEST_F(TakeBackTest, ALogEntryThatDidNotLeadToTheBoardIsLeftAlone) {
    struct Case {
        const char* name;
        const char* fen;
        GameLogEntry entry;
    };
    const Case cases[] = {
        // A castling whose castling side is no side would index past the side tables.
        {"castling by no side",
         "4k3/8/8/8/8/8/8/5RK1 w - -",
         {moveWordOf(4, 6), 0, 0, 0, 0, neutral, 0}},
        {"castling without the rook",
         "4k3/8/8/8/8/8/8/6K1 w - -",
         {moveWordOf(4, 6), 0, 0, 0, 0, white, 0}},
        {"a king that went two squares from elsewhere",
         "4k3/8/8/8/8/8/8/R2K4 w - -",
         {moveWordOf(1, 3), 0, 0, 0, 0, white, 0}},
        {"a move from an occupied square",
         "4k3/8/8/8/8/8/4P3/4K3 w - -",
         {moveWordOf(12, 4), 0, 0, 0, 0, neutral, 0}},
        {"a move to an empty square",
         "4k3/8/8/8/8/8/8/4K3 w - -",
         {moveWordOf(12, 28), 0, 0, 0, 0, neutral, 0}},
        {"a captured king",
         "8/8/8/8/8/8/8/k3K3 w - -",
         {moveWordOf(8, 0), 0, 0, 0, king, white, 0}},
        {"a captured piece of the mover's side",
         "4k3/8/8/8/8/8/8/4K3 w - -",
         {moveWordOf(3, 4), 0, 0, 0, rook, white, 0}},
        {"a capture that would make 17 pieces",
         "r1bqkbnr/pppppppp/8/8/3n4/8/PPPPPPPP/RNBQKBNR w - -",
         {moveWordOf(57, 27), 0, 0, 0, pawn, white, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setUpPosition(c.fen);
        for (int q = 0; q < 64; ++q) squareMoves[q] = 1;
        gameLog[1] = c.entry;
        gameLogLength = 1;
        BoardSnapshot before = BoardSnapshot::take();
        takeBackQuietly();
        EXPECT_EQ(gameLogLength, 1);
        EXPECT_TRUE(BoardSnapshot::take() == before);
        EXPECT_EQ(computer, black);
    }
}

}  // namespace
