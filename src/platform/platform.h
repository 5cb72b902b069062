// The layer between the program and a POSIX terminal: console output with the
// code page 437 frame characters, bounded console input, the console interrupt
// and the time of day.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- console output

// Chooses UTF-8 or raw code page 437 bytes for the frame characters from the locale.
void initConsole();
// Whether bytes 0x80..0xFF are written as the matching UTF-8 characters.
extern bool consoleUtf8;
void consolePut(char c);  // one byte of code page 437 text
void consoleWrite(const char* text);
void consolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void consoleFlush();

// ---------------------------------------------------------------- console input

// Reads one whitespace-delimited word into buffer (at most size - 1 characters;
// the rest of a longer word is consumed with it). Returns false at end of input,
// with an empty buffer.
bool readWord(char* buffer, size_t size);
// Number reads in the manner of "%hd" and "%ld": on a number, stores it and returns 1;
// on a word that is no number, leaves value unchanged, keeps the word as the next
// input and returns 0; at end of input returns -1.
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
