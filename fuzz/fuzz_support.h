// What the fuzz targets share: a program with its tables built and its screen
// output sent nowhere, a check that stops the run when a property fails, and the
// comparison of the board's derived state with a rebuild from its squares.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "engine/engine.h"
#include "game/game.h"

// What a target has to tidy up before a failed property stops the fuzzer, if anything.
inline void (*beforeStopping)() = nullptr;

// Stops the fuzzer with a report when a property of the reader does not hold.
inline void require(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "property failed: %s\n", property);
    if (beforeStopping != nullptr) beforeStopping();
    std::abort();
}

// Builds the tables and sets up the start position; the screen goes to /dev/null.
inline void startProgram() {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    startEngine(EngineFiles::none);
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

// Whether the squares hold only valid codes, an empty square no side, one king a side and at
// most 16 men a side: a board the derived state can be built for.
inline bool squaresHoldable() {
    int kings[2] = {0, 0}, men[2] = {0, 0};
    for (int q = 0; q < 64; ++q) {
        const int kind = squarePiece[q], side = squareSide[q];
        if (kind < noPiece || kind > king || side < white || side > neutral) return false;
        if ((kind == noPiece) != (side == neutral)) return false;
        if (side == neutral) continue;
        men[side] += 1;
        kings[side] += kind == king;
    }
    return kings[white] == 1 && kings[black] == 1 && men[white] <= 16 && men[black] <= 16;
}

// What rebuildBoardState derives from the squares, and what it clears.
struct DerivedState {
    int16_t roster[2][16], rosterSize[2], rosterSlot[64], pawnCount[2][8];
    int16_t material[2], pawnMaterial[2], enPassant;
    uint32_t key, check;

    void capture() {
        std::memcpy(roster, pieceRoster, sizeof roster);
        std::memcpy(rosterSize, ::rosterSize, sizeof rosterSize);
        std::memcpy(rosterSlot, ::rosterSlot, sizeof rosterSlot);
        std::memcpy(pawnCount, ::pawnCount, sizeof pawnCount);
        std::memcpy(material, ::material, sizeof material);
        std::memcpy(pawnMaterial, ::pawnMaterial, sizeof pawnMaterial);
        enPassant = enPassantSquare;
        key = positionKey;
        check = positionCheck;
    }
    void restore() const {
        std::memcpy(pieceRoster, roster, sizeof roster);
        std::memcpy(::rosterSize, rosterSize, sizeof rosterSize);
        std::memcpy(::rosterSlot, rosterSlot, sizeof rosterSlot);
        std::memcpy(::pawnCount, pawnCount, sizeof pawnCount);
        std::memcpy(::material, material, sizeof material);
        std::memcpy(::pawnMaterial, pawnMaterial, sizeof pawnMaterial);
        enPassantSquare = enPassant;
        positionKey = key;
        positionCheck = check;
    }
};

// Compares the state that making and retracting moves keep up to date with the state rebuilt
// from the squares: the rosters (the same men, in any order, each knowing its slot), the pawns
// on each file, the material and both position hashes. Returns what differs, or nullptr when
// all agree. The board and its derived state are left as they were.
inline const char* derivedStateFault() {
    if (!squaresHoldable()) return "a board the game cannot hold";
    DerivedState kept, rebuilt;
    kept.capture();
    rebuildBoardState();
    rebuilt.capture();
    kept.restore();
    for (int side = white; side <= black; ++side) {
        if (kept.rosterSize[side] != rebuilt.rosterSize[side]) return "the roster sizes";
        if (squarePiece[kept.roster[side][0]] != king) return "the king heads its roster";
        for (int i = 0; i <= kept.rosterSize[side]; ++i) {
            const int q = kept.roster[side][i];
            if (q < 0 || q > 63 || squareSide[q] != side || kept.rosterSlot[q] != i)
                return "the rosters name the men on the board";
        }
        if (std::memcmp(kept.pawnCount[side], rebuilt.pawnCount[side], sizeof kept.pawnCount[side]))
            return "the pawns on each file";
        if (kept.material[side] != rebuilt.material[side]) return "the material";
        if (kept.pawnMaterial[side] != rebuilt.pawnMaterial[side]) return "the pawn material";
    }
    if (kept.key != rebuilt.key || kept.check != rebuilt.check) return "the position hashes";
    return nullptr;
}

// Stops the fuzzer when the derived state does not agree with the board; when says where.
inline void requireDerivedState(const char* when) {
    const char* fault = derivedStateFault();
    if (fault == nullptr) return;
    std::fprintf(stderr, "property failed: %s: the derived state disagrees with the board in %s\n",
                 when, fault);
    std::abort();
}
