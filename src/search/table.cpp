// The transposition table: search results of positions met before, one table
// per side to move, addressed by the position key and confirmed by the check.
#include "game/game.h"
#include "search/search.h"

TranspositionEntry transpositionTable[2][transpositionSlots];
int16_t rehashLimit;

namespace {

constexpr uint32_t slotMask = transpositionSlots - 1;

}  // namespace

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
    uint32_t slot = home;
    for (int i = 1; table[slot].check != positionCheck && i <= rehashLimit; ++i) {
        slot = (home + i) & slotMask;
    }
    const TranspositionEntry& entry = table[slot];
    if (entry.depth < depth) return 0;
    if (entry.check != positionCheck) return 0;
    preferredMove = entry.move;
    const int16_t found = scoreAtPly(entry.score, ply);
    if (entry.flags & exactScore) {
        score = found;
        beta = exactHitBeta;
    } else if ((entry.flags & lowerBound) && found > alpha) {
        alpha = int16_t(found - 1);
    }
    return 1;
}

// Records the result of searching the current position within (alpha, beta).
// It takes the first slot of the walk that is empty, holds no deeper result or
// holds the same position; a deeper result of the same position stays. When all
// slots hold deeper results of other positions the last one gives way.
void storeInTable(int side, int ply, int score, int depth, int alpha, int beta, int move) {
    TranspositionEntry* table = transpositionTable[side];
    const uint32_t home = positionKey & slotMask;
    const uint8_t newDepth = uint8_t(depth);
    uint32_t slot = home;
    for (int i = 1; table[slot].depth > newDepth; ++i) {
        if (table[slot].check == positionCheck || i > rehashLimit) break;
        slot = (home + i) & slotMask;
    }
    TranspositionEntry& entry = table[slot];
    if (entry.depth > newDepth && entry.check == positionCheck) return;
    entry.check = positionCheck;
    entry.depth = newDepth;
    entry.score = storedScore(score, ply);
    entry.move = int16_t(move);
    entry.flags = score < alpha ? upperBound : score > beta ? lowerBound : exactScore;
}

// Empties both tables when the table is in use; only the depths are cleared,
// since an entry of depth 0 never satisfies a lookup.
void clearTable() {
    if (!playFlags.hash) return;
    for (auto& table : transpositionTable) {
        for (auto& entry : table) entry.depth = 0;
    }
}
