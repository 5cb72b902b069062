// The game record in PGN: the tags, the moves in standard algebraic notation as
// they were typed and played, the start of a game from an edited or loaded
// position, the result the board decides, and ~/chess.pgn written beside the
// listing. A game played by the real program reads back without an error in
// pgn-extract, a program written elsewhere (skipped when it is not installed).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "console_capture.h"
#include "e2e.h"
#include "game/game.h"
#include "playing.h"
#include "search/search.h"

namespace {

// 2026-12-21 12:00 UTC: the date of the games here, whatever the time zone.
int32_t gameDay() {
    return 1797854400;
}

class PgnTest : public ::testing::Test {
   protected:
    void SetUp() override {
        setUpPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        setTimeOfDaySource(gameDay);
        setenv("TZ", "UTC", 1);
        gameClock = GameClock{};
        gameClock.secondsPerMove = 5;
        captureOutput([] { resetGame(); });
        bookLines = nullptr;
    }
    void TearDown() override {
        setTimeOfDaySource(nullptr);
        setConsoleInput(nullptr);
    }
    // Types a move in one of the program's own forms for the human's side; in force mode
    // (swap) the roles change after it, so that the human types the other side's next.
    static void type(const char* move, bool swap = true) {
        int16_t word = 0;
        std::string shown =
            captureOutput([&] { EXPECT_EQ(playTypedMove(move, playMode, word), 1) << move; });
        EXPECT_EQ(shown.find("Illegal"), std::string::npos) << move;
        if (swap) std::swap(computer, opponent);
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
    static std::string tags(const char* white, const char* black, const char* result) {
        return std::string("[Event \"Pawnlore game\"]\n[Site \"?\"]\n[Date \"2026.12.21\"]\n") +
               "[Round \"-\"]\n[White \"" + white + "\"]\n[Black \"" + black + "\"]\n[Result \"" +
               result + "\"]\n";
    }
};

TEST_F(PgnTest, ANewGameHasTheSevenTagsAndNoMoves) {
    EXPECT_EQ(pgn(), tags("Human", "Pawnlore", "*") + "\n*\n\n");
}

TEST_F(PgnTest, MovesAreWrittenAsTypedInStandardNotationWithTheResult) {
    // Fool's mate, typed for both sides.
    for (const char* m : {"f3", "e5", "g4", "Qh4"}) type(m);
    EXPECT_EQ(pgn(), tags("Human", "Human", "0-1") + "\n1. f3 e5 2. g4 Qh4# 0-1\n\n");
}

TEST_F(PgnTest, TheComputersMovesGoInTheRecordToo) {
    type("e4", false);
    depthLimit = 2;
    captureOutput([] { thinkAndMove(computer, normalMode); });
    ASSERT_EQ(gameLogLength, 2);
    const std::string text = pgn();
    const std::regex format(
        R"re(\[Event "Pawnlore game"\]\n[^]*\[White "Human"\]\n\[Black "Pawnlore"\]\n\[Result "\*"\]\n\n1\. e4 [NBRQK]?[a-h]?x?[a-h][1-8] \*\n\n)re");
    EXPECT_TRUE(std::regex_match(text, format)) << text;
}

TEST_F(PgnTest, AnEditedPositionGivesSetUpAndFenAndBlackMayMoveFirst) {
    // The editor: a white king and rook, a black king; the human plays Black.
    setConsoleInput("# c Ke8 c Ke1 Ra1 . ");
    computer = white;
    opponent = black;
    captureOutput([] { editPosition(); });
    type("Kd7");
    type("Ra7");
    const std::string text = pgn();
    EXPECT_EQ(text, tags("Human", "Human", "*") +
                        "[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/R3K3 b Q - 0 1\"]\n\n"
                        "1... Kd7 2. Ra7+ *\n\n");
}

TEST_F(PgnTest, ALoadedGameHoldsItsMovesFromTheStart) {
    type("e4");
    type("c5");
    char* buffer = nullptr;
    size_t size = 0;
    FILE* saved = open_memstream(&buffer, &size);
    ASSERT_TRUE(saveGameToFile(saved));
    const std::string file(buffer, size);
    std::free(buffer);
    captureOutput([] { resetGame(); });
    FILE* in = std::tmpfile();
    std::fwrite(file.data(), 1, file.size(), in);
    std::rewind(in);
    ASSERT_TRUE(loadGameFromFile(in));
    std::fclose(in);
    type("Nf3");
    EXPECT_EQ(pgn(), tags("Human", "Human", "*") + "\n1. e4 c5 2. Nf3 *\n\n");
    // Taking back goes on into the loaded moves, which stay in the record before it.
    takeBackQuietly();
    takeBackQuietly();
    EXPECT_EQ(pgn(), tags("Human", "Human", "*") + "\n1. e4 *\n\n");
}

// A refused move is no part of the record. This one would give check from a pinned piece:
// the notation's check test must never see it made, for the opponent could take a king.
TEST_F(PgnTest, ARefusedMoveLeavesNoTrace) {
    setUpPosition("4k3/4b3/7K/8/8/8/4R3/8 b - - 0 1");
    computer = white;
    opponent = black;
    startGameRecord(black);
    int16_t word = 0;
    const std::string shown =
        captureOutput([&] { EXPECT_EQ(playTypedMove("Bg5", playMode, word), 0); });
    EXPECT_NE(shown.find("Illegal Move!!"), std::string::npos);
    EXPECT_TRUE(boardIsConsistent());
    type("Kd8");
    EXPECT_NE(pgn().find("\n1... Kd8 *\n"), std::string::npos) << pgn();
}

TEST_F(PgnTest, ResultsAreTheBoardsOwn) {
    const struct {
        const char* name;
        std::vector<const char*> moves;
        const char* result;
    } games[] = {
        {"scholar's mate", {"e4", "e5", "Bc4", "Nc6", "Qh5", "Nf6", "Qf7"}, "1-0"},
        {"a stalemate",
         {"e3", "a5", "Qh5", "Ra6", "Qa5", "h5", "h4", "Rah6", "Qc7", "f6", "Qd7", "Kf7", "Qb7",
          "Qd3", "Qb8", "Qh7", "Qc8", "Kg6", "Qe6"},
         "1/2-1/2"},
        {"a third occurrence", {"Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6", "Ng1", "Ng8"}, "1/2-1/2"},
        {"a game going on", {"d4", "d5", "c4"}, "*"},
    };
    for (const auto& g : games) {
        SetUp();
        for (const char* m : g.moves) type(m);
        const std::string text = pgn();
        EXPECT_NE(text.find(std::string("[Result \"") + g.result + "\"]"), std::string::npos)
            << g.name << "\n"
            << text;
        EXPECT_EQ(text.substr(text.size() - std::strlen(g.result) - 2),
                  std::string(g.result) + "\n\n")
            << g.name;
    }
}

TEST_F(PgnTest, LongGamesWrapWithinEightyColumns) {
    // Knights out and back, castling on both sides by the way, for many moves.
    for (const char* m : {"e4", "e5", "Nf3", "Nc6", "Bc4", "Bc5", "O-O", "Nf6", "d3", "O-O"})
        type(m);
    for (int i = 0; i < 12; ++i)
        for (const char* m : {"Nh4", "Nh5", "Nf3", "Nf6", "Nc3", "Nb8", "Nb1", "Nc6"}) type(m);
    const std::string text = pgn();
    std::istringstream lines(text);
    int moveLines = 0;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 79u) << line;
        if (!line.empty() && line[0] != '[') ++moveLines;
    }
    EXPECT_GT(moveLines, 5);
    EXPECT_NE(text.find(" O-O "), std::string::npos);
}

TEST(PgnFile, WrittenBesideTheListingAndReadBackByPgnExtract) {
    const std::string home = makeTemporaryFolder();
    // A short game against the computer, then a mate the human types in force mode.
    const RunResult run = runProgram(PAWNLORE_BINARY, {"99"},
                                     "depth\n2\ne4\nd4\nlist\nnew\nforce\nf3\ne5\ng4\nQh4\nquit\n",
                                     home, 120, -1, home);
    ASSERT_EQ(run.status, 0);
    const std::string record = readFile(home + "/chess.pgn");
    ASSERT_FALSE(record.empty());
    EXPECT_NE(record.find("1. f3 e5 2. g4 Qh4# 0-1"), std::string::npos) << record;
    EXPECT_NE(record.find("[Result \"0-1\"]"), std::string::npos);
    // The listing keeps its format beside it.
    EXPECT_EQ(readFile(home + "/chess.lst").rfind("\n       score  depth", 0), 0u);

    std::string extract;
    for (const char* candidate : {"/usr/games/pgn-extract", "/usr/bin/pgn-extract"})
        if (access(candidate, X_OK) == 0) extract = candidate;
    if (extract.empty()) GTEST_SKIP() << "pgn-extract is not installed (.ci/install)";
    // A game played against the computer this time, read back as coordinate moves.
    const RunResult played = runProgram(
        PAWNLORE_BINARY, {"99"}, "depth\n2\ne4\nd4\nNc3\nNf3\nlist\nquit\n", home, 120, -1, home);
    ASSERT_EQ(played.status, 0);
    const RunResult read = runProgram(
        extract, {"-s", "-Wuci", "-o" + home + "/moves.txt", home + "/chess.pgn"}, "", home, 60);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.err, "") << "pgn-extract found faults";
    const std::string moves = readFile(home + "/moves.txt");
    // The moves pgn-extract read are those of the listing, ply by ply.
    std::vector<std::string> listed;
    std::istringstream listing(readFile(home + "/chess.lst"));
    const std::regex item(R"(([a-h][1-8][a-h][1-8]) +-?\d+ +\d+ +\d+ +\d+)");
    for (std::string line; std::getline(listing, line);)
        for (std::sregex_iterator it(line.begin(), line.end(), item), end; it != end; ++it)
            listed.push_back((*it)[1]);
    ASSERT_EQ(listed.size(), 8u) << readFile(home + "/chess.lst");
    std::string expected;
    for (const std::string& m : listed) expected += m + " ";
    EXPECT_NE(moves.find(expected + "*"), std::string::npos) << moves;
}

}  // namespace
