// Game control: the shared game state, new game, start-up and the main loop,
// the console interrupt handlers, the command interpreter, take-back and the
// game files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "board/board.h"
#include "book/book.h"
#include "eval/eval.h"
#include "search/search.h"

// ---------------------------------------------------------------- new game

// A new game in the console: the state below, the clocks or the level menu, the screen.
void resetGame();

// ---------------------------------------------------------------- the computer's move

// The console's move for side: chosen, then played, shown, logged and charged to the
// clock (normal mode); in ponder mode only chosen.
void thinkAndMove(int side, int mode);
// The console's part in its searches: the status column, and at every examination of
// the clock the interrupt dialog that a second interrupt asks for and the test for a
// line typed while pondering. A harness may put a stop test of its own in their place.
extern SearchCallbacks consoleCallbacks;
// The computer's response time in seconds for the coming move of side.
int32_t responseTime(int side, int mode);
// Set while the console thinks on the human's time: a line typed meanwhile ends the
// search at the next clock examination, as the interrupt would, and is left in the
// input for the prompt.
extern bool typedLineEndsSearch;

// ---------------------------------------------------------------- the evaluation on the board

// The score of the piece on square, written over the square (blank for an empty one).
void showSquareValue(int square);
// "p": every piece's score on its square, and the position's score for the human's side.
void showValues();
// "debug": the score a piece typed by the human would get on every square.
void showTestPieceValues();

// ---------------------------------------------------------------- the typed move

// The human's move named by text (matchTypedMove): in play mode played, drawn, logged
// and charged to the human's clock, with word its moveWord; in make mode only made, and
// taken back by the next call in retract mode. A word that names no move that can be
// played gets its message on the message line ("Ambiguous Move!", "Game too long",
// "Illegal Move!!"; none when it names no move at all). Returns 1 when the move was made.
int playTypedMove(const char* text, int mode, int16_t& word);
// The number of moves that had the word of the last playTypedMove call (play or make
// mode) among their texts: 0 when it matched nothing, above 1 when it was ambiguous.
extern int16_t typedMoveMatches;

// ---------------------------------------------------------------- the board editor

// Sets up any position square by square; the game goes on from it with the human to move.
void editPosition();

// ---------------------------------------------------------------- the opening book

// Reads the book of the working folder (readOpeningBook) and shows a warning on the
// message line when there is none or it does not fit in memory.
void loadBook();
// The warning of a book that is missing or does not fit in memory; nothing when loaded.
void showBookStatus(BookStatus status);
// Replaces the book by the opening lines of the file at path. Returns false, with
// the book left as it was, when the file cannot be opened. Running out of memory
// leaves no book and shows the out-of-memory warning.
bool loadBookFrom(const char* path);

// ---------------------------------------------------------------- the level menu

void askLevel();

// ---------------------------------------------------------------- start-up and main loop

// What the command line sets for the first game.
struct StartOptions {
    int16_t easy = 1;
    int16_t hash = 1;
    const char* windowText = nullptr;  // the rest of the -x word, or none
    // -b: a Polyglot book file (the rest of the word, or else the next word), or none
    const char* polyglotBook = nullptr;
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

// ---------------------------------------------------------------- take-back and files, for tests

// The squares of a board as take-back and loading see them: kinds, sides and move counts.
struct LoggedBoard {
    int16_t piece[64];
    int16_t side[64];
    int16_t moves[64];
};
// Whether each side has exactly one king and at most 16 pieces on a board of valid codes.
bool boardIsPlayable(const LoggedBoard& board);
// Whether ply move, on the board after it, was a castling (a king that went two squares).
bool loggedPlyIsCastling(const LoggedBoard& board, int16_t move);
// Turns board, the board after ply n of log, into the board before that ply. Returns false,
// leaving board unchanged, when the entry cannot have led to the board or the result is a
// board the game cannot hold.
bool retractLoggedPly(LoggedBoard& board, const GameLogEntry* log, int n);

// Builds in buffer the path of name in the home directory: the value of "HOME", "/" and name;
// "./" and name, in the working folder, when "HOME" is not set or empty. Returns false, with an
// empty buffer, when that does not fit in size.
bool homeFilePath(char* buffer, size_t size, const char* name);
// The folder of the game files as the messages show it: "~" for the home directory, "." for
// the working folder that stands in for it.
const char* homeFolderShown();

// Writes the save-file text of the game; false when a write fails.
bool writeGameRecord(FILE* file);
// Writes the save-file text and closes file; false when a write or the close fails.
bool saveGameToFile(FILE* file);

// A save file as read, before it replaces the game. The sides are the file's codes (1 White,
// 2 Black) and each square's kind and side code are held in squareCode until checked.
struct SavedGame {
    int16_t computer, opponent, lastIrreversiblePly;
    int16_t hasCastled[2];
    int16_t clockEnabled, operatorTime;
    int32_t secondsLeft[2];
    int16_t movesLeft[2];
    int16_t squareCode[64];
    LoggedBoard board;
    int16_t logLength;
    GameLogEntry log[gameLogCapacity];
};
// Reads a save file; false unless it reads completely as numbers of the fields' widths, with at
// most gameLogCapacity - 1 plies.
bool parseSavedGame(FILE* file, SavedGame& game);
// Checks the values of a read game and turns its side codes into sides. False for codes or
// counts out of range, a board the game cannot hold, or a log that did not lead to the board.
bool checkSavedGame(SavedGame& game);
// Puts a checked game in place of the current one.
void commitSavedGame(const SavedGame& game);
// Reads, checks and commits a save file; false, with the game unchanged, when it is refused.
bool loadGameFromFile(FILE* file);

// Writes the listing of the game; false when a write fails.
bool writeListingText(FILE* file);

// ---------------------------------------------------------------- the game record in PGN

// The record of the game, written to ~/chess.pgn whenever the listing is written. It
// begins at the position on the board, sideToMove to move (a new game, an edited or a
// loaded position); its moves are the plies the log gets after it. A position that is not the
// standard start is given with the halfmove clock and the move number of the game there.
void startGameRecord(int sideToMove, int halfmoveClock = 0, int moveNumber = 1);
// Notes the move side is about to make as the next ply of the log (called before it is
// made), and whether the computer made it.
void recordGameMove(int side, const MoveNode& move, bool byComputer);
// After a take-back: a record that began after the ply now last begins again here.
void followTakeBack(int sideToMove);
// Writes the PGN text of the game: the seven standard tags, SetUp and FEN when it did not
// begin from the start position, the moves and the result; false when a write fails.
bool writePgnText(FILE* file);
