// A fixture for the evaluation tests: tables built once, settings as after a new
// game, positions set up from FEN records.
#pragma once

#include <gtest/gtest.h>

#include "board/board.h"
#include "engine/engine.h"
#include "eval/eval.h"
#include "game/game.h"
#include "search/search.h"

// The square named like "e4".
inline int sq(const char* name) {
    return (name[1] - '1') * 8 + (name[0] - 'a');
}

class EvalTest : public ::testing::Test {
   protected:
    static void SetUpTestSuite() {
        startEngine(EngineFiles::none);
        fillPositionCodes();
    }
    void SetUp() override {
        gameStage = -1;
        kingPawnStage = -1;
        minorsDeveloped[white] = minorsDeveloped[black] = 0;
        kingsOnOppositeWings = 0;
        randomness = 0;
        xwndw = 90;
        iterationDepth = 4;
        lastToSquare = -1;
        hungCount[white] = hungCount[black] = 0;
        positionalScore[0] = 12000;
    }
    // Sets up fen without examining it; returns the side to move.
    int load(const char* fen) {
        int side = white;
        const char* error = nullptr;
        EXPECT_TRUE(loadFen(fen, side, &error)) << fen << ": " << (error ? error : "");
        return side;
    }
    // Sets up fen and examines it as before a search; returns the side to move.
    int examine(const char* fen) {
        int side = load(fen);
        prepareEvaluation();
        return side;
    }
    // Changes one square of the loaded position (kind 0 empties it) and rebuilds the
    // rosters and material; for positions that a FEN record may not hold.
    void put(const char* square, int kind, int side) {
        squarePiece[sq(square)] = int16_t(kind);
        squareSide[sq(square)] = int16_t(kind == noPiece ? neutral : side);
        rebuildBoardState();
    }
    // The full piece scoring for side, with fresh hung counts.
    int16_t scoreFor(int side) {
        hungCount[white] = hungCount[black] = 0;
        int16_t score = 0;
        scorePieces(side, score);
        return score;
    }
};
