// Search: the move selection driver, the alpha-beta search, the transposition
// table and file, and the clocks.
#pragma once

#include <cstdint>
#include <cstdio>

#include "board/board.h"

// ---------------------------------------------------------------- move selection

constexpr int normalMode = 1;
constexpr int ponderMode = 2;

extern int16_t iterationDepth;
extern int16_t principalVariation[maxPly];
extern int16_t hintMove;
void thinkAndMove(int side, int mode);

// ---------------------------------------------------------------- alpha-beta search

extern int32_t nodeCount;
extern int16_t captureAtPly[maxPly];
extern int16_t pawnThreatAtPly[maxPly];
extern int16_t moveScoreAtPly[maxPly];
void pickBestMove(int first, int last);

// ---------------------------------------------------------------- transposition table and file

extern int16_t rehashLimit;
void clearTable();

extern FILE* transpositionFile;
void prepareTranspositionFile();

// ---------------------------------------------------------------- clocks

// The time-control settings and both clocks, in whole seconds.
struct GameClock {
    int16_t enabled;
    int16_t movesPerControl;
    int16_t minutesPerControl;
    int16_t operatorTime;
    int32_t secondsPerMove;
    int16_t movesLeft[2];
    int32_t secondsLeft[2];
};
extern GameClock gameClock;

extern int32_t clockStart;
extern int32_t secondsElapsed;
extern int32_t lastSecondsElapsed;
extern int32_t moveBudget;
extern int32_t budgetAdjustment;
extern int32_t ponderTime;
extern int32_t nextClockCheck;
extern int32_t nodeRate;
extern int16_t clockSide;

void checkClock(int mode);
void showClock();
void startClockPeriod();
void askLevel();

// ---------------------------------------------------------------- search internals shared with the
// files

// Transposition file lookups: the contract of the in-memory table.
int probeFile(int side, int depth, int16_t& alpha, int16_t& beta, int16_t& score);
void storeInFile(int side, int score, int depth, int alpha, int beta, int from, int to);
