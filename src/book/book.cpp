// The opening book. The file holds opening lines in coordinate notation, one
// after another, each ended by a separator; they are kept as a linked list, and
// the computer plays the next move of a line that begins with the game so far.
#include "book/book.h"

#include <cstdint>
#include <new>

#include "board/board.h"
#include "book/polyglot.h"
#include "platform/platform.h"

BookLine* bookLines = nullptr;
namespace {
int16_t noMoves[1] = {0};
}  // namespace
BookLine polyglotStandIn{nullptr, noMoves};
size_t bookMemoryLimit = SIZE_MAX;

namespace {

// Bytes taken by the lines now in bookLines.
size_t bookMemoryUsed = 0;

// One character of a text file; a carriage return before a line end is dropped,
// so that files with either kind of line end read alike.
int readTextChar(FILE* file) {
    int c = std::getc(file);
    if (c == '\r') {
        int next = std::getc(file);
        if (next == '\n') return '\n';
        if (next != EOF) std::ungetc(next, file);
    }
    return c;
}

bool endsToken(int c) {
    return c == ' ' || c == '\n' || c == EOF;
}

// Reads up to and including the next line end, or to the end of the file.
void skipRestOfLine(FILE* file) {
    int c;
    do c = readTextChar(file);
    while (c != '\n' && c != EOF);
}

// The moveWord of a move token of at least two characters, read by position.
int16_t tokenMove(const char* token, int length, int side) {
    if (length >= 5 && token[4] == 'o') return side == black ? 0x3C3A : 0x0402;
    if (token[0] == 'o') return side == black ? 0x3C3E : 0x0406;
    if (length < 4) return badBookMove;
    int from = squareNamed(token[0], token[1]);
    int to = squareNamed(token[2], token[3]);
    // A move goes somewhere: a1a1 would read as the word that ends a line.
    if (from < 0 || to < 0 || from == to) return badBookMove;
    return moveWordOf(from, to);
}

void releaseBook() {
    if (bookLines == &polyglotStandIn) bookLines = nullptr;
    while (bookLines != nullptr) {
        BookLine* line = bookLines;
        bookLines = line->next;
        delete[] line->moves;
        delete line;
    }
    bookMemoryUsed = 0;
}

// Puts a copy of moves[0..count-1] at the head of bookLines. Returns false when
// the memory for it cannot be had.
bool storeLine(const int16_t* moves, int count) {
    size_t bytes = sizeof(BookLine) + size_t(count + 1) * sizeof(int16_t);
    if (bytes > bookMemoryLimit - bookMemoryUsed) return false;
    BookLine* line = new (std::nothrow) BookLine;
    int16_t* words = new (std::nothrow) int16_t[count + 1];
    if (line == nullptr || words == nullptr) {
        delete line;
        delete[] words;
        return false;
    }
    for (int i = 0; i < count; ++i) words[i] = moves[i];
    words[count] = 0;
    line->moves = words;
    line->next = bookLines;
    bookLines = line;
    bookMemoryUsed += bytes;
    return true;
}

// Reads every opening line of an open book file into bookLines.
BookStatus readBookFile(FILE* file) {
    BookStatus status = BookStatus::loaded;
    int16_t line[bookLineCapacity];
    int count = 0;
    int side = white;
    for (;;) {
        int16_t move = 0;
        int r = readBookToken(file, move, side);
        if (r < 0) break;
        if (r == 1) {
            if (count < bookLineCapacity) line[count++] = move;
            side = opposingSide[side];
        } else if (count > 0) {
            if (!storeLine(line, count)) {
                releaseBook();
                status = BookStatus::outOfMemory;
                break;
            }
            count = 0;
            side = white;
        }
    }
    std::fclose(file);
    return status;
}

// Whether the line begins with exactly the moves of the game so far.
bool fitsGame(const BookLine* line) {
    for (int i = 1; i <= gameLogLength; ++i) {
        int16_t move = line->moves[i - 1];
        if (move == 0 || move != gameLog[i].move) return false;
    }
    return true;
}

// The root moves (moveTree from first to last) that are legal for side.
int legalRootMoves(int side, int first, int last, MoveNode* legal) {
    int count = 0;
    for (int i = first; i <= last && count < maxMovesPerPosition; ++i) {
        const MoveNode& m = moveTree[i];
        if (squarePiece[m.to] == king || leavesKingAttacked(side, m)) continue;
        legal[count++] = m;
    }
    return count;
}

// The Polyglot book's move at the head of the root list with score 0; the book off
// when it has none. The hint stays 0: the book holds positions, not lines.
void choosePolyglotMove(int16_t& hint) {
    hint = 0;
    const int first = plyFirstNode[1], last = plyFirstNode[2] - 1;
    const int side = first <= last ? squareSide[moveTree[first].from] : neutral;
    MoveNode legal[maxMovesPerPosition], move;
    const int count = side <= black ? legalRootMoves(side, first, last, legal) : 0;
    if (count == 0 || !polyglotBookMove(side, legal, count, move)) {
        bookLines = nullptr;
        return;
    }
    constexpr int16_t promotion = promoteFlag | promoteKindMask;
    for (int i = first; i <= last; ++i) {
        const MoveNode& m = moveTree[i];
        if (m.from == move.from && m.to == move.to &&
            (m.flags & promotion) == (move.flags & promotion))
            moveTree[i].score = 0;
    }
    pickBestMove(first, last);
    if (moveTree[first].score < 0) bookLines = nullptr;
}

}  // namespace

bool usePolyglotBookFile(const char* path, std::string& why) {
    if (path == nullptr || *path == 0) {
        why = "no file name given";
        return false;
    }
    if (!setPolyglotBook(path, why)) return false;
    bookLines = &polyglotStandIn;
    return true;
}

int readBookToken(FILE* file, int16_t& move, int side) {
    char token[bookTokenCapacity + 2] = {};
    int c;
    do c = readTextChar(file);
    while (c == ' ');
    int length = 0;
    while (!endsToken(c)) {
        if (length < bookTokenCapacity) token[length++] = char(c);
        c = readTextChar(file);
    }
    if (c == EOF) return -1;
    if (length < 2 || token[0] == '!' || token[0] == ';') {
        if (c != '\n') skipRestOfLine(file);
        return 0;
    }
    move = tokenMove(token, length, side);
    return 1;
}

BookStatus readBookFrom(const char* path) {
    // Only a regular file is a book: a pipe or a device under the name would hold the
    // program at start-up.
    FILE* file = openRegularFile(path);
    if (file == nullptr) return BookStatus::missing;
    releaseBook();
    return readBookFile(file);
}

BookStatus readOpeningBook() {
    const BookStatus status = readBookFrom("./pawnlore.boo");
    return status != BookStatus::missing ? status : readBookFrom("pawnlore.book");
}

int16_t drawBookMove(int16_t& hint) {
    seedRandom(uint16_t(timeOfDay() & 0xFFFF));
    // Every fitting line draws a number and the highest draw wins; the first
    // fitting line wins even with a draw of 0.
    int32_t top = -1;
    int16_t choice = 0;
    for (const BookLine* line = bookLines; line != nullptr; line = line->next) {
        if (!fitsGame(line)) continue;
        int32_t draw = nextRandom();
        if (draw > top) {
            top = draw;
            choice = line->moves[gameLogLength];
            hint = choice == 0 ? 0 : line->moves[gameLogLength + 1];
            if (hint == badBookMove) hint = 0;
        }
    }
    return choice;
}

void chooseBookMove(int16_t& hint) {
    if (bookLines == &polyglotStandIn) {
        choosePolyglotMove(hint);
        return;
    }
    const int16_t choice = drawBookMove(hint);
    int first = plyFirstNode[1];
    int last = plyFirstNode[2] - 1;
    if (choice == 0 || first > last) {
        bookLines = nullptr;
        return;
    }
    for (int i = first; i <= last; ++i) {
        if (moveWordOf(moveTree[i].from, moveTree[i].to) == choice) moveTree[i].score = 0;
    }
    pickBestMove(first, last);
    if (moveTree[first].score < 0) bookLines = nullptr;
}
