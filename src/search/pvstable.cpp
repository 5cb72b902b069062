// The transposition table of the protocol engine's search.
#include <algorithm>
#include <cstring>
#include <new>

#include "search/pvs.h"

namespace pvs {

namespace {

constexpr size_t defaultMegabytes = 16;

// The data word of an entry and the entry of a data word, its key aside.
uint64_t dataOf(const TableEntry& entry) {
    // Score and eval pass through uint16_t first: a negative one would otherwise be sign-extended
    // and set every bit above its own field. A score of -1 fills bits 16 to 31 only.
    return uint64_t(entry.move) | uint64_t(uint16_t(entry.score)) << 16 |
           uint64_t(uint16_t(entry.eval)) << 32 | uint64_t(entry.depth) << 48 |
           uint64_t(entry.boundAge) << 56;
}

TableEntry entryOf(uint64_t key, uint64_t data) {
    return TableEntry{key,
                      uint16_t(data),
                      int16_t(uint16_t(data >> 16)),
                      int16_t(uint16_t(data >> 32)),
                      uint8_t(data >> 48),
                      uint8_t(data >> 56)};
}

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
    // With 64-byte buckets, 16 megabytes give 262144 of them.
    const size_t bytes = std::max<size_t>(megabytes, 1) << 20;
    const size_t count = std::max<size_t>(bytes / sizeof(Bucket), 1);
    // The new array is had before the old one is released, so a failure leaves the table intact,
    // but both exist for a moment.
    Bucket* made = new (std::nothrow) Bucket[count];
    if (made == nullptr) return false;
    table.reset(made);
    buckets = count;
    clear();
    return true;
}

void TranspositionTable::clear() {
    generation = 0;
    for (size_t b = 0; b < buckets; ++b) {
        for (Slot& slot : table[b].entries) {
            slot.keyCheck.store(0, std::memory_order_relaxed);
            slot.data.store(0, std::memory_order_relaxed);
        }
    }
}

void TranspositionTable::age() {
    // The age wraps at 64 because boundAge has only six bits above the bound.
    generation = uint8_t((generation + 1) & 63);
}

TranspositionTable::Bucket* TranspositionTable::bucketOf(uint64_t key) const {
    // The key is taken as a fraction of 2^64 and scaled to the bucket count, so the index stays
    // below buckets: key 2^63 among 262144 buckets gives 131072.
    const size_t index = size_t((unsigned __int128)key * buckets >> 64);
    return &table[index];
}

bool TranspositionTable::probe(uint64_t key, TableEntry& entry) const {
    const Bucket* bucket = bucketOf(key);
    for (const Slot& slot : bucket->entries) {
        const uint64_t data = slot.data.load(std::memory_order_relaxed);
        if ((slot.keyCheck.load(std::memory_order_relaxed) ^ data) != key) continue;
        entry = entryOf(key, data);
        // A cleared slot is zero in both words and so matches key 0; only its depth tells it from
        // a real entry. entry may therefore be overwritten even when the probe fails.
        if (entry.depth != 0) return true;
    }
    return false;
}

void TranspositionTable::store(uint64_t key, int move, int score, int eval, int depth,
                               uint8_t bound) {
    Bucket* bucket = bucketOf(key);
    // The slot of the same position, else the one worth least: shallow and old.
    Slot* slot = &bucket->entries[0];
    TableEntry held{};
    int lowestWorth = 1 << 30;
    for (Slot& candidate : bucket->entries) {
        const uint64_t data = candidate.data.load(std::memory_order_relaxed);
        const uint64_t heldKey = candidate.keyCheck.load(std::memory_order_relaxed) ^ data;
        const TableEntry entry = entryOf(heldKey, data);
        // Slots fill from the front and only clear() empties them, so the key need not be sought
        // beyond an empty one.
        if (entry.key == key || entry.depth == 0) {
            slot = &candidate;
            held = entry;
            break;
        }
        // The mask keeps the difference right across the wrap: generation 2 and age 62 are 4
        // searches apart.
        const int staleness = (generation - ageOf(entry)) & 63;
        // Each search of age costs eight plies: depth 20 from two searches ago is worth 4 and
        // gives way before a current depth 5.
        const int worth = entry.depth - 8 * staleness;
        if (worth < lowestWorth) {
            lowestWorth = worth;
            slot = &candidate;
            held = entry;
        }
    }
    // The stored depth lies in 1..251, so it fits its byte and never reads as empty.
    const int stored = std::clamp(depth, 0, 250) + 1;
    // A shallower result of the same position in the same search does not replace
    // a deeper one, unless it is exact; its move is kept when it brings none.
    if (held.key == key && held.depth != 0) {
        if (move == 0) move = held.move;
        // A held depth of 10 survives a stored 7 but not a stored 8; only its move is updated.
        if (bound != boundExact && stored + 2 < held.depth && ageOf(held) == generation) {
            held.move = uint16_t(move);
            const uint64_t data = dataOf(held);
            slot->data.store(data, std::memory_order_relaxed);
            slot->keyCheck.store(key ^ data, std::memory_order_relaxed);
            return;
        }
    }
    const TableEntry entry{key,           uint16_t(move),  int16_t(score),
                           int16_t(eval), uint8_t(stored), uint8_t(bound | generation << 2)};
    const uint64_t data = dataOf(entry);
    slot->data.store(data, std::memory_order_relaxed);
    slot->keyCheck.store(key ^ data, std::memory_order_relaxed);
}

int TranspositionTable::fullness() const {
    int used = 0;
    const size_t sampled = std::min<size_t>(buckets, 250);
    for (size_t b = 0; b < sampled; ++b) {
        for (const Slot& slot : table[b].entries) {
            const TableEntry entry = entryOf(0, slot.data.load(std::memory_order_relaxed));
            // Entries left by earlier searches are not counted, so the figure drops after age().
            used += entry.depth != 0 && ageOf(entry) == generation;
        }
    }
    return sampled == 0 ? 0 : int(used * 1000 / (sampled * bucketSize));
}

}  // namespace pvs
