// Search bench: the computer's move in a fixed set of positions, each searched
// to a fixed depth through the real move selection (no book, no pondering, a
// clock that never moves). The total node count is a signature of the search:
// the same on every run of the same code.
//
//   pawnlore-bench [--modern | --new | --new-classic] [depth]
//                                                   (default depth 6; 10 with --new)
//
// --modern searches with the modern search of the engine front ends; its node
// count is that search's signature. --new searches with the protocol engine's own
// principal variation search with the built-in net, from an empty table in every
// position; --new-classic with the classic evaluation instead of the net.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "book/book.h"
#include "engine/engine.h"
#include "game/game.h"
#include "platform/platform.h"
#include "search/pvs.h"
#include "search/search.h"

namespace {

constexpr const char* positions[] = {
    // openings
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "rnbqkb1r/pp1p1ppp/4pn2/2p5/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 0 4",
    "rnbqkbnr/pp2pppp/3p4/8/3NP3/8/PPP2PPP/RNBQKB1R b KQkq - 0 4",
    // middlegames
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "2r3k1/pp3ppp/2n1b3/3p4/3P4/2PB1N2/P4PPP/4R1K1 b - - 0 1",
    // endings
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "3r2k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "8/5pk1/6p1/8/8/1P6/P4PPP/6K1 b - - 0 1",
    "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1",
    "8/8/4k3/8/8/8/8/3QK3 w - - 0 1",
};

int32_t frozenTime() {
    return 0;
}

const char* squareName(int square) {
    static char name[3];
    name[0] = fileLetter(square);
    name[1] = rankDigit(square);
    return name;
}

// Sets up one position as a fresh game with the computer to move.
bool setUp(const char* fen, int depth, int& side) {
    gameClock = GameClock{};
    gameClock.secondsPerMove = 1000000;
    resetGame();
    bookLines = nullptr;
    const char* error = nullptr;
    if (!loadFen(fen, side, &error)) return false;
    gameLogLength = 0;
    lastIrreversiblePly = 1;
    clearRepetitionCounts();
    computer = int16_t(side);
    opponent = opposingSide[side];
    depthLimit = int16_t(depth);
    return true;
}

// The new search's move in the position set up: no clock, only the depth.
void searchWithNewSearch(int side, int depth, const Net* net) {
    SearchLimits limits;
    limits.unit = TimeUnit::milliseconds;
    limits.infinite = true;
    limits.depth = int16_t(depth);
    limits.halfmoveClock = 0;
    pvs::sharedTable().ensureSized();
    pvs::sharedTable().clear();
    const SearchResult result = pvs::chooseMove(side, limits, SearchCallbacks{}, net);
    moveTree[0] = result.best;
    gameLog[gameLogLength + 1].move = moveWordOf(result.best.from, result.best.to);
    nodeCount = result.nodes;
}

}  // namespace

int main(int argc, char** argv) {
    int next = 1;
    bool newSearch = false;
    bool withNet = false;
    if (next < argc && std::strcmp(argv[next], "--modern") == 0) {
        modernSearch = true;
        ++next;
    } else if (next < argc && std::strcmp(argv[next], "--new") == 0) {
        newSearch = withNet = true;
        ++next;
    } else if (next < argc && std::strcmp(argv[next], "--new-classic") == 0) {
        newSearch = true;
        ++next;
    }
    const int depth = next < argc ? std::atoi(argv[next++]) : newSearch ? 10 : 6;
    if (depth < 1 || depth > maxIterationDepth || next < argc) {
        std::fprintf(stderr,
                     "usage: pawnlore-bench [--modern | --new | --new-classic] [depth 1..%d]\n",
                     maxIterationDepth);
        return 2;
    }
    // The search writes the screen; the results go to the original output.
    std::fflush(stdout);
    FILE* out = fdopen(dup(1), "w");
    const int sink = open("/dev/null", O_WRONLY);
    dup2(sink, 1);
    close(sink);

    setTimeOfDaySource(frozenTime);
    startEngine(EngineFiles::none);
    int64_t totalNodes = 0;
    double totalSeconds = 0;
    int number = 0;
    for (const char* fen : positions) {
        ++number;
        int side = white;
        if (!setUp(fen, depth, side)) {
            std::fprintf(out, "position %d not valid: %s\n", number, fen);
            return 1;
        }
        const auto start = std::chrono::steady_clock::now();
        if (newSearch) {
            searchWithNewSearch(side, depth, withNet ? &netInUse() : nullptr);
            ++gameLogLength;
        } else {
            thinkAndMove(side, normalMode);
        }
        const auto end = std::chrono::steady_clock::now();
        std::fflush(stdout);
        totalSeconds += std::chrono::duration<double>(end - start).count();
        totalNodes += nodeCount;
        const int16_t move = gameLog[gameLogLength].move;
        std::fprintf(out, "%2d  %-72s %s", number, fen, squareName(moveWordFrom(move)));
        std::fprintf(out, "%s  score %6d  nodes %10d\n", squareName(moveWordTo(move)),
                     moveTree[0].score, nodeCount);
    }
    std::fprintf(out, "Nodes searched: %lld\n", static_cast<long long>(totalNodes));
    std::fprintf(out, "Nodes/second: %lld\n",
                 static_cast<long long>(totalSeconds > 0 ? totalNodes / totalSeconds : 0));
    std::fclose(out);
    return 0;
}
