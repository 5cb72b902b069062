// The search thread of the UCI front end: one search of the engine's game per
// "go", its thinking as "info" lines, and its answer as "bestmove". The command
// reader only raises atomic requests while a search runs (stop, ponder hit) and
// touches the engine again once the thread has ended.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/platform.h"
#include "uci/uci.h"

namespace {

std::thread searcher;
std::atomic<bool> stopAsked{false};
std::atomic<bool> ponderHitAsked{false};
std::mutex waitMutex;
std::condition_variable waitChanged;

// The running search, as its callbacks see it (only the search thread reads it).
GoCommand current;
bool ponderHitHandled = false;
int64_t goMs = 0;                             // when "go" came
int16_t lastShownMove = 0;                    // the first move of the last line shown
constexpr int64_t currentMoveAfterMs = 3000;  // "currmove" only in long searches

bool stopRequested() {
    if (stopAsked.load(std::memory_order_relaxed)) return true;
    if (current.ponder && !ponderHitHandled && ponderHitAsked.load(std::memory_order_relaxed)) {
        ponderHitHandled = true;
        ponderHit(current.request, steadyMilliseconds() - goMs);
    }
    return false;
}

void showLine(const SearchReport& report) {
    char line[1200];
    coordinateLine(report.line, gameSideToMove(), report.score, line, sizeof line);
    if (line[0] == 0) return;
    char score[32];
    if (isMateScore(report.score))
        std::snprintf(score, sizeof score, "mate %d", movesToMate(report.score));
    else
        std::snprintf(score, sizeof score, "cp %d", report.score);
    const int64_t ms = report.milliseconds;
    const long long nps = ms > 0 ? (long long)(report.nodes) * 1000 / ms : 0;
    sendLine("info depth %d seldepth %d score %s nodes %lu nps %lld time %lld pv %s", report.depth,
             report.selectiveDepth, score, (unsigned long)report.nodes, nps, (long long)ms, line);
    lastShownMove = report.line[1];
}

// Every completed iteration; of one cut short, the line only when its best move is
// not the one shown last.
void showIteration(const SearchReport& report) {
    if (report.event != SearchEvent::iterationDone || report.line[1] == 0) return;
    if (report.cutShort && report.line[1] == lastShownMove) return;
    showLine(report);
}

void showRootMove(int index, const MoveNode& move) {
    if (steadyMilliseconds() - goMs < currentMoveAfterMs) return;
    char name[6];
    coordinateText(move, name);
    sendLine("info currmove %s currmovenumber %d", name, index + 1);
}

constexpr SearchCallbacks callbacks{stopRequested, showIteration, showRootMove};

bool sameMove(const MoveNode& a, const MoveNode& b) {
    const int16_t promotion = promoteFlag | promoteKindMask;
    return a.from == b.from && a.to == b.to && (a.flags & promotion) == (b.flags & promotion);
}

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

void runSearch() {
    lastShownMove = 0;
    ponderHitHandled = false;
    const SearchResult result = searchGame(current.request, callbacks);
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
    if (ponderMove(answer, result.reply, reply)) {
        char replyName[6];
        coordinateText(reply, replyName);
        sendLine("bestmove %s ponder %s", name, replyName);
    } else {
        sendLine("bestmove %s", name);
    }
}

}  // namespace

void startSearch(const GoCommand& go) {
    stopSearch();
    current = go;
    current.request.searchMoves =
        current.request.searchMoveCount > 0 ? current.searchMoves : nullptr;
    // Pondering and infinite analysis are untimed until a ponder hit.
    current.request.untimed = go.infinite || go.ponder;
    stopAsked = false;
    ponderHitAsked = false;
    goMs = steadyMilliseconds();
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
}

void ponderHitSearch() {
    if (!searcher.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(waitMutex);
        ponderHitAsked = true;
    }
    waitChanged.notify_all();
}
