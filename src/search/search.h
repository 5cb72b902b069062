// Search: the move selection driver, the alpha-beta search, the transposition
// table and file, and the clocks.
#pragma once

#include <cstdint>
#include <cstdio>

#include "board/board.h"
#include "eval/eval.h"
#include "eval/nnue.h"

// ---------------------------------------------------------------- one search, for every front end

// How a search measures its time: in whole seconds of the console's clock, which
// checkClock examines and shows, or in milliseconds of a steady clock.
enum class TimeUnit : uint8_t { seconds, milliseconds };

// What one search may spend. Times are in the search's unit; the search's own rules
// grant more than the budget while the score falls and less when one move stands out.
struct SearchLimits {
    TimeUnit unit = TimeUnit::seconds;
    int32_t budget = 1;      // the response time (moveBudget)
    int64_t hardLimit = -1;  // the answer comes by this whatever the rules say; -1: none
    bool infinite = false;   // no time limit: only a stop, a settled result or the depth end it
    int16_t depth = 0;       // the deepest iteration; 0: depthLimit
    uint64_t nodes = 0;      // stop once this many nodes are searched (after the first iteration)
    // Thinking on the opponent's time with the expected reply on the board: nothing is
    // chosen, and a later search in this very position goes on where this one stopped.
    bool ponder = false;
    // When not empty, only these root moves are searched (compared by squares and promotion).
    const MoveNode* searchMoves = nullptr;
    int searchMoveCount = 0;
    // Plies since the last capture or pawn move in the position searched; -1: those
    // since the last irreversible move of the game log (the console's game).
    int halfmoveClock = -1;
};

// What a search tells its front end while it runs.
enum class SearchEvent : uint8_t {
    searchStart,     // a new search begins (not one that goes on with a pondered search)
    iterationStart,  // a new depth begins
    failLow,         // the result fell below the window; it is searched again below it
    failHigh,        // the result rose above the window; it is searched again above it
    newBest,         // a new best root move, from the third iteration on
    iterationDone,   // an iteration has ended, completed or cut short
};

struct SearchReport {
    SearchEvent event;
    int depth;           // iterationDepth
    int selectiveDepth;  // the deepest ply reached in this iteration
    int score;           // for newBest and iterationDone, from the side to move's view; for
                         // failLow the most and for failHigh the least it may be
    bool aboveWindow;    // newBest: the score refutes the window
    bool cutShort;       // iterationDone: stopped before it completed
    uint32_t nodes;
    int64_t milliseconds;  // since the search began
    const int16_t* line;   // the principal variation from line[1], ended by 0
};

// The front end's part in a search; any of them may be left out.
struct SearchCallbacks {
    // Asked at every examination of the clock (every 50 nodes): true stops the search.
    bool (*stopRequested)() = nullptr;
    void (*report)(const SearchReport& report) = nullptr;
    // Before each root move is searched: its place in the root list and the move. The
    // protocol engine's own search counts from 0 among the legal moves; the others give
    // the move's place in the move tree.
    void (*rootMove)(int index, const MoveNode& move) = nullptr;
    // After an examination of the console's clock in seconds that found it moved on.
    void (*clockExamined)() = nullptr;
};

// The choice of a search. Nothing has been played.
struct SearchResult {
    MoveNode best;  // the head of the root list; drawFlag marks a draw
    int16_t reply;  // moveWord of the expected reply, 0 when there is none
    int16_t score;  // the head's score, from the side to move's view
    int16_t depth;  // the depth reached; 0 for a book move
    uint32_t nodes;
    bool fromBook;
};

// The play settings of one search: the side whose draws are worth the contempt (the
// computer's), what a draw is worth to that side, the random part of the evaluation,
// which search plays, whether the table checks the longer key of its entries, and
// whether the evaluation knows the endings that cannot be won (engineEndings).
struct SearchSettings {
    int16_t computer = black;
    int16_t contempt = 0;
    int16_t randomness = 0;
    bool modern = false;
    bool tableTags = false;
    bool engineEndings = false;
};
// Everything one search is asked, handed down in one piece: the side it chooses for,
// what it may spend, its front end and its settings. The search puts the settings in
// force for its own time and gives the ones before back when it ends.
struct SearchContext {
    int side = white;
    SearchLimits limits;
    SearchCallbacks callbacks;
    SearchSettings settings;
    // The learnt evaluation the protocol engine's own search scores its leaves with;
    // nullptr: the classic evaluation.
    const Net* net = nullptr;
};
// The settings in force: the console's, as its commands set them.
SearchSettings currentSettings();
// Puts settings in force for a search (the globals the classic steps read) and returns
// the ones they replace, which the search puts back when it ends.
SearchSettings putSettingsInForce(const SearchSettings& settings);
// Chooses a move for context.side in the position on the board. A search with
// limits.ponder returns with iterationDepth at the depth it reached.
SearchResult chooseMove(const SearchContext& context);
// The same with the settings in force.
SearchResult chooseMove(int side, const SearchLimits& limits, const SearchCallbacks& callbacks);
// Notes the position of a pondered search of side's that a later search may go on
// from (the protocol engine's own search keeps the rest of it itself).
void notePonderedPosition(int side);
// Whether a search for side now would go on with the search a ponder call left, in
// the same position; when it would not, iterationDepth is set to 0.
bool continuesPonderedSearch(int side);
// The budget of a search that goes on with a pondered one: the time spent pondering
// comes off it while the score holds; otherwise it is at least 1.
int64_t continuedBudget(int64_t budget, int64_t ponderTime);
// A running search, which a ponder hit has made the engine's own, is timed from now
// with the given budget and hard limit (milliseconds only). Called from stopRequested.
void timeSearchFromNow(int32_t budget, int64_t hardLimit);
// The clock examination of the search: the front end's stop request, the time, the nodes.
void examineClock();
// The time-out test of every examination: the budget and its correction are used up.
// The first iteration of a search always completes.
bool budgetUsedUp(int64_t elapsed);
// The share of a clock for one move: left / (movesLeft + 3) - operatorTime, and more
// while many moves are left. In whatever unit the clock is given.
int64_t clockShare(int64_t left, int64_t movesLeft, int64_t movesPerControl, int64_t operatorTime);

// The clock of a search that has a driver of its own (the protocol engine's principal
// variation search): the limits and the front end's callbacks are kept for examineClock,
// which a ponder hit's timeSearchFromNow retimes, until endSearchClock.
void startSearchClock(int side, const SearchLimits& limits, const SearchCallbacks& callbacks);
void endSearchClock();
// The time used, in the search's unit, as of the last examination.
int64_t searchTimeUsed();
// Whether the running search has no time limit (an infinite or pondering search not yet hit).
bool searchUntimed();

// The deepest ply reached in the current iteration.
extern constinit thread_local int16_t selectiveDepth;
// The root search's reports to the front end: a root move about to be searched, and
// a new best root move (its line in principalVariation).
void reportRootMove(int index, const MoveNode& move);
void reportNewBest(int score, bool aboveWindow);

// ---------------------------------------------------------------- play settings

// Eleven on/off switches, each 0 or 1. timeUp and playsBoth are also written by
// the console interrupt, so they are volatile.
struct PlayFlags {
    int16_t gameOver;
    int16_t post;
    int16_t quit;
    int16_t reverse;
    volatile int16_t playsBoth;
    int16_t hash;
    int16_t force;
    int16_t easy;
    int16_t beep;
    volatile int16_t timeUp;
    int16_t recaptureExtension;
};
extern PlayFlags playFlags;

// Toggles a switch: 1 when it was 0, else 0.
inline int16_t toggled(int16_t value) {
    return value == 0 ? 1 : 0;
}

// The sides of the computer and of its opponent, the deepest iteration, the aspiration
// windows below and above the expected score, and the score of a draw for the computer.
extern int16_t computer;
extern int16_t opponent;
extern int16_t depthLimit;
extern int16_t Awindow;
extern int16_t Bwindow;
extern int16_t contempt;

// ---------------------------------------------------------------- move selection in the console

constexpr int normalMode = 1;
constexpr int ponderMode = 2;

extern int16_t principalVariation[maxPly];
extern int16_t hintMove;

// The deepest iteration the driver runs: the ply limit of the search (the
// iteration depth plus 11, and one ply more for the replies it looks at) stays
// inside every per-ply array.
constexpr int maxIterationDepth = maxPly - 14;

// Running average of the root scores of the completed iterations (0: none yet),
// the margin derived from it, and the repetitions of the root position.
extern constinit thread_local int16_t averageScore;
extern constinit thread_local int16_t scoreMargin;
extern int16_t rootRepetitions;

// ---------------------------------------------------------------- alpha-beta search

// Which search the engine plays. The classic one is alpha-beta with futility in
// the capture search only; the modern one adds, on the same moves, evaluation,
// table and ordering, principal variation search, null-move pruning and late
// move reductions. False (classic) unless a front end chooses the modern one.
extern bool modernSearch;
// Whether a full-width node may search its leading capture before the rest of its
// list is generated (true unless a test compares): the same search either way.
extern bool leadBeforeList;

extern constinit thread_local uint32_t nodeCount;
extern constinit thread_local int16_t captureAtPly[maxPly];
extern constinit thread_local int16_t pawnThreatAtPly[maxPly];
extern constinit thread_local int16_t moveScoreAtPly[maxPly];

// The history counters' journal. A full-width node may search its first move before
// its list is generated; the searches below change the counters, and its list must be
// scored with the counters of its entry. While any such list waits, every change of a
// counter is journaled with its values before and after.
// Opens the journal for one more waiting list; returns the mark of its entry.
int openHistoryJournal();
void closeHistoryJournal();
// The counter of side's move from, to rises by twice the depth of the node it was
// best in, while it is below 150.
void raiseHistory(int side, int from, int to, int depth);
// Puts the counters back as they were at the mark, and forward again to their latest.
void historyBackTo(int mark);
void historyForwardFrom(int mark);

// Scores the position with side to move at ply, searched depth plies deep within
// (alpha, beta). On return line holds from index ply on the best line found, ended
// by 0; repetitions holds the earlier occurrences of the position.
int16_t searchNode(int side, int ply, int depth, int16_t alpha, int16_t beta, int16_t* line,
                   int16_t& repetitions);
// The number of earlier occurrences of the current position since the last
// irreversible move, from the game log.
void countRepetitions(int16_t& count);
// The same, and how many of them stand at or after the log length rootLength: on the
// line searched from the root, the root included.
void countRepetitions(int16_t& count, int16_t& onLine, int rootLength);

// The game log length at which the fifty-move count last stood at zero: the plies
// since the last capture or pawn move are gameLogLength - fiftyMoveStart (below zero
// for a game that began with a count of its own). The driver sets it at the root,
// and the search moves it on along the line.
extern constinit thread_local int16_t fiftyMoveStart;

// ---------------------------------------------------------------- transposition table and file

// One remembered search result.
struct TranspositionEntry {
    uint32_t check;  // positionCheck of the position
    int16_t move;    // moveWord of its best move
    uint8_t flags;   // exactScore, lowerBound or upperBound
    uint8_t depth;   // remaining depth searched; 0 is an empty slot
    int16_t score;   // from the side to move's view
    uint16_t tag;    // the high half of positionKey where tableTags asks for it, else 0
};
constexpr uint8_t exactScore = 1;
constexpr uint8_t lowerBound = 2;
constexpr uint8_t upperBound = 4;
// The built-in size of each table; a protocol front end may ask for a larger one.
constexpr int transpositionSlots = 2048;

// A mate score counts the plies from the root, a stored one those from the node
// that stored it: a position met again at another ply then reports the mate at
// its own distance.
int16_t storedScore(int score, int ply);
int16_t scoreAtPly(int stored, int ply);

// Whether an entry must also match the high half of positionKey, besides the check:
// the protocol engine's searches, whose larger tables and long games would meet
// two positions of one check too often. The console's table compares the check alone.
extern bool tableTags;

// One table per side to move, of tableSlots entries each.
extern TranspositionEntry* transpositionTable[2];
extern uint32_t tableSlots;
// Makes both tables slots entries long (a power of two, at least transpositionSlots) and
// empties them; false, with the tables as they were, when the memory cannot be had.
bool resizeTable(uint32_t slots);
extern int16_t rehashLimit;
int probeTable(int side, int ply, int depth, int16_t& alpha, int16_t& beta, int16_t& score);
void storeInTable(int side, int ply, int score, int depth, int alpha, int beta, int move);
// The modern search also records what failed low: the position's score is at most score.
void storeUpperBound(int side, int ply, int score, int depth);
void clearTable();
// How full the tables are, in thousandths: the used share of the first 500 slots of
// each side's table.
int tableFullness();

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

// The mode of checkClock: the examination during a search, and the end of a move.
constexpr int clockExamination = 0;
constexpr int clockMoveEnd = 1;

// Examines the console's clock: the seconds elapsed, the time-out test, the node rate.
// Returns whether the clock has moved on since it was last shown (always at the end of
// a move): the console shows it then.
bool checkClock(int mode);
// A new period of the time control: both clocks full, the period's time per move
// without a control; the clock is examined as at the end of a move.
void startClockPeriod();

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
