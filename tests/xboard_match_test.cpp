// A match driver of our own: two pawnlore-xboard processes play each other over
// the protocol, as a tournament GUI would run them, with clocks kept here. Every
// move is checked with the program's move generator, no side may run out of time,
// and every result an engine claims must be true on the board.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "e2e.h"
#include "xboard_engine.h"

namespace {

struct Control {
    const char* level;  // the command that sets it
    int movesPerControl;
    long long baseMs;
    long long incrementMs;
};

struct GameReport {
    int plies = 0;
    std::string result;           // the result line claimed, or "" at the move cap
    long long lowestClockMs = 0;  // the lowest either clock came to after a move
};

class MatchTest : public ::testing::Test {
   protected:
    void SetUp() override { folder_ = makeTemporaryFolder(); }

    // Whether a claimed result holds in the position on the board.
    static bool claimHolds(TestBoard& board, const std::string& claim) {
        if (claim == "1-0 {White mates}") return board.side() == black && board.checkmated();
        if (claim == "0-1 {Black mates}") return board.side() == white && board.checkmated();
        if (claim == "1/2-1/2 {Stalemate}") return board.stalemated();
        if (claim == "1/2-1/2 {Draw by repetition}") return board.occurrences() >= 3;
        if (claim == "1/2-1/2 {Draw by fifty move rule}") return board.halfmoves() >= 100;
        if (claim == "1/2-1/2 {Insufficient material}") {
            int minors = 0;
            for (int q = 0; q < 64; ++q) {
                if (squarePiece[q] == pawn || squarePiece[q] == rook || squarePiece[q] == queen)
                    return false;
                if (squarePiece[q] == knight || squarePiece[q] == bishop) ++minors;
            }
            return minors <= 2;
        }
        return false;
    }
    static bool isResult(const std::string& line) {
        return line.rfind("1-0 ", 0) == 0 || line.rfind("0-1 ", 0) == 0 ||
               line.rfind("1/2-1/2 ", 0) == 0;
    }

    GameReport play(const Control& control, int maxPlies, const std::vector<std::string>& extra) {
        GameReport report;
        std::unique_ptr<XboardEngine> engines[2];
        long long clockMs[2] = {control.baseMs, control.baseMs};
        int movesMade[2] = {0, 0};
        report.lowestClockMs = control.baseMs;
        for (auto& e : engines) {
            e = std::make_unique<XboardEngine>(folder_);
            e->send("xboard");
            e->send("protover 2");
            auto features = e->waitFor("feature ", 10000);
            EXPECT_TRUE(features && features->find("done=1") != std::string::npos);
            e->send("new");
            e->send(control.level);
            for (const std::string& c : extra) e->send(c);
        }
        TestBoard board;
        std::string lastMove;
        while (report.plies < maxPlies) {
            const int side = board.side();
            XboardEngine& mover = *engines[side];
            mover.send("time " + std::to_string(clockMs[side] / 10));
            mover.send("otim " + std::to_string(clockMs[1 - side] / 10));
            const long long start = testClockMs();
            mover.send(report.plies == 0 ? "go" : "usermove " + lastMove);
            // Thinking lines and the like are passed over; a move or a result ends the wait.
            std::optional<std::string> line;
            for (;;) {
                line = mover.readLine(clockMs[side] + 5000);
                if (!line || line->rfind("move ", 0) == 0 || isResult(*line)) break;
                EXPECT_EQ(line->rfind("Error", 0), std::string::npos) << *line;
                EXPECT_EQ(line->rfind("Illegal", 0), std::string::npos) << *line;
            }
            const long long used = testClockMs() - start;
            if (!line) {
                ADD_FAILURE() << "no answer after ply " << report.plies;
                break;
            }
            if (isResult(*line)) {
                // A claim instead of a move: the opponent's move ended the game.
                EXPECT_TRUE(claimHolds(board, *line)) << *line;
                report.result = *line;
                break;
            }
            clockMs[side] -= used;
            EXPECT_GE(clockMs[side], 0) << "out of time at ply " << report.plies;
            clockMs[side] += control.incrementMs;
            if (control.movesPerControl > 0 && ++movesMade[side] % control.movesPerControl == 0)
                clockMs[side] += control.baseMs;
            report.lowestClockMs = std::min(report.lowestClockMs, clockMs[side]);
            lastMove = line->substr(5);
            EXPECT_TRUE(board.play(lastMove))
                << "illegal " << lastMove << " at ply " << report.plies;
            if (::testing::Test::HasFailure()) break;
            ++report.plies;
            // A move that ends the game is followed by its result.
            const bool over = board.checkmated() || board.stalemated() || board.halfmoves() >= 100;
            if (over) {
                auto result = mover.readLine(5000);
                EXPECT_TRUE(result && isResult(*result));
                if (result) {
                    EXPECT_TRUE(claimHolds(board, *result)) << *result;
                    report.result = *result;
                }
                break;
            }
        }
        for (auto& e : engines) {
            e->send("force");
            e->send("quit");
            EXPECT_EQ(e->waitExit(10000), 0);
        }
        return report;
    }

    std::string folder_;
};

TEST_F(MatchTest, TwoFastGamesAgainstItselfEndWithinTheClocks) {
    const Control forty{"level 40 0:10 0", 40, 10000, 0};
    const Control increment{"level 0 0:05 0.1", 0, 5000, 100};
    GameReport first = play(forty, 60, {"easy"});
    std::printf("40 moves in 10 s: %d plies, %s, lowest clock %lld ms\n", first.plies,
                first.result.empty() ? "move cap" : first.result.c_str(), first.lowestClockMs);
    // The second game thinks on the opponent's time and varies its play.
    GameReport second = play(increment, 60, {"hard", "random"});
    std::printf("5 s + 0.1 s: %d plies, %s, lowest clock %lld ms\n", second.plies,
                second.result.empty() ? "move cap" : second.result.c_str(), second.lowestClockMs);
    EXPECT_TRUE(first.plies == 60 || !first.result.empty());
    EXPECT_TRUE(second.plies == 60 || !second.result.empty());
}

}  // namespace
