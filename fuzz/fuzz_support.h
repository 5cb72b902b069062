// What the fuzz targets share: a program with its tables built and its screen
// output sent nowhere, and a check that stops the run when a property fails.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "board/board.h"
#include "game/game.h"

// Stops the fuzzer with a report when a property of the reader does not hold.
inline void require(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "property failed: %s\n", property);
    std::abort();
}

// Builds the tables and sets up the start position; the screen goes to /dev/null.
inline void startProgram() {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    buildDistanceTables();
    buildMoveTables();
    fillPositionCodes();
    int side = 0;
    if (!loadFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", side)) std::abort();
    gameLogLength = 0;
}

// Whether the derived board state agrees with the board: one king per side in slot 0 of its
// roster and every piece in its roster once.
inline bool rostersAgree() {
    for (int side = white; side <= black; ++side) {
        if (rosterSize[side] < 0 || rosterSize[side] > 15) return false;
        if (squarePiece[pieceRoster[side][0]] != king) return false;
        int pieces = 0;
        for (int q = 0; q < 64; ++q) pieces += squareSide[q] == side;
        if (pieces != rosterSize[side] + 1) return false;
        for (int i = 0; i <= rosterSize[side]; ++i) {
            int q = pieceRoster[side][i];
            if (q < 0 || q > 63 || squareSide[q] != side || rosterSlot[q] != i) return false;
        }
    }
    return true;
}
