// The board consistency check: every kind of fault in the incremental state is
// found and named, a rebuilt board passes, every move made and retracted in a
// tree of positions keeps the board consistent, and in a build with assertions
// a move made on a spoiled board stops the program at once.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "board/board.h"
#include "game/game.h"
#include "playing.h"

namespace {

constexpr const char* kiwipete =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

TEST(BoardConsistency, FindsAndNamesEveryFault) {
    const struct {
        const char* name;
        std::function<void()> spoil;
        const char* fault;
    } cases[] = {
        {"a piece kind out of range", [] { squarePiece[20] = 9; }, "piece kind"},
        {"a side out of range", [] { squareSide[30] = 5; }, "no side"},
        {"an empty square with a side", [] { squareSide[34] = white; }, "empty square"},
        {"a second white king", [] { squarePiece[8] = king; }, "one king"},
        {"a roster one short", [] { rosterSize[white] -= 1; }, "roster size"},
        {"a roster slot pointing elsewhere", [] { pieceRoster[black][3] = 27; }, "wrong square"},
        {"a square that lost its slot", [] { rosterSlot[pieceRoster[white][2]] = 5; },
         "roster slot"},
        {"a king not first", [] { std::swap(pieceRoster[white][0], pieceRoster[white][1]); },
         "king first"},
        {"a pawn count", [] { pawnCount[black][3] += 1; }, "pawn count"},
        {"the material", [] { material[white] -= 100; }, "material"},
        {"the pawn material", [] { pawnMaterial[black] += 100; }, "pawn material"},
        {"a knight missing from its set", [] { pieceSquares[white][knight] &= ~(1ull << 36); },
         "square sets"},
        {"a side's set with an empty square", [] { pieceSquares[black][0] |= 1ull << 34; },
         "square sets"},
        {"the key", [] { positionKey ^= 1; }, "hashes"},
        {"the check", [] { positionCheck ^= 0x80000000u; }, "hashes"},
        {"an en passant square on a piece", [] { enPassantSquare = 21; }, "en passant"},
        {"an en passant square on the back rank", [] { enPassantSquare = 3; }, "en passant"},
    };
    for (const auto& c : cases) {
        setUpPosition(kiwipete);
        ASSERT_TRUE(boardIsConsistent()) << c.name;
        c.spoil();
        const char* fault = nullptr;
        EXPECT_FALSE(boardIsConsistent(&fault)) << c.name;
        ASSERT_NE(fault, nullptr) << c.name;
        EXPECT_NE(std::strstr(fault, c.fault), nullptr) << c.name << ": " << fault;
    }
    // A moved piece without its bookkeeping: the squares say one thing, the rest another.
    setUpPosition(kiwipete);
    squarePiece[36] = noPiece;
    squareSide[36] = neutral;
    EXPECT_FALSE(boardIsConsistent());
    rebuildBoardState();
    EXPECT_TRUE(boardIsConsistent());
}

// Makes and retracts every move to depth plies, checking the board after each.
int walk(int side, int ply, int depth) {
    if (depth == 0) return 0;
    int faults = 0;
    plyFirstNode[ply + 1] = plyFirstNode[ply];
    MoveList(side, ply);
    for (int i = plyFirstNode[ply]; i < plyFirstNode[ply + 1]; ++i) {
        const MoveNode node = moveTree[i];
        if (squarePiece[node.to] == king) continue;
        const int16_t passant = enPassantSquare;
        UndoValues undo;
        int16_t change;
        applyMove(side, node, undo, change);
        const char* fault = nullptr;
        if (!boardIsConsistent(&fault)) {
            ADD_FAILURE() << "after " << node.from << "-" << node.to << ": " << fault;
            ++faults;
        }
        if (!squareAttacked(pieceRoster[side][0], opposingSide[side]))
            faults += walk(opposingSide[side], ply + 1, depth - 1);
        retractMove(side, node, undo);
        enPassantSquare = passant;
        if (!boardIsConsistent(&fault)) {
            ADD_FAILURE() << "after taking back " << node.from << "-" << node.to << ": " << fault;
            ++faults;
        }
    }
    return faults;
}

TEST(BoardConsistency, HoldsAfterEveryMakeAndRetract) {
    // Castling both ways, promotions with and without capture, en passant.
    for (const char* fen : {kiwipete, "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
                            "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
                            "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3"}) {
        const int side = setUpPosition(fen);
        plyFirstNode[1] = 0;
        EXPECT_EQ(walk(side, 1, 3), 0) << fen;
        EXPECT_TRUE(boardIsConsistent()) << fen;
    }
}

#ifndef NDEBUG
TEST(BoardConsistencyDeathTest, AMoveOnASpoiledBoardStopsAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setUpPosition(kiwipete);
    material[black] += 5;
    const MoveNode move{int16_t(squareNamed("a2")), int16_t(squareNamed("a3")), 0, 0, 0};
    EXPECT_DEATH(
        {
            UndoValues undo;
            int16_t change;
            applyMove(white, move, undo, change);
        },
        "boardIsConsistent");
}
#endif

}  // namespace
