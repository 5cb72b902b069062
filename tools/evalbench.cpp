// Times the static evaluation: the full path of evaluatePosition (both attack maps
// and the piece scoring), the quick estimate, and the examination before a search,
// on a fixed set of middlegame positions; and the net: a full refresh of its
// accumulators, the update for one move, its output, and an update with the output.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "board/board.h"
#include "engine/engine.h"
#include "eval/eval.h"
#include "eval/nnue.h"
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

// The net of the given hidden size: the built-in one for its own size, else a
// stand-in with fixed-seed weights of the same shape (what a net that size would cost).
const Net& netOfSize(int hidden) {
    static std::vector<Net> nets;
    for (const Net& net : nets)
        if (net.hidden == hidden) return net;
    size_t size = 0;
    const uint8_t* builtIn = builtInNet(size);
    std::vector<uint8_t> bytes(builtIn, builtIn + size);
    if (uint32_t(builtIn[12] | builtIn[13] << 8) != uint32_t(hidden)) {
        bytes.assign(netFileSize(hidden), 0);
        std::memcpy(bytes.data(), "PLNN", 4);
        const uint32_t header[3] = {netVersion, uint32_t(netInputs), uint32_t(hidden)};
        std::memcpy(bytes.data() + 4, header, sizeof header);
        std::mt19937 generator{uint32_t(hidden)};
        for (size_t at = 16; at + 8 < bytes.size(); at += 2) {
            const uint16_t value = uint16_t(int(generator() % 65) - 32);
            bytes[at] = uint8_t(value);
            bytes[at + 1] = uint8_t(value >> 8);
        }
        const uint32_t checksum = netChecksum(bytes.data(), bytes.size() - 4);
        std::memcpy(bytes.data() + bytes.size() - 4, &checksum, 4);
    }
    Net net;
    const char* why = "";
    if (!loadNet(bytes.data(), bytes.size(), net, why)) std::abort();
    nets.push_back(net);
    return nets.back();
}

// The first move of position i's move list, made and taken back: what it does to the net.
NetMove firstMove(int side) {
    plyFirstNode[1] = 0;
    MoveList(side, 1);
    const MoveNode node = moveTree[plyFirstNode[1]];
    UndoValues undo;
    int16_t change;
    const int16_t passant = enPassantSquare;
    applyMove(side, node, undo, change);
    const NetMove move = netMoveAfterApply(side, node, undo);
    retractMove(side, node, undo);
    enPassantSquare = passant;
    return move;
}

void netArguments(benchmark::internal::Benchmark* b) {
    for (int hidden : {32, 256})
        for (int i : {0, positionCount - 1}) b->Args({hidden, i});
}

void netRefresh(benchmark::State& state) {
    const Net& net = netOfSize(int(state.range(0)));
    setUpPosition(int(state.range(1)));
    static Accumulator acc;
    for (auto _ : state) {
        refreshAccumulator(net, acc);
        benchmark::DoNotOptimize(acc.values[0][0]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(netRefresh)->Apply(netArguments);

void netUpdate(benchmark::State& state) {
    const Net& net = netOfSize(int(state.range(0)));
    const int side = setUpPosition(int(state.range(1)));
    static Accumulator before, after;
    refreshAccumulator(net, before);
    const NetMove move = firstMove(side);
    for (auto _ : state) {
        updateAccumulator(net, before, after, move);
        benchmark::DoNotOptimize(after.values[0][0]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(netUpdate)->Apply(netArguments);

void netOutput(benchmark::State& state) {
    const Net& net = netOfSize(int(state.range(0)));
    const int side = setUpPosition(int(state.range(1)));
    static Accumulator acc;
    refreshAccumulator(net, acc);
    for (auto _ : state) {
        int score = evaluateNet(net, acc, side);
        benchmark::DoNotOptimize(score);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(netOutput)->Apply(netArguments);

// What a search's evaluation of a new node costs: the update for the move into it
// and the output, from the mover's opponent's view.
void netUpdateAndOutput(benchmark::State& state) {
    const Net& net = netOfSize(int(state.range(0)));
    const int side = setUpPosition(int(state.range(1)));
    static Accumulator before, after;
    refreshAccumulator(net, before);
    const NetMove move = firstMove(side);
    for (auto _ : state) {
        updateAccumulator(net, before, after, move);
        int score = evaluateNet(net, after, opposingSide[side]);
        benchmark::DoNotOptimize(score);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(netUpdateAndOutput)->Apply(netArguments);

}  // namespace

BENCHMARK_MAIN();
