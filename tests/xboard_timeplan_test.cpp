// The time plan of the xboard program: whole games played on paper at the worst
// (every move as long as its hard limit allows) never run out of time, the
// increment is partly spent, and the engine's own clocks give the same budget.
#include <gtest/gtest.h>

#include "game/game.h"
#include "search/search.h"
#include "xboard/timeplan.h"

namespace {

struct ControlCase {
    const char* name;
    TimeControl control;
    int moves;
    int hardEvery;  // every this many moves take as long as allowed; the others their target
};

// Repeating controls and increments: every move as long as allowed, for 300 moves.
// Sudden death: a fixed cost per answer empties any clock at last, so a long game
// of moves at their target, with a long one every few moves.
const ControlCase controls[] = {
    {"40 moves in 1 minute", {40, 60000, 0, 0}, 300, 1},
    {"40 moves in 10 seconds", {40, 10000, 0, 0}, 300, 1},
    {"40 moves in 2 hours", {40, 7200000, 0, 0}, 300, 1},
    {"1 move in 5 seconds", {1, 5000, 0, 0}, 300, 1},
    {"2 minutes + 12 seconds", {0, 120000, 12000, 0}, 300, 1},
    {"5 seconds + 0.1 second", {0, 5000, 100, 0}, 300, 1},
    {"90 minutes + 30 seconds", {0, 5400000, 30000, 0}, 300, 1},
    {"no base, 2 seconds a move", {0, 0, 2000, 0}, 300, 1},
    {"sudden death 5 minutes", {0, 300000, 0, 0}, 100, 3},
    {"sudden death 1 minute", {0, 60000, 0, 0}, 100, 3},
    {"sudden death 10 seconds", {0, 10000, 0, 0}, 60, 3},
};

// The latency the GUI adds to each answer on top of the search, beyond the hard limit.
constexpr int64_t latencyMs = 20;

TEST(XboardTimePlan, LongGamesNeverRunOutOfTime) {
    for (const ControlCase& c : controls) {
        int64_t clock = c.control.baseMs + (c.control.baseMs == 0 ? c.control.incrementMs : 0);
        for (int move = 0; move < c.moves; ++move) {
            const MovePlan plan = planMove(c.control, clock, move);
            ASSERT_LE(plan.targetMs, plan.hardMs) << c.name;
            ASSERT_GE(plan.targetMs, 0) << c.name;
            clock -= (move % c.hardEvery == 0 ? plan.hardMs : plan.targetMs) + latencyMs;
            ASSERT_GE(clock, 0) << c.name << ", move " << move + 1;
            clock += c.control.incrementMs;
            if (c.control.movesPerControl > 0 && (move + 1) % c.control.movesPerControl == 0)
                clock += c.control.baseMs;
        }
    }
}

TEST(XboardTimePlan, UsesItsTimeWhenThereIsTime) {
    // Far from the end of the clock a move gets a fair share, not a token one.
    for (const ControlCase& c : controls) {
        if (c.control.baseMs < 60000) continue;
        const MovePlan plan = planMove(c.control, c.control.baseMs, 0);
        const int moves = c.control.movesPerControl > 0 ? c.control.movesPerControl : 40;
        EXPECT_GT(plan.targetMs, c.control.baseMs / moves / 2) << c.name;
        EXPECT_LT(plan.targetMs, c.control.baseMs / 8 + c.control.incrementMs) << c.name;
    }
}

TEST(XboardTimePlan, SpendsPartOfTheIncrement) {
    const TimeControl control{0, 120000, 12000, 0};
    // With a low clock most of the increment is still used, never the whole clock.
    const MovePlan low = planMove(control, 10000, 60);
    EXPECT_GT(low.targetMs, 3000);
    EXPECT_LT(low.hardMs, 10000);
    // Playing on at the target, the clock neither runs out nor piles up the increments.
    int64_t clock = control.baseMs;
    for (int move = 0; move < 200; ++move) {
        clock += control.incrementMs - planMove(control, clock, move).targetMs - latencyMs;
        ASSERT_GT(clock, 0);
    }
    EXPECT_LT(clock, control.baseMs + 10 * control.incrementMs);
}

TEST(XboardTimePlan, PlacesTheMoveInItsControlPeriod) {
    const TimeControl control{40, 60000, 0, 0};
    EXPECT_EQ(planMove(control, 60000, 0).movesLeft, 40);
    EXPECT_EQ(planMove(control, 2000, 39).movesLeft, 1);
    EXPECT_EQ(planMove(control, 61000, 40).movesLeft, 40);
    // The last move before the control may take more than a middle one, within the clock.
    EXPECT_GT(planMove(control, 2000, 39).targetMs, planMove(control, 2000, 20).targetMs);
    EXPECT_LT(planMove(control, 2000, 39).hardMs, 2000);
}

TEST(XboardTimePlan, FixedTimePerMoveAnswersInsideIt) {
    for (int64_t ms : {100, 500, 1000, 2500, 30000}) {
        const MovePlan plan = planMove(TimeControl{40, 60000, 0, ms}, 0, 10);
        EXPECT_LT(plan.hardMs, ms);
        EXPECT_GE(plan.hardMs, ms / 2);
    }
}

TEST(XboardTimePlan, TheEnginesOwnBudgetLiesJustAboveThePlan) {
    // The engine's response time from the clocks the plan sets, in whole seconds:
    // above the target, so that the engine never stops first, by at most two seconds.
    const struct {
        TimeControl control;
        int64_t clock;
        int moves;
    } cases[] = {
        {{40, 60000, 0, 0}, 60000, 0},      {{40, 3600000, 0, 0}, 3600000, 0},
        {{40, 3600000, 0, 0}, 900000, 30},  {{0, 300000, 0, 0}, 200000, 12},
        {{0, 120000, 12000, 0}, 90000, 20}, {{0, 5000, 100, 0}, 300, 50},
        {{40, 60000, 0, 1000}, 0, 5},       {{40, 60000, 0, 30000}, 0, 5},
    };
    iterationDepth = 0;
    for (const auto& c : cases) {
        const MovePlan plan = planMove(c.control, c.clock, c.moves);
        gameClock.enabled = 0;
        gameClock.secondsPerMove = plan.secondsPerMove;
        const int32_t engineMs = 1000 * responseTime(white, normalMode);
        EXPECT_GT(engineMs, plan.targetMs) << c.clock;
        EXPECT_LE(engineMs, plan.targetMs + 2000) << c.clock;
    }
}

}  // namespace
