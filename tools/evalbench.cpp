// Times the static evaluation: the full path of evaluatePosition (both attack maps
// and the piece scoring), the quick estimate, and the examination before a search,
// on a fixed set of middlegame positions.
#include <benchmark/benchmark.h>

#include "board/board.h"
#include "engine/engine.h"
#include "eval/eval.h"
#include "game/game.h"
#include "search/search.h"

namespace {

const char* const positions[] = {
    "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r1bq1rk1/pp3ppp/2n1pn2/2bp4/2P5/2N1PN2/PPQ1BPPP/R1B2RK1 w - -",
    "2kr3r/ppp1qppp/2n1bn2/3pp3/3PP3/2N1BN2/PPP1QPPP/R4RK1 w - -",
    "r2qkb1r/pp2pppp/2np1n2/1B6/3NP1b1/2N5/PPP2PPP/R1BQK2R w KQkq -",
    "r3k2r/pbppqpb1/1pn3p1/7p/1NBPn3/P1N1P3/1PP1QPPP/R3K2R b KQkq -",
    "r4rk1/ppp2ppp/2n5/3q4/3P4/2PB1N2/P4PPP/R2Q1RK1 b - -",
    "2r3k1/pp3pp1/4p2p/3nP3/1b1P4/1B3N2/PP3PPP/2R3K1 w - -",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3BPP2/2N2B2/PPP3PP/R2Q1R1K w - -",
};
constexpr int positionCount = sizeof positions / sizeof positions[0];

// Sets up position i as the root of a search; returns the side to move.
int setUpPosition(int i) {
    static bool tablesBuilt = false;
    if (!tablesBuilt) {
        startEngine(EngineFiles::none);
        fillPositionCodes();
        tablesBuilt = true;
    }
    int side = white;
    loadFen(positions[i], side);
    gameStage = kingPawnStage = -1;
    minorsDeveloped[white] = minorsDeveloped[black] = 0;
    randomness = 0;
    xwndw = 90;
    iterationDepth = 4;
    lastToSquare = -1;
    positionalScore[0] = 0;
    prepareEvaluation();
    return side;
}

void fullEvaluation(benchmark::State& state) {
    const int side = setUpPosition(int(state.range(0)));
    int16_t loneKing = 0, inCheck = 0;
    for (auto _ : state) {
        int16_t score = evaluatePosition(side, 1, noMoveYet, -noMoveYet, 0, loneKing, inCheck);
        benchmark::DoNotOptimize(score);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(fullEvaluation)->DenseRange(0, positionCount - 1);

// At ply = iterationDepth the estimate stands: two attack tests and no scoring.
void quickEstimate(benchmark::State& state) {
    const int side = setUpPosition(int(state.range(0)));
    int16_t loneKing = 0, inCheck = 0;
    for (auto _ : state) {
        int16_t score = evaluatePosition(side, 4, noMoveYet, -noMoveYet, 0, loneKing, inCheck);
        benchmark::DoNotOptimize(score);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(quickEstimate)->Arg(0)->Arg(positionCount - 1);

void examination(benchmark::State& state) {
    setUpPosition(int(state.range(0)));
    for (auto _ : state) {
        gameStage = -1;
        prepareEvaluation();
        benchmark::DoNotOptimize(kingTable[white][0]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(examination)->Arg(0)->Arg(positionCount - 1);

}  // namespace

BENCHMARK_MAIN();
