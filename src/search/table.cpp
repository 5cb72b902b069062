// The transposition table: search results of positions met before, one table
// per side to move, addressed by the position key and confirmed by the check.
#include <algorithm>
#include <new>

#include "search/pvs.h"
#include "search/search.h"

namespace {

// The built-in table, and a larger one when a front end asks for it.
TranspositionEntry builtInTable[2][transpositionSlots];
TranspositionEntry* largerTable = nullptr;
uint32_t slotMask = transpositionSlots - 1;

// The tag of the current position.
uint16_t positionTag() {
    return tableTags ? uint16_t(positionKey >> 16) : uint16_t(0);
}

// Whether an entry holds the current position, as far as its check and tag tell.
bool holdsPosition(const TranspositionEntry& entry, uint16_t tag) {
    return entry.check == positionCheck && entry.tag == tag;
}

}  // namespace

TranspositionEntry* transpositionTable[2] = {builtInTable[0], builtInTable[1]};
bool tableTags = false;
uint32_t tableSlots = transpositionSlots;
int16_t rehashLimit;

int16_t storedScore(int score, int ply) {
    if (score > mateRange) return int16_t(score + ply);
    if (score < -mateRange) return int16_t(score - ply);
    return int16_t(score);
}

int16_t scoreAtPly(int stored, int ply) {
    if (stored > mateRange) return int16_t(stored - ply);
    if (stored < -mateRange) return int16_t(stored + ply);
    return int16_t(stored);
}

// Looks the current position up. A hit needs the position stored with at least
// this depth; it names the move to search first and either settles the node
// (an exact score: beta becomes exactHitBeta) or raises alpha (a lower bound).
int probeTable(int side, int ply, int depth, int16_t& alpha, int16_t& beta, int16_t& score) {
    const TranspositionEntry* table = transpositionTable[side];
    const uint32_t home = positionKey & slotMask;
    const uint16_t tag = positionTag();
    uint32_t slot = home;
    for (int i = 1; !holdsPosition(table[slot], tag) && i <= rehashLimit; ++i) {
        slot = (home + i) & slotMask;
    }
    const TranspositionEntry& entry = table[slot];
    if (!holdsPosition(entry, tag) || entry.depth == 0) return 0;
    // With tags, an entry whose move does not fit the board belongs to another
    // position (or to one whose castling or en passant rights differ): none of
    // it is used.
    MoveNode fitting;
    if (tableTags && entry.move != 0 && !moveFitsBoard(side, entry.move, fitting)) return 0;
    // The modern search takes the move of a shallower result as the one to try first.
    if (entry.depth < depth) {
        if (modernSearch && entry.move != 0) preferredMove = entry.move;
        return 0;
    }
    // An upper bound of a position first met failing low names no move.
    if (entry.move != 0) preferredMove = entry.move;
    const int16_t found = scoreAtPly(entry.score, ply);
    if (entry.flags & exactScore) {
        score = found;
        beta = exactHitBeta;
    } else if ((entry.flags & lowerBound) && found > alpha) {
        // The modern search cuts on any bound above beta.
        alpha = int16_t(modernSearch && found > beta ? found : found - 1);
    } else if (modernSearch && (entry.flags & upperBound) &&
               (found < alpha || (found == alpha && alpha == beta))) {
        // At most found, below the window (or, closed, not above it): the node fails low.
        score = found;
        beta = exactHitBeta;
    }
    return 1;
}

namespace {

// The slot a result of depth goes to: the first of the walk that is empty, holds
// no deeper result or holds the same position. When all slots hold deeper
// results of other positions the last one gives way.
TranspositionEntry& slotFor(int side, uint8_t depth) {
    TranspositionEntry* table = transpositionTable[side];
    const uint32_t home = positionKey & slotMask;
    const uint16_t tag = positionTag();
    uint32_t slot = home;
    for (int i = 1; table[slot].depth > depth; ++i) {
        if (holdsPosition(table[slot], tag) || i > rehashLimit) break;
        slot = (home + i) & slotMask;
    }
    return table[slot];
}

}  // namespace

// Records that the current position, searched depth plies deep, scores at most score.
void storeUpperBound(int side, int ply, int score, int depth) {
    const uint8_t newDepth = uint8_t(depth);
    TranspositionEntry& entry = slotFor(side, newDepth);
    const bool samePosition = holdsPosition(entry, positionTag());
    // A result of the same position stays when it is deeper, or as deep and no bound.
    if (samePosition &&
        (entry.depth > newDepth || (entry.depth == newDepth && !(entry.flags & upperBound)))) {
        return;
    }
    // A node that failed low has no best move: the one known for the position stays.
    if (!samePosition) entry.move = 0;
    entry.check = positionCheck;
    entry.tag = positionTag();
    entry.depth = newDepth;
    entry.score = storedScore(score, ply);
    entry.flags = upperBound;
}

// Records the result of searching the current position within (alpha, beta);
// a deeper result of the same position stays.
void storeInTable(int side, int ply, int score, int depth, int alpha, int beta, int move) {
    const uint8_t newDepth = uint8_t(depth);
    TranspositionEntry& entry = slotFor(side, newDepth);
    if (entry.depth > newDepth && holdsPosition(entry, positionTag())) return;
    entry.check = positionCheck;
    entry.tag = positionTag();
    entry.depth = newDepth;
    entry.score = storedScore(score, ply);
    entry.move = int16_t(move);
    entry.flags = score < alpha ? upperBound : score > beta ? lowerBound : exactScore;
}

// Empties both tables when the table is in use. Every field is cleared, not the
// depth alone: a slot of depth 0 that kept its check and move would still hand
// that move to a bound stored over it, and the next game would not search as a
// fresh program does.
void clearTable() {
    pvs::sharedTable().clear();
    if (!playFlags.hash) return;
    for (TranspositionEntry* table : transpositionTable)
        std::fill_n(table, tableSlots, TranspositionEntry{});
}

bool resizeTable(uint32_t slots) {
    if (slots < uint32_t(transpositionSlots) || (slots & (slots - 1)) != 0) return false;
    if (slots == tableSlots) return true;
    TranspositionEntry* table = nullptr;
    if (slots > uint32_t(transpositionSlots)) {
        table = new (std::nothrow) TranspositionEntry[2 * size_t(slots)];
        if (table == nullptr) return false;
    }
    delete[] largerTable;
    largerTable = table;
    transpositionTable[0] = table ? table : builtInTable[0];
    transpositionTable[1] = table ? table + slots : builtInTable[1];
    tableSlots = slots;
    slotMask = slots - 1;
    for (TranspositionEntry* half : transpositionTable)
        for (uint32_t i = 0; i < slots; ++i) half[i] = TranspositionEntry{};
    return true;
}
