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

// The deepest iteration the driver runs: the ply limit of the search (the
// iteration depth plus 11, and one ply more for the replies it looks at) stays
// inside every per-ply array.
constexpr int maxIterationDepth = maxPly - 14;

// Running average of the root scores of the completed iterations (0: none yet),
// the margin derived from it, and the repetitions of the root position.
extern int16_t averageScore;
extern int16_t scoreMargin;
extern int16_t rootRepetitions;

// The computer's response time in seconds for the coming move of side.
int32_t responseTime(int side, int mode);

// ---------------------------------------------------------------- alpha-beta search

// Which search the engine plays. The classic one is alpha-beta with futility in
// the capture search only; the modern one adds, on the same moves, evaluation,
// table and ordering, principal variation search, null-move pruning and late
// move reductions. False (classic) unless a front end chooses the modern one.
extern bool modernSearch;

extern uint32_t nodeCount;
extern int16_t captureAtPly[maxPly];
extern int16_t pawnThreatAtPly[maxPly];
extern int16_t moveScoreAtPly[maxPly];
void pickBestMove(int first, int last);

// Scores the position with side to move at ply, searched depth plies deep within
// (alpha, beta). On return line holds from index ply on the best line found, ended
// by 0; repetitions holds the earlier occurrences of the position.
int16_t searchNode(int side, int ply, int depth, int16_t alpha, int16_t beta, int16_t* line,
                   int16_t& repetitions);
// The number of earlier occurrences of the current position since the last
// irreversible move, from the game log.
void countRepetitions(int16_t& count);

// ---------------------------------------------------------------- transposition table and file

// One remembered search result.
struct TranspositionEntry {
    uint32_t check;  // positionCheck of the position
    int16_t move;    // moveWord of its best move
    uint8_t flags;   // exactScore, lowerBound or upperBound
    uint8_t depth;   // remaining depth searched; 0 is an empty slot
    int16_t score;   // from the side to move's view
};
constexpr uint8_t exactScore = 1;
constexpr uint8_t lowerBound = 2;
constexpr uint8_t upperBound = 4;
constexpr int transpositionSlots = 2048;
// beta as a probe leaves it on an exact hit: return the score at once.
constexpr int16_t exactHitBeta = -20000;
// Scores beyond this bound, either way, announce a mate.
constexpr int16_t mateRange = 9000;

// A mate score counts the plies from the root, a stored one those from the node
// that stored it: a position met again at another ply then reports the mate at
// its own distance.
int16_t storedScore(int score, int ply);
int16_t scoreAtPly(int stored, int ply);

// One table per side to move.
extern TranspositionEntry transpositionTable[2][transpositionSlots];
extern int16_t rehashLimit;
int probeTable(int side, int ply, int depth, int16_t& alpha, int16_t& beta, int16_t& score);
void storeInTable(int side, int ply, int score, int depth, int alpha, int beta, int move);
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
extern uint32_t nextClockCheck;
extern int32_t nodeRate;
extern int16_t clockSide;

// Set while the console thinks on the human's time: a line typed meanwhile ends the
// search at the next clock examination, as the interrupt would, and is left in the
// input for the prompt.
extern bool typedLineEndsSearch;

void checkClock(int mode);
void showClock();
// Both clocks from the state of the game, for a full redraw: with a control each
// side's time left, the running side's less its time on the current move; with none
// the running side's time on its current move and the other side's clock as it was
// last shown.
void showBothClocks();
// The times last shown with no control belong to moves no longer on the board: the
// clock of the side not running shows 0 at the next full redraw.
void forgetMoveTimes();
void startClockPeriod();
void askLevel();

// ---------------------------------------------------------------- search internals shared with the
// files

// Transposition file lookups: the contract of the in-memory table.
int probeFile(int side, int ply, int depth, int16_t& alpha, int16_t& beta, int16_t& score);
void storeInFile(int side, int ply, int score, int depth, int alpha, int beta, int from, int to);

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
// Whether a record could have been written by the search: its score within 10000 either way
// and its move on the board. Any other record reads as empty.
bool plausibleRecord(const TranspositionRecord& record);
// Record number of the i-th place (0..5) the current position may occupy with side to move:
// even records for White, odd for Black.
int transpositionCandidate(int side, int i);
// Counts the records of a transposition file by depth; histogram[0] is the number of records in
// use and depths from the last counter on are counted in it. records is the number of whole
// records the file holds. False when the file cannot be read through.
bool countTranspositionRecords(FILE* file, int32_t histogram[transpositionDepthCounters],
                               int32_t& records);
