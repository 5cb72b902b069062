// How full the transposition table is, in thousandths, as the UCI program tells it.
#include <gtest/gtest.h>

#include <cstring>

#include "search/search.h"

namespace {

// Empties both tables, then fills the first slots of each as asked.
void fillSlots(uint32_t whiteSlots, uint32_t blackSlots) {
    for (TranspositionEntry* table : transpositionTable)
        std::memset(table, 0, tableSlots * sizeof *table);
    for (uint32_t i = 0; i < whiteSlots; ++i) transpositionTable[0][i].depth = 3;
    for (uint32_t i = 0; i < blackSlots; ++i) transpositionTable[1][i].depth = 1;
}

TEST(TableFullness, CountsTheUsedShareOfTheSampledSlots) {
    const struct {
        uint32_t white, black;
        int permille;
    } cases[] = {
        {0, 0, 0},
        {1, 0, 1},
        {250, 250, 500},
        {500, 0, 500},
        {500, 500, 1000},
        // Slots beyond the sample do not count.
        {2000, 0, 500},
        {2000, 2000, 1000},
    };
    for (const auto& c : cases) {
        fillSlots(c.white, c.black);
        EXPECT_EQ(tableFullness(), c.permille) << c.white << " " << c.black;
    }
    fillSlots(0, 0);
}

}  // namespace
