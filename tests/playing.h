// Helpers for tests that play moves on the board and look at what reaches the screen.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "board/board.h"
#include "display/display.h"
#include "engine/engine.h"
#include "game/game.h"
#include "platform/platform.h"
#include "search/search.h"

inline int squareNamed(const char* name) {
    return squareNamed(name[0], name[1]);
}

// Sets up a position from a FEN record with an empty game log.
inline int setUpPosition(const char* fen) {
    static bool tablesBuilt = false;
    if (!tablesBuilt) {
        startEngine(EngineFiles::none);
        fillPositionCodes();
        tablesBuilt = true;
    }
    int side = -1;
    const char* error = nullptr;
    EXPECT_TRUE(loadFen(fen, side, &error)) << (error ? error : "");
    gameLogLength = 0;
    lastIrreversiblePly = 1;
    return side;
}

// Plays a move given in coordinates ("e2e4", "e7e8q") for the side whose piece stands on the
// from-square, with the flags the move generator would give it; the game log grows by one.
inline void playMove(const char* text) {
    int from = squareNamed(text), to = squareNamed(text + 2);
    int side = squareSide[from];
    int flags = 0;
    if (squareSide[to] != neutral) flags |= captureFlag;
    if (squarePiece[from] == king && (to - from == 2 || from - to == 2)) flags |= castleFlag;
    if (squarePiece[from] == pawn && (from & 7) != (to & 7) && squareSide[to] == neutral)
        flags |= captureFlag | enPassantFlag;
    if (text[4] != '\0') {
        const char* kinds = " pnbrqk";
        flags |= promoteFlag | int(std::strchr(kinds, text[4]) - kinds);
    }
    MoveNode node{int16_t(from), int16_t(to), 0, 0, int16_t(flags)};
    UndoValues undo;
    int16_t score;
    applyMove(side, node, undo, score);
    GameLogEntry& entry = gameLog[gameLogLength];
    entry.score = entry.depth = entry.time = 0;
    entry.nodes = 0;
}

inline void playMoves(std::initializer_list<const char*> moves) {
    for (const char* m : moves) playMove(m);
}

// Everything a take-back or a refused load must leave as it was.
struct BoardSnapshot {
    int16_t piece[64], side[64], moves[64];
    int16_t castled[2], material[2], pawnMaterial[2], rosterSize[2];
    uint32_t key, check;

    static BoardSnapshot take() {
        BoardSnapshot s;
        std::memcpy(s.piece, squarePiece, sizeof s.piece);
        std::memcpy(s.side, squareSide, sizeof s.side);
        std::memcpy(s.moves, squareMoves, sizeof s.moves);
        for (int i = 0; i < 2; ++i) {
            s.castled[i] = hasCastled[i];
            s.material[i] = ::material[i];
            s.pawnMaterial[i] = ::pawnMaterial[i];
            s.rosterSize[i] = ::rosterSize[i];
        }
        s.key = positionKey;
        s.check = positionCheck;
        return s;
    }
    bool operator==(const BoardSnapshot& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};

// Runs action and returns what it wrote on standard output.
template <typename Action>
std::string capturedOutput(Action action) {
    consoleFlush();
    std::fflush(stdout);
    char name[] = "/tmp/pawnlore-output-XXXXXX";
    int file = mkstemp(name);
    int saved = dup(1);
    dup2(file, 1);
    action();
    consoleFlush();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string text;
    char buffer[4096];
    lseek(file, 0, SEEK_SET);
    for (ssize_t n; (n = read(file, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(file);
    unlink(name);
    return text;
}

// The bytes putMessage writes for text on the message line.
inline std::string messageBytes(const std::string& text) {
    return "\033[6;46H" + text + "\033[K";
}

// Takes back one ply without drawing the board on the test's output.
inline void takeBackQuietly() {
    capturedOutput(takeBack);
}
