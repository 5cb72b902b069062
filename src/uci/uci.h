// The UCI front end: Pawnlore's engine behind the Universal Chess Interface on
// standard input and output, for chess GUIs, match managers and bots.
#pragma once

#include <cstdint>
#include <string>

#include "engine/engine.h"

// ---------------------------------------------------------------- output

// Writes one line (a newline is added) and flushes it at once; lines of the two
// threads never mix. Control bytes and bytes beyond ASCII become '?', so that text
// from the GUI shown back cannot reach its screen as such.
void sendLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An "info string" line for the user to read.
void tellUser(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---------------------------------------------------------------- the search thread

// What "go" asked for beyond the engine's request.
struct GoCommand {
    SearchRequest request;
    bool infinite = false;  // no bestmove before "stop"
    bool ponder = false;    // no bestmove before "stop" or "ponderhit"
    MoveNode searchMoves[maxMovesPerPosition];
};

// Starts the search of the engine's game on a thread of its own; it answers with
// "bestmove" when it is done.
void startSearch(const GoCommand& go);
// Whether a search thread is running or has not been waited for.
bool searchRunning();
// Asks the running search to stop and waits until it has answered.
void stopSearch();
// The opponent played the move the engine was pondering on: the search goes on, now
// timed by the clock of its "go".
void ponderHitSearch();

// ---------------------------------------------------------------- the program

// The program: start-up and the command loop until "quit" or the end of input.
int runUci();
// Carries out one command line (tests drive the protocol through it too).
// False after "quit".
bool handleUciLine(const std::string& line);
