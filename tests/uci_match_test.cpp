// A match driver of our own: two pawnlore-uci processes play each other as a
// match manager runs UCI engines, with the clocks kept here, under the controls
// GUIs use most: 1 minute for the game, 10 seconds + 0.1 second a move, 40 moves
// in 1 minute. Every move is checked with the program's move generator, the engines
// never complain about what they are sent, and neither runs out of time.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e.h"
#include "xboard_engine.h"

namespace {

struct Control {
    const char* name;
    int movesPerControl;  // 0: the base time is for the whole game
    long long baseMs;
    long long incrementMs;
    bool ponder;  // think on the opponent's time about the expected reply
};

struct GameReport {
    int plies = 0;
    const char* end = "move cap";
    long long lowestClockMs = 0;  // the lowest either clock came to after a move
};

class UciMatch : public ::testing::Test {
   protected:
    // The engines play from the book, so that the games differ, and avoid draws.
    void SetUp() override {
        folder_ = makeTemporaryFolder();
        std::filesystem::copy_file(PAWNLORE_SOURCE_DIR "/pawnlore.book",
                                   folder_ + "/pawnlore.book");
    }

    // The "go" arguments for the clocks; mover's moves made place it in its period.
    static std::string clocks(const Control& control, const long long clockMs[2], int movesMade) {
        std::string text =
            "wtime " + std::to_string(clockMs[0]) + " btime " + std::to_string(clockMs[1]);
        if (control.incrementMs > 0) {
            text += " winc " + std::to_string(control.incrementMs) + " binc " +
                    std::to_string(control.incrementMs);
        }
        if (control.movesPerControl > 0)
            text += " movestogo " +
                    std::to_string(control.movesPerControl - movesMade % control.movesPerControl);
        return text;
    }

    // Reads up to the engine's bestmove; "" when none comes in time. Any complaint
    // about the lines it was sent fails the test.
    static std::string bestMove(EngineProcess& engine, long long timeoutMs, std::string* ponder) {
        for (;;) {
            auto line = engine.readLine(timeoutMs);
            if (!line) return "";
            EXPECT_EQ(line->rfind("info string", 0), std::string::npos) << *line;
            if (line->rfind("bestmove ", 0) != 0) continue;
            const size_t at = line->find(" ponder ");
            if (ponder) *ponder = at == std::string::npos ? "" : line->substr(at + 8);
            return line->substr(9, line->find(' ', 9) - 9);
        }
    }

    GameReport play(const Control& control, int maxPlies) {
        GameReport report;
        std::unique_ptr<EngineProcess> engines[2];
        for (auto& e : engines) {
            e = std::make_unique<EngineProcess>(folder_, PAWNLORE_UCI);
            e->send("uci");
            EXPECT_TRUE(e->waitFor("uciok", 10000));
            if (control.ponder) e->send("setoption name Ponder value true");
            e->send("setoption name Contempt value 30");
            e->send("ucinewgame");
            e->send("isready");
            EXPECT_TRUE(e->waitFor("readyok", 10000));
        }
        long long clockMs[2] = {control.baseMs, control.baseMs};
        int movesMade[2] = {0, 0};
        report.lowestClockMs = control.baseMs;
        TestBoard board;
        std::string moves;         // the game so far, as "position" gives it
        std::string pondering[2];  // the game each engine thinks about, "" when none
        while (report.plies < maxPlies) {
            const int side = board.side();
            EngineProcess& mover = *engines[side];
            const long long start = testClockMs();
            std::string best, ponder;
            if (!pondering[side].empty() && pondering[side] == moves) {
                mover.send("ponderhit");
            } else {
                if (!pondering[side].empty()) {
                    // The opponent played another move: the pondering answer is dropped.
                    mover.send("stop");
                    EXPECT_FALSE(bestMove(mover, 5000, nullptr).empty());
                }
                mover.send("position startpos" + (moves.empty() ? "" : " moves" + moves));
                mover.send("go " + clocks(control, clockMs, movesMade[side]));
            }
            pondering[side].clear();
            best = bestMove(mover, clockMs[side] + 5000, &ponder);
            const long long used = testClockMs() - start;
            if (best.empty()) {
                ADD_FAILURE() << control.name << ": no answer after ply " << report.plies;
                break;
            }
            clockMs[side] -= used;
            EXPECT_GE(clockMs[side], 0) << control.name << ": out of time at ply " << report.plies;
            report.lowestClockMs = std::min(report.lowestClockMs, clockMs[side]);
            clockMs[side] += control.incrementMs;
            ++movesMade[side];
            if (control.movesPerControl > 0 && movesMade[side] % control.movesPerControl == 0)
                clockMs[side] += control.baseMs;
            EXPECT_TRUE(board.play(best)) << "illegal " << best << " at ply " << report.plies;
            if (::testing::Test::HasFailure()) break;
            moves += " " + best;
            ++report.plies;
            if (board.checkmated() || board.stalemated() || board.halfmoves() >= 100 ||
                board.occurrences() >= 3) {
                report.end = board.checkmated() ? "mate" : "draw";
                break;
            }
            // Thinking on the opponent's time about the reply it expects.
            if (control.ponder && !ponder.empty() && board.isLegal(ponder)) {
                pondering[side] = moves + " " + ponder;
                mover.send("position startpos moves" + pondering[side]);
                mover.send("go ponder " + clocks(control, clockMs, movesMade[side]));
            }
        }
        for (auto& e : engines) {
            e->send("quit");
            EXPECT_EQ(e->waitExit(10000), 0);
        }
        return report;
    }

    void playAndReport(const Control& control, int maxPlies) {
        const GameReport game = play(control, maxPlies);
        std::printf("%s: %d plies (%s), lowest clock %lld ms\n", control.name, game.plies, game.end,
                    game.lowestClockMs);
        // The game stopped at the cap or on the board, never before for a fault (which
        // play reports); a short mate from the book's lines is a real end.
        EXPECT_TRUE(game.plies == maxPlies || std::string(game.end) != "move cap")
            << control.name << ": " << game.plies << " plies";
    }

    std::string folder_;
};

TEST_F(UciMatch, OneMinuteForTheGame) {
    playAndReport({"1 minute", 0, 60000, 0, false}, 100);
}

TEST_F(UciMatch, TenSecondsAndATenthAMoveWithPondering) {
    playAndReport({"10 s + 0.1 s, pondering", 0, 10000, 100, true}, 140);
}

TEST_F(UciMatch, FortyMovesInOneMinute) {
    playAndReport({"40 moves in 1 minute", 40, 60000, 0, false}, 90);
}

}  // namespace
