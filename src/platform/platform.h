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
// Takes the frame characters from the locale of the environment. When standard input is a
// terminal it also takes charge of its echo (takeChargeOfEcho).
void initConsole();
extern FrameCharacters consoleFrame;
void consolePut(char c);  // one byte of code page 437 text
void consoleWrite(const char* text);
void consolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void consoleFlush();
// True once a write to standard output has failed (the reader went away): console output
// is dropped from then on and console input reads as ended, so that the session ends.
bool consoleLost();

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
// in the reader's buffer or in the terminal's (or the terminal has closed). Takes
// nothing out of the input and never waits.
bool typedLineWaiting();

// ---------------------------------------------------------------- terminal echo

// Typing is echoed only while the console waits for a line (the reads below show it
// and hide it again once the line is in); while the computer thinks or the screen is
// drawn, the letters would land wherever the cursor stands, over the board or the
// status column. Both act only on the console program's terminal (see initConsole)
// and leave a pipe alone.
void hideTyping();
// Echoes typing again, as the terminal had it.
void showTyping();
// Keeps the echo settings of standard input's terminal, if it is one, and sees that
// they are put back at the exit and before a signal ends or stops the program.
// initConsole calls it; without it the two above do nothing.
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
