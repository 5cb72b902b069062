// The engine's start-up, its searches of the protocol front ends' game with a
// time plan in milliseconds, and the size of the transposition table.
#include "engine/engine.h"

#include <algorithm>
#include <cstdio>

#include "game/game.h"
#include "search/search.h"

namespace {

BookLine* bookAsRead = nullptr;
bool tablesBuilt = false;

// What answering costs beyond the search: reading the command, writing the move,
// the GUI's own reading of it.
constexpr int64_t answerOverheadMs = 30;
// Moves still expected when the clock is for the rest of the game.
constexpr int64_t expectedMovesWithIncrement = 25;
constexpr int64_t expectedMovesSuddenDeath = 30;
// The budgets of a search are 32-bit; no move needs more than a day.
constexpr int64_t longestMoveMs = 24 * 3600 * 1000LL;

SearchLimits limitsOf(const SearchRequest& request, int side) {
    SearchLimits limits;
    limits.unit = TimeUnit::milliseconds;
    const TimePlan plan = planTime(request);
    limits.infinite = !plan.timed;
    const bool continuing = continuesPonderedSearch(side);
    int64_t budget = plan.targetMs;
    if (continuing) budget = continuedBudget(budget, request.ponderedMs);
    limits.budget = int32_t(std::clamp<int64_t>(budget, -longestMoveMs, longestMoveMs));
    limits.hardLimit = plan.timed ? plan.hardMs : -1;
    limits.depth = int16_t(
        std::clamp(request.depth > 0 ? request.depth : int(depthLimit), 1, maxIterationDepth));
    limits.nodes = request.nodes;
    limits.ponder = request.ponder;
    limits.searchMoves = request.searchMoves;
    limits.searchMoveCount = request.searchMoveCount;
    return limits;
}

}  // namespace

EngineStart startEngine(EngineFiles files) {
    if (!tablesBuilt) {
        buildDistanceTables();
        buildMoveTables();
        tablesBuilt = true;
    }
    EngineStart start{BookStatus::missing, false};
    if (files == EngineFiles::workingFolder) {
        start.book = readOpeningBook();
        bookAsRead = bookLines;
        if (transpositionFile == nullptr) transpositionFile = std::fopen("./pawnlore.has", "r+b");
        start.transpositionFile = transpositionFile != nullptr;
    }
    return start;
}

BookLine* loadedBook() {
    return bookAsRead;
}

bool gameInBook() {
    return bookLines != nullptr;
}

void closeEngineFiles() {
    if (transpositionFile != nullptr) std::fclose(transpositionFile);
    transpositionFile = nullptr;
}

TimePlan planTime(const SearchRequest& request) {
    TimePlan plan{true, 0, 0};
    if (request.untimed) {
        plan.timed = false;
        return plan;
    }
    if (request.moveTimeMs > 0) {
        const int64_t fixed = std::min(request.moveTimeMs, longestMoveMs);
        const int64_t margin = std::min<int64_t>(fixed / 10, 200) + answerOverheadMs;
        plan.hardMs = std::max<int64_t>(fixed - margin, 0);
        plan.targetMs = plan.hardMs;
        return plan;
    }
    if (request.timeLeftMs < 0) {
        plan.timed = false;
        return plan;
    }
    const int64_t remaining = std::min(request.timeLeftMs, 1000 * longestMoveMs);
    const int64_t increment = std::clamp<int64_t>(request.incrementMs, 0, longestMoveMs);
    const int64_t expected = increment > 0 ? expectedMovesWithIncrement : expectedMovesSuddenDeath;
    const int64_t movesLeft =
        request.movesToGo > 0 ? std::min<int64_t>(request.movesToGo, 10000) : expected;
    const int64_t perControl =
        request.movesPerControl > 0 ? std::min<int64_t>(request.movesPerControl, 10000) : movesLeft;
    // Kept back: a twentieth of the clock (at most a second) and the cost of
    // answering for the next moves, so that a run of long moves cannot empty it.
    const int64_t reserve = std::min<int64_t>(remaining / 20, 1000) +
                            answerOverheadMs * std::min<int64_t>(movesLeft, 20);
    const int64_t available = std::max<int64_t>(remaining - reserve, 0);
    // The engine's own rule for a control, then three quarters of the increment.
    const int64_t budget = clockShare(available, movesLeft, perControl, 0) + increment * 3 / 4;
    plan.hardMs = std::min(3 * budget, available / 2);
    plan.targetMs = std::min(budget, plan.hardMs);
    return plan;
}

SearchResult searchGame(const SearchRequest& request, const SearchCallbacks& callbacks) {
    const int side = gameSideToMove();
    computer = int16_t(side);
    opponent = opposingSide[side];
    contempt = int16_t(std::clamp(request.contempt, -32000, 32000));
    randomness = int16_t(std::clamp(request.randomness, 0, 1000));
    modernSearch = request.modern;
    const SearchResult result = chooseMove(side, limitsOf(request, side), callbacks);
    // The console's own searches are always the classic ones.
    modernSearch = false;
    if (!request.ponder) {
        iterationDepth = 0;
    } else if (iterationDepth > 0) {
        --iterationDepth;
    }
    return result;
}

int searchDepth() {
    return iterationDepth;
}

void forgetPonderedSearch() {
    iterationDepth = 0;
}

void ponderHit(const SearchRequest& request, int64_t ponderedMs) {
    SearchRequest timed = request;
    timed.untimed = false;
    const TimePlan plan = planTime(timed);
    if (!plan.timed) return;
    const int64_t budget = continuedBudget(plan.targetMs, ponderedMs);
    timeSearchFromNow(int32_t(std::clamp<int64_t>(budget, -longestMoveMs, longestMoveMs)),
                      plan.hardMs);
}

bool setTableMegabytes(int64_t megabytes) {
    if (megabytes < 0) return false;
    uint64_t slots = transpositionSlots;
    const uint64_t bytes = uint64_t(std::min<int64_t>(megabytes, 1 << 20)) << 20;
    while (2 * (2 * slots) * sizeof(TranspositionEntry) <= bytes && 2 * slots <= (1u << 31))
        slots *= 2;
    return resizeTable(uint32_t(slots));
}
