// The move selection driver: the root position, the book, iterative deepening
// inside aspiration windows, and the time rules that end a search. It chooses a
// move and plays nothing; what happens meanwhile goes to the front end through
// its callbacks.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "book/book.h"
#include "eval/eval.h"
#include "platform/platform.h"
#include "search/search.h"

int16_t principalVariation[maxPly];
int16_t hintMove;
constinit thread_local int16_t averageScore;
constinit thread_local int16_t scoreMargin;
int16_t rootRepetitions;
constinit thread_local int16_t selectiveDepth;

namespace {

// The root window, kept between calls so that a continued search goes on with it.
int16_t rootAlpha;
int16_t rootBeta;

// The position a ponder call searched. Only a call in that very position may
// continue the search; anywhere else the root list would not fit the board.
struct SearchedPosition {
    uint32_t key;
    uint32_t check;
    int16_t side;
    int16_t logLength;
};
SearchedPosition ponderedPosition;

// The running search: what it was asked (its side, its limits, its front end and its
// settings), the settings it put aside, and its millisecond clock.
SearchContext asked;
SearchSettings setAside;
int64_t startMs = 0;         // when the search (or its own time, after a ponder hit) began
int64_t usedMs = 0;          // milliseconds used, as last read
int64_t lastExaminedMs = 0;  // usedMs at the last full examination
int64_t reportMs = 0;        // when the search began, for the reports

// A response time beyond three years gains nothing, and the extra time granted
// on a failing search (ten times the budget) must stay a 32-bit number.
constexpr int64_t longestBudget = 100000000;
constexpr int16_t widestWindow = 15000;
constexpr int16_t firstWindow = 90;
constexpr uint32_t clockCheckInterval = 50;

int16_t windowBound(int value) {
    return int16_t(std::clamp<int>(value, -widestWindow, widestWindow));
}

}  // namespace

SearchSettings putSettingsInForce(const SearchSettings& settings) {
    const SearchSettings before = currentSettings();
    computer = settings.computer;
    opponent = opposingSide[settings.computer];
    contempt = settings.contempt;
    randomness = settings.randomness;
    modernSearch = settings.modern;
    tableTags = settings.tableTags;
    engineEndings = settings.engineEndings;
    return before;
}

namespace {

bool inPonderedPosition(int side) {
    return ponderedPosition.key == positionKey && ponderedPosition.check == positionCheck &&
           ponderedPosition.side == side && ponderedPosition.logLength == gameLogLength;
}

// The time used, in the search's unit, as of the last examination.
int64_t timeUsed() {
    return asked.limits.unit == TimeUnit::seconds ? secondsElapsed : usedMs;
}

// The principal variation as the front ends are given it: cut before its first
// move that is not legal in the position the moves before it lead to. A line ends
// in moves from the table, whose entries may belong to another position of the
// same check, or to the same pieces with other castling or en passant rights.
int16_t shownLine[maxPly];

const int16_t* legalLine() {
    int length = 0;
    while (length < maxPly - 2 && principalVariation[length + 1] != 0) ++length;
    const int kept = legalLineLength(asked.side, principalVariation + 1, length);
    shownLine[0] = 0;
    std::copy_n(principalVariation + 1, kept, shownLine + 1);
    shownLine[kept + 1] = 0;
    return shownLine;
}

void report(SearchEvent event, int score = 0, bool aboveWindow = false) {
    if (asked.callbacks.report == nullptr) return;
    SearchReport r;
    r.event = event;
    r.depth = iterationDepth;
    r.selectiveDepth = selectiveDepth;
    r.score = score;
    r.aboveWindow = aboveWindow;
    r.cutShort = playFlags.timeUp != 0;
    r.nodes = nodeCount;
    r.milliseconds = steadyMilliseconds() - reportMs;
    r.line = legalLine();
    asked.callbacks.report(r);
}

// The score of the second root move; with a single root move, a lost one, so
// that the search stops as for a single legal move.
int16_t secondRootScore() {
    return plyFirstNode[2] > 1 ? moveTree[1].score : int16_t(-noLegalReplyScore);
}

void lineToMateKillers() {
    for (int p = 1; p <= iterationDepth; ++p) mateKiller[p] = principalVariation[p];
}

void sortRootList(int from) {
    for (int i = from; i < plyFirstNode[2]; ++i) pickBestMove(i, plyFirstNode[2] - 1);
}

bool sameMove(const MoveNode& a, const MoveNode& b) {
    const int16_t promotion = promoteFlag | promoteKindMask;
    return a.from == b.from && a.to == b.to && (a.flags & promotion) == (b.flags & promotion);
}

// Keeps only the root moves the front end asked for, in their order of generation.
void keepSearchMoves() {
    if (asked.limits.searchMoveCount <= 0) return;
    int kept = plyFirstNode[1];
    for (int i = plyFirstNode[1]; i < plyFirstNode[2]; ++i) {
        for (int k = 0; k < asked.limits.searchMoveCount; ++k) {
            if (sameMove(moveTree[i], asked.limits.searchMoves[k])) {
                moveTree[kept++] = moveTree[i];
                break;
            }
        }
    }
    if (kept > plyFirstNode[1]) plyFirstNode[2] = int16_t(kept);
}

// A new search: a fresh root list, cleared ordering data and line, the first window
// around the static score, and the book. The book's expected reply goes to hint.
void startNewSearch(int side, int16_t score, int16_t& hint) {
    report(SearchEvent::searchStart);
    std::memset(historyTable, 0, sizeof historyTable);
    lastToSquare = -1;
    preferredMove = 0;
    for (int p = 0; p < maxPly; ++p) {
        mateKiller[p] = killer1[p] = killer2[p] = killer3[p] = 0;
        principalVariation[p] = 0;
    }
    rootAlpha = windowBound(score - firstWindow);
    rootBeta = windowBound(score + firstWindow);
    rootRepetitions = 0;
    plyFirstNode[1] = 0;
    MoveList(side, 1);
    keepSearchMoves();
    sortRootList(plyFirstNode[1]);
    // No move at all (a king walled in by its own blocked men): no legal move.
    if (plyFirstNode[2] == plyFirstNode[1])
        moveTree[0] = MoveNode{0, 0, -noLegalReplyScore, 0, exactFlag};
    if (bookLines != nullptr) {
        chooseBookMove(hint);
        if (bookLines != nullptr) playFlags.timeUp = 1;
    }
    nodeCount = 0;
    nextClockCheck = 0;
    evaluationCount = 0;
    averageScore = 0;
    scoreMargin = 20;
}

// After each iteration: more time when the result falls short of what the
// earlier iterations promised, none beyond the budget when one move stands out.
void judgeIterationTime(int16_t score) {
    const int margin = scoreMargin;
    if (score > averageScore - margin && score > secondRootScore() + 250) {
        budgetAdjustment = 0;
    } else if (score > averageScore - 3 * margin) {
        budgetAdjustment = moveBudget;
    } else {
        budgetAdjustment = 3 * moveBudget;
    }
}

// The plies from the root to the mate a score means, either way; 0 for a score
// outside the mate range.
int matePlies(int score) {
    if (score > mateRange) return noLegalReplyScore - score;
    if (score < -mateRange) return noLegalReplyScore + score;
    return 0;
}

// Whether the modern search may yet find a shorter mate than the score's, or a
// longer defence: a mate farther than the iteration's depth was seen through
// extensions and table hits, not by a search of every line to its length.
bool mateUnproven(int score) {
    return modernSearch && matePlies(score) > iterationDepth;
}

// In the modern search, a root move whose mate is not proven at the coming depth
// is searched again, so that a shorter mate behind it can show.
void reopenUnprovenMates() {
    if (!modernSearch) return;
    for (int i = plyFirstNode[1]; i < plyFirstNode[2]; ++i) {
        MoveNode& node = moveTree[i];
        if ((node.flags & drawFlag) == 0 && mateUnproven(node.score)) node.flags &= ~exactFlag;
    }
}

// Whether a new iteration would be in vain: the head's score is settled (a mate
// only once it is proven), only one move is playable, or half the response time
// (and a quarter of the extra time) is gone.
bool searchSettled() {
    const MoveNode& head = moveTree[0];
    if ((head.flags & exactFlag) != 0 && !mateUnproven(head.score)) return true;
    // Every other move is mated: the head is the one move to play, unless it is
    // mated too and a longer defence may yet be found.
    if (secondRootScore() < -mateRange && !mateUnproven(head.score)) return true;
    return !asked.limits.infinite && 2 * int64_t(moveBudget) + budgetAdjustment < 4 * timeUsed();
}

// The lower bound of the window in which a root search that failed low is searched
// again. The modern search's is below every mate: when the root is mated, a window
// from the mate range down would be empty, and the longest defence could not
// replace the head.
int16_t failLowFloor() {
    return modernSearch ? int16_t(-widestWindow) : int16_t(-mateRange);
}

// Iterative deepening: one root search per depth, re-searched when it falls outside the
// window, until the time is up, the result is settled or the depth limit.
void deepen(int side) {
    const int limit = std::clamp<int>(asked.limits.depth, 1, maxIterationDepth);
    while (!playFlags.timeUp && iterationDepth < limit) {
        ++iterationDepth;
        selectiveDepth = 0;
        reopenUnprovenMates();
        report(SearchEvent::iterationStart);
        int16_t result = searchNode(side, 1, iterationDepth, rootAlpha, rootBeta,
                                    principalVariation, rootRepetitions);
        lineToMateKillers();
        if (result < rootAlpha) {
            report(SearchEvent::failLow, result);
            budgetAdjustment = 10 * moveBudget;
            result = searchNode(side, 1, iterationDepth, failLowFloor(), result, principalVariation,
                                rootRepetitions);
        }
        if (result > rootBeta && !(moveTree[0].flags & exactFlag)) {
            report(SearchEvent::failHigh, result);
            budgetAdjustment = 0;
            const int16_t failedHigh = result;
            result = searchNode(side, 1, iterationDepth, result, mateRange, principalVariation,
                                rootRepetitions);
            // The modern search's fail-high may not hold when searched again (it came
            // from scouts and a capture search that sees no stalemate): the head then
            // keeps a score below the window. When that score is settled (a draw, a
            // mate), it would end the search unchallenged: only the whole window
            // tells which move is best.
            if (modernSearch && result <= failedHigh && (moveTree[0].flags & exactFlag) &&
                !playFlags.timeUp) {
                report(SearchEvent::failLow);
                result = searchNode(side, 1, iterationDepth, failLowFloor(), mateRange,
                                    principalVariation, rootRepetitions);
            }
        }
        const int16_t score = moveTree[0].score;
        if (!playFlags.timeUp) sortRootList(plyFirstNode[1] + 1);
        report(SearchEvent::iterationDone, score);
        lineToMateKillers();
        judgeIterationTime(score);
        if (searchSettled()) playFlags.timeUp = 1;
        if (!playFlags.timeUp) {
            moveScoreAtPly[0] = score;
            averageScore = averageScore == 0 ? score : int16_t((averageScore + score) / 2);
        }
        scoreMargin = int16_t(std::abs(averageScore / 12) + 20);
        rootBeta = windowBound(score + Bwindow);
        rootAlpha = windowBound(std::min(averageScore, score) - Awindow - scoreMargin);
        // Window settings that leave nothing between the bounds would refute every
        // root move unsearched: the widest window takes their place.
        if (rootAlpha >= rootBeta) {
            rootAlpha = -widestWindow;
            rootBeta = widestWindow;
        }
    }
}

// A stop that came before the first root move had a score leaves no move to
// play; a one-ply search, over in a moment, finds one.
void scoreSomeRootMove(int side) {
    if (moveTree[0].score >= noMoveYet || plyFirstNode[2] == plyFirstNode[1]) return;
    playFlags.timeUp = 0;
    iterationDepth = 1;
    searchNode(side, 1, 1, -widestWindow, widestWindow, principalVariation, rootRepetitions);
    playFlags.timeUp = 1;
}

// The clock examination in milliseconds, step by step that of the console's clock
// in seconds (checkClock), and the hard limit.
void examineMilliseconds() {
    usedMs = std::max<int64_t>(steadyMilliseconds() - startMs, 0);
    nextClockCheck += clockCheckInterval;
    if (usedMs <= lastExaminedMs) return;
    if (!asked.limits.infinite) {
        if (budgetUsedUp(usedMs)) playFlags.timeUp = 1;
        if (asked.limits.hardLimit >= 0 && usedMs >= asked.limits.hardLimit && iterationDepth > 1)
            playFlags.timeUp = 1;
    }
    lastExaminedMs = usedMs;
    nextClockCheck = nodeCount + clockCheckInterval;
}

}  // namespace

bool budgetUsedUp(int64_t elapsed) {
    return moveBudget + int64_t(budgetAdjustment) < elapsed && iterationDepth > 1;
}

int64_t clockShare(int64_t left, int64_t movesLeft, int64_t movesPerControl, int64_t operatorTime) {
    if (movesLeft + 3 == 0) return 0;
    int64_t share = left / (movesLeft + 3) - operatorTime;
    share += share * movesLeft / (2 * movesPerControl + 1);
    return share;
}

int64_t continuedBudget(int64_t budget, int64_t ponderTime) {
    if (iterationDepth > 0 && moveTree[0].score > averageScore - scoreMargin)
        return budget - ponderTime;
    return budget < 1 ? 1 : budget;
}

void notePonderedPosition(int side) {
    ponderedPosition = {positionKey, positionCheck, int16_t(side), gameLogLength};
}

bool continuesPonderedSearch(int side) {
    if (iterationDepth > 0 && !inPonderedPosition(side)) iterationDepth = 0;
    return iterationDepth > 0;
}

void timeSearchFromNow(int32_t budget, int64_t hardLimit) {
    asked.limits.unit = TimeUnit::milliseconds;
    asked.limits.infinite = false;
    asked.limits.hardLimit = hardLimit;
    moveBudget = budget;
    budgetAdjustment = 0;
    startMs = steadyMilliseconds();
    usedMs = lastExaminedMs = 0;
}

void examineClock() {
    if (asked.callbacks.stopRequested != nullptr && asked.callbacks.stopRequested())
        playFlags.timeUp = 1;
    if (asked.limits.unit == TimeUnit::seconds) {
        if (checkClock(clockExamination) && asked.callbacks.clockExamined != nullptr)
            asked.callbacks.clockExamined();
    } else {
        examineMilliseconds();
    }
    if (asked.limits.nodes > 0 && nodeCount >= asked.limits.nodes && iterationDepth > 1)
        playFlags.timeUp = 1;
}

void startSearchClock(int side, const SearchLimits& searchLimits,
                      const SearchCallbacks& searchCallbacks) {
    asked.side = side;
    asked.limits = searchLimits;
    asked.callbacks = searchCallbacks;
    playFlags.timeUp = 0;
    moveBudget = int32_t(std::clamp<int64_t>(asked.limits.budget, -longestBudget, longestBudget));
    budgetAdjustment = 0;
    startMs = reportMs = steadyMilliseconds();
    usedMs = lastExaminedMs = 0;
    nextClockCheck = 0;
}

void endSearchClock() {
    asked.callbacks = SearchCallbacks{};
}

int64_t searchTimeUsed() {
    return timeUsed();
}

bool searchUntimed() {
    return asked.limits.infinite;
}

void reportRootMove(int index, const MoveNode& move) {
    if (asked.callbacks.rootMove != nullptr) asked.callbacks.rootMove(index, move);
}

void reportNewBest(int score, bool aboveWindow) {
    report(SearchEvent::newBest, score, aboveWindow);
}

SearchSettings currentSettings() {
    return SearchSettings{computer, contempt, randomness, modernSearch, tableTags, engineEndings};
}

SearchResult chooseMove(int side, const SearchLimits& limits, const SearchCallbacks& callbacks) {
    return chooseMove(SearchContext{side, limits, callbacks, currentSettings()});
}

SearchResult chooseMove(const SearchContext& context) {
    asked = context;
    const int side = context.side;
    // The classic steps read the settings where the console keeps them: they are in
    // force for this search and given back after it.
    setAside = putSettingsInForce(context.settings);
    if (asked.limits.depth <= 0) asked.limits.depth = depthLimit;
    playFlags.timeUp = 0;
    const int other = opposingSide[side];
    continuesPonderedSearch(side);
    moveBudget = int32_t(std::clamp<int64_t>(asked.limits.budget, -longestBudget, longestBudget));
    budgetAdjustment = 0;
    startMs = reportMs = steadyMilliseconds();
    usedMs = lastExaminedMs = 0;
    fiftyMoveStart = int16_t(gameLogLength - (asked.limits.halfmoveClock >= 0
                                                  ? std::min(asked.limits.halfmoveClock, 30000)
                                                  : gameLogLength - lastIrreversiblePly));
    prepareEvaluation();
    int16_t score;
    scorePieces(side, score);

    // A new search, unless a pondered one goes on.
    int16_t bookReply = 0;
    bool fromBook = false;
    if (iterationDepth == 0) {
        startNewSearch(side, score, bookReply);
        fromBook = bookLines != nullptr;
    }

    deepen(side);

    // The result.
    if (!asked.limits.ponder) scoreSomeRootMove(side);
    score = moveTree[0].score;
    if (rootRepetitions >= 2 || score < noMoveYet) moveTree[0].flags |= drawFlag;
    // Every move illegal without being in check: stalemate, not mate.
    if (score == -noLegalReplyScore && !squareAttacked(pieceRoster[side][0], other)) {
        moveTree[0].flags |= drawFlag;
    }
    if (asked.limits.ponder)
        ponderedPosition = {positionKey, positionCheck, int16_t(side), gameLogLength};
    asked.callbacks = SearchCallbacks{};
    putSettingsInForce(setAside);

    SearchResult result;
    result.best = moveTree[0];
    result.reply = fromBook ? bookReply : legalLine()[2];
    result.score = score;
    result.depth = iterationDepth;
    result.nodes = nodeCount;
    result.fromBook = fromBook;
    return result;
}
