// The game log, the repetition counts and the random generator.
#include "board/board.h"

// Each thread has its own log, counters and generator state, so moves made on one thread leave
// another's record alone.
constinit thread_local GameLogEntry gameLog[gameLogCapacity] = {};
constinit thread_local int16_t gameLogLength;
constinit thread_local int16_t gameLengthInSearch = -1;
constinit thread_local int16_t lastIrreversiblePly = 1;
const char* const sideName[2] = {"White", "Black"};

constinit thread_local uint32_t randomSeed = 1;

uint16_t nextRandom() {
    randomSeed = randomSeed * 1103515245u + 12345u;
    // The upper half is returned because the low bits of such a generator repeat after short
    // periods.
    return uint16_t(randomSeed >> 16);
}

void seedRandom(uint16_t value) {
    randomSeed = value;
}

void clearRepetitionCounts() {
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < 256; ++i) repetitionCount[side][i] = 0;
}
