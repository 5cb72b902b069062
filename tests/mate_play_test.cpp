// The computer playing won positions out to the mate: endings in which the
// transposition table must keep the count of moves to the mate, and a mate given
// by a king move that uncovers a check.
#include <regex>
#include <string>
#include <vector>

#include "console_process.h"
#include "search_support.h"
#include "xboard_engine.h"

namespace {

using searchtest::hasLegalMove;
using searchtest::inCheck;
using searchtest::quietly;

// ---------------------------------------------------------------- mate distances

struct WonEnding {
    const char* name;
    const char* fen;
    int depth;
};

void PrintTo(const WonEnding& ending, std::ostream* out) {
    *out << ending.fen << " at depth " << ending.depth;
}

class WonEndingTest : public searchtest::SearchFixture,
                      public ::testing::WithParamInterface<WonEnding> {
   protected:
    // The computer plays both sides at a fixed depth until the game ends; the scores
    // of the winner's moves go to winnerScores. Returns the plies played.
    int playOut(int hash, std::vector<int>& winnerScores) {
        quietly([] { resetGame(); });
        bookLines = nullptr;
        playFlags.hash = int16_t(hash);
        int side = position(GetParam().fen);
        const int winner = side;
        int plies = 0;
        while (!playFlags.gameOver && plies < 200) {
            const int16_t before = gameLogLength;
            think(side, GetParam().depth);
            if (gameLogLength == before) break;
            if (side == winner) winnerScores.push_back(gameLog[gameLogLength].score);
            ++plies;
            side = opposingSide[side];
        }
        EXPECT_TRUE(inCheck(side) && !hasLegalMove(side)) << "the game ends in mate";
        return plies;
    }
};

// The moves a mate score promises at most, the mating move included; a score one
// short of a mate's, the bound a table entry can give, promises as many.
int movesToMate(int score) {
    return (10000 - score) / 2;
}

std::string listed(const std::vector<int>& scores) {
    std::string text;
    for (int s : scores) text += std::to_string(s) + " ";
    return text;
}

// With the table the mate comes at most two moves later than without it, and once
// the computer announces a mate, every move of its own brings it at least one move
// nearer.
TEST_P(WonEndingTest, TheTableKeepsTheMateCountdown) {
    std::vector<int> withoutTable, withTable;
    const int pliesWithoutTable = playOut(0, withoutTable);
    const int pliesWithTable = playOut(1, withTable);
    EXPECT_LE(pliesWithTable, pliesWithoutTable + 4);
    int announced = 0;
    for (size_t i = 0; i < withTable.size(); ++i) {
        if (withTable[i] <= mateRange) continue;
        const int moves = movesToMate(withTable[i]);
        const int left = int(withTable.size() - i);
        EXPECT_LE(left, moves) << "move " << i + 1 << ": " << listed(withTable);
        if (announced > 0) {
            EXPECT_LT(moves, announced) << listed(withTable);
        }
        announced = moves;
    }
    EXPECT_EQ(announced, 1) << "the last move mates: " << listed(withTable);
}

INSTANTIATE_TEST_SUITE_P(
    KingAndRookOrQueen, WonEndingTest,
    ::testing::Values(WonEnding{"RookDepth5", "k7/8/8/8/8/8/8/6RK w - - 0 1", 5},
                      WonEnding{"RookDepth7", "k7/8/8/8/8/8/8/6RK w - - 0 1", 7},
                      WonEnding{"QueenDepth5", "8/3k4/8/8/8/8/8/1K5Q w - - 0 1", 5}),
    [](const ::testing::TestParamInfo<WonEnding>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- mates by the king

// The king steps off the d-file and uncovers the rook's check: the check is given by
// a piece that did not move, and the mate must not be taken for a stalemate.
constexpr const char* uncoveredMate = "2rkr3/2p5/6N1/3K4/8/8/PP4PP/3R4 w - - 0 1";

TEST(MateByTheKing, TheConsoleProgramPlaysIt) {
    const RunResult run = runConsole(
        {"5"}, "edit\n# Kd5 Rd1 Ng6 Pa2 Pb2 Pg2 Ph2 c Kd8 Rc8 Re8 Pc7 .\ndepth\n3\nwhite\nquit\n");
    EXPECT_EQ(run.status, 0);
    std::smatch found;
    const std::regex announced(
        "\033\\[17;46HMy move is: "
        "([a-h][1-8][a-h][1-8])\a?\033\\[K\033\\[24;46H([^\033]*)\033\\[K");
    ASSERT_TRUE(std::regex_search(run.output, found, announced));
    EXPECT_EQ(found[2].str(), "Computer mates!");
    TestBoard board;
    ASSERT_TRUE(board.setUp(uncoveredMate));
    ASSERT_TRUE(board.play(found[1].str())) << found[1];
    EXPECT_TRUE(board.checkmated()) << found[1];
}

TEST(MateByTheKing, TheXboardEnginePlaysIt) {
    TemporaryHome home;
    XboardEngine engine(home.path());
    ASSERT_TRUE(engine.running());
    for (const char* command : {"xboard", "protover 2", "new", "force"}) engine.send(command);
    engine.send(std::string("setboard ") + uncoveredMate);
    engine.send("sd 4");
    engine.send("go");
    const auto line = engine.waitFor("move ", 30000);
    ASSERT_TRUE(line) << engine.transcript();
    TestBoard board;
    ASSERT_TRUE(board.setUp(uncoveredMate));
    ASSERT_TRUE(board.play(line->substr(5))) << *line;
    EXPECT_TRUE(board.checkmated()) << *line;
    const auto result = engine.readLine(10000);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "1-0 {White mates}");
}

}  // namespace
