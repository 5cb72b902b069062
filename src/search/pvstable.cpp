// The transposition table of the protocol engine's search.
#include <algorithm>
#include <cstring>
#include <new>

#include "search/pvs.h"

namespace pvs {

namespace {

constexpr size_t defaultMegabytes = 16;

uint8_t ageOf(const TableEntry& entry) {
    return entry.boundAge >> 2;
}

}  // namespace

TranspositionTable& sharedTable() {
    static TranspositionTable table;
    return table;
}

void TranspositionTable::ensureSized() {
    if (buckets == 0) resize(defaultMegabytes);
}

bool TranspositionTable::resize(size_t megabytes) {
    const size_t bytes = std::max<size_t>(megabytes, 1) << 20;
    const size_t count = std::max<size_t>(bytes / sizeof(Bucket), 1);
    Bucket* made = new (std::nothrow) Bucket[count];
    if (made == nullptr) return false;
    table.reset(made);
    buckets = count;
    clear();
    return true;
}

void TranspositionTable::clear() {
    generation = 0;
    if (buckets == 0) return;
    std::memset(static_cast<void*>(table.get()), 0, buckets * sizeof(Bucket));
}

void TranspositionTable::age() {
    generation = uint8_t((generation + 1) & 63);
}

TranspositionTable::Bucket* TranspositionTable::bucketOf(uint64_t key) const {
    const size_t index = size_t((unsigned __int128)key * buckets >> 64);
    return &table[index];
}

const TableEntry* TranspositionTable::probe(uint64_t key) const {
    const Bucket* bucket = bucketOf(key);
    for (const TableEntry& entry : bucket->entries) {
        if (entry.key == key && entry.depth != 0) return &entry;
    }
    return nullptr;
}

void TranspositionTable::store(uint64_t key, int move, int score, int eval, int depth,
                               uint8_t bound) {
    Bucket* bucket = bucketOf(key);
    // The slot of the same position, else the one worth least: shallow and old.
    TableEntry* slot = &bucket->entries[0];
    int lowestWorth = 1 << 30;
    for (TableEntry& entry : bucket->entries) {
        if (entry.key == key || entry.depth == 0) {
            slot = &entry;
            break;
        }
        const int staleness = (generation - ageOf(entry)) & 63;
        const int worth = entry.depth - 8 * staleness;
        if (worth < lowestWorth) {
            lowestWorth = worth;
            slot = &entry;
        }
    }
    const int stored = std::clamp(depth, 0, 250) + 1;
    // A shallower result of the same position in the same search does not replace
    // a deeper one, unless it is exact; its move is kept when it brings none.
    if (slot->key == key && slot->depth != 0) {
        if (move == 0) move = slot->move;
        if (bound != boundExact && stored + 2 < slot->depth && ageOf(*slot) == generation) {
            slot->move = uint16_t(move);
            return;
        }
    }
    slot->key = key;
    slot->move = uint16_t(move);
    slot->score = int16_t(score);
    slot->eval = int16_t(eval);
    slot->depth = uint8_t(stored);
    slot->boundAge = uint8_t(bound | generation << 2);
}

int TranspositionTable::fullness() const {
    int used = 0;
    const size_t sampled = std::min<size_t>(buckets, 250);
    for (size_t b = 0; b < sampled; ++b) {
        for (const TableEntry& entry : table[b].entries)
            used += entry.depth != 0 && ageOf(entry) == generation;
    }
    return sampled == 0 ? 0 : int(used * 1000 / (sampled * bucketSize));
}

}  // namespace pvs
