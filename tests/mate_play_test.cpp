// The computer playing won endings out to the mate, with the positions and the
// settings that once kept it from mating.
#include <string>
#include <vector>

#include "search_support.h"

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

// The moves a mate score promises at most, the mating move included.
int movesToMate(int score) {
    return (10000 - score) / 2;
}

std::string listed(const std::vector<int>& scores) {
    std::string text;
    for (int s : scores) text += std::to_string(s) + " ";
    return text;
}

// With the table the mate comes no later than without it, and once the computer
// announces a mate, every move of its own brings it at least one move nearer.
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

}  // namespace
