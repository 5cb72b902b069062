// The game record of a loaded game: the save file holds every ply from the start, so the
// record holds the whole game from there, as it held it before the save; where the plies
// cannot be played again, the record begins at the loaded position with the halfmove clock
// and the move number the game has reached.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/board.h"
#include "book/book.h"
#include "console_capture.h"
#include "e2e.h"
#include "game/game.h"
#include "playing.h"
#include "search/search.h"

namespace {

// 2026-12-21 12:00 UTC, for the record's date.
int32_t gameDay() {
    return 1797854400;
}

class LoadedRecordTest : public ::testing::Test {
   protected:
    void SetUp() override {
        setUpPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        setTimeOfDaySource(gameDay);
        gameClock = GameClock{};
        gameClock.secondsPerMove = 5;
        captureOutput([] { resetGame(); });
        bookLines = nullptr;
    }
    void TearDown() override {
        setTimeOfDaySource(nullptr);
        setConsoleInput(nullptr);
    }
    // Types moves for both sides, as in force mode.
    static void type(std::initializer_list<const char*> moves) {
        for (const char* move : moves) {
            int16_t word = 0;
            captureOutput([&] { EXPECT_EQ(playTypedMove(move, playMode, word), 1) << move; });
            std::swap(computer, opponent);
        }
    }
    static std::string pgn() {
        char* buffer = nullptr;
        size_t size = 0;
        FILE* file = open_memstream(&buffer, &size);
        EXPECT_TRUE(writePgnText(file));
        std::fclose(file);
        std::string text(buffer, size);
        std::free(buffer);
        return text;
    }
    static std::string saved() {
        char* buffer = nullptr;
        size_t size = 0;
        FILE* file = open_memstream(&buffer, &size);
        EXPECT_TRUE(saveGameToFile(file));
        std::string text(buffer, size);
        std::free(buffer);
        return text;
    }
    // A new game, then the saved one loaded over it.
    static void loadAfterANewGame(const std::string& text) {
        captureOutput([] { resetGame(); });
        FILE* file = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), file);
        std::rewind(file);
        ASSERT_TRUE(loadGameFromFile(file));
        std::fclose(file);
    }
};

// En passant, a capture that makes a knight, castling: the loaded game's record is the one
// the game had when it was saved, and goes on from there.
TEST_F(LoadedRecordTest, HoldsTheWholeGameFromTheStart) {
    type({"e4", "Nf6", "e5", "d5", "e5d6", "e6", "d6c7", "Bd6", "c7b8n", "o-o", "Nf3", "Bd7"});
    const std::string before = pgn();
    ASSERT_NE(before.find("\n1. e4 Nf6 2. e5 d5 3. exd6 e6 4. dxc7 Bd6 5. cxb8=N O-O 6. Nf3 Bd7 *"),
              std::string::npos)
        << before;
    const BoardSnapshot board = BoardSnapshot::take();
    loadAfterANewGame(saved());
    EXPECT_EQ(pgn(), before);
    EXPECT_TRUE(BoardSnapshot::take() == board);
    type({"Nc3"});
    EXPECT_NE(pgn().find(" 6. Nf3 Bd7 7. Nc3 *"), std::string::npos) << pgn();
}

// A game begun from a set-up position keeps that position and its moves.
TEST_F(LoadedRecordTest, AGameFromASetUpPositionKeepsItsStart) {
    setUpPosition("4k3/8/8/8/8/8/4P3/4K2R w K - 0 1");
    startGameRecord(white);
    type({"e4", "Kd7", "o-o", "Kc7", "Rf7"});
    const std::string before = pgn();
    ASSERT_NE(
        before.find("[FEN \"4k3/8/8/8/8/8/4P3/4K2R w K - 0 1\"]\n\n1. e4 Kd7 2. O-O Kc7 3. Rf7+ *"),
        std::string::npos)
        << before;
    loadAfterANewGame(saved());
    EXPECT_EQ(pgn(), before);
}

// A log that leads to the board backwards but cannot be played forwards (White castled
// through the rook's file): the record begins at the loaded position, four plies into the
// game and three after the last irreversible one.
TEST_F(LoadedRecordTest, WithoutItsMovesTheRecordHasTheRealClockAndMoveNumber) {
    setUpPosition("4kr2/8/8/8/8/8/8/4K2R w K - 0 1");
    playMoves({"e1g1", "e8d8", "f1f2", "d8e8"});
    lastIrreversiblePly = 1;
    computer = black;
    opponent = white;
    loadAfterANewGame(saved());
    EXPECT_EQ(gameLogLength, 4);
    const std::string record = pgn();
    EXPECT_NE(record.find("[SetUp \"1\"]\n[FEN \"4kr2/8/8/8/8/8/5R2/6K1 w - - 3 3\"]\n\n*\n"),
              std::string::npos)
        << record;
}

// The program itself: a game saved in one run and loaded in the next is written to chess.pgn
// from its first move.
TEST(LoadedRecord, TheProgramWritesTheWholeGameAfterGet) {
    const std::string home = makeTemporaryFolder();
    const RunResult first =
        runProgram(PAWNLORE_BINARY, {"5"}, "force\ne4\ne5\nNf3\nNc6\nsave\ngame\n\nquit\n", home,
                   60, -1, home);
    ASSERT_EQ(first.status, 0);
    std::remove((home + "/chess.pgn").c_str());
    const RunResult second =
        runProgram(PAWNLORE_BINARY, {"5"}, "get\ngame\n\nforce\nBb5\nquit\n", home, 60, -1, home);
    ASSERT_EQ(second.status, 0);
    const std::string record = readFile(home + "/chess.pgn");
    EXPECT_NE(record.find("\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 *\n"), std::string::npos) << record;
    EXPECT_EQ(record.find("[FEN"), std::string::npos) << record;
}

}  // namespace
