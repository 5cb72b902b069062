// The layer between the program and a POSIX terminal: console output with the
// code page 437 frame characters, bounded console input, the console interrupt
// and the time of day.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------- console output

// How the code page 437 frame characters reach the terminal: as UTF-8 box drawing, as
// the raw bytes, or as the ASCII characters + - | in the same cells.
enum class FrameCharacters { utf8, cp437, ascii };
// The frame characters for a character set named as nl_langinfo(CODESET) names it
// ("UTF-8", "IBM437", "ANSI_X3.4-1968", ...): UTF-8 and code page 437 by their own
// names, ASCII for any other set and for none.
FrameCharacters frameCharactersFor(const char* codeset);
// Takes the frame characters from the locale of the environment and notes the changes of
// the terminal's size.
void initConsole();
extern FrameCharacters consoleFrame;
void consolePut(char c);  // one byte of code page 437 text
void consoleWrite(const char* text);
void consolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void consoleFlush();
// True once a write to standard output has failed (the reader went away): console output
// is dropped from then on and console input reads as ended, so that the session ends.
bool consoleLost();
// Where the cursor belongs while the program writes elsewhere now and then, such as after
// the letters the human types at the prompt as the computer thinks; column 0 names no
// place. returnCursor puts it back there, and flushes, once output has moved it.
void setCursorHome(int column, int row);
void returnCursor();

// ---------------------------------------------------------------- terminal size

// The columns and rows of the terminal that standard output writes to; false when it
// writes to no terminal or the terminal does not tell.
bool terminalSize(int& columns, int& rows);
// Whether the terminal has changed its size (SIGWINCH, noted once initConsole has run)
// since the change was last taken.
bool resizeWaiting();
// Takes a change of the size: true once for each.
bool takeResize();
// The redraw for a new size. While one is named, the wait for a typed line runs it for a
// change, whether it came before the wait or during it; serviceResize runs it for a change
// that waits. Returns the handler named before.
using ResizeHandler = void (*)();
ResizeHandler setResizeHandler(ResizeHandler handler);
bool serviceResize();

// ---------------------------------------------------------------- console input

// Reads one whitespace-delimited word into buffer (at most size - 1 characters;
// the rest of a longer word is consumed with it). The blank after the word stays in
// the input; at a terminal a line end goes with the word, and an empty line reads as
// an empty word. Returns false at end of input, with an empty buffer.
bool readWord(char* buffer, size_t size);
// Number reads in the manner of "%hd" and "%ld": on a number, stores it and returns 1;
// on a word that is no number, leaves value unchanged, keeps the word with the blank
// after it as the next input and returns 0; at end of input returns -1.
int readShort(int16_t& value);
int readLong(int32_t& value);
// Reads one character; returns -1 at end of input.
int readChar();
// Reads the key that ends a wait ("Press <Ret>"); at a terminal the rest of the line
// typed with it is dropped, so that it is not read as a move.
int readKey();
// Drops typed-ahead input when standard input is a terminal.
void discardTypedAhead();
// True once standard input has reached its end.
bool inputEnded();
// Gives the console reader a text to read instead of standard input (tests).
void setConsoleInput(const char* text);
// True when standard input is a terminal and a line typed there is waiting to be read,
// in the reader's buffer or in the terminal's (or the terminal has closed). Never waits.
// While the typing line is open it takes the keys that have come into it first, and is
// true as well when the terminal's size has changed.
bool typedLineWaiting();

// ---------------------------------------------------------------- the typing line

// While the computer thinks on the human's time the prompt stays the human's. The typing
// line takes the keys as they come (typedLineWaiting does), shows the letters from column
// and row on, takes Backspace and Ctrl-U (and Ctrl-D on an empty line as the end of the
// input), and puts the cursor back after the letters whenever the program has written
// elsewhere. Enter puts the line into the input, where the next read finds it. Only at a
// terminal; elsewhere nothing changes.
void openTypingLine(int column, int row);
// Ends the taking of keys. Letters typed without Enter stay: the next read at a terminal
// shows them again at the same place and goes on taking keys until Enter.
void closeTypingLine();
// At a prompt where the terminal edits the line itself: takes the letters typed there so
// far into the typing line at column and row, as if typed while the computer thought, so
// that a redraw does not lose them from sight.
void takeLettersSoFar(int column, int row);
// Writes the letters of the typing line again at their place (after a redraw).
void showTypingLine();

// ---------------------------------------------------------------- terminal echo

// Typing is echoed only while the console waits for a line (the reads below show it
// and hide it again once the line is in); while the computer thinks or the screen is
// drawn, the letters would land wherever the cursor stands, over the board or the
// status column. Both act only on the console program's terminal (see initConsole)
// and leave a pipe alone.
void hideTyping();
// Echoes typing again, as the terminal had it.
void showTyping();
// Keys are read one at a time as they come, without the terminal's line editing, while
// the echo is hidden (on); or lines as the terminal edits them (off, as found).
void readKeysOneByOne(bool on);
// Keeps the echo settings of standard input's terminal, if it is one, and sees that
// they are put back at the exit and before a signal ends or stops the program.
// The console program calls it at start-up; without it the two above do nothing.
void takeChargeOfEcho();

// ---------------------------------------------------------------- console interrupt

using InterruptHandler = void (*)(int);
// Names the handler that needs the console (askAbort): when it is in force, an
// interrupt leaves it pending until serviceInterrupt runs it in normal code.
void setConsoleHandler(InterruptHandler handler);
// Makes handler the one in force for the console interrupt (SIGINT). A handler that
// only sets flags runs at once; askAbort, which needs the console, runs in normal
// code at the next read or clock examination (see serviceInterrupt).
void installInterrupt(InterruptHandler handler);
void ignoreInterrupt();
// Runs a handler that an interrupt left pending for normal code. Returns true if
// one ran.
bool serviceInterrupt();
// Whether an interrupt waits for serviceInterrupt.
bool interruptPending();

// ---------------------------------------------------------------- time

// The time of day in whole seconds.
int32_t timeOfDay();
// Replaces the time of day (tests); nullptr puts the system clock back.
void setTimeOfDaySource(int32_t (*source)());
// Milliseconds of a steady clock, for the protocol front ends' time plans.
int64_t steadyMilliseconds();
// Replaces the steady clock (tests); nullptr puts it back.
void setMillisecondSource(int64_t (*source)());

// ---------------------------------------------------------------- files

// Opens path for reading, or for reading and writing when update is true, if it names a
// regular file; nullptr for anything else (a pipe, a device, a folder) and for a file that
// cannot be opened. The opening does not wait, so that a name that is a pipe cannot hold
// the program.
FILE* openRegularFile(const char* path, bool update = false);
// Creates path as a new, empty file, open for reading and writing; nullptr when the name
// is taken already (by a file, a pipe, a folder or a link) or the file cannot be made.
FILE* createRegularFile(const char* path);
