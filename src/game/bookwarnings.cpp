// The opening book as the console loads it: a warning on the message line when there
// is none or it does not fit in memory.
#include "book/book.h"
#include "display/display.h"
#include "game/game.h"

bool loadBookFrom(const char* path) {
    const BookStatus status = readBookFrom(path);
    if (status == BookStatus::outOfMemory) showBookStatus(status);
    return status != BookStatus::missing;
}

void showBookStatus(BookStatus status) {
    if (status == BookStatus::missing) putMessage("warning: can't find book.");
    if (status == BookStatus::outOfMemory) putMessage("warning: can't load book, out of memory.");
}

void loadBook() {
    showBookStatus(readOpeningBook());
}
