// The board tables, move generation order, perft counts and the incremental
// state kept by making and retracting moves.
#include "board/board.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "game/game.h"

namespace {

constexpr const char* startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// The record stops after the en passant field, since loadFen also takes records without the two
// move counters.
constexpr const char* kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";

// The engine keeps its position, move lists and ordering tables in globals, so the tests share
// them. The engine is started once for the suite, SetUp clears the ordering and log state before
// each test, and setUp, a different method, then loads the position that the test wants.
class BoardTest : public ::testing::Test {
   protected:
    static void SetUpTestSuite() {
        startEngine(EngineFiles::none);
        fillPositionCodes();
    }
    void SetUp() override {
        // The move ordering tables are emptied first, because the tests compare exact scores and
        // an entry left by an earlier test could shift them.
        for (auto& row : historyTable)
            for (auto& col : row)
                for (auto& h : col) h = 0;
        preferredMove = 0;
        for (int p = 0; p < maxPly; ++p) mateKiller[p] = killer1[p] = killer2[p] = killer3[p] = 0;
        lastToSquare = -1;
        gameLogLength = 0;
        // The list of a ply lies in moveTree from plyFirstNode[ply] up to, but not including,
        // plyFirstNode[ply + 1]. Generating for ply 1 needs its start set, and with both entries
        // at 0 the list begins empty.
        plyFirstNode[1] = 0;
        plyFirstNode[2] = 0;
    }
    // Loads a position and returns the side to move. A refused record is reported without ending
    // the test, and side then keeps its -1, because loadFen leaves it alone on failure.
    int setUp(const char* fen) {
        int side = -1;
        const char* error = nullptr;
        EXPECT_TRUE(loadFen(fen, side, &error)) << (error ? error : "");
        return side;
    }
};

// Turns a square name into its index, counting from a1 = 0 along the rows: e4 gives 3 * 8 + 4 =
// 28. Just two characters are read, so a pointer into a longer text such as "e2e4" works too. The
// name is not checked.
int squareOf(const char* name) {
    return (name[1] - '1') * 8 + (name[0] - 'a');
}

// The inverse of squareOf: the low three bits are the column and the rest is the row, so 28 gives
// column 4 and row 3, "e4". The index must lie in 0 to 63.
std::string nameOf(int q) {
    return std::string{char('a' + (q & 7)), char('1' + (q >> 3))};
}

// Follows one linked list of a move table. The entry at [from][from] is the first target, the
// entry at [from][c] is the one after c, and a link back to from ends the list. A piece without
// targets has from as its own first entry, which gives an empty text.
std::string chain(const uint8_t table[8][64][64], int type, int from) {
    std::string out;
    for (int c = table[type][from][from]; c != from; c = table[type][from][c]) {
        if (!out.empty()) out += ' ';
        out += nameOf(c);
        // Stops a table whose links run in a circle. A real chain stays far below this: the
        // queen's 27 squares from d4 take 80 characters.
        if (out.size() > 400) break;
    }
    return out;
}

// Each case is walked through both tables. For a sliding piece nextSquare lists every square in
// turn, while nextDirection jumps to the start of the next line: a rook on a1 gives just b1 and
// a2. For pawns nextSquare holds the steps and nextDirection the capture squares, with type 1
// moving up the board and type 7 down. Knight and king have the same chain in both.
TEST_F(BoardTest, MoveTableChainsMatchTheExamples) {
    struct Case {
        int type;
        const char* from;
        const char* squares;
        const char* directions;
    };
    const Case cases[] = {
        {knight, "b1", "d2 a3 c3", "d2 a3 c3"},
        {rook, "a1", "b1 c1 d1 e1 f1 g1 h1 a2 a3 a4 a5 a6 a7 a8", "b1 a2"},
        {bishop, "c1", "b2 a3 d2 e3 f4 g5 h6", "b2 d2"},
        {king, "e1", "f1 e2 d1 d2 f2", "f1 e2 d1 d2 f2"},
        {1, "e2", "e3 e4", "d3 f3"},
        {1, "a2", "a3 a4", "b3"},
        {7, "e7", "e6 e5", "f6 d6"},
        {1, "e7", "e8", "d8 f8"},
        {queen, "d4",
         "e4 f4 g4 h4 d5 d6 d7 d8 c4 b4 a4 d3 d2 d1 c5 b6 a7 e5 f6 g7 h8 e3 f2 g1 c3 b2 a1",
         "e4 d5 c4 d3 c5 e5 e3 c3"},
        {1, "e8", "", ""},
        {7, "h2", "h1", "g1"},
        {1, "e5", "e6", "d6 f6"},
    };
    for (const Case& c : cases) {
        int from = squareOf(c.from);
        EXPECT_EQ(chain(nextSquare, c.type, from), c.squares) << c.type << " " << c.from;
        EXPECT_EQ(chain(nextDirection, c.type, from), c.directions) << c.type << " " << c.from;
    }
}

// kingDistance is the larger of the column and row differences, manhattanDistance their sum. From
// b1 to d2 the differences are 2 and 1, which gives 2 and 3.
TEST_F(BoardTest, DistanceTables) {
    EXPECT_EQ(kingDistance[0][63], 7);
    EXPECT_EQ(manhattanDistance[0][63], 14);
    EXPECT_EQ(kingDistance[20][20], 0);
    EXPECT_EQ(manhattanDistance[20][20], 0);
    EXPECT_EQ(kingDistance[squareOf("b1")][squareOf("d2")], 2);
    EXPECT_EQ(manhattanDistance[squareOf("b1")][squareOf("d2")], 3);
}

TEST_F(BoardTest, RebuildOfTheStartPosition) {
    setUp(startFen);
    for (int s = 0; s < 2; ++s) {
        // The king in slot 0 is not counted, so rosterSize is also the index of the last used
        // slot: 15 for sixteen pieces.
        EXPECT_EQ(rosterSize[s], 15);
        EXPECT_EQ(material[s], 5610);
        EXPECT_EQ(pawnMaterial[s], 800);
        for (int c = 0; c < 8; ++c) EXPECT_EQ(pawnCount[s][c], 1);
    }
    // After a rebuild the king comes first and the others follow by rising square index. The order
    // of generated moves depends on this, so a change here also changes the lists expected below.
    const char* expected[] = {"e1", "a1", "b1", "c1", "d1", "f1", "g1", "h1",
                              "a2", "b2", "c2", "d2", "e2", "f2", "g2", "h2"};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(nameOf(pieceRoster[white][i]), expected[i]);
}

std::string listText(int ply) {
    std::string out;
    for (int i = plyFirstNode[ply]; i < plyFirstNode[ply + 1]; ++i) {
        if (!out.empty()) out += ' ';
        out += nameOf(moveTree[i].from) + nameOf(moveTree[i].to);
    }
    return out;
}

// The full list runs through the roster from the last slot to the first. White's pawns therefore
// come from h2 down to a2 before the knights, while Black's knights come first because the eighth
// row has the higher indexes. The test fixes the order itself, not just the set of moves.
TEST_F(BoardTest, StartMovesInGenerationOrder) {
    setUp(startFen);
    MoveList(white, 1);
    EXPECT_EQ(listText(1),
              "h2h3 h2h4 g2g3 g2g4 f2f3 f2f4 e2e3 e2e4 d2d3 d2d4 c2c3 c2c4 b2b3 b2b4 a2a3 a2a4 "
              "g1f3 g1h3 b1a3 b1c3");
    // With empty ordering tables and no last target square, a quiet move has the bare base score
    // of -20000, to which the bonuses in the next test are added.
    for (int i = plyFirstNode[1]; i < plyFirstNode[2]; ++i) EXPECT_EQ(moveTree[i].score, -20000);
    MoveList(black, 1);
    EXPECT_EQ(listText(1),
              "g8h6 g8f6 b8c6 b8a6 h7h6 h7h5 g7g6 g7g5 f7f6 f7f5 e7e6 e7e5 d7d6 d7d5 c7c6 c7c5 "
              "b7b6 b7b5 a7a6 a7a5");
}

TEST_F(BoardTest, OrderingScores) {
    // A push onto the seventh rank, a promotion, and a recapture of a queen.
    setUp("4k3/8/2P5/1q5P/P7/8/8/4K3 w - -");
    // Makes a capture on b5 count as a recapture. It has to be set before the list is generated,
    // because the scores are given during generation.
    lastToSquare = int16_t(squareOf("b5"));
    MoveList(white, 1);
    bool sawThreat = false, sawRecapture = false;
    for (int i = plyFirstNode[1]; i < plyFirstNode[2]; ++i) {
        const MoveNode& n = moveTree[i];
        if (n.from == squareOf("c6") && n.to == squareOf("c7")) {
            EXPECT_EQ(n.score, 600 - 20000);
            EXPECT_TRUE(n.flags & pawnThreatFlag);
            sawThreat = true;
        }
        if (n.from == squareOf("a4") && n.to == squareOf("b5")) {
            // 500 for the recapture, 1100 for the queen and 1 off for the pawn that takes make
            // 1599, so the stored score is -18401.
            EXPECT_EQ(n.score, 500 + 1100 - 1 - 20000);
            EXPECT_EQ(n.flags, captureFlag);
            sawRecapture = true;
        }
    }
    EXPECT_TRUE(sawThreat);
    EXPECT_TRUE(sawRecapture);

    setUp("4k3/1P6/8/8/8/8/8/4K3 w - -");
    MoveList(white, 1);
    // Adding 20000 takes the base off again, so that the bonuses can be compared directly. The
    // vector keeps the generation order, and the comparison therefore also requires queen, knight,
    // rook, bishop in that order.
    std::vector<std::pair<int, int>> promotions;
    for (int i = plyFirstNode[1]; i < plyFirstNode[2]; ++i)
        if (moveTree[i].flags & promoteFlag)
            promotions.push_back({moveTree[i].flags & promoteKindMask, moveTree[i].score + 20000});
    std::vector<std::pair<int, int>> expected = {
        {queen, 800}, {knight, 600}, {rook, 550}, {bishop, 500}};
    EXPECT_EQ(promotions, expected);
}

TEST_F(BoardTest, EnPassantIsGeneratedByMoveListOnly) {
    setUp("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
    MoveList(white, 1);
    bool found = false;
    for (int i = plyFirstNode[1]; i < plyFirstNode[2]; ++i)
        if (moveTree[i].to == squareOf("d6")) {
            // Both flags are set, but the score stays at the base: unlike an ordinary capture,
            // this one gets nothing for its victim.
            EXPECT_EQ(moveTree[i].flags, captureFlag | enPassantFlag);
            EXPECT_EQ(moveTree[i].score, -20000);
            found = true;
        }
    EXPECT_TRUE(found);
    CaptureList(white, 1);
    // Equal bounds mean an empty list: the en passant capture is the one capture in this position,
    // and CaptureList leaves it out.
    EXPECT_EQ(plyFirstNode[2], plyFirstNode[1]);
}

// The capture list as the full move list implies it: the pieces in roster
// order, each piece's captures in the order the full list has them, scored by
// the victim's value and square value less the taker's kind; a pawn on the row
// before the last has its captures and then its step, each to a queen only and
// scored 1100.
std::string expectedCaptureText(int side) {
    MoveList(side, 1);
    // Captures and steps are gathered apart for each roster slot, so that a pawn's captures can be
    // put before its promoting step whatever order MoveList gave them.
    std::string captures[16], steps[16];
    for (int i = plyFirstNode[1]; i < plyFirstNode[2]; ++i) {
        const MoveNode& n = moveTree[i];
        const int slot = rosterSlot[n.from];
        // The capture list does not mark a pawn's threat to promote.
        const int flags = n.flags & ~pawnThreatFlag;
        std::string entry = nameOf(n.from) + nameOf(n.to) + " " + std::to_string(flags) + " ";
        if (n.flags & promoteFlag) {
            // Promotions to the other three pieces are dropped, with or without a capture. One to
            // a queen gets a flat 1100, and a piece taken on the way adds nothing.
            if ((n.flags & promoteKindMask) != queen) continue;
            (n.flags & captureFlag ? captures : steps)[slot] += entry + "1100;";
        } else if ((n.flags & captureFlag) && !(n.flags & enPassantFlag)) {
            // A pawn, kind 1, that takes a queen on a square worth 7 scores 1100 + 7 - 1 = 1106.
            // There is no -20000 base in the capture list.
            const int score =
                pieceValue[squarePiece[n.to]] + squareValue[n.to] - squarePiece[n.from];
            captures[slot] += entry + std::to_string(score) + ";";
        }
    }
    std::string all;
    // The slots are joined from 0 upwards, the opposite of the direction in which the full list
    // runs through the roster. That is why the moves are sorted into slots first and not compared
    // in the order they came.
    for (int slot = 0; slot < 16; ++slot) all += captures[slot] + steps[slot];
    return all;
}

std::string captureText(int side) {
    CaptureList(side, 1);
    std::string out;
    for (int i = plyFirstNode[1]; i < plyFirstNode[2]; ++i) {
        const MoveNode& n = moveTree[i];
        out += nameOf(n.from) + nameOf(n.to) + " " + std::to_string(n.flags) + " " +
               std::to_string(n.score) + ";";
    }
    return out;
}

// Compares the capture list with the full list's captures in every position
// of a short walk, for both sides, with square values that differ by square.
void compareCaptureLists(int side, int depth, int& failures) {
    // Both sides are generated at each position, so captures by the side that is not to move are
    // compared too.
    for (int s = white; s <= black; ++s) {
        // The expected text has to be finished before captureText runs, because CaptureList writes
        // over the same ply 1 list.
        const std::string expected = expectedCaptureText(s);
        const std::string actual = captureText(s);
        // All mismatches are counted, but just the first three of a starting position are printed.
        // The count rises only when the texts differ, since the second condition is not evaluated
        // otherwise.
        if (actual != expected && failures++ < 3) {
            char fen[100];
            writeFen(side, 0, 1, fen, sizeof fen);
            ADD_FAILURE() << fen << " side " << s << "\n  expected " << expected << "\n  actual   "
                          << actual;
        }
    }
    if (depth == 0) return;
    // The list has to be generated again, as the comparison above left a capture list at ply 1.
    MoveList(side, 1);
    // A copy is needed because each recursive call generates into ply 1 as well and would
    // overwrite the moves still to be tried.
    const std::vector<MoveNode> moves(moveTree + plyFirstNode[1], moveTree + plyFirstNode[2]);
    for (const MoveNode& node : moves) {
        UndoValues undo;
        int16_t score;
        applyMove(side, node, undo, score);
        // Only legal moves: a king is never taken.
        if (!squareAttacked(pieceRoster[side][0], opposingSide[side])) {
            compareCaptureLists(opposingSide[side], depth - 1, failures);
        }
        // Runs for illegal moves too, since they were also made on the board. It needs the same
        // node and the undo values that applyMove filled in, after all deeper moves have been
        // taken back.
        retractMove(side, node, undo);
    }
}

TEST_F(BoardTest, CaptureListHoldsTheCapturesOfTheFullListInItsOrder) {
    const char* positions[] = {kiwipete,
                               "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
                               "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
                               "1r1q1rk1/P1pQ1pPp/1n3Bn1/2bNp1B1/1pNbP1p1/3R1Q2/pP3PpP/1R4K1 w - -",
                               "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -"};
    // Gives values from -30 to 30 that differ between neighbouring squares: square 0 has -30,
    // square 1 has 7 and square 2 has -17. With equal values, a score that used the wrong square
    // would pass unnoticed.
    for (int q = 0; q < 64; ++q) squareValue[q] = int16_t((q * 37) % 61 - 30);
    for (const char* fen : positions) {
        const int side = setUp(fen);
        int failures = 0;
        compareCaptureLists(side, 2, failures);
        EXPECT_EQ(failures, 0) << fen;
    }
}

// Only the side that did not make the double step may take en passant, even when the side that
// made it is to move again.
TEST_F(BoardTest, EnPassantBelongsToTheSideThatDidNotMakeTheDoubleStep) {
    struct Case {
        const char* fen;
        const char* doubleStep;
        int side;  // the side generated after the double step
        int expected;
    };
    // In each case expecting 0, a pawn of the side that made the double step stands diagonally
    // next to the square passed over, and would take there if the generator looked at geometry
    // alone. The cases expecting 1 use the same moves with the other side generating.
    const Case cases[] = {
        {startFen, "e2e4", white, 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -", "d7d5", black, 0},
        {"4k3/8/8/8/5p2/8/3PP3/4K3 w - -", "e2e4", white, 0},
        {"4k3/8/8/8/5p2/8/3PP3/4K3 w - -", "e2e4", black, 1},
        {"4k3/2pp4/8/4P3/8/8/8/4K3 b - -", "d7d5", black, 0},
        {"4k3/2pp4/8/4P3/8/8/8/4K3 b - -", "d7d5", white, 1},
    };
    for (const Case& c : cases) {
        int mover = setUp(c.fen);
        // The double step is given without any flag, so applyMove has to recognise it from the
        // squares.
        MoveNode step{int16_t(squareOf(c.doubleStep)), int16_t(squareOf(c.doubleStep + 2)), 0, 0,
                      0};
        UndoValues undo;
        int16_t score;
        applyMove(mover, step, undo, score);
        // The square is set after any double step, even when no enemy pawn can use it, as after
        // e2e4 from the start position. The question of who may take is left to MoveList.
        ASSERT_NE(enPassantSquare, -1) << c.fen << " " << c.doubleStep;
        MoveList(c.side, 1);
        int found = 0;
        for (int i = plyFirstNode[1]; i < plyFirstNode[2]; ++i)
            if (moveTree[i].flags & enPassantFlag) {
                EXPECT_EQ(moveTree[i].to, enPassantSquare);
                ++found;
            }
        EXPECT_EQ(found, c.expected) << c.fen << " " << c.doubleStep << " side " << c.side;
    }
}

// A pawn attacks its two diagonal squares and not the one ahead, so a pawn on d5 covers c6 and e6
// but not d6.
TEST_F(BoardTest, AttackTest) {
    setUp("4k3/8/8/3P4/8/8/8/4K3 w - -");
    EXPECT_EQ(squareAttacked(squareOf("e6"), white), 1);
    EXPECT_EQ(squareAttacked(squareOf("c6"), white), 1);
    EXPECT_EQ(squareAttacked(squareOf("d6"), white), 0);
    // The enemy king attacks by distance alone.
    setUp("8/8/8/8/8/8/8/3K1k2 w - -");
    EXPECT_EQ(squareAttacked(squareOf("e2"), black), 1);
    EXPECT_EQ(squareAttacked(squareOf("d2"), black), 0);
    // A rook's line stops at the first piece.
    setUp("3rk3/8/8/3P4/8/8/8/4K3 w - -");
    // The black rook on d8 reaches d6, but the pawn on d5 shields d4.
    EXPECT_EQ(squareAttacked(squareOf("d6"), black), 1);
    EXPECT_EQ(squareAttacked(squareOf("d4"), black), 0);
}

TEST_F(BoardTest, CastlingRules) {
    struct Case {
        const char* fen;
        int kingTo;
        int expected;
    };
    // The king's start, crossing and target squares must be free of attack, while the rook's own
    // square and b1 may be attacked. b1 must still be empty, because the rook passes over it.
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", squareOf("g1"), 1},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", squareOf("c1"), 1},
        {"r3k2r/8/8/8/8/8/8/RN2K2R w KQkq -", squareOf("c1"), 0},   // b1 occupied
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq -", squareOf("g1"), 0},     // right lost
        {"r3k2r/8/8/8/8/8/4r3/R3K2R w KQkq -", squareOf("g1"), 0},  // in check
        {"r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq -", squareOf("g1"), 0},  // f1 attacked
        {"r3k2r/8/8/8/8/8/6r1/R3K2R w KQkq -", squareOf("g1"), 0},  // g1 attacked
        {"r3k2r/8/8/8/8/8/7r/R3K2R w KQkq -", squareOf("g1"), 1},   // only the rook attacked
        {"r3k2r/8/8/8/8/8/1r6/R3K2R w KQkq -", squareOf("c1"), 1},  // only b1 attacked
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", squareOf("g8"), 1},
    };
    for (const Case& c : cases) {
        int side = setUp(c.fen);
        EXPECT_EQ(castlingMove(side, kingHome[side], c.kingTo, testMode), c.expected) << c.fen;
    }
    setUp("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
    // Set after the position is loaded, with king and rooks still unmoved, so that this flag alone
    // has to keep castling out of the list.
    hasCastled[white] = 1;
    MoveList(white, 1);
    for (int i = plyFirstNode[1]; i < plyFirstNode[2]; ++i)
        EXPECT_FALSE(moveTree[i].flags & castleFlag);
}

TEST_F(BoardTest, RandomNumbersAndPositionCodes) {
    // The exact sequence after a fixed seed is checked because the tables built on it must be
    // reproducible. 38526 and 50283 also show that the results go beyond 15 bits.
    seedRandom(1);
    EXPECT_EQ(nextRandom(), 16838);
    EXPECT_EQ(nextRandom(), 38526);
    EXPECT_EQ(nextRandom(), 10113);
    EXPECT_EQ(nextRandom(), 50283);
    fillPositionCodes();
    EXPECT_EQ(positionCodes[white][pawn][0].key, 0x967E41C6u);
    EXPECT_EQ(positionCodes[white][pawn][0].check, 0xC46B2781u);
    // An empty square has a code of zero, so it contributes nothing to a position's key.
    EXPECT_EQ(positionCodes[white][noPiece][5].key, 0u);
}

TEST_F(BoardTest, FenReaderRefusesBadRecords) {
    setUp(startFen);
    // Kept to show that a refused record changes nothing: the start position must still be on the
    // board after each attempt.
    uint32_t key = positionKey;
    // Besides malformed text, the list has positions that cannot be played: missing or extra
    // kings, a castling right without its rook, an en passant square without a pawn behind it, a
    // king that could be taken at once, a pawn on the last row, and more pieces than a roster
    // holds.
    const char* bad[] = {"",
                         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq -",
                         "rnbqkbnr/ppppxppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",
                         "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w",
                         "8/8/8/8/8/8/8/8 w -",
                         "4k3/8/8/8/8/8/8/4KK2 w -",
                         "4k3/8/8/8/8/8/8/4K3 x -",
                         "4k3/8/8/8/8/8/8/4K3 w Z -",
                         "4k3/8/8/8/8/8/8/4K3 w K -",
                         "4k3/8/8/8/8/8/8/4K3 w - e3",
                         "4k2R/8/8/8/8/8/8/4K3 w -",
                         "P3k3/8/8/8/8/8/8/4K3 w -",
                         "pppppppp/pppppppp/pppk4/8/8/8/8/4K3 w -"};
    for (const char* fen : bad) {
        // 7 is no side, so a write to side before the refusal would show.
        int side = 7;
        const char* error = nullptr;
        EXPECT_FALSE(loadFen(fen, side, &error)) << fen;
        EXPECT_NE(error, nullptr) << fen;
        EXPECT_EQ(side, 7);
        EXPECT_EQ(positionKey, key) << fen;
    }
    int unused = 0;
    // A null record is refused as well, and the error argument may be left out.
    EXPECT_FALSE(loadFen(nullptr, unused));
}

// A FEN record counts every home square of a king or rook as moved unless its castling field
// grants the right there: a piece that reaches an empty home square later may not castle.
TEST_F(BoardTest, FenReaderMarksEveryHomeSquareWithoutARightAsMoved) {
    // The six numbers are the expected squareMoves counts. A right clears the king's home and that
    // of one rook: with "Kq", K clears e1 and h1 and q clears e8 and a8, so a1 and h8 keep their
    // 1. A record without a castling field grants nothing.
    struct Case {
        const char* fen;
        int16_t a1, e1, h1, a8, e8, h8;
    };
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", 0, 0, 0, 0, 0, 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Kq -", 1, 0, 0, 0, 0, 1},
        {"3k4/3p4/8/K1P4r/8/8/8/8 b - - 0 1", 1, 1, 1, 1, 1, 1},
        {"3k4/8/8/8/8/8/8/3K4 w", 1, 1, 1, 1, 1, 1},
        {"4k3/8/8/8/8/8/8/R3K3 w Q -", 0, 0, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        setUp(c.fen);
        const int16_t counts[] = {c.a1, c.e1, c.h1, c.a8, c.e8, c.h8};
        const char* homes[] = {"a1", "e1", "h1", "a8", "e8", "h8"};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(squareMoves[squareOf(homes[i])], counts[i]) << c.fen << " " << homes[i];
    }
    // Ke8, Rh8 and then no castling.
    setUp("3k4/3p4/8/K1P4r/8/8/8/8 b - - 0 1");
    const char* walk[][2] = {{"d8", "e8"}, {"a5", "a4"}, {"h5", "h8"}, {"a4", "a5"}};
    int side = black;
    for (const auto& m : walk) {
        MoveNode node{int16_t(squareOf(m[0])), int16_t(squareOf(m[1])), 0, 0, 0};
        // The undo values are thrown away, because this walk is never taken back.
        UndoValues undo;
        int16_t score;
        applyMove(side, node, undo, score);
        side = opposingSide[side];
    }
    EXPECT_EQ(castlingMove(black, squareOf("e8"), squareOf("g8"), testMode), 0);
}

// Everything derived from the board, for comparison with a fresh rebuild.
struct Derived {
    int16_t pawnCount[2][8];
    int16_t material[2];
    int16_t pawnMaterial[2];
    uint32_t key, check;
    uint64_t squares[2][7];
    std::vector<int> roster[2];

    // Copies the current globals. The leading :: is needed where a member has the same name as the
    // global it is filled from.
    static Derived now() {
        Derived d;
        std::memcpy(d.pawnCount, ::pawnCount, sizeof d.pawnCount);
        std::memcpy(d.material, ::material, sizeof d.material);
        std::memcpy(d.pawnMaterial, ::pawnMaterial, sizeof d.pawnMaterial);
        d.key = positionKey;
        d.check = positionCheck;
        std::memcpy(d.squares, pieceSquares, sizeof d.squares);
        for (int s = 0; s < 2; ++s) {
            std::vector<bool> seen(64);
            // The king stays in front, so a king outside slot 0 counts as a difference. The other
            // slots are sorted, because making and retracting moves may leave the same pieces in
            // another order than a rebuild does.
            d.roster[s].push_back(pieceRoster[s][0]);
            std::vector<int> rest;
            for (int i = 1; i <= rosterSize[s]; ++i) rest.push_back(pieceRoster[s][i]);
            std::sort(rest.begin(), rest.end());
            d.roster[s].insert(d.roster[s].end(), rest.begin(), rest.end());
        }
        return d;
    }
    bool operator==(const Derived& o) const {
        return std::memcmp(pawnCount, o.pawnCount, sizeof pawnCount) == 0 &&
               std::memcmp(material, o.material, sizeof material) == 0 &&
               std::memcmp(pawnMaterial, o.pawnMaterial, sizeof pawnMaterial) == 0 &&
               key == o.key && check == o.check &&
               std::memcmp(squares, o.squares, sizeof squares) == 0 && roster[0] == o.roster[0] &&
               roster[1] == o.roster[1];
    }
};

// Checks that pieceRoster and rosterSlot are inverse to each other and agree with the board.
bool rosterSlotsAgree() {
    for (int s = 0; s < 2; ++s) {
        if (squarePiece[pieceRoster[s][0]] != king) return false;
        // The pieces are counted on the board first, because the loop over the roster alone would
        // not notice a piece missing from it.
        int count = 0;
        for (int q = 0; q < 64; ++q) count += squareSide[q] == s;
        if (count != rosterSize[s] + 1) return false;
        for (int i = 0; i <= rosterSize[s]; ++i)
            if (squareSide[pieceRoster[s][i]] != s || rosterSlot[pieceRoster[s][i]] != i)
                return false;
    }
    return true;
}

// Checks at every node that the incremental state equals a rebuild, and that
// retracting restores the board exactly.
void walk(int side, int ply, int depth, int& failures) {
    // failures is shared by the whole recursion, so the first difference ends the walk instead of
    // repeating itself at every later node.
    if (failures > 0 || depth == 0) return;
    // Each depth has a ply of its own, so the list of this level survives the recursive calls.
    MoveList(side, ply);
    int other = opposingSide[side];
    for (int i = plyFirstNode[ply]; i < plyFirstNode[ply + 1] && failures == 0; ++i) {
        MoveNode node = moveTree[i];
        int16_t pieceBefore[64], sideBefore[64], movesBefore[64];
        std::memcpy(pieceBefore, squarePiece, sizeof pieceBefore);
        std::memcpy(sideBefore, squareSide, sizeof sideBefore);
        std::memcpy(movesBefore, squareMoves, sizeof movesBefore);
        int16_t enPassantBefore = enPassantSquare;
        Derived before = Derived::now();
        UndoValues undo;
        int16_t score;
        applyMove(side, node, undo, score);
        // Taken before the rebuild, which overwrites the state that applyMove maintained.
        Derived incremental = Derived::now();
        if (!rosterSlotsAgree()) ++failures;
        // The en passant square depends on the last move and cannot be read from the pieces, so it
        // is carried over the rebuild. The replies generated one ply deeper need it.
        int16_t enPassantAfter = enPassantSquare;
        rebuildBoardState();
        enPassantSquare = enPassantAfter;
        if (!(Derived::now() == incremental)) {
            ADD_FAILURE() << "incremental state differs after " << nameOf(node.from)
                          << nameOf(node.to);
            ++failures;
        }
        // Moves that leave the own king attacked are checked and retracted like the rest, but not
        // followed further, since the reply could take the king.
        if (!squareAttacked(pieceRoster[side][0], other)) walk(other, ply + 1, depth - 1, failures);
        retractMove(side, node, undo);
        if (std::memcmp(pieceBefore, squarePiece, sizeof pieceBefore) != 0 ||
            std::memcmp(sideBefore, squareSide, sizeof sideBefore) != 0 ||
            std::memcmp(movesBefore, squareMoves, sizeof movesBefore) != 0 ||
            !(Derived::now() == before) || !rosterSlotsAgree()) {
            ADD_FAILURE() << "retracting " << nameOf(node.from) << nameOf(node.to) << " differs";
            ++failures;
        }
        // The test restores this square itself, so a wrong value left by retractMove would not be
        // noticed here.
        enPassantSquare = enPassantBefore;
    }
}

TEST_F(BoardTest, IncrementalStateEqualsRebuildAtEveryNode) {
    const char* positions[] = {startFen,
                               kiwipete,
                               "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
                               "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
                               "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
                               "4k3/8/8/3pP3/8/8/8/4K3 w - d6"};
    for (const char* fen : positions) {
        int side = setUp(fen);
        int failures = 0;
        walk(side, 1, 3, failures);
        EXPECT_EQ(failures, 0) << fen;
    }
}

TEST_F(BoardTest, MakingMovesUpdatesTheBoard) {
    int side = setUp(startFen);
    MoveNode e4{int16_t(squareOf("e2")), int16_t(squareOf("e4")), 0, 0, 0};
    UndoValues undo;
    int16_t score;
    applyMove(side, e4, undo, score);
    // Square 20 is e3, the square the pawn passed over, not e4 where it stands.
    EXPECT_EQ(enPassantSquare, 20);
    EXPECT_EQ(gameLogLength, 1);
    // The log is filled from index 1, so gameLogLength is also the index of the latest entry. 12
    // and 28 are e2 and e4.
    EXPECT_EQ(gameLog[1].move, moveWordOf(12, 28));
    MoveNode e5{int16_t(squareOf("e7")), int16_t(squareOf("e6")), 0, 0, 0};
    UndoValues undo2;
    applyMove(black, e5, undo2, score);
    // A single step clears the square that the double step before it had set.
    EXPECT_EQ(enPassantSquare, -1);

    // A capture of a rook on its home square blocks castling there for good.
    setUp("r3k2r/8/8/8/8/6n1/8/R3K2R b KQkq -");
    MoveNode takeRook{int16_t(squareOf("g3")), int16_t(squareOf("h1")), 0, 0, captureFlag};
    applyMove(black, takeRook, undo, score);
    EXPECT_EQ(squareMoves[squareOf("h1")], 1);
    retractMove(black, takeRook, undo);
    EXPECT_EQ(squareMoves[squareOf("h1")], 0);

    // d4xe5 with no pawns on e and f: -15 plus the victim's value on the square.
    setUp("4k3/8/8/4p3/3P4/8/8/4K3 w - -");
    squareValue[squareOf("e5")] = 7;
    MoveNode dxe5{int16_t(squareOf("d4")), int16_t(squareOf("e5")), 0, 0, captureFlag};
    applyMove(white, dxe5, undo, score);
    EXPECT_EQ(score, -15 + 7);

    setUp("k7/4P3/8/8/8/8/8/4K3 w - -");
    int16_t materialBefore = material[white], queensBefore = queenCount[white];
    MoveNode promote{int16_t(squareOf("e7")), int16_t(squareOf("e8")), 0, 0,
                     int16_t(promoteFlag | queen)};
    applyMove(white, promote, undo, score);
    EXPECT_EQ(squarePiece[squareOf("e8")], queen);
    // The pawn's 100 goes and the queen's 1100 comes, a gain of 1000. The pawn also leaves
    // pawnMaterial, which drops to 0.
    EXPECT_EQ(material[white], materialBefore + 1000);
    EXPECT_EQ(pawnMaterial[white], 0);
    EXPECT_EQ(queenCount[white], queensBefore + 1);
    retractMove(white, promote, undo);
    EXPECT_EQ(queenCount[white], queensBefore);
    EXPECT_EQ(squarePiece[squareOf("e7")], pawn);

    setUp("4k3/8/8/8/8/8/8/4K2R w K -");
    squareValue[squareOf("h1")] = 33;
    // The node names the king's squares alone, e1 and g1; applyMove has to bring the rook from 7
    // to 5 itself.
    MoveNode castle{4, 6, 0, 0, castleFlag};
    applyMove(white, castle, undo, score);
    EXPECT_EQ(squarePiece[6], king);
    EXPECT_EQ(squarePiece[5], rook);
    EXPECT_EQ(hasCastled[white], 1);
    // Both squares left behind count as moved, and retracting must bring the count back to 0 or
    // the right to castle would be lost.
    EXPECT_EQ(squareMoves[4], 1);
    EXPECT_EQ(squareMoves[7], 1);
    EXPECT_EQ(squareValue[7], 33);
    EXPECT_EQ(score, 0);
    // The log entry of a castling move names the mover's own side here, which no real capture
    // could do.
    EXPECT_EQ(gameLog[gameLogLength].capturedSide, white);
    retractMove(white, castle, undo);
    EXPECT_EQ(squarePiece[4], king);
    EXPECT_EQ(squarePiece[7], rook);
    EXPECT_EQ(hasCastled[white], 0);
    EXPECT_EQ(squareMoves[4], 0);
}

TEST_F(BoardTest, EnPassantCaptureAndRetraction) {
    setUp("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
    uint32_t key = positionKey, check = positionCheck;
    MoveNode ep{int16_t(squareOf("e5")), int16_t(squareOf("d6")), 0, 0,
                captureFlag | enPassantFlag};
    UndoValues undo;
    int16_t score;
    applyMove(white, ep, undo, score);
    // The pawn taken stands on d5, beside the start square, and not on the target d6. Retracting
    // has to put it back there with its side, and both position codes must return to their old
    // values.
    EXPECT_EQ(squarePiece[squareOf("d5")], noPiece);
    EXPECT_EQ(pawnMaterial[black], 0);
    retractMove(white, ep, undo);
    EXPECT_EQ(squarePiece[squareOf("d5")], pawn);
    EXPECT_EQ(squareSide[squareOf("d5")], black);
    EXPECT_EQ(positionKey, key);
    EXPECT_EQ(positionCheck, check);
}

}  // namespace
