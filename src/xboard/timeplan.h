// The time of one move under the GUI's time control: what to aim at, the latest
// moment to answer, and the engine's own clocks in whole seconds.
#pragma once

#include <algorithm>
#include <cstdint>

// The control as the GUI gives it with "level MPS BASE INC" or "st SECONDS".
struct TimeControl {
    int32_t movesPerControl = 40;  // 0: the base time is for all the moves of the game
    int64_t baseMs = 5 * 60000;
    int64_t incrementMs = 0;
    int64_t fixedMs = 0;  // a fixed time per move ("st"); 0 when the control above holds
};

struct MovePlan {
    int64_t targetMs;  // the time the move should take
    int64_t hardMs;    // the move is answered before this, whatever the search is doing
    // The engine's clocks. It thinks for secondsPerMove, whole seconds a little above
    // the target, so that its own stops, a second at a time, never come before those
    // of the plan, which follow the same rules to the millisecond.
    int16_t movesPerControl;
    int16_t minutesPerControl;
    int16_t movesLeft;
    int32_t secondsLeft;
    int32_t secondsPerMove;
};

// The engine's response time for a planned move: the target rounded up and a second more.
inline int32_t engineSecondsFor(int64_t targetMs) {
    return int32_t(std::clamp<int64_t>((targetMs + 999) / 1000 + 1, 1, 100000000));
}

// What answering costs beyond the search: reading the command, writing the move,
// the GUI's own reading of it.
constexpr int64_t answerOverheadMs = 30;
// Moves still expected when the base time is for the whole game.
constexpr int32_t expectedMovesWithIncrement = 25;
constexpr int32_t expectedMovesSuddenDeath = 30;

// remainingMs: the engine's clock before the move; movesMade: its moves of the game
// so far (they place it in the control period).
inline MovePlan planMove(const TimeControl& control, int64_t remainingMs, int movesMade) {
    MovePlan plan{};
    plan.minutesPerControl = 1;
    if (control.fixedMs > 0) {
        const int64_t margin = std::min<int64_t>(control.fixedMs / 10, 200) + answerOverheadMs;
        plan.hardMs = std::max<int64_t>(control.fixedMs - margin, 0);
        plan.targetMs = plan.hardMs;
        plan.secondsPerMove = engineSecondsFor(plan.targetMs);
        return plan;
    }
    const int64_t remaining = std::max<int64_t>(remainingMs, 0);
    const int64_t increment = std::max<int64_t>(control.incrementMs, 0);
    const int32_t perControl =
        control.movesPerControl > 0
            ? std::min<int32_t>(control.movesPerControl, 10000)
            : (increment > 0 ? expectedMovesWithIncrement : expectedMovesSuddenDeath);
    const int32_t movesLeft =
        control.movesPerControl > 0 ? perControl - std::max(movesMade, 0) % perControl : perControl;
    // Kept back: a twentieth of the clock (at most a second) and the cost of
    // answering for the next moves, so that a run of long moves cannot empty it.
    const int64_t reserve = std::min<int64_t>(remaining / 20, 1000) +
                            answerOverheadMs * std::min<int32_t>(movesLeft, 20);
    const int64_t available = std::max<int64_t>(remaining - reserve, 0);
    // The engine's own rule for a control, in milliseconds: a share of the clock for
    // the moves left, more while many are left; then three quarters of the increment.
    const int64_t spread = 2 * int64_t(perControl) + 1;
    int64_t share = available / (movesLeft + 3);
    share += share * movesLeft / spread;
    const int64_t incrementShare = increment * 3 / 4;
    const int64_t budget = share + incrementShare;
    plan.hardMs = std::min(3 * budget, available / 2);
    plan.targetMs = std::min(budget, plan.hardMs);
    plan.movesPerControl = int16_t(perControl);
    plan.movesLeft = int16_t(movesLeft);
    plan.minutesPerControl = int16_t(std::clamp<int64_t>(control.baseMs / 60000, 1, 32767));
    plan.secondsLeft = int32_t(std::min<int64_t>(available / 1000, 1000000000));
    plan.secondsPerMove = engineSecondsFor(plan.targetMs);
    return plan;
}
