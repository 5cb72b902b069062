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

// ---------------------------------------------------------------- transposition file records

// One record of the transposition file, 38 bytes. The board image holds two squares a byte,
// the lower-numbered in the high four bits: 8 unless a white piece stands there, plus its kind.
// flags: the score's kind (1 exact, 2 lower bound, 4 upper bound), 8 and 16 the side to move's
// king-side and queen-side castling rights. depth 0 marks an empty record. The score is signed
// 16-bit from the side to move's view, high byte first.
struct TranspositionRecord {
    uint8_t boardImage[32];
    uint8_t from;
    uint8_t to;
    uint8_t flags;
    uint8_t depth;
    uint8_t scoreHigh;
    uint8_t scoreLow;
};
static_assert(sizeof(TranspositionRecord) == 38);

constexpr int transpositionRecords = 2048;
constexpr int transpositionCandidates = 6;
constexpr int transpositionDepthCounters = 30;

// The board image and the castling-right bits of the current position, side to move.
void makeRecordImage(int side, uint8_t image[32], uint8_t& rights);
// Record number of the i-th place (0..5) the current position may occupy with side to move:
// even records for White, odd for Black.
int transpositionCandidate(int side, int i);
// Counts the records of a transposition file by depth; histogram[0] is the number of records in
// use and depths from the last counter on are counted in it. records is the number of whole
// records the file holds. False when the file cannot be read through.
bool countTranspositionRecords(FILE* file, int32_t histogram[transpositionDepthCounters],
                               int32_t& records);
