// Opening books in the Polyglot format (.bin): 16-byte big-endian entries of a
// position key, a move, a weight and a learning value, sorted by key. The key is the
// format's own hash of the position, so a book applies wherever a game has reached
// one of its positions, by whatever order of moves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"

// The size of one entry in the file.
constexpr size_t polyglotEntryBytes = 16;
// A larger file is refused: it is read into memory whole.
constexpr uint64_t polyglotFileLimit = uint64_t(512) << 20;

struct PolyglotEntry {
    uint64_t key;
    uint16_t move;  // to-file bits 0-2, to-rank 3-5, from-file 6-8, from-rank 9-11, promotion 12-14
    uint16_t weight;
    uint32_t learn;
};

// The Polyglot key of the position on the board with sideToMove to move.
uint64_t polyglotKey(int sideToMove);

// The entries of a book's bytes. False, with the reason in why and entries untouched,
// when the bytes are no book: a length that is not a whole number of entries, or keys
// out of order.
bool parsePolyglotBook(const uint8_t* data, size_t size, std::vector<PolyglotEntry>& entries,
                       std::string& why);
// The entries of the book file at path. False, with the reason in why and entries
// untouched, when the file cannot be read (missing, unreadable, a folder, no regular
// file, larger than polyglotFileLimit) or is no book.
bool readPolyglotFile(const char* path, std::vector<PolyglotEntry>& entries, std::string& why);

// The legal move that an entry's move stands for, among the legal moves of the position
// on the board; castling is written as the king taking its own rook. False for a move
// that is not among them.
bool polyglotLegalMove(uint16_t move, const MoveNode* legal, int legalCount, MoveNode& found);

// A move of the book in a position and the sum of the weights its entries give it.
struct PolyglotChoice {
    MoveNode move;
    uint32_t weight;
};
// The legal moves that the entries of key give (entries sorted by key; moves not
// among legal are skipped), each once, heaviest first and in the book's order between
// equals. Returns how many were put in out.
int polyglotChoices(const std::vector<PolyglotEntry>& entries, uint64_t key, const MoveNode* legal,
                    int legalCount, PolyglotChoice* out, int capacity);
// The choice to play: the heaviest when best, else one at random in proportion to its
// weight, draw being a random number below 2^32. -1 when no choice has any weight.
int pickPolyglotChoice(const PolyglotChoice* choices, int count, bool best, uint32_t draw);

// ---------------------------------------------------------------- the book in use

// Replaces the book in use by the book file at path; an empty path sets none. False,
// with the reason in why and the book in use as it was, when the file cannot be used.
bool setPolyglotBook(const char* path, std::string& why);
// Whether a book is in use, and its entries.
bool polyglotBookSet();
const std::vector<PolyglotEntry>& polyglotBookEntries();
// Whether the heaviest move is always played (else one at random by weight).
extern bool polyglotBest;
// The book's moves for the position on the board with sideToMove to move, among its
// legal moves (see polyglotChoices); none when no book is in use.
int polyglotBookChoices(int sideToMove, const MoveNode* legal, int legalCount, PolyglotChoice* out,
                        int capacity);
// The move of the book in use to play in the position on the board; false when it has
// none (no book, no entry, no legal one with a weight).
bool polyglotBookMove(int sideToMove, const MoveNode* legal, int legalCount, MoveNode& move);
