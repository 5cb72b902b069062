// The opening book: lines of moves read from a text file, and the choice of a
// book move that fits the game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// One opening line: its moves as moveWords, ended by 0.
struct BookLine {
    BookLine* next;
    int16_t* moves;
};
extern BookLine* bookLines;

// How reading the book went.
enum class BookStatus : uint8_t { loaded, missing, outOfMemory };

// Reads the book of the working folder, "./pawnlore.boo" or else "pawnlore.book".
BookStatus readOpeningBook();
int readBookToken(FILE* file, int16_t& move, int side);
void chooseBookMove(int16_t& hint);
// The moveWord of a book line that fits the game, drawn at random among them, with its
// line's next move in hint (0 for none); 0 when no line fits.
int16_t drawBookMove(int16_t& hint);

// ---------------------------------------------------------------- limits

// The moves one opening line keeps; further moves of a longer line are dropped.
constexpr int bookLineCapacity = 99;
// The characters of a token that are kept; the rest of a longer token is read and dropped.
constexpr int bookTokenCapacity = 98;
// The word stored for a move token whose squares are not on the board: it is no
// moveWord, so a line holding it never fits a game beyond that point.
constexpr int16_t badBookMove = -1;

// ---------------------------------------------------------------- loading from a file

// Replaces the book by the opening lines of the file at path: missing, with the book
// left as it was, when the file cannot be opened; running out of memory leaves no book.
BookStatus readBookFrom(const char* path);

// The bytes the book may take from the heap (unlimited by default); a book that
// needs more is treated as running out of memory.
extern size_t bookMemoryLimit;

// ---------------------------------------------------------------- a Polyglot book in its place

// The line bookLines holds while a Polyglot book is the book (the console's -b option):
// chooseBookMove then plays the Polyglot book's moves, by weight, and the book goes off
// for good, as the text book does, at the first position it has no legal move for.
extern BookLine polyglotStandIn;
// Puts the Polyglot book file at path in the place of the book. False, with the reason
// in why and the book as it was, when the file cannot be used.
bool usePolyglotBookFile(const char* path, std::string& why);
