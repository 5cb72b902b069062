// The engine's start-up, its searches of the protocol front ends' game with a
// time plan in milliseconds, and the size of the transposition table.
#include "engine/engine.h"

#include <algorithm>
#include <cstdio>

#include "book/polyglot.h"
#include "platform/platform.h"
#include "search/pvs.h"
#include "search/search.h"

namespace {

BookLine* bookAsRead = nullptr;
bool tablesBuilt = false;

// The most a move has been seen to cost beyond the search (see learnAnswerCost): raised at
// once, and halved with every move that costs less, so that a game on a quick GUI soon plans
// with what its answers really cost.
int64_t answerCostSeen = leastAnswerCostMs;
constexpr int64_t largestAnswerCostMs = 2000;

// The last timed search of the game's clock, to learn from the clock the GUI sends next.
struct TimedSearch {
    bool known = false;
    int side = white;
    int movesPlayed = 0;
    int64_t clockMs = 0;
    int64_t incrementMs = 0;
    int64_t searchMs = 0;
};
TimedSearch lastTimed;

// What a draw was worth to White in the searches whose results the transposition
// table holds: the contempt, turned for a Black engine.
int16_t tableDrawWorth = 0;

// The draws the table holds are worth what the contempt made them for the engine's
// side of then; with another worth they would pass for this search's own.
void keepTableDraws(int side, int16_t contempt) {
    const int16_t worth = side == white ? contempt : int16_t(-contempt);
    if (worth != tableDrawWorth) clearTable();
    tableDrawWorth = worth;
}
// Minor pieces alone against a bare king: the table is emptied before every search.
// Its scores were made with the evaluation prepared at an earlier root, and the slow
// mate of bishop and knight is driven by small steady differences of the evaluation,
// which those stale scores outweigh: with them the attacker can shuffle until the
// fifty moves are up. A queen's or rook's mate is quick, and the mates the table holds
// from the searches before help it.
void forgetStaleEndingScores() {
    for (int side = white; side <= black; ++side) {
        const uint64_t* pieces = pieceSquares[opposingSide[side]];
        if (rosterSize[side] == 0 && (pieces[pawn] | pieces[rook] | pieces[queen]) == 0)
            clearTable();
    }
}

// The answers whose cost a clock for the whole game keeps back.
constexpr int64_t keptAnswers = 40;
// A control period longer than this many moves is planned as if it had this many.
constexpr int64_t longestHorizon = 50;
// The budgets of a search are 32-bit; no move needs more than a day.
constexpr int64_t longestMoveMs = 24 * 3600 * 1000LL;

// The moves a clock for the rest of the game is shared over, fewer as the game goes
// on, so that the middlegame gets a fair share, a game decided late still finds time
// for its last moves and a long one leaves little of its clock unused. Without an
// increment the clock must last however long the game goes on: 24 moves at the
// start, one fewer every four moves played, never fewer than 16. An increment
// refills the clock after every move: 20, one fewer every three moves, at least 10.
int64_t expectedMovesLeft(int movesPlayed, bool increment) {
    const int64_t played = std::max(movesPlayed, 0);
    if (increment) return std::max<int64_t>(20 - played / 3, 10);
    return std::max<int64_t>(24 - played / 4, 16);
}

// What the engine's last move cost beyond its search, as the GUI's clock shows it:
// the clock it had, with the increment, less the search's own time and the clock it
// has now. Reading a long game's moves, a loaded machine, an adapter between GUI and
// engine can make this far more than the least cost assumed.
void learnAnswerCost(const SearchRequest& request, int side, int movesPlayed) {
    if (!lastTimed.known || lastTimed.side != side || movesPlayed != lastTimed.movesPlayed + 1 ||
        request.timeLeftMs < 0 || request.untimed)
        return;
    const int64_t cost =
        lastTimed.clockMs + lastTimed.incrementMs - request.timeLeftMs - lastTimed.searchMs;
    // A new control period adds its base time: nothing to learn from that move.
    if (cost < 0 || cost > largestAnswerCostMs) return;
    answerCostSeen = std::max({cost, answerCostSeen / 2, leastShownAnswerCostMs});
}

SearchLimits limitsOf(const SearchRequest& request, int side) {
    SearchLimits limits;
    limits.unit = TimeUnit::milliseconds;
    const TimePlan plan = planTime(request, gameMovesBy(side), answerCostSeen);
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
    limits.halfmoveClock = gameHalfmoveClock();
    return limits;
}

// The book's most weighty move in the game's position after move, as a moveWord; 0 when
// it has none.
int16_t polyglotReply(const MoveNode& move) {
    if (!playGameMove(move)) return 0;
    MoveNode replies[maxMovesPerPosition];
    const int count = gameLegalMoves(replies);
    PolyglotChoice choices[maxMovesPerPosition];
    const int found =
        polyglotBookChoices(gameSideToMove(), replies, count, choices, maxMovesPerPosition);
    takeBackGameMoves(1);
    if (found == 0 || choices[0].weight == 0) return 0;
    return moveWordOf(choices[0].move.from, choices[0].move.to);
}

// The move of the Polyglot book for the game's position, among the moves the request
// allows, as the result of a search that did not search; false when the book has none.
bool polyglotResult(const SearchRequest& request, SearchResult& result) {
    MoveNode legal[maxMovesPerPosition];
    int count = gameLegalMoves(legal);
    if (request.searchMoveCount > 0) {
        int kept = 0;
        for (int i = 0; i < count; ++i) {
            for (int k = 0; k < request.searchMoveCount; ++k) {
                const MoveNode& asked = request.searchMoves[k];
                if (asked.from == legal[i].from && asked.to == legal[i].to &&
                    asked.flags == legal[i].flags) {
                    legal[kept++] = legal[i];
                    break;
                }
            }
        }
        count = kept;
    }
    MoveNode move;
    if (!polyglotBookMove(gameSideToMove(), legal, count, move)) return false;
    result = SearchResult{move, polyglotReply(move), 0, 0, 0, true};
    return true;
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
        if (transpositionFile == nullptr)
            transpositionFile = openRegularFile("./pawnlore.has", true);
        start.transpositionFile = transpositionFile != nullptr;
    }
    return start;
}

BookLine* loadedBook() {
    return bookAsRead;
}

bool gameInBook() {
    // A Polyglot book takes the place of the own book's lines.
    return bookLines != nullptr && !(gameWithBook() && polyglotBookSet());
}

void closeEngineFiles() {
    if (transpositionFile != nullptr) std::fclose(transpositionFile);
    transpositionFile = nullptr;
}

TimePlan planTime(const SearchRequest& request, int movesPlayed, int64_t answerCostMs) {
    const int64_t answerOverheadMs = std::clamp<int64_t>(answerCostMs, 0, largestAnswerCostMs);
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
    const int64_t horizon = request.movesToGo > 0
                                ? std::min<int64_t>(request.movesToGo, longestHorizon)
                                : expectedMovesLeft(movesPlayed, increment > 0);
    // The time of the moves planned for: the clock and the increments still to come,
    // less the cost of answering each of them and a twentieth of the clock, which
    // stays for the moves beyond them. A clock for the whole game also keeps what
    // the answers after them cost beyond their increments, for forty moves however
    // long the game goes on. An even share of it is the target of this move.
    const int64_t answersAfter =
        request.movesToGo > 0 ? 0 : std::max<int64_t>(keptAnswers - horizon, 0);
    const int64_t uncovered = std::max<int64_t>(answerOverheadMs - increment, 0);
    const int64_t pool = std::max<int64_t>(remaining - 2 * answerOverheadMs - remaining / 20 +
                                               (increment - answerOverheadMs) * (horizon - 1) -
                                               uncovered * answersAfter,
                                           0);
    const int64_t share = pool / horizon;
    // Never spent: twice the cost of this answer and a twentieth of the clock. The
    // last move before a control may use the rest, any other at most half of it and a
    // few times its share, so that searches that keep failing low cannot starve the
    // moves after them: twice when the clock must last the game, three times when an
    // increment or the next control will refill it.
    const int64_t spendable =
        std::max<int64_t>(remaining - 2 * answerOverheadMs - remaining / 20, 0);
    const int64_t ceiling = request.movesToGo == 1 ? spendable : spendable / 2;
    const bool refilled = request.movesToGo > 0 || increment > 0;
    plan.hardMs = std::min((refilled ? 3 : 2) * share, ceiling);
    plan.targetMs = std::min(share, plan.hardMs);
    return plan;
}

bool loadEvalFile(const char* path, const char*& why) {
    if (path[0] == 0) {
        useBuiltInNet();
        return true;
    }
    return useNetFile(path, why);
}

namespace {

// The search of the game's position (the book of the driver aside).
SearchResult searchPosition(const SearchRequest& request, const SearchCallbacks& callbacks) {
    const int side = gameSideToMove();
    SearchSettings settings;
    settings.computer = int16_t(side);
    settings.contempt = int16_t(std::clamp(request.contempt, -32000, 32000));
    settings.randomness = int16_t(std::clamp(request.randomness, 0, 1000));
    settings.modern = request.modern;
    // The protocols' searches check the longer key of the table's entries.
    settings.tableTags = true;
    // The protocols know the endings that cannot be won.
    settings.engineEndings = true;
    keepTableDraws(side, settings.contempt);
    forgetStaleEndingScores();
    const int movesPlayed = gameMovesBy(side);
    learnAnswerCost(request, side, movesPlayed);
    const int64_t startMs = steadyMilliseconds();
    const SearchContext context{side, limitsOf(request, side), callbacks, settings,
                                request.newSearch && request.netEval ? &netInUse() : nullptr};
    // Without the book for this search, the game stays in it for the next.
    BookLine* const book = bookLines;
    if (!request.useBook) bookLines = nullptr;
    const SearchResult result = request.newSearch ? pvs::chooseMove(context) : chooseMove(context);
    if (!request.useBook) bookLines = book;
    const bool clocked =
        request.timeLeftMs >= 0 && request.moveTimeMs <= 0 && !request.untimed && !request.ponder;
    lastTimed = TimedSearch{clocked,
                            side,
                            movesPlayed,
                            request.timeLeftMs,
                            request.incrementMs,
                            steadyMilliseconds() - startMs};
    // A pondered search leaves the depth it completed, which the next search of the
    // same position goes on from.
    if (!request.ponder) {
        iterationDepth = 0;
    } else if (iterationDepth > 0) {
        --iterationDepth;
    }
    return result;
}

}  // namespace

SearchResult searchGame(const SearchRequest& request, const SearchCallbacks& callbacks) {
    // A Polyglot book takes the place of the engine's own book.
    const bool polyglot = request.useBook && gameWithBook() && polyglotBookSet();
    SearchResult fromBook;
    if (polyglot && polyglotResult(request, fromBook)) {
        iterationDepth = 0;
        return fromBook;
    }
    BookLine* const ownBook = bookLines;
    if (polyglot) bookLines = nullptr;
    SearchResult result = searchPosition(request, callbacks);
    if (polyglot) bookLines = ownBook;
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
    const TimePlan plan = planTime(timed, gameMovesBy(gameSideToMove()), answerCostSeen);
    if (!plan.timed) return;
    const int64_t budget = continuedBudget(plan.targetMs, ponderedMs);
    timeSearchFromNow(int32_t(std::clamp<int64_t>(budget, -longestMoveMs, longestMoveMs)),
                      plan.hardMs);
}

int64_t answerCost() {
    return answerCostSeen;
}

bool setTableMegabytes(int64_t megabytes) {
    if (megabytes < 0) return false;
    uint64_t slots = transpositionSlots;
    const uint64_t bytes = uint64_t(std::min<int64_t>(megabytes, 1 << 20)) << 20;
    while (2 * (2 * slots) * sizeof(TranspositionEntry) <= bytes && 2 * slots <= (1u << 31))
        slots *= 2;
    if (!resizeTable(uint32_t(slots))) return false;
    // The new search's table takes the megabytes asked for (0: its default size).
    return megabytes == 0 || pvs::sharedTable().resize(size_t(megabytes));
}
