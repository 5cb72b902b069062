// How full the transposition table is, as a GUI shows it.
#include "search/search.h"

int tableFullness() {
    // A position's slot comes from its hash code, which spreads the positions evenly
    // over the table: its front stands for the whole of it.
    constexpr uint32_t sampledPerSide = 500;
    int used = 0;
    for (const TranspositionEntry* table : transpositionTable) {
        for (uint32_t i = 0; i < sampledPerSide && i < tableSlots; ++i)
            if (table[i].depth != 0) ++used;
    }
    return used;
}
