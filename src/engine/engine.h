// The engine: the one interface between the front ends (the console, xboard, UCI)
// and the board, the search and the book. It starts everything up, keeps the game
// the protocol front ends play (a starting position and the moves since), plans
// their time in milliseconds and chooses moves without playing them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/board.h"
#include "book/book.h"
#include "search/search.h"

// ---------------------------------------------------------------- start-up

// What the start-up reads: nothing but the built tables (tools and tests), or also the
// opening book and the transposition file of the working folder (the programs).
enum class EngineFiles : uint8_t { none, workingFolder };

struct EngineStart {
    BookStatus book;         // loaded, missing or out of memory (missing with EngineFiles::none)
    bool transpositionFile;  // "./pawnlore.has" is open
};

// The start-up of every program, tool and test fixture: the distance and move tables
// (built once), then with workingFolder the book and the transposition file.
EngineStart startEngine(EngineFiles files);

// The book as the start-up read it (the console's "book" command and a search that
// leaves the book drop bookLines; a new protocol game takes it up again).
BookLine* loadedBook();
// Whether the book is in use: the game has followed one of its lines so far (never while
// a Polyglot book takes its place).
bool gameInBook();
// Whether the game is played with a book (the setting of its new game or position).
bool gameWithBook();
// Closes the transposition file, so that what the search wrote reaches the disk.
void closeEngineFiles();

// ---------------------------------------------------------------- a new game

// A new game without the screen and the clocks: every switch, setting and counter a
// command changes to its default, the start position, an empty transposition table.
void resetGameState();

// ---------------------------------------------------------------- the game of the protocol front
// ends

// The most plies a game may hold.
constexpr int gameRecordCapacity = 6000;

// Why a position or a move was refused.
struct Refusal {
    char text[128];
};

// A new game from the start position: every setting to its default (resetGameState),
// the book in use again when useBook.
void newEngineGame(bool useBook);
// Sets the game to the position of a FEN record (nullptr: the start position) and the
// moves after it, in coordinate form separated by blanks (e2e4 e7e5 e1g1 e7e8q).
// Every move is checked for legality; on a refusal the game stays as it was and why
// is in refusal.
bool setEngineGame(const char* fen, const char* moves, bool useBook, Refusal& refusal);
int gameSideToMove();
// Plies played since the starting position.
int gamePlies();
const MoveNode& gameMove(int index);
// The legal moves of the side to move; out has room for maxMovesPerPosition.
int gameLegalMoves(MoveNode* out);
// The legal move of the side to move that a coordinate text names (e2e4, e7e8q; a
// promotion without a letter is one to a queen). False when there is none.
bool findGameMove(const char* text, MoveNode& move);
// Plays a legal move of the side to move. False when the game is full.
bool playGameMove(const MoveNode& move);
// Takes back the last plies; false when the game has fewer.
bool takeBackGameMoves(int plies);
// The number of times the position on the board has stood in the game with the same
// side to move, castling rights and en passant capture (1 for the first time).
int gameOccurrences();
// Plies since the last capture or pawn move, counted from the FEN record's field.
int gameHalfmoveClock();
// The moves side has made in the game.
int gameMovesBy(int side);
// The coordinate text of a move: e2e4, e7e8q, e1g1 for castling.
void coordinateText(const MoveNode& move, char text[6]);

// ---------------------------------------------------------------- scores and lines

// Whether a score is in the mate range (beyond 9000 either way).
bool isMateScore(int score);
// The moves to the mate a score means: N when the side to move mates in N moves, -N
// when it is mated in N (0: mated now); 0 for a score outside the mate range.
int movesToMate(int score);
// The principal variation from line[1] (moveWords ended by 0) in coordinate form,
// played out on a copy of the board from sideToMove so that promotions get their
// letter; a line to mate ends with the mating move, and the line stops at a move
// that does not fit the board.
void coordinateLine(const int16_t* line, int sideToMove, int score, char* text, size_t size);

// ---------------------------------------------------------------- searching in milliseconds

// Loads the net file at path for the new search's evaluation, or the built-in net
// when path is empty; false, with the net in use as it was and why naming the
// fault, when the file is no net.
bool loadEvalFile(const char* path, const char*& why);

// What a protocol front end asks of one search of the game's position.
struct SearchRequest {
    int64_t timeLeftMs = -1;  // the engine's clock; negative: no clock
    int64_t incrementMs = 0;
    int movesToGo = 0;       // moves to the next time control; 0: the clock is for the game
    int64_t moveTimeMs = 0;  // a fixed time for this move; 0: none
    int depth = 0;           // the deepest iteration; 0: the engine's depth limit
    uint64_t nodes = 0;      // 0: no limit
    bool untimed = false;    // no time limit until stopped or told otherwise
    // Thinking on the opponent's time in the position after the expected reply, to be
    // gone on with by a later search if the opponent plays it (see SearchLimits.ponder).
    bool ponder = false;
    int64_t ponderedMs = 0;  // the time such pondering took, for the search that goes on
    int contempt = 0;        // what a draw is worth to the engine, in centipawns
    int randomness = 0;      // the random part of the evaluation (0: none)
    // The modern search (principal variation search, null move, late move reductions)
    // instead of the classic one the console plays.
    bool modern = false;
    // The protocol engine's own principal variation search instead of either.
    bool newSearch = false;
    // The new search scores its leaves with the learnt net in use, not the classic
    // evaluation.
    bool netEval = false;
    const MoveNode* searchMoves = nullptr;
    int searchMoveCount = 0;
    // Whether a move of the opening book may answer at once; an analysis searches the
    // position even where the book goes on.
    bool useBook = true;
};

// The time of one move: what to aim at and the latest moment to answer.
struct TimePlan {
    bool timed;        // false: no time limit
    int64_t targetMs;  // the response time the search's rules work around
    int64_t hardMs;    // the move is answered by this, whatever the search is doing
};
// The least that answering costs beyond the search: reading the command, writing the
// move, the GUI's own reading of it, a busy machine's delay in scheduling the engine. It is
// assumed until the GUI's clocks show what an answer really costs.
constexpr int64_t leastAnswerCostMs = 30;
// The least cost the clocks can show: below it a GUI's clock in hundredths of a second
// cannot tell one cost from another.
constexpr int64_t leastShownAnswerCostMs = 5;
// The plan of a request when the engine has made movesPlayed moves of the game and
// each answer costs answerCostMs beyond the search: an even share of the clock (and
// of the increments to come) over the moves to the next control, or over the moves
// a game is still expected to last, with a hard limit that keeps a margin for the
// cost of answering.
TimePlan planTime(const SearchRequest& request, int movesPlayed, int64_t answerCostMs);
// What an answer costs beyond the search as the GUI's clocks have shown it (leastAnswerCostMs
// until they have shown any, never less than leastShownAnswerCostMs): the planner's figure
// for the game's searches.
int64_t answerCost();

// Chooses a move for the side to move of the game; nothing is played. The engine's
// side for contempt is the side to move; when that side or the contempt makes a draw
// worth something else to White than before, the transposition table is emptied.
// A ponder search keeps what it found for a search that goes on with it, less its
// last iteration, which a stop cut short.
SearchResult searchGame(const SearchRequest& request, const SearchCallbacks& callbacks);
// The depth of the iteration a search is in; after a ponder search, the depth a search
// that goes on with it starts from (0: none to go on with).
int searchDepth();
// The next search starts afresh, whatever a ponder search left.
void forgetPonderedSearch();
// While an untimed search runs: the opponent has played the move it was thinking about,
// and the search is timed from now by the request's clock. The time spent so far comes
// off while the score holds. Called from the search's stopRequested.
void ponderHit(const SearchRequest& request, int64_t ponderedMs);

// ---------------------------------------------------------------- the transposition table

// Sizes the table for a protocol front end: 0 keeps the built-in 2 x 2048 entries; N
// megabytes give the largest power of two of entries per side whose two tables fit in
// them; the new search's table takes N megabytes (any N from 1). False when the memory
// cannot be had.
bool setTableMegabytes(int64_t megabytes);
