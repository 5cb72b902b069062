// The Polyglot book reader: any bytes are either a book, exactly when their length is a
// whole number of entries and the keys never fall, or refused with a reason and nothing
// changed; a book's entries are the bytes read back; the moves it gives in a position are
// legal moves of that position, each once, with the weights of their entries; the choice
// among them is one of them; and a book file that cannot be used leaves the book in use as
// it was.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/board.h"
#include "book/polyglot.h"
#include "engine/engine.h"
#include "fuzz_support.h"

namespace {

char bookPath[] = "/tmp/pawnlore-fuzz-polyglot-XXXXXX";
int bookFile = -1;

// Positions whose legal moves the entries are read against: the start, castling both
// ways for both sides, promotions and an en passant capture.
constexpr const char* positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/pPpppppp/8/8/8/8/PpPPPPPP/R3K2R w KQkq - 0 1",
    "r3k2r/pPpppppp/8/8/8/8/PpPPPPPP/R3K2R b KQkq - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
};

uint64_t bigEndian(const uint8_t* p, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
    return value;
}

bool isBook(const uint8_t* data, size_t size) {
    if (size % polyglotEntryBytes != 0) return false;
    for (size_t at = polyglotEntryBytes; at < size; at += polyglotEntryBytes)
        if (bigEndian(data + at, 8) < bigEndian(data + at - polyglotEntryBytes, 8)) return false;
    return true;
}

bool sameEntries(const std::vector<PolyglotEntry>& a, const std::vector<PolyglotEntry>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].key != b[i].key || a[i].move != b[i].move || a[i].weight != b[i].weight ||
            a[i].learn != b[i].learn)
            return false;
    return true;
}

bool sameMove(const MoveNode& a, const MoveNode& b) {
    return a.from == b.from && a.to == b.to && a.flags == b.flags;
}

// The choices of every key of the book in the position on the board.
void checkChoices(const std::vector<PolyglotEntry>& entries, const uint8_t* data) {
    MoveNode legal[maxMovesPerPosition];
    const int count = gameLegalMoves(legal);
    for (size_t i = 0; i < entries.size() && i < 64; ++i) {
        PolyglotChoice choices[maxMovesPerPosition];
        const int found =
            polyglotChoices(entries, entries[i].key, legal, count, choices, maxMovesPerPosition);
        require(found >= 0 && found <= count, "more choices than legal moves");
        uint64_t weights = 0, legalWeights = 0;
        for (int c = 0; c < found; ++c) {
            bool listed = false;
            for (int k = 0; k < count; ++k) listed = listed || sameMove(choices[c].move, legal[k]);
            require(listed, "a book move that is not legal");
            for (int d = 0; d < c; ++d)
                require(!sameMove(choices[c].move, choices[d].move), "a book move given twice");
            if (c > 0) require(choices[c].weight <= choices[c - 1].weight, "not heaviest first");
            weights += choices[c].weight;
        }
        for (const PolyglotEntry& e : entries) {
            MoveNode move;
            if (e.key == entries[i].key && polyglotLegalMove(e.move, legal, count, move))
                legalWeights += e.weight;
        }
        require(weights == legalWeights, "the weights of the choices are not their entries'");
        for (bool best : {false, true}) {
            const int pick = pickPolyglotChoice(choices, found, best, uint32_t(bigEndian(data, 4)));
            require(pick >= -1 && pick < found, "a pick beyond the choices");
            require((pick == -1) == (weights == 0), "a pick without weight, or none with it");
            if (pick >= 0) require(choices[pick].weight > 0, "a move of no weight picked");
        }
    }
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
    // The bytes themselves.
    std::vector<PolyglotEntry> entries{PolyglotEntry{1, 2, 3, 4}};
    const std::vector<PolyglotEntry> before = entries;
    std::string why;
    const bool book = parsePolyglotBook(data, size, entries, why);
    require(book == isBook(data, size), "a book refused, or no book taken");
    if (!book) {
        require(!why.empty(), "a refusal without a reason");
        require(sameEntries(entries, before), "a refused book changed the entries");
    } else {
        require(entries.size() == size / polyglotEntryBytes, "entries lost or made up");
        for (size_t i = 0; i < entries.size(); ++i) {
            const uint8_t* p = data + i * polyglotEntryBytes;
            require(entries[i].key == bigEndian(p, 8) && entries[i].move == bigEndian(p + 8, 2) &&
                        entries[i].weight == bigEndian(p + 10, 2) &&
                        entries[i].learn == bigEndian(p + 12, 4),
                    "an entry that is not its bytes");
        }
        for (const char* fen : positions) {
            Refusal refusal;
            require(setEngineGame(fen, "", false, refusal), "a position of the target refused");
            checkChoices(entries, data);
        }
    }

    // The same bytes as the book file in use, over a book that is there already.
    std::string ignored;
    const uint8_t start[16] = {0x46, 0x3b, 0x96, 0x18, 0x16, 0x91, 0xfc, 0x9c, 0x03, 0x1c, 0, 1};
    require(ftruncate(bookFile, 0) == 0 && pwrite(bookFile, start, 16, 0) == 16, "writing");
    require(setPolyglotBook(bookPath, ignored), "a good book file refused");
    const std::vector<PolyglotEntry> kept = polyglotBookEntries();
    require(ftruncate(bookFile, 0) == 0 && pwrite(bookFile, data, size, 0) == ssize_t(size),
            "writing the book file");
    why.clear();
    const bool used = setPolyglotBook(bookPath, why);
    require(used == book, "the file and its bytes read differently");
    require(used || (!why.empty() && polyglotBookSet() && sameEntries(polyglotBookEntries(), kept)),
            "a book file that was refused changed the book in use");
    return 0;
}
