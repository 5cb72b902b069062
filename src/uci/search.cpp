// The search thread of the UCI front end: one search of the engine's game per
// "go", its thinking as "info" lines, and its answer as "bestmove". The command
// reader only raises atomic requests while a search runs (stop, ponder hit) and
// touches the engine again once the thread has ended.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/platform.h"
#include "search/boardstate.h"
#include "search/pvs.h"
#include "uci/uci.h"

namespace {

std::thread searcher;
std::atomic<bool> stopAsked{false};
std::atomic<bool> ponderHitAsked{false};
std::mutex waitMutex;
std::condition_variable waitChanged;
// The board and the evaluation belong to the thread that uses them: the reader's go
// to the search thread when it starts, and come back, with what the search left in
// them, once it has been waited for.
const pvs::BoardStateHolder handedOver = pvs::makeBoardState();

// The running search, as its callbacks see it (only the search thread reads it).
GoCommand current;
bool ponderHitHandled = false;
int64_t goMs = 0;                             // when "go" came
int16_t lastShownMove = 0;                    // the first move of the last line shown
constexpr int64_t currentMoveAfterMs = 3000;  // "currmove" only in long searches

// The legal moves of the position searched. The root list also holds moves that
// leave the king in check, which the search refutes at once; the GUI hears of the
// legal ones only.
MoveNode legalRoot[maxMovesPerPosition];
int legalRootCount = 0;

// The latest trustworthy finding of the search, for the line just before "bestmove",
// which a GUI takes as the engine's verdict: a completed iteration, a new best move or
// the bound of a failing window. A search stopped in the middle of an iteration
// stands by what it had found by then.
struct Verdict {
    bool shown;  // the last iteration completed and its line was the last one shown
    int depth;
    int selective;
    int score;
    int bound;  // +1: the score is a lower bound, -1: an upper one, 0: exact
    int16_t line[maxPly];
};
Verdict verdict;

void keepVerdict(const SearchReport& report, int bound) {
    verdict.depth = report.depth;
    verdict.selective = report.selectiveDepth;
    verdict.score = report.score;
    verdict.bound = bound;
    int p = 1;
    for (; p < maxPly - 1 && report.line[p] != 0; ++p) verdict.line[p] = report.line[p];
    verdict.line[p] = 0;
}

bool stopRequested() {
    if (stopAsked.load(std::memory_order_relaxed)) return true;
    if (current.ponder && !ponderHitHandled && ponderHitAsked.load(std::memory_order_relaxed)) {
        ponderHitHandled = true;
        ponderHit(current.request, steadyMilliseconds() - goMs);
    }
    return false;
}

bool sameMove(const MoveNode& a, const MoveNode& b) {
    const int16_t promotion = promoteFlag | promoteKindMask;
    return a.from == b.from && a.to == b.to && (a.flags & promotion) == (b.flags & promotion);
}

bool legalAtRoot(const MoveNode& move) {
    for (int i = 0; i < legalRootCount; ++i)
        if (sameMove(legalRoot[i], move)) return true;
    return false;
}

// The "score" field: centipawns or moves to mate, and "lowerbound" or "upperbound"
// when the score is only a bound.
void scoreText(int score, int bound, char* text, size_t size) {
    const char* const boundText = bound > 0 ? " lowerbound" : bound < 0 ? " upperbound" : "";
    if (isMateScore(score))
        std::snprintf(text, size, "mate %d%s", movesToMate(score), boundText);
    else
        std::snprintf(text, size, "cp %d%s", score, boundText);
}

// An "info" line with a score and a line; false when the line does not fit the board.
bool sendScoredLine(int depth, int selective, int score, int bound, uint32_t nodes, int64_t ms,
                    const int16_t* moves) {
    char line[1200];
    coordinateLine(moves, gameSideToMove(), score, line, sizeof line);
    if (line[0] == 0) return false;
    char scored[48];
    scoreText(score, bound, scored, sizeof scored);
    const long long nps = ms > 0 ? static_cast<long long>(nodes) * 1000 / ms : 0;
    sendLine("info depth %d seldepth %d score %s nodes %lu nps %lld hashfull %d time %lld pv %s",
             depth, selective, scored, (unsigned long)nodes, nps,
             current.request.newSearch ? pvs::sharedTable().fullness() : tableFullness(),
             (long long)ms, line);
    return true;
}

// The line of a report; false when there is none to show.
bool showLine(const SearchReport& report, int bound) {
    if (!sendScoredLine(report.depth, report.selectiveDepth, report.score, bound, report.nodes,
                        report.milliseconds, report.line))
        return false;
    lastShownMove = report.line[1];
    return true;
}

// Every completed iteration; of one cut short, the line only when its best move is
// not the one shown last. A failing window shows the bound it found.
void showReport(const SearchReport& report) {
    // A window "fails" too when a stop cuts the root search short: no bound then.
    if (report.cutShort && report.event != SearchEvent::iterationDone) return;
    switch (report.event) {
        case SearchEvent::failLow:
        case SearchEvent::failHigh:
            keepVerdict(report, report.event == SearchEvent::failHigh ? 1 : -1);
            verdict.shown = false;
            showLine(report, verdict.bound);
            return;
        case SearchEvent::newBest:
            keepVerdict(report, report.aboveWindow ? 1 : 0);
            verdict.shown = false;
            return;
        case SearchEvent::iterationDone:
            break;
        default:
            return;
    }
    verdict.shown = false;
    if (!report.cutShort || report.line[1] != verdict.line[1]) keepVerdict(report, 0);
    if (report.line[1] == 0) return;
    if (report.cutShort && report.line[1] == lastShownMove) return;
    verdict.shown = showLine(report, 0) && !report.cutShort;
}

// The "info" line just before "bestmove": the move played, its score and its line,
// unless the line of the last iteration, completed, said as much already. A book
// move has no score; its line is the move and the book's reply.
void showVerdict(const SearchResult& result, const MoveNode& answer, const char* reply,
                 int64_t ms) {
    if (verdict.shown) return;
    if (!result.fromBook && verdict.line[1] == moveWordOf(answer.from, answer.to) &&
        sendScoredLine(verdict.depth, verdict.selective, verdict.score, verdict.bound, result.nodes,
                       ms, verdict.line))
        return;
    // A book move, or a move the search has no line for.
    char name[6];
    coordinateText(answer, name);
    const bool withReply = result.fromBook && reply[0] != 0;
    sendLine("info depth %d nodes %lu time %lld pv %s%s%s", result.fromBook ? 0 : verdict.depth,
             (unsigned long)result.nodes, (long long)ms, name, withReply ? " " : "",
             withReply ? reply : "");
}

// The root move under search, numbered among the legal moves of its iteration.
void showRootMove(int index, const MoveNode& move) {
    if (steadyMilliseconds() - goMs < currentMoveAfterMs || !legalAtRoot(move)) return;
    // The new search hands the place of the move in its list of legal moves; the
    // others its place in the move tree, where moves that are not legal stand too.
    int number = 1;
    if (current.request.newSearch) {
        number = index + 1;
    } else {
        for (int i = plyFirstNode[1]; i < index; ++i)
            if (legalAtRoot(moveTree[i])) ++number;
    }
    char name[6];
    coordinateText(move, name);
    sendLine("info currmove %s currmovenumber %d", name, number);
}

constexpr SearchCallbacks callbacks{stopRequested, showReport, showRootMove};

// The move to answer: the search's choice when it is legal, else the best legal
// move of its root list, else the first legal move. False when there is none.
bool answerMove(const SearchResult& result, MoveNode& answer) {
    MoveNode moves[maxMovesPerPosition];
    const int count = gameLegalMoves(moves);
    if (count == 0) return false;
    for (int i = 0; i < count; ++i) {
        if (sameMove(moves[i], result.best)) {
            answer = moves[i];
            return true;
        }
    }
    for (int r = 0; r < plyFirstNode[2] && r < moveTreeSize; ++r) {
        for (int i = 0; i < count; ++i) {
            if (sameMove(moves[i], moveTree[r])) {
                answer = moves[i];
                return true;
            }
        }
    }
    answer = moves[0];
    return true;
}

// The expected reply, when it is a legal move after the answer (a promotion is
// taken as one to a queen).
bool ponderMove(const MoveNode& answer, int16_t reply, MoveNode& found) {
    if (reply == 0 || !playGameMove(answer)) return false;
    MoveNode replies[maxMovesPerPosition];
    const int count = gameLegalMoves(replies);
    bool legal = false;
    for (int i = 0; i < count && !legal; ++i) {
        const MoveNode& r = replies[i];
        if (moveWordOf(r.from, r.to) != reply) continue;
        if ((r.flags & promoteFlag) && (r.flags & promoteKindMask) != queen) continue;
        found = r;
        legal = true;
    }
    takeBackGameMoves(1);
    return legal;
}

void searchAndAnswer();

void runSearch() {
    pvs::applyBoardState(*handedOver);
    searchAndAnswer();
    pvs::keepBoardState(*handedOver);
}

void searchAndAnswer() {
    lastShownMove = 0;
    ponderHitHandled = false;
    verdict = Verdict{};
    // Mate or stalemate on the board: nothing to search, but an infinite or pondering
    // search still answers only when told to.
    SearchResult result{};
    if (legalRootCount > 0) result = searchGame(current.request, callbacks);
    const int64_t searchedMs = steadyMilliseconds() - goMs;
    // An infinite or pondering search that ends by itself keeps its answer for "stop"
    // (or the ponder hit).
    {
        std::unique_lock<std::mutex> lock(waitMutex);
        waitChanged.wait(lock, [] {
            return stopAsked.load() ||
                   (!current.infinite && (!current.ponder || ponderHitAsked.load()));
        });
    }
    MoveNode answer;
    if (!answerMove(result, answer)) {
        sendLine("bestmove 0000");
        return;
    }
    char name[6];
    coordinateText(answer, name);
    MoveNode reply;
    char replyName[6] = "";
    if (ponderMove(answer, result.reply, reply)) coordinateText(reply, replyName);
    showVerdict(result, answer, replyName, searchedMs);
    if (replyName[0] != 0)
        sendLine("bestmove %s ponder %s", name, replyName);
    else
        sendLine("bestmove %s", name);
}

}  // namespace

void startSearch(const GoCommand& go) {
    stopSearch();
    current = go;
    current.request.searchMoves =
        current.request.searchMoveCount > 0 ? current.searchMoves : nullptr;
    // Pondering and infinite analysis are untimed until a ponder hit.
    current.request.untimed = go.infinite || go.ponder;
    legalRootCount = gameLegalMoves(legalRoot);
    stopAsked = false;
    ponderHitAsked = false;
    goMs = steadyMilliseconds();
    pvs::keepBoardState(*handedOver);
    searcher = std::thread(runSearch);
}

bool searchRunning() {
    return searcher.joinable();
}

void stopSearch() {
    if (!searcher.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(waitMutex);
        stopAsked = true;
    }
    waitChanged.notify_all();
    searcher.join();
    pvs::applyBoardState(*handedOver);
}

void ponderHitSearch() {
    if (!searcher.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(waitMutex);
        ponderHitAsked = true;
    }
    waitChanged.notify_all();
}
