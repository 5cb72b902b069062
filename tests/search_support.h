// Helpers for the search tests: a quiet new game, positions from FEN, and a
// clock that never moves, so that searches end by their depth alone.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "board/board.h"
#include "book/book.h"
#include "engine/engine.h"
#include "eval/eval.h"
#include "game/game.h"
#include "platform/platform.h"
#include "search/search.h"

namespace searchtest {

inline int32_t frozenTime() {
    return 1000;
}

// Runs action with standard output sent to /dev/null: the search and the new
// game write the screen.
template <class Action>
void quietly(Action action) {
    consoleFlush();
    std::fflush(stdout);
    const int saved = dup(1);
    const int sink = open("/dev/null", O_WRONLY);
    dup2(sink, 1);
    close(sink);
    action();
    consoleFlush();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
}

// Runs action and returns what it wrote on standard output.
template <class Action>
std::string captured(Action action) {
    consoleFlush();
    std::fflush(stdout);
    FILE* file = std::tmpfile();
    const int saved = dup(1);
    dup2(fileno(file), 1);
    action();
    consoleFlush();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string text;
    std::rewind(file);
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += char(c);
    std::fclose(file);
    return text;
}

class SearchFixture : public ::testing::Test {
   protected:
    static void SetUpTestSuite() { startEngine(EngineFiles::none); }

    void SetUp() override {
        setTimeOfDaySource(frozenTime);
        gameClock = GameClock{};
        gameClock.secondsPerMove = 1000000;
        quietly([] { resetGame(); });
        bookLines = nullptr;
        playFlags.timeUp = 0;
    }

    void TearDown() override { setTimeOfDaySource(nullptr); }

    // Sets up a position as the start of a game, with the computer to move.
    int position(const char* fen) {
        int side = -1;
        const char* error = nullptr;
        EXPECT_TRUE(loadFen(fen, side, &error)) << fen << ": " << (error ? error : "");
        gameLogLength = 0;
        lastIrreversiblePly = 1;
        clearRepetitionCounts();
        iterationDepth = 0;
        computer = int16_t(side);
        opponent = opposingSide[side];
        return side;
    }

    // Plays a move of the game for side, as a typed move would.
    void play(int side, const char* text) {
        const int from = (text[1] - '1') * 8 + (text[0] - 'a');
        const int to = (text[3] - '1') * 8 + (text[2] - 'a');
        int flags = squareSide[to] != neutral ? captureFlag : 0;
        if (squarePiece[from] == king && (to - from == 2 || from - to == 2)) flags = castleFlag;
        const MoveNode node{int16_t(from), int16_t(to), 0, 0, int16_t(flags)};
        UndoValues undo;
        int16_t change;
        applyMove(side, node, undo, change);
        if (squarePiece[to] == pawn || flags != 0) {
            lastIrreversiblePly = gameLogLength;
            clearRepetitionCounts();
        }
    }

    // One root search of the given depth, as an iteration of the driver runs it.
    int16_t rootSearch(int side, int depth, int alpha = -9000, int beta = 9000) {
        iterationDepth = int16_t(depth);
        prepareEvaluation();
        plyFirstNode[1] = 0;
        MoveList(side, 1);
        for (int i = 0; i < plyFirstNode[2]; ++i) pickBestMove(i, plyFirstNode[2] - 1);
        int16_t result = 0;
        quietly([&] {
            result = searchNode(side, 1, depth, int16_t(alpha), int16_t(beta), principalVariation,
                                rootRepetitions);
        });
        return result;
    }

    void think(int side, int depth) {
        depthLimit = int16_t(depth);
        quietly([side] { thinkAndMove(side, normalMode); });
    }
};

inline int squareOf(const char* name) {
    return squareNamed(name[0], name[1]);
}

inline int16_t wordOf(const char* text) {
    return moveWordOf(squareOf(text), squareOf(text + 2));
}

// Whether side has a move that does not leave its king attacked.
inline bool hasLegalMove(int side) {
    plyFirstNode[40] = 1500;
    MoveList(side, 40);
    for (int i = plyFirstNode[40]; i < plyFirstNode[41]; ++i) {
        UndoValues undo;
        int16_t change;
        const int16_t length = gameLogLength;
        applyMove(side, moveTree[i], undo, change);
        const bool legal = !squareAttacked(pieceRoster[side][0], opposingSide[side]);
        retractMove(side, moveTree[i], undo);
        gameLogLength = length;
        if (legal) return true;
    }
    return false;
}

inline bool inCheck(int side) {
    return squareAttacked(pieceRoster[side][0], opposingSide[side]);
}

}  // namespace searchtest
