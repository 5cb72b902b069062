// The xboard front end: Pawnlore's engine behind the Chess Engine Communication
// Protocol (version 2) on standard input and output, for graphical boards and
// engine tournaments.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/board.h"
#include "engine/engine.h"

// ---------------------------------------------------------------- output

// Writes one protocol line (a newline is added) and flushes it at once.
void sendLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---------------------------------------------------------------- input and the stop requests

// What the engine is doing while commands arrive; it decides which of them stop it.
enum class SearchState { idle, thinking, pondering, analyzing };

// Bits of the stop requests that the reader raises for a running search.
constexpr uint32_t stopAbandon = 1;  // drop the search (and while thinking, its move)
constexpr uint32_t stopMoveNow = 2;  // play the best move found so far
constexpr uint32_t lineToServe = 4;  // a line that an analysis answers as it goes on is waiting

// The longest command line kept; the rest of a longer line is dropped and the
// line is refused.
constexpr size_t commandLineCapacity = 2048;

// Starts the thread that reads standard input line by line.
void startInput();
// Takes the oldest waiting line into buffer (at least commandLineCapacity bytes),
// waiting for one when none is there. Sets tooLong when the line was cut. At the
// end of input the line is "quit".
void takeLine(char* buffer, bool& tooLong);
bool linesWaiting();
// Enters the state of a search; the lines already waiting count as arriving now.
void beginSearch(SearchState state);
// Leaves the search state and returns the stop requests it saw.
uint32_t endSearch();
// The stop requests of the running search (one atomic load).
uint32_t stopRequests();

// Whether the line whose arrival dropped the last search is still waiting: until
// it is taken the engine must not start thinking again on the old position.
bool abandonUnhandled();

// Whether a command line stops a search in the given state, and how.
uint32_t stopsFor(const char* line, SearchState state);

// While an analysis runs: takes the oldest waiting line when it is one the analysis
// answers without stopping (lineToServe); otherwise clears that request and returns false.
bool takeServedLine(char* buffer, bool& tooLong);

// ---------------------------------------------------------------- the end of a game and moves

enum class Outcome { none, whiteMates, blackMates, stalemate, repetition, fiftyMoves, material };

// The result of the engine's game in the position on the board, if it is over.
Outcome gameOutcome();
// The result line of an outcome, "1-0 {White mates}" and the like.
const char* outcomeText(Outcome outcome);
// The legal move that a text in coordinate form (e2e4, e7e8q) or o-o / o-o-o names.
bool findProtocolMove(const char* text, MoveNode& move);

// A move of the opening book in the position on the board, and how many of the
// book's lines that fit the game go on with it.
struct BookChoice {
    MoveNode move;
    int lines;
};
// The book moves of the position, legal ones only, most lines first; none when the
// game has left the book (or there is none). Returns how many were put in out.
int bookChoices(BookChoice* out, int capacity);
// "bk" with a Polyglot book: its moves of the position with their weights, in lines that
// begin with a blank and end with an empty line. False, with nothing sent, when no such
// book is in use.
bool showPolyglotMoves();

// ---------------------------------------------------------------- the session, for the analysis

// Whether thinking lines are shown (post).
bool thinkingShown();
// Whether the position on the board is the GUI's: false after a refused setboard.
bool positionKnown();
// The search the session's settings ask for (the options, the contempt, the random part).
SearchRequest sessionRequest(int side);
// A score as the GUI reads it: centipawns, a mate as 100000 + moves (or its negation).
int32_t thinkingScore(int score);
// Carries out one command line, as the command loop does.
void handleCommand(const char* line, bool tooLong);

// ---------------------------------------------------------------- analyze mode

// Whether the engine is in analyze mode: it searches the position without end and
// plays no move.
bool analyzing();
// The commands of analyze mode: analyze, and while analysing exit, "." and hint.
// False for any other line; one that is no status or settings command makes the
// analysis start again on the position it leaves.
bool analysisCommand(const char* word, const char* line);
// Whether an analysis search is to run now: in analyze mode, on a position not yet
// searched to the end, once the line that stopped the last search is taken. Lines
// already waiting reach the search as it starts.
bool analysisDue();
// Searches the position until a command stops the search or it ends by itself.
void analyzeOnce();

// ---------------------------------------------------------------- the running program

// The program: start-up and the command loop; never returns.
[[noreturn]] void runXboard();
