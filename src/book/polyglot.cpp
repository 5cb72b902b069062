// Polyglot opening books: the format's position key, the reading and checking of a
// .bin file, the legal moves its entries give in a position and the choice among them.
#include "book/polyglot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "book/polyglotrandom.h"

namespace {

// The offsets follow one another in polyglotRandom: 12 kinds times 64 squares fill 0 to 767, four
// castling rights 768 to 771, eight files 772 to 779, and the side to move takes 780.
constexpr int castlingRandom = 768;
constexpr int enPassantRandom = 772;
constexpr int whiteToMoveRandom = 780;

// The kind of a man in the key: pawn 0 ... king 5, times two, plus one for White.
int keyKind(int piece, int side) {
    return 2 * (piece - pawn) + (side == white ? 1 : 0);
}

// Whether side may still castle with the rook on rookSquare: king and rook unmoved at home.
bool mayCastle(int side, int rookSquare) {
    // A king or rook that has moved and come back still has a nonzero squareMoves, so its right
    // stays lost.
    const int home = kingHome[side];
    return squarePiece[home] == king && squareSide[home] == side && squareMoves[home] == 0 &&
           squarePiece[rookSquare] == rook && squareSide[rookSquare] == side &&
           squareMoves[rookSquare] == 0;
}

uint64_t bigEndian(const uint8_t* p, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
    return value;
}

// The promotion kind of an entry's move: 0 none, else knight to queen; -1 for a code
// that names no piece.
int promotionOf(uint16_t move) {
    // Codes 1 to 4 map onto the consecutive piece codes from knight to queen; 5 to 7 give -1,
    // which makes polyglotLegalMove refuse the entry.
    const int code = (move >> 12) & 7;
    if (code == 0) return 0;
    return code <= 4 ? knight + code - 1 : -1;
}

std::string lengthProblem(size_t size) {
    return "its length of " + std::to_string(size) + " bytes is not a multiple of 16";
}

// Appends the entry of 16 bytes to entries; false, with why, when its key is below the
// last one's.
bool appendEntry(const uint8_t* p, std::vector<PolyglotEntry>& entries, std::string& why) {
    const PolyglotEntry entry{bigEndian(p, 8), uint16_t(bigEndian(p + 8, 2)),
                              uint16_t(bigEndian(p + 10, 2)), uint32_t(bigEndian(p + 12, 4))};
    // Equal keys pass, since a position has one entry for each of its moves; a falling key would
    // break the binary search in polyglotChoices.
    if (!entries.empty() && entry.key < entries.back().key) {
        why =
            "its entries are not sorted by key (entry " + std::to_string(entries.size() + 1) + ")";
        return false;
    }
    entries.push_back(entry);
    return true;
}

// The flag is kept apart from the entries because a file of zero bytes is accepted as a book:
// bookSet is then true while bookInUse is empty.
std::vector<PolyglotEntry> bookInUse;
bool bookSet = false;

std::mt19937& generator() {
    static std::mt19937 random{std::random_device{}()};
    return random;
}

}  // namespace

bool polyglotBest = false;

uint64_t polyglotKey(int sideToMove) {
    uint64_t key = 0;
    for (int q = 0; q < 64; ++q) {
        const int piece = squarePiece[q], side = squareSide[q];
        // Skipping empty squares here also keeps the index below 768. A white knight on g1 has
        // kind 3 and square 6, so it takes number 3 * 64 + 6 = 198.
        if (piece < pawn || piece > king || side > black) continue;
        key ^= polyglotRandom[64 * keyKind(piece, side) + q];
    }
    // The order is part of the key: White's king side, White's queen side, then the same for
    // Black, matching the four numbers from castlingRandom on.
    const bool rights[4] = {
        mayCastle(white, kingHome[white] + 3), mayCastle(white, kingHome[white] - 4),
        mayCastle(black, kingHome[black] + 3), mayCastle(black, kingHome[black] - 4)};
    for (int r = 0; r < 4; ++r)
        if (rights[r]) key ^= polyglotRandom[castlingRandom + r];
    // The en passant file counts only when a pawn of the side to move stands beside the
    // pawn that passed, whether or not taking it would be legal.
    const int passed = enPassantTarget(sideToMove);
    if (passed >= 0) key ^= polyglotRandom[enPassantRandom + (passed & 7)];
    if (sideToMove == white) key ^= polyglotRandom[whiteToMoveRandom];
    return key;
}

bool parsePolyglotBook(const uint8_t* data, size_t size, std::vector<PolyglotEntry>& entries,
                       std::string& why) {
    if (size % polyglotEntryBytes != 0) {
        why = lengthProblem(size);
        return false;
    }
    // Entries are gathered in a local vector and swapped in only at the end, so a failure halfway
    // leaves the caller's entries untouched.
    std::vector<PolyglotEntry> read;
    read.reserve(size / polyglotEntryBytes);
    for (size_t at = 0; at < size; at += polyglotEntryBytes)
        if (!appendEntry(data + at, read, why)) return false;
    entries.swap(read);
    return true;
}

bool readPolyglotFile(const char* path, std::vector<PolyglotEntry>& entries, std::string& why) {
    // Without O_NONBLOCK the opening of a pipe would wait for a writer.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat info;
    // The checks ask the open descriptor, not the path, so they describe the very file that is
    // read below.
    bool good = fstat(fd, &info) == 0;
    if (!good) why = std::strerror(errno);
    if (good && S_ISDIR(info.st_mode)) why = "it is a folder";
    if (good && !S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) why = "it is no regular file";
    good = good && S_ISREG(info.st_mode);
    const uint64_t size = good ? uint64_t(info.st_size) : 0;
    // The size is checked before the reserve below, so an oversized file costs no memory.
    if (good && size > polyglotFileLimit) {
        why = "it is larger than " + std::to_string(polyglotFileLimit >> 20) + " MB";
        good = false;
    }
    if (good && size % polyglotEntryBytes != 0) {
        why = lengthProblem(size_t(size));
        good = false;
    }
    // The file is read in pieces of whole entries, each checked as it comes.
    std::vector<PolyglotEntry> read;
    if (good) read.reserve(size_t(size / polyglotEntryBytes));
    std::vector<uint8_t> buffer(4096 * polyglotEntryBytes);
    uint8_t* const piece = buffer.data();
    size_t held = 0;
    uint64_t done = 0;
    while (good && done < size) {
        // At most 15 bytes are held over from the last round, so the buffer has room; asking for
        // no more than size - done ignores bytes added to the file meanwhile.
        const ssize_t n =
            ::read(fd, piece + held, size_t(std::min<uint64_t>(buffer.size() - held, size - done)));
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 bytes before done reaches size means that the file has shrunk since fstat.
        if (n <= 0) {
            why = n < 0 ? std::strerror(errno) : "it was cut short while being read";
            good = false;
            break;
        }
        done += uint64_t(n);
        held += size_t(n);
        // A read may end inside an entry: with 40 bytes held, 32 are parsed and the other 8 move
        // to the front, where the next read continues them.
        const size_t whole = held - held % polyglotEntryBytes;
        for (size_t at = 0; good && at < whole; at += polyglotEntryBytes)
            good = appendEntry(piece + at, read, why);
        std::memmove(piece, piece + whole, held - whole);
        held -= whole;
    }
    close(fd);
    if (good) entries.swap(read);
    return good;
}

bool polyglotLegalMove(uint16_t move, const MoveNode* legal, int legalCount, MoveNode& found) {
    const int to = move & 63, from = (move >> 6) & 63;
    const int promotion = promotionOf(move);
    if (promotion < 0) return false;
    // Castling: the king takes its own rook in the book, and goes two squares here.
    int kingTo = to;
    // The move e1h1 (4 to 7) becomes 4 to 6 and e1a1 (4 to 0) becomes 4 to 2. A book move written
    // as e1g1 skips this step and still matches the legal castling move below.
    if (squarePiece[from] == king && squareSide[to] == squareSide[from] &&
        squarePiece[to] == rook && from == kingHome[squareSide[from] & 1]) {
        if (to == from + 3) kingTo = from + 2;
        if (to == from - 4) kingTo = from - 2;
    }
    for (int i = 0; i < legalCount; ++i) {
        const MoveNode& m = legal[i];
        if (m.from != from || m.to != kingTo) continue;
        if (kingTo != to && !(m.flags & castleFlag)) continue;
        // The kind bits count only under promoteFlag. Both sides must agree, so an entry without a
        // promotion code never matches a promoting move, nor the other way round.
        const int kind = (m.flags & promoteFlag) ? (m.flags & promoteKindMask) : 0;
        if (kind != promotion) continue;
        found = m;
        return true;
    }
    return false;
}

int polyglotChoices(const std::vector<PolyglotEntry>& entries, uint64_t key, const MoveNode* legal,
                    int legalCount, PolyglotChoice* out, int capacity) {
    // The search finds the first entry whose key is not below the wanted one; the loop then walks
    // the run of equal keys and does nothing when the key is absent.
    const auto first =
        std::lower_bound(entries.begin(), entries.end(), key,
                         [](const PolyglotEntry& entry, uint64_t k) { return entry.key < k; });
    int count = 0;
    for (auto e = first; e != entries.end() && e->key == key; ++e) {
        MoveNode move;
        if (!polyglotLegalMove(e->move, legal, legalCount, move)) continue;
        int i = 0;
        while (i < count && (out[i].move.from != move.from || out[i].move.to != move.to ||
                             out[i].move.flags != move.flags))
            ++i;
        if (i == count) {
            // With out full, a new move is skipped but the loop goes on, since later entries may
            // still add weight to moves already listed.
            if (count == capacity) continue;
            out[count++] = PolyglotChoice{move, 0};
        }
        out[i].weight += e->weight;
    }
    std::stable_sort(out, out + count, [](const PolyglotChoice& a, const PolyglotChoice& b) {
        return a.weight > b.weight;
    });
    return count;
}

int pickPolyglotChoice(const PolyglotChoice* choices, int count, bool best, uint32_t draw) {
    uint64_t total = 0;
    for (int i = 0; i < count; ++i) total += choices[i].weight;
    // This covers an empty list as well as one whose weights are all 0.
    if (total == 0) return -1;
    int heaviest = 0;
    for (int i = 1; i < count; ++i)
        if (choices[i].weight > choices[heaviest].weight) heaviest = i;
    if (best) return heaviest;
    // Scales the draw from 0..2^32-1 down to 0..total-1. With weights 3 and 1, a draw of 2^31
    // gives mark 2 and picks the first; 3 * 2^30 gives mark 3, which less 3 is 0 and picks the
    // second. A choice of weight 0 is never drawn.
    uint64_t mark = (uint64_t(draw) * total) >> 32;
    for (int i = 0; i < count; ++i) {
        if (mark < choices[i].weight) return i;
        mark -= choices[i].weight;
    }
    return heaviest;
}

bool setPolyglotBook(const char* path, std::string& why) {
    if (path == nullptr || *path == 0) {
        bookInUse.clear();
        bookSet = false;
        return true;
    }
    // The new book is read aside first, so the one in use survives a file that fails.
    std::vector<PolyglotEntry> entries;
    if (!readPolyglotFile(path, entries, why)) return false;
    bookInUse.swap(entries);
    bookSet = true;
    return true;
}

bool polyglotBookSet() {
    return bookSet;
}

// The reference is to the live book: the next successful setPolyglotBook changes what it shows and
// invalidates iterators into the old entries.
const std::vector<PolyglotEntry>& polyglotBookEntries() {
    return bookInUse;
}

int polyglotBookChoices(int sideToMove, const MoveNode* legal, int legalCount, PolyglotChoice* out,
                        int capacity) {
    if (!bookSet) return 0;
    // The key is computed from the board as it stands, so legal must belong to that same position
    // and side.
    return polyglotChoices(bookInUse, polyglotKey(sideToMove), legal, legalCount, out, capacity);
}

bool polyglotBookMove(int sideToMove, const MoveNode* legal, int legalCount, MoveNode& move) {
    PolyglotChoice choices[maxMovesPerPosition];
    const int count =
        polyglotBookChoices(sideToMove, legal, legalCount, choices, maxMovesPerPosition);
    // A number is drawn even when polyglotBest makes it unused. An empty list gives pick -1, and
    // move is then left unchanged.
    const int pick = pickPolyglotChoice(choices, count, polyglotBest, uint32_t(generator()()));
    if (pick < 0) return false;
    move = choices[pick].move;
    return true;
}
