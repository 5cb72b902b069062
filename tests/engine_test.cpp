// The engine's interface: the game of the protocol front ends (positions from FEN
// and moves, refusals that change nothing, take-backs, repetitions), searches that
// choose without playing, the lines and mate distances the front ends show, and
// the size of the transposition table.
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/game.h"
#include "search_support.h"

namespace {

class EngineTest : public ::testing::Test {
   protected:
    static void SetUpTestSuite() { startEngine(EngineFiles::none); }
    void SetUp() override {
        setTimeOfDaySource(searchtest::frozenTime);
        newEngineGame(false);
    }
    void TearDown() override { setTimeOfDaySource(nullptr); }

    // The board as text, with the side to move and the castling and en passant state.
    static std::string boardKey() {
        std::string key;
        for (int q = 0; q < 64; ++q) key += char('A' + squareSide[q] * 8 + squarePiece[q]);
        for (int q = 0; q < 64; ++q) key += char('0' + (squareMoves[q] > 0));
        char state[80];
        std::snprintf(state, sizeof state, "%d %d %d %u %d", gameSideToMove(), enPassantSquare,
                      gamePlies(), unsigned(positionKey), gameLogLength);
        return key + state;
    }
    static std::string text(const MoveNode& move) {
        char name[6];
        coordinateText(move, name);
        return name;
    }
};

TEST_F(EngineTest, SetsPositionsFromFenAndMoves) {
    Refusal refusal;
    ASSERT_TRUE(setEngineGame(nullptr, "e2e4 e7e5 g1f3", false, refusal)) << refusal.text;
    EXPECT_EQ(gamePlies(), 3);
    EXPECT_EQ(gameSideToMove(), black);
    EXPECT_EQ(squarePiece[21], knight);
    // Castling both ways, en passant and a promotion to a knight.
    ASSERT_TRUE(setEngineGame("r3k2r/1P6/8/8/3p4/8/4P3/R3K2R w KQkq - 0 1",
                              "e1c1 e8g8 e2e4 d4e3 b7b8n", false, refusal))
        << refusal.text;
    EXPECT_EQ(squarePiece[2], king);
    EXPECT_EQ(squarePiece[3], rook);
    EXPECT_EQ(squarePiece[62], king);
    EXPECT_EQ(squarePiece[61], rook);
    EXPECT_EQ(squarePiece[28], noPiece) << "the pawn taken en passant is gone";
    EXPECT_EQ(squarePiece[20], pawn);
    EXPECT_EQ(squarePiece[57], knight);
    EXPECT_EQ(gameSideToMove(), black);
    for (int i = 0; i < gamePlies(); ++i) EXPECT_FALSE(text(gameMove(i)).empty());
    EXPECT_EQ(text(gameMove(4)), "b7b8n");
}

TEST_F(EngineTest, ARefusedPositionChangesNothing) {
    Refusal refusal;
    ASSERT_TRUE(setEngineGame(nullptr, "d2d4 d7d5", false, refusal));
    const std::string before = boardKey();
    const struct {
        const char* fen;
        const char* moves;
        const char* reason;
    } refused[] = {
        {nullptr, "d2d4 d7d5 e1d2 e8d7 d2e3 d7e6 e3e4 e6e5", "move 7 (e3e4)"},
        {nullptr, "e2e5", "move 1 (e2e5)"},
        {nullptr, "e2e4 e7e5 e1g1", "move 3 (e1g1)"},
        {nullptr, "e2e4 e7e5 e4e5q", "move 3 (e4e5q)"},
        {"8/8/8/8/8/8/8/8 w - - 0 1", "", "one king"},
        {"4k3/8/8/8/8/8/8/4K2R w Kq - 0 1", "", "castling"},
        {"4k3/8/8/8/8/8/4Q3/4K3 w - - 0 1", "", "in check"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - c6 0 1", "", "en passant"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(setEngineGame(c.fen, c.moves, false, refusal)) << c.moves;
        EXPECT_NE(std::strstr(refusal.text, c.reason), nullptr) << refusal.text;
        EXPECT_EQ(boardKey(), before) << c.moves;
    }
}

TEST_F(EngineTest, TakesMovesBackByPlayingTheGameAgain) {
    Refusal refusal;
    ASSERT_TRUE(setEngineGame(nullptr, "e2e4", false, refusal));
    const std::string afterOne = boardKey();
    ASSERT_TRUE(setEngineGame(nullptr, "e2e4 d7d5 e4d5 d8d5 b1c3", false, refusal));
    EXPECT_TRUE(takeBackGameMoves(4));
    EXPECT_EQ(boardKey(), afterOne);
    EXPECT_FALSE(takeBackGameMoves(2));
    EXPECT_EQ(boardKey(), afterOne);
    EXPECT_TRUE(takeBackGameMoves(1));
    EXPECT_EQ(gamePlies(), 0);
    EXPECT_EQ(gameSideToMove(), white);
}

TEST_F(EngineTest, CountsRepetitionsByTheRules) {
    Refusal refusal;
    // Knights out and back twice: the start position for the third time.
    ASSERT_TRUE(setEngineGame(nullptr, "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8", false, refusal));
    EXPECT_EQ(gameOccurrences(), 3);
    EXPECT_EQ(gameHalfmoveClock(), 8);
    // Kings out and back: the same squares, but without castling rights.
    ASSERT_TRUE(setEngineGame("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
                              "e1e2 e8e7 e2e1 e7e8 e1e2 e8e7 e2e1 e7e8", false, refusal));
    EXPECT_EQ(gameOccurrences(), 2);
    // A pawn move: nothing before it comes back, and the fifty-move count starts again.
    ASSERT_TRUE(setEngineGame(nullptr, "g1f3 g8f6 f3g1 f6g8 e2e4", false, refusal));
    EXPECT_EQ(gameOccurrences(), 1);
    EXPECT_EQ(gameHalfmoveClock(), 0);
    // The halfmove field of the record counts on.
    ASSERT_TRUE(setEngineGame("4k3/8/8/8/8/8/8/4K2R w K - 42 60", "h1h2", false, refusal));
    EXPECT_EQ(gameHalfmoveClock(), 43);
    EXPECT_EQ(gameMovesBy(white), 1);
    EXPECT_EQ(gameMovesBy(black), 0);
}

TEST_F(EngineTest, FindsMovesByTheirCoordinates) {
    Refusal refusal;
    ASSERT_TRUE(setEngineGame("4k3/1P6/8/8/8/8/8/R3K2R w KQ - 0 1", "", false, refusal));
    MoveNode move;
    ASSERT_TRUE(findGameMove("b7b8", move));
    EXPECT_EQ(text(move), "b7b8q") << "a promotion without a letter is one to a queen";
    ASSERT_TRUE(findGameMove("b7b8r", move));
    EXPECT_EQ(text(move), "b7b8r");
    ASSERT_TRUE(findGameMove("e1g1", move));
    EXPECT_TRUE(move.flags & castleFlag);
    for (const char* bad : {"", "e1", "e1e1", "b7b8k", "b7b8Q", "a1a9", "i1a1", "e1g1x", "e2e4"})
        EXPECT_FALSE(findGameMove(bad, move)) << bad;
}

TEST_F(EngineTest, ASearchChoosesAndPlaysNothing) {
    Refusal refusal;
    ASSERT_TRUE(setEngineGame(nullptr, "e2e4 e7e5 g1f3", false, refusal));
    const std::string before = boardKey();
    SearchRequest request;
    request.depth = 4;
    request.untimed = true;
    SearchResult result{};
    searchtest::quietly([&] { result = searchGame(request, SearchCallbacks{}); });
    EXPECT_EQ(boardKey(), before);
    EXPECT_EQ(result.depth, 4);
    EXPECT_GT(result.nodes, 0u);
    MoveNode moves[maxMovesPerPosition];
    const int count = gameLegalMoves(moves);
    bool legal = false;
    for (int i = 0; i < count; ++i)
        legal = legal || (moves[i].from == result.best.from && moves[i].to == result.best.to);
    EXPECT_TRUE(legal);
    // The expected reply is a move of White's after it.
    ASSERT_NE(result.reply, 0);
    EXPECT_EQ(squareSide[moveWordFrom(result.reply)] == white ||
                  moveWordFrom(result.reply) == result.best.to,
              true);
}

// The clock the GUI sends for the engine's next move shows what its last answer cost
// beyond the search; the engine plans with the highest cost it has seen lately.
TEST_F(EngineTest, TheCostOfAnsweringIsLearntFromTheClock) {
    Refusal refusal;
    ASSERT_TRUE(setEngineGame(nullptr, "e2e4 e7e5", false, refusal));
    SearchRequest request;
    request.timeLeftMs = 60000;
    request.depth = 2;
    SearchResult result{};
    searchtest::quietly([&] { result = searchGame(request, SearchCallbacks{}); });
    EXPECT_EQ(answerCost(), leastAnswerCostMs);
    ASSERT_TRUE(playGameMove(result.best));
    MoveNode reply;
    ASSERT_TRUE(findGameMove(result.best.to == 45 ? "b8c6" : "g8f6", reply));
    ASSERT_TRUE(playGameMove(reply));
    // A search of two plies takes a few milliseconds; the clock lost a second and a half.
    request.timeLeftMs = 58500;
    searchtest::quietly([&] { result = searchGame(request, SearchCallbacks{}); });
    EXPECT_GT(answerCost(), 1000);
    EXPECT_LE(answerCost(), 1500);
}

TEST_F(EngineTest, TheBookIsUsedFromTheStartPositionOnly) {
    int16_t moves[] = {moveWordOf(12, 28), moveWordOf(52, 36), 0};
    BookLine line{nullptr, moves};
    BookLine* const before = bookLines;
    Refusal refusal;
    // With no book read at start-up nothing is in use; a book in use follows the
    // start position, not a position set up from a record.
    ASSERT_TRUE(setEngineGame(nullptr, "", true, refusal));
    EXPECT_EQ(bookLines, loadedBook());
    bookLines = &line;
    SearchRequest request;
    request.depth = 3;
    SearchResult result{};
    searchtest::quietly([&] { result = searchGame(request, SearchCallbacks{}); });
    EXPECT_TRUE(result.fromBook);
    EXPECT_EQ(moveWordOf(result.best.from, result.best.to), moves[0]);
    EXPECT_EQ(result.reply, moves[1]);
    ASSERT_TRUE(setEngineGame("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w Qkq - 0 1", "", true,
                              refusal));
    EXPECT_EQ(bookLines, nullptr);
    bookLines = before;
}

TEST_F(EngineTest, ScoresInMovesToMate) {
    const struct {
        int score, moves;
    } cases[] = {{9998, 1},   {9996, 2}, {9997, 1},  {9001, 499}, {-9999, 0}, {-9997, -1},
                 {-9995, -2}, {9000, 0}, {-9000, 0}, {0, 0},      {250, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(isMateScore(c.score), c.score > 9000 || c.score < -9000) << c.score;
        EXPECT_EQ(movesToMate(c.score), c.moves) << c.score;
    }
}

TEST_F(EngineTest, LinesGetTheirPromotionLettersAndStopAtTheMate) {
    Refusal refusal;
    ASSERT_TRUE(setEngineGame("r3k3/1P6/8/3pP3/8/8/8/4K2R w Kq d6 0 1", "", false, refusal));
    const auto word = [](const char* t) {
        return moveWordOf((t[1] - '1') * 8 + (t[0] - 'a'), (t[3] - '1') * 8 + (t[2] - 'a'));
    };
    char shown[200];
    // En passant, a castling, a promotion, and a move that no longer fits the board.
    int16_t line[8] = {0, word("e5d6"), word("e8c8"), word("b7a8"), word("c8d7"), word("h8h7"), 0,
                       0};
    coordinateLine(line, white, 0, shown, sizeof shown);
    EXPECT_STREQ(shown, "e5d6 e8c8 b7a8q c8d7");
    // A line to a mate in one ends with the mating move.
    int16_t mate[5] = {0, word("h1h8"), word("e8d7"), word("e1e2"), 0};
    coordinateLine(mate, white, 9998, shown, sizeof shown);
    EXPECT_STREQ(shown, "h1h8");
    // A text with no room for a move is empty.
    coordinateLine(mate, white, 0, shown, 4);
    EXPECT_STREQ(shown, "");
}

TEST_F(EngineTest, TheTableGrowsByPowersOfTwo) {
    EXPECT_EQ(tableSlots, uint32_t(transpositionSlots)) << "the built-in size by default";
    const struct {
        int64_t megabytes;
        uint32_t slots;
    } cases[] = {{1, 32768}, {2, 65536}, {3, 131072}, {16, 524288}, {0, 2048}, {1, 32768}};
    for (const auto& c : cases) {
        ASSERT_TRUE(setTableMegabytes(c.megabytes)) << c.megabytes;
        EXPECT_EQ(tableSlots, c.slots) << c.megabytes;
        EXPECT_LE(2 * uint64_t(tableSlots) * sizeof(TranspositionEntry),
                  std::max<uint64_t>(uint64_t(c.megabytes) << 20, 2 * 2048 * 12));
    }
    // A result stored in the larger table is found there.
    positionKey = 0x12345;
    positionCheck = 77;
    storeInTable(white, 2, 40, 3, -100, 100, 0x0C1C);
    int16_t alpha = -100, beta = 100, score = 0;
    EXPECT_EQ(probeTable(white, 2, 3, alpha, beta, score), 1);
    EXPECT_EQ(score, 40);
    EXPECT_FALSE(setTableMegabytes(-1));
    ASSERT_TRUE(setTableMegabytes(0));
    EXPECT_EQ(tableSlots, uint32_t(transpositionSlots));
}

}  // namespace
