// The opening-book reader: any bytes give a book of well-formed lines (moves on the board or
// the word for a move off it, ended by 0), the token reader always comes to the end of the
// file, and a book that cannot be opened leaves the book in memory as it was.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/board.h"
#include "book/book.h"
#include "fuzz_support.h"
#include "game/game.h"

namespace {

char bookPath[] = "/tmp/pawnlore-fuzz-book-XXXXXX";
int bookFile = -1;

bool wellFormed(int16_t move) {
    if (move == badBookMove) return true;
    int from = moveWordFrom(move), to = moveWordTo(move);
    return from <= 63 && to <= 63;
}

// The lines of the book, checked, as one text to compare with later.
std::string describeBook() {
    std::string text;
    int lines = 0;
    for (const BookLine* line = bookLines; line != nullptr; line = line->next) {
        require(++lines <= 1 << 20, "the book's lines do not end");
        int n = 0;
        for (; line->moves[n] != 0; ++n) {
            require(n < bookLineCapacity, "a book line longer than its capacity");
            require(wellFormed(line->moves[n]), "a book move that is no moveWord");
            text += std::to_string(line->moves[n]) + " ";
        }
        require(n > 0, "an empty book line");
        text += "\n";
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startProgram();
    bookFile = mkstemp(bookPath);
    if (bookFile < 0) std::abort();
    std::atexit([] { unlink(bookPath); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The token reader alone: every call reads at least one character, so the end comes.
    if (size > 0) {
        FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "r");
        require(file != nullptr, "fmemopen");
        int16_t move = 0;
        int side = white;
        size_t calls = 0;
        for (int r; (r = readBookToken(file, move, side)) != -1; side = opposingSide[side]) {
            require(r == 0 || r == 1, "a token that is neither move nor separator");
            require(++calls <= size + 1, "the token reader does not come to the end");
        }
        std::fclose(file);
    }

    // The whole book from a file; half the inputs with a memory limit.
    require(ftruncate(bookFile, 0) == 0 && pwrite(bookFile, data, size, 0) == ssize_t(size),
            "writing the book file");
    bookMemoryLimit = size > 0 && (data[0] & 1) ? size_t(data[0]) * 8 : SIZE_MAX;
    require(loadBookFrom(bookPath), "a book file that exists could not be opened");
    bookMemoryLimit = SIZE_MAX;
    std::string book = describeBook();

    const BookLine* head = bookLines;
    require(!loadBookFrom("/nonexistent/pawnlore.boo"), "a missing book opened");
    require(bookLines == head && describeBook() == book,
            "a book that failed to open changed the book");
    return 0;
}
