// The protocol engine's own search: principal variation search inside aspiration
// windows, with its own transposition table, move ordering and pruning rules. It
// shares the board, the move generator, making and retracting and the evaluation
// with the classic search, and keeps everything it writes in one SearchThread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "search/search.h"

namespace pvs {

// Scores: a mate found at ply p (the root is ply 1) is mateScore - p for the mating
// side, as the classic search counts them, so that the front ends show both alike.
constexpr int mateScore = 10000;
constexpr int infiniteScore = 30000;
// The deepest ply a line may reach; the per-ply arrays of the board and the
// evaluation have maxPly entries.
constexpr int deepestPly = maxPly - 2;

// ---------------------------------------------------------------- the transposition table

constexpr uint8_t boundUpper = 1;
constexpr uint8_t boundLower = 2;
constexpr uint8_t boundExact = 3;

// One remembered result, as a probe hands it out.
struct TableEntry {
    uint64_t key;
    uint16_t move;     // packedMove of the best move; 0: none
    int16_t score;     // mate scores counted from this node
    int16_t eval;      // the static evaluation
    uint8_t depth;     // remaining depth plus one; 0: an empty slot
    uint8_t boundAge;  // the bound in the low two bits, the age of the search above them
};
static_assert(sizeof(TableEntry) == 16);

// Entries in buckets of four, one cache line each; a bucket is chosen by a
// multiply-shift of the key, so the table may have any number of buckets.
// Every thread of a search reads and writes the table without locks: a slot holds
// its data word and the key XOR that word, so that a slot two threads wrote at
// once no longer matches its key and is read as a miss, never as another
// position's result.
class TranspositionTable {
   public:
    // Sizes the table to megabytes (at least one bucket) and empties it; false, with
    // the table as it was, when the memory cannot be had.
    bool resize(size_t megabytes);
    void clear();
    // A new search: entries of earlier searches give way to its own first.
    void age();
    // Asks the processor for the bucket of key, which a probe will soon read.
    void prefetch(uint64_t key) const { __builtin_prefetch(bucketOf(key)); }
    // Whether the table holds key; if so, entry gets what it holds.
    bool probe(uint64_t key, TableEntry& entry) const;
    void store(uint64_t key, int move, int score, int eval, int depth, uint8_t bound);
    size_t bucketCount() const { return buckets; }
    // Sizes a table that has no entries yet to the default 16 MB.
    void ensureSized();
    // The used share of the first thousand entries of this search, in thousandths.
    int fullness() const;

   private:
    static constexpr int bucketSize = 4;
    struct Slot {
        std::atomic<uint64_t> keyCheck;  // the key XOR data
        std::atomic<uint64_t> data;      // move, score, eval, depth and boundAge
    };
    struct Bucket {
        Slot entries[bucketSize];
    };
    Bucket* bucketOf(uint64_t key) const;
    std::unique_ptr<Bucket[]> table;
    size_t buckets = 0;
    uint8_t generation = 0;
};

// The one table of the protocol engine's searches: no entries until the first search
// or a resize, 16 MB unless resized.
TranspositionTable& sharedTable();

// A move in 16 bits: from, to, and the promotion kind.
constexpr uint16_t packedMove(const MoveNode& move) {
    const int promotion = (move.flags & promoteFlag) ? (move.flags & promoteKindMask) : 0;
    return uint16_t(move.from | move.to << 6 | promotion << 12);
}

// The table's key of the position on the board with side to move: the board's two
// 32-bit hashes, the side to move and the en passant square.
uint64_t positionHash(int side);

// ---------------------------------------------------------------- the search

// Chooses a move for side in the position on the board, under the same contract as
// chooseMove: the limits, the callbacks and a result whose move is legal.
// With a net, the leaves are scored by it; without, by the classic evaluation.
SearchResult chooseMove(int side, const SearchLimits& limits, const SearchCallbacks& callbacks,
                        const Net* net = nullptr);
// The same for a search handed down as one context, its settings in force while it runs.
SearchResult chooseMove(const SearchContext& context);

// ---------------------------------------------------------------- threads

constexpr int maxSearchThreads = 256;
// The threads a search runs on, the one that calls it among them; 1 unless set.
int searchThreads();
// Sets the threads of the searches to come: the calling thread and count - 1
// helpers, made now and kept. False when count is outside 1..maxSearchThreads, or
// when the helpers cannot be had (then the count stays as it was, or is 1).
bool setSearchThreads(int count);

// The static exchange evaluation of a capture or quiet move of the side to move:
// the material it wins (or loses, below zero) when both sides go on taking on its
// target square with their least valuable piece, each free to stop.
int staticExchange(const MoveNode& move);

}  // namespace pvs
