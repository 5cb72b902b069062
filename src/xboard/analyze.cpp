// Analyze mode: the engine searches the position on the board without end and shows
// its thinking, plays no move, and starts again whenever the position changes. The
// status request "." and the hint are answered from inside the running search.
#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "platform/platform.h"
#include "search/search.h"
#include "xboard/xboard.h"

namespace {

struct Analysis {
    bool on = false;
    // The search of this position has ended by itself (or there was none to run):
    // nothing more to do until the position changes.
    bool finished = false;
    bool searching = false;
    int side = white;
    int64_t startMs = 0;
    // The legal moves of the position, which the status line counts.
    MoveNode legal[maxMovesPerPosition];
    int legalCount = 0;
    // The root move under search: its place in the search's root list and its
    // number among the legal moves of this pass over the root.
    int rootIndex = -1;
    int moveNumber = 0;
    MoveNode current{};
    // The figures of the search that has ended, for the status line after it.
    int64_t endedMs = 0;
    uint32_t nodes = 0;
    int depth = 0;
    // The first move of the last line shown, for the hint; empty when there is none.
    char best[6] = "";
};
Analysis analysis;

// Whether a move of the search's root list is legal (the list also holds moves that
// leave the king in check, which the search refutes at once).
bool isLegal(const MoveNode& move) {
    constexpr int16_t promotion = promoteFlag | promoteKindMask;
    for (int i = 0; i < analysis.legalCount; ++i) {
        const MoveNode& m = analysis.legal[i];
        if (m.from == move.from && m.to == move.to &&
            (m.flags & promotion) == (move.flags & promotion))
            return true;
    }
    return false;
}

// "stat01: TIME NODES PLY MVLEFT MVTOT MVNAME": centiseconds and nodes so far, the
// depth of the iteration, the legal root moves still to search in it and all of
// them, and the move under search (left out when there is none).
void sendStatus() {
    const Analysis& a = analysis;
    const int64_t ms = a.searching ? steadyMilliseconds() - a.startMs : a.endedMs;
    const uint32_t nodes = a.searching ? nodeCount : a.nodes;
    const int depth = a.searching ? searchDepth() : a.depth;
    const bool underSearch = a.searching && a.moveNumber > 0;
    const int left = underSearch ? a.legalCount - a.moveNumber : 0;
    char name[6] = "";
    if (underSearch) coordinateText(a.current, name);
    sendLine("stat01: %lld %lu %d %d %d%s%s", (long long)(ms / 10), (unsigned long)nodes, depth,
             left, a.legalCount, name[0] ? " " : "", name);
}

void sendHint() {
    if (analysis.best[0] != 0) sendLine("Hint: %s", analysis.best);
}

// ---------------------------------------------------------------- the callbacks of the search

// Between moves of the search: a line that stops it, or those it answers as it goes.
bool analysisStops() {
    const uint32_t stops = stopRequests();
    if (stops & stopAbandon) return true;
    if (stops & lineToServe) {
        static char line[commandLineCapacity];
        bool tooLong = false;
        while (takeServedLine(line, tooLong)) handleCommand(line, tooLong);
    }
    return false;
}

// The thinking line of each completed iteration, as in play: ply, score from the side
// to move, centiseconds, nodes and the principal variation.
void showAnalysisIteration(const SearchReport& report) {
    if (report.event != SearchEvent::iterationDone || report.cutShort) return;
    char text[600];
    coordinateLine(report.line, analysis.side, report.score, text, sizeof text);
    const char* end = std::strchr(text, ' ');
    const size_t first = end != nullptr ? size_t(end - text) : std::strlen(text);
    if (first > 0 && first < sizeof analysis.best) {
        std::memcpy(analysis.best, text, first);
        analysis.best[first] = 0;
    }
    if (!thinkingShown()) return;
    const int64_t elapsed = steadyMilliseconds() - analysis.startMs;
    sendLine("%d %d %lld %ld %s", report.depth, int(thinkingScore(report.score)),
             (long long)(elapsed / 10), long(report.nodes), text);
}

// Before each root move: a pass over the root begins again at its first move.
void noteRootMove(int index, const MoveNode& move) {
    if (index <= analysis.rootIndex) analysis.moveNumber = 0;
    analysis.rootIndex = index;
    if (!isLegal(move)) return;
    ++analysis.moveNumber;
    analysis.current = move;
}

constexpr SearchCallbacks analysisCallbacks{analysisStops, showAnalysisIteration, noteRootMove};

// A position without a legal move: mate or stalemate, shown as a line of depth 0 with
// no moves, a mated side at -100000.
void showNoMoves() {
    const int other = opposingSide[analysis.side];
    const bool mated = squareAttacked(pieceRoster[analysis.side][0], other) != 0;
    if (thinkingShown()) sendLine("0 %d 0 0", mated ? -100000 : 0);
}

}  // namespace

bool analyzing() {
    return analysis.on;
}

bool analysisCommand(const char* word, const char* line) {
    if (std::strcmp(word, "analyze") == 0) {
        analysis.on = true;
        analysis.finished = false;
        return true;
    }
    if (!analysis.on) return false;
    if (std::strcmp(word, "exit") == 0) {
        analysis.on = false;
        return true;
    }
    if (std::strcmp(word, ".") == 0) {
        sendStatus();
        return true;
    }
    if (std::strcmp(word, "hint") == 0) {
        sendHint();
        return true;
    }
    // A command that may change the position: the analysis starts again after it.
    if (stopsFor(line, SearchState::analyzing) & stopAbandon) analysis.finished = false;
    return false;
}

bool analysisDue() {
    return analysis.on && !analysis.finished && positionKnown() && !abandonUnhandled();
}

void analyzeOnce() {
    Analysis& a = analysis;
    a.side = gameSideToMove();
    a.legalCount = gameLegalMoves(a.legal);
    a.startMs = steadyMilliseconds();
    a.rootIndex = -1;
    a.moveNumber = 0;
    a.endedMs = 0;
    a.nodes = 0;
    a.depth = 0;
    a.best[0] = 0;
    a.finished = true;
    if (a.legalCount == 0) {
        showNoMoves();
        return;
    }
    // Endless: no clock, no node or depth limit but the deepest iteration, no book.
    SearchRequest request = sessionRequest(a.side);
    request.timeLeftMs = -1;
    request.moveTimeMs = 0;
    request.untimed = true;
    request.depth = maxIterationDepth;
    request.nodes = 0;
    request.useBook = false;
    forgetPonderedSearch();
    a.searching = true;
    beginSearch(SearchState::analyzing);
    const SearchResult result = searchGame(request, analysisCallbacks);
    const uint32_t stops = endSearch();
    a.searching = false;
    a.endedMs = steadyMilliseconds() - a.startMs;
    a.nodes = result.nodes;
    a.depth = result.depth;
    // Stopped by a command: the lines that stopped it come first, then it starts again.
    if (stops & stopAbandon) a.finished = false;
}
