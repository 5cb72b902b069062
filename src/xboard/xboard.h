// The xboard front end: Pawnlore's engine behind the Chess Engine Communication
// Protocol (version 2) on standard input and output, for graphical boards and
// engine tournaments.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/board.h"

// ---------------------------------------------------------------- output

// Writes one protocol line (a newline is added) and flushes it at once.
void sendLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---------------------------------------------------------------- input and the stop requests

// What the engine is doing while commands arrive; it decides which of them stop it.
enum class SearchState { idle, thinking, pondering };

// Bits of the stop requests that the reader and the timer raise for a running search.
constexpr uint32_t stopAbandon = 1;   // drop the search (and while thinking, its move)
constexpr uint32_t stopMoveNow = 2;   // play the best move found so far
constexpr uint32_t stopSoftTime = 4;  // the planned time is used: stop when the engine agrees
constexpr uint32_t stopHardTime = 8;  // the latest moment for the move: stop now

// The longest command line kept; the rest of a longer line is dropped and the
// line is refused.
constexpr size_t commandLineCapacity = 2048;

// Starts the thread that reads standard input line by line and the timer thread.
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
// Raises stopSoftTime after softMs and stopHardTime after hardMs from now; a
// negative time raises nothing.
void armTimer(int64_t softMs, int64_t hardMs);
// Milliseconds of a steady clock.
int64_t nowMs();

// Whether the line whose arrival dropped the last search is still waiting: until
// it is taken the engine must not start thinking again on the old position.
bool abandonUnhandled();

// Whether a command line stops a search in the given state, and how.
uint32_t stopsFor(const char* line, SearchState state);

// ---------------------------------------------------------------- the game record

// The game as the GUI sees it: the starting position and every move since. The
// board, the engine's game log and repetition counts are always this record played
// out, so a move can be dropped by playing the record again.
constexpr int gameRecordCapacity = 6000;

enum class Outcome { none, whiteMates, blackMates, stalemate, repetition, fiftyMoves, material };

// Starts the record from the board as it stands (after resetGame or loadFen).
void startRecord(int sideToMove, int halfmoveClock);
int recordLength();
int sideToMove();
// The moves of the game, oldest first.
const MoveNode& recordedMove(int index);
// The legal moves of the side to move; out has room for maxMovesPerPosition.
int legalMoves(MoveNode* out);
// Reads a move in coordinate form (e2e4, e7e8q, also o-o and o-o-o) and finds it
// among the legal moves. False when it is not one of them.
bool findLegalMove(const char* text, MoveNode& move);
bool isLegalMove(const MoveNode& move);
// Plays a legal move of the side to move and records it. False when the record is full.
bool playMove(const MoveNode& move);
// Records the move that the engine has just made on the board itself.
void recordPlayedMove(const MoveNode& move);
// Drops the last plies of the record and sets the board to what remains.
bool dropPlies(int plies);
// Sets the board, the game log and the repetition counts to the record played out.
void restorePosition();
// The result of the game in the position on the board, if it is over.
Outcome gameOutcome();
// The result line of an outcome, "1-0 {White mates}" and the like.
const char* outcomeText(Outcome outcome);
// The coordinate text of a move: e2e4, e7e8q, e1g1 for castling.
void moveName(const MoveNode& move, char text[6]);
// Moves the engine's side made in the game so far.
int movesMadeBy(int side);

// ---------------------------------------------------------------- the running program

// The program: start-up and the command loop; never returns.
[[noreturn]] void runXboard();
