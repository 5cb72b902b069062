// Game control: the shared game state, new game, start-up and the main loop,
// the console interrupt handlers, the command interpreter, take-back and the
// game files.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------- switches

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

// ---------------------------------------------------------------- game log

struct GameLogEntry {
    int16_t move;
    int16_t score;
    int16_t depth;
    int16_t time;
    int16_t capturedPiece;
    int16_t capturedSide;
    int32_t nodes;
};
constexpr int gameLogCapacity = 512;
extern GameLogEntry gameLog[gameLogCapacity];
extern int16_t gameLogLength;

// ---------------------------------------------------------------- sides and settings

extern int16_t computer;
extern int16_t opponent;
extern int16_t depthLimit;
extern int16_t Awindow;
extern int16_t Bwindow;
extern int16_t xwndw;
extern int16_t contempt;
extern int16_t randomness;
extern int16_t lastIrreversiblePly;
extern const char* const sideName[2];

// ---------------------------------------------------------------- random numbers

extern uint32_t randomSeed;
uint16_t nextRandom();
void seedRandom(uint16_t value);

// ---------------------------------------------------------------- new game

void resetGame();
void clearRepetitionCounts();

// ---------------------------------------------------------------- start-up and main loop

// What the command line sets for the first game.
struct StartOptions {
    int16_t easy = 1;
    int16_t hash = 1;
    const char* windowText = nullptr;  // the rest of the -x word, or none
};
// Reads the options (running the transposition-file utility at -t) and returns
// the index of the first word that is none; then the time arguments.
int readOptions(int argc, char** argv, StartOptions& options);
void readTimeArguments(int remaining, char** words);
// Leading digits with an optional sign, else 0, saturated to 32 bits.
int32_t textToInteger(const char* text);

// The program's entry: options, start-up, the main loop, endProgram.
[[noreturn]] int runProgram(int argc, char** argv);
void askAbort(int signal);
void interruptThinking(int signal);
[[noreturn]] void endProgram();

// ---------------------------------------------------------------- command interpreter

void readCommand();
void showHelp();
void speedTest(void (*generator)(int side, int ply));

// ---------------------------------------------------------------- take-back and files

void takeBack();
void writeSaveFile();
void readSaveFile();
void writeListing();
