// The time of the protocol front ends: whole games played on paper at the worst
// (every move as long as its hard limit allows) never run out of time, the
// increment is partly spent, a fixed time per move is kept, and a search timed in
// milliseconds stops where the console's search in whole seconds stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/engine.h"
#include "search_support.h"

namespace {

// A control as a GUI gives it: moves per period (0: the whole game), base and
// increment, or a fixed time per move.
struct Control {
    int movesPerControl;
    int64_t baseMs;
    int64_t incrementMs;
    int64_t fixedMs;
};

// What a front end asks with its clock at clockMs after movesMade moves.
SearchRequest requestOf(const Control& control, int64_t clockMs, int movesMade) {
    SearchRequest request;
    if (control.fixedMs > 0) {
        request.moveTimeMs = control.fixedMs;
        return request;
    }
    request.timeLeftMs = clockMs;
    request.incrementMs = control.incrementMs;
    if (control.movesPerControl > 0)
        request.movesToGo = control.movesPerControl - movesMade % control.movesPerControl;
    return request;
}

// The plan after movesMade moves of the engine with its clock at clockMs.
TimePlan planOf(const Control& control, int64_t clockMs, int movesMade) {
    return planTime(requestOf(control, clockMs, movesMade), movesMade, leastAnswerCostMs);
}

struct ControlCase {
    const char* name;
    Control control;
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
    {"10 seconds + 0.1 second", {0, 10000, 100, 0}, 300, 1},
    {"90 minutes + 30 seconds", {0, 5400000, 30000, 0}, 300, 1},
    {"no base, 2 seconds a move", {0, 0, 2000, 0}, 300, 1},
    {"sudden death 5 minutes", {0, 300000, 0, 0}, 100, 3},
    {"sudden death 1 minute", {0, 60000, 0, 0}, 100, 3},
    {"sudden death 10 seconds", {0, 10000, 0, 0}, 60, 3},
};

// The latency the GUI adds to each answer on top of the search, beyond the hard limit.
constexpr int64_t latencyMs = 20;

TEST(TimePlan, LongGamesNeverRunOutOfTime) {
    for (const ControlCase& c : controls) {
        int64_t clock = c.control.baseMs + (c.control.baseMs == 0 ? c.control.incrementMs : 0);
        for (int move = 0; move < c.moves; ++move) {
            const TimePlan plan = planOf(c.control, clock, move);
            ASSERT_TRUE(plan.timed) << c.name;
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

TEST(TimePlan, UsesItsTimeWhenThereIsTime) {
    // Far from the end of the clock a move gets a fair share, not a token one.
    for (const ControlCase& c : controls) {
        if (c.control.baseMs < 60000) continue;
        const TimePlan plan = planOf(c.control, c.control.baseMs, 0);
        const int moves = c.control.movesPerControl > 0 ? c.control.movesPerControl : 40;
        EXPECT_GT(plan.targetMs, c.control.baseMs / moves / 2) << c.name;
        EXPECT_LT(plan.targetMs, c.control.baseMs / 8 + c.control.incrementMs) << c.name;
    }
}

TEST(TimePlan, SpendsPartOfTheIncrement) {
    const Control control{0, 120000, 12000, 0};
    // With a low clock most of the increment is still used, never the whole clock.
    const TimePlan low = planOf(control, 10000, 60);
    EXPECT_GT(low.targetMs, 3000);
    EXPECT_LT(low.hardMs, 10000);
    // Playing on at the target, the clock neither runs out nor piles up the increments.
    int64_t clock = control.baseMs;
    for (int move = 0; move < 200; ++move) {
        clock += control.incrementMs - planOf(control, clock, move).targetMs - latencyMs;
        ASSERT_GT(clock, 0);
    }
    EXPECT_LT(clock, control.baseMs + 10 * control.incrementMs);
}

// The search's rules spend about the target over a game: more while its score
// falls, less when one move stands out. A long game played on paper at every
// target, at the short controls of engine matches, leaves little of its base
// unused by its 60th move, and a control period little at its end.
TEST(TimePlan, LongGamesLeaveLittleOfTheBaseUnused) {
    struct Case {
        const char* name;
        Control control;
    };
    const Case cases[] = {
        {"1 minute", {0, 60000, 0, 0}},
        {"10 seconds + 0.1 second", {0, 10000, 100, 0}},
        {"40 moves in 1 minute", {40, 60000, 0, 0}},
        {"5 minutes + 3 seconds", {0, 300000, 3000, 0}},
    };
    for (const Case& c : cases) {
        int64_t clock = c.control.baseMs;
        for (int move = 0; move < 60; ++move) {
            clock -= planOf(c.control, clock, move).targetMs + latencyMs;
            ASSERT_GT(clock, 0) << c.name << ", move " << move + 1;
            clock += c.control.incrementMs;
            const bool periodEnds =
                c.control.movesPerControl > 0 && (move + 1) % c.control.movesPerControl == 0;
            if (periodEnds) {
                EXPECT_LE(clock, c.control.baseMs / 10) << c.name << ", move " << move + 1;
                clock += c.control.baseMs;
            }
        }
        if (c.control.movesPerControl == 0) {
            EXPECT_LE(clock, c.control.baseMs / 10) << c.name;
        }
    }
}

// The budget for clock states of the match controls: a share of the clock that
// fits the moves still to be played, most of an increment on a low clock, and a hard
// limit that keeps the answer well inside what is left.
TEST(TimePlan, BudgetsForClockStates) {
    struct Case {
        const char* name;
        Control control;
        int64_t clockMs;
        int movesMade;
        int64_t fewestMs, mostMs;  // the target lies between them
    };
    const Case cases[] = {
        // A whole game's clock on the first move: about a twenty-fifth of it.
        {"1 minute, first move", {0, 60000, 0, 0}, 60000, 0, 2000, 3000},
        // Late in a game the same clock lasts fewer moves: a larger share.
        {"1 minute, move 60", {0, 60000, 0, 0}, 8000, 60, 8000 / 22, 8000 / 14},
        {"1 minute, move 30", {0, 60000, 0, 0}, 8000, 30, 8000 / 26, 8000 / 18},
        {"10 s + 0.1 s, first move", {0, 10000, 100, 0}, 10000, 0, 450, 650},
        // On a low clock most of the increment is spent, and a little of the clock.
        {"10 s + 0.1 s, move 60", {0, 10000, 100, 0}, 800, 60, 100, 160},
        {"10 s + 0.1 s, clock out", {0, 10000, 100, 0}, 50, 60, 0, 100},
        // A period's time over its moves; its last move may take nearly all that is left.
        {"40 in 1 minute, first move", {40, 60000, 0, 0}, 60000, 0, 1200, 1600},
        {"40 in 1 minute, move 39", {40, 60000, 0, 0}, 3000, 38, 1200, 1600},
        {"40 in 1 minute, move 40", {40, 60000, 0, 0}, 3000, 39, 2600, 2900},
    };
    for (const Case& c : cases) {
        const TimePlan plan = planOf(c.control, c.clockMs, c.movesMade);
        EXPECT_GE(plan.targetMs, c.fewestMs) << c.name;
        EXPECT_LE(plan.targetMs, c.mostMs) << c.name;
        EXPECT_LE(plan.targetMs, plan.hardMs) << c.name;
        EXPECT_LE(plan.hardMs, c.clockMs - 2 * latencyMs) << c.name;
    }
}

// Where every answer costs more than the least (an adapter between GUI and engine,
// a loaded machine, a long game's moves to read), a plan that knows the cost keeps
// a clock for the whole game alive for many more moves than one that does not.
TEST(TimePlan, ACostlierAnswerIsPlannedFor) {
    const Control control{0, 30000, 0, 0};
    constexpr int64_t costMs = 90;
    // The moves a game lasts with each move at its target and the answer's cost.
    auto movesLasted = [&](int64_t assumedCostMs) {
        int64_t clock = control.baseMs;
        for (int move = 0; move < 400; ++move) {
            const TimePlan plan = planTime(requestOf(control, clock, move), move, assumedCostMs);
            EXPECT_LE(plan.hardMs, std::max<int64_t>(clock - 2 * assumedCostMs, 0));
            clock -= plan.targetMs + costMs;
            if (clock < 0) return move;
        }
        return 400;
    };
    EXPECT_GE(movesLasted(costMs), 90);
    EXPECT_GT(movesLasted(costMs), movesLasted(leastAnswerCostMs) + 20);
}

TEST(TimePlan, TheLastMovesOfAPeriodMayTakeMore) {
    const Control control{40, 60000, 0, 0};
    const TimePlan last = planOf(control, 2000, 39);
    const TimePlan middle = planOf(control, 2000, 20);
    EXPECT_GT(last.targetMs, middle.targetMs);
    EXPECT_LT(last.hardMs, 2000);
    // A new period begins with the whole base time and all its moves.
    EXPECT_EQ(planOf(control, 61000, 40).targetMs, planOf(control, 61000, 0).targetMs);
}

TEST(TimePlan, FixedTimePerMoveAnswersInsideIt) {
    for (int64_t ms : {100, 500, 1000, 2500, 30000}) {
        const TimePlan plan = planOf(Control{40, 60000, 0, ms}, 0, 10);
        EXPECT_LT(plan.hardMs, ms);
        EXPECT_GE(plan.hardMs, ms / 2);
    }
}

TEST(TimePlan, NoClockAndNoFixedTimeIsNoLimit) {
    SearchRequest request;
    EXPECT_FALSE(planTime(request, 0, leastAnswerCostMs).timed);
    request.timeLeftMs = 5000;
    request.untimed = true;
    EXPECT_FALSE(planTime(request, 0, leastAnswerCostMs).timed);
}

// A clock that both units read alike: one unit for every 50 nodes searched.
int64_t unitsOfNodes() {
    return nodeCount / 50;
}
int32_t secondsOfNodes() {
    return int32_t(unitsOfNodes());
}

class OneRuleSet : public searchtest::SearchFixture {
   protected:
    void TearDown() override {
        setMillisecondSource(nullptr);
        SearchFixture::TearDown();
    }
    // One search of the position with the budget in the unit, from a clock at 0.
    SearchResult search(const char* fen, TimeUnit unit, int32_t budget) {
        const int side = position(fen);
        clearTable();
        nodeCount = 0;
        clockStart = 0;
        secondsElapsed = lastSecondsElapsed = 0;
        SearchLimits limits;
        limits.unit = unit;
        limits.budget = budget;
        limits.depth = 29;
        SearchResult result{};
        searchtest::quietly([&] { result = chooseMove(side, limits, SearchCallbacks{}); });
        return result;
    }
};

// The rules that grant and withdraw time are one: a search in milliseconds stops
// at the very node where the console's search in seconds stops, when both clocks
// show the same numbers.
TEST_F(OneRuleSet, MillisecondsAndSecondsStopAlike) {
    setTimeOfDaySource(secondsOfNodes);
    setMillisecondSource(unitsOfNodes);
    const char* const fens[] = {
        "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    for (const char* fen : fens) {
        for (int32_t budget : {40, 300}) {
            const SearchResult seconds = search(fen, TimeUnit::seconds, budget);
            const SearchResult milliseconds = search(fen, TimeUnit::milliseconds, budget);
            EXPECT_GT(seconds.depth, 1) << fen;
            EXPECT_LT(seconds.depth, 29) << fen << ": the clock must end the search";
            EXPECT_EQ(milliseconds.nodes, seconds.nodes) << fen << " budget " << budget;
            EXPECT_EQ(milliseconds.depth, seconds.depth) << fen << " budget " << budget;
            EXPECT_EQ(moveWordOf(milliseconds.best.from, milliseconds.best.to),
                      moveWordOf(seconds.best.from, seconds.best.to));
        }
    }
}

// The hard limit ends a search in milliseconds whatever the rules would grant, but
// never its first iteration.
TEST_F(OneRuleSet, HardLimitEndsTheSearch) {
    setMillisecondSource(unitsOfNodes);
    const int side =
        position("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    nodeCount = 0;
    SearchLimits limits;
    limits.unit = TimeUnit::milliseconds;
    limits.budget = 1000000;
    limits.hardLimit = 200;
    limits.depth = 29;
    SearchResult result{};
    searchtest::quietly([&] { result = chooseMove(side, limits, SearchCallbacks{}); });
    EXPECT_GE(result.depth, 2);
    EXPECT_LE(result.nodes, 50u * 200 + 100) << "stopped within an examination of the limit";
    EXPECT_GE(result.nodes, 50u * 200) << "not before the limit";
}

}  // namespace
