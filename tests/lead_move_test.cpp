// The leading capture of a full-width list found without the list, the list
// generated later as it would have been at its node's entry, the journal of the
// history counters, and the search that uses them: the same search as with every
// list generated whole.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "search_support.h"

namespace {

using searchtest::SearchFixture;

constexpr const char* startingPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1",
    "8/P1k5/K7/8/8/8/8/8 w - - 0 1",
};

// The list tests generate where no search runs: from this index of the move tree.
constexpr int scratchPly = 40;

// The moves of side that do not leave its king attacked, from a list at scratchPly.
std::vector<MoveNode> legalMoves(int side) {
    plyFirstNode[scratchPly] = 1500;
    MoveList(side, scratchPly);
    std::vector<MoveNode> moves;
    for (int i = plyFirstNode[scratchPly]; i < plyFirstNode[scratchPly + 1]; ++i) {
        // The side not to move may attack the king: taking it is no move.
        if (squarePiece[moveTree[i].to] == king) continue;
        if (!leavesKingAttacked(side, moveTree[i])) moves.push_back(moveTree[i]);
    }
    return moves;
}

// Plays up to plies random legal moves from the position on the board; returns the
// side to move.
int playRandomly(int side, int plies, std::mt19937& random) {
    for (int n = 0; n < plies; ++n) {
        const std::vector<MoveNode> moves = legalMoves(side);
        if (moves.empty()) break;
        const MoveNode move = moves[random() % moves.size()];
        UndoValues undo;
        int16_t change;
        applyMove(side, move, undo, change);
        side = opposingSide[side];
    }
    return side;
}

bool sameNode(const MoveNode& a, const MoveNode& b) {
    return a.from == b.from && a.to == b.to && a.score == b.score && a.reply == b.reply &&
           a.flags == b.flags;
}

std::string describe(const MoveNode& node) {
    return std::to_string(node.from) + "-" + std::to_string(node.to) + " score " +
           std::to_string(node.score) + " flags " + std::to_string(node.flags);
}

class LeadMoveTest : public SearchFixture {
   protected:
    std::mt19937 random{20261221};

    // Sets up a position: one of the starting positions after a few random moves.
    int randomPosition(int number) {
        const int side = position(startingPositions[number % std::size(startingPositions)]);
        return playRandomly(side, int(random() % 14), random);
    }

    // Ordering data as a search may leave them: history counters (none, below the
    // cap, or anywhere in their byte), killers among the moves of the position or
    // elsewhere, and a last arrival square.
    void randomOrdering(int side, int ply) {
        const int kind = int(random() % 3);
        for (auto& row : historyTable)
            for (auto& column : row)
                for (uint8_t& counter : column)
                    counter = kind == 0 ? 0 : uint8_t(random() % (kind == 1 ? 150 : 256));
        std::vector<int16_t> words;
        plyFirstNode[scratchPly] = 1500;
        MoveList(side, scratchPly);
        for (int i = plyFirstNode[scratchPly]; i < plyFirstNode[scratchPly + 1]; ++i)
            words.push_back(moveWordOf(moveTree[i].from, moveTree[i].to));
        auto someWord = [&]() -> int16_t {
            const int pick = int(random() % 10);
            if (pick < 7 && !words.empty()) return words[random() % words.size()];
            return pick < 9 ? int16_t(0) : moveWordOf(int(random() % 64), int(random() % 64));
        };
        killer1[ply] = someWord();
        killer2[ply] = someWord();
        killer3[ply] = someWord();
        killer1[ply - 2] = someWord();
        preferredMove = 0;
        mateKiller[ply] = 0;
        const uint64_t enemy = pieceSquares[opposingSide[side]][0];
        switch (random() % 3) {
            case 0:
                lastToSquare = -1;
                break;
            case 1:
                lastToSquare = int16_t(random() % 64);
                break;
            default: {
                // One of the enemy's pieces: retaking there scores the most.
                int n = int(random() % std::popcount(enemy));
                uint64_t set = enemy;
                while (n-- > 0) set &= set - 1;
                lastToSquare = int16_t(std::countr_zero(set));
            }
        }
    }
};

// Whenever the leading move is claimed, it is the list's first pick, node for node,
// and the list ends where the whole list ends; it is claimed exactly when the first
// pick outscores every quiet move.
TEST_F(LeadMoveTest, TheLeadIsTheFirstPickOfTheWholeList) {
    int claimed = 0, declined = 0;
    for (int number = 0; number < 400; ++number) {
        const int side = randomPosition(number);
        for (int trial = 0; trial < 4; ++trial) {
            const int ply = 2 + int(random() % 20);
            randomOrdering(side, ply);
            const int first = int(random() % 1200);
            plyFirstNode[ply] = int16_t(first);
            plyFirstNode[ply + 1] = -1;
            const bool lead = placeLeadMove(side, ply);
            const MoveNode leadNode = moveTree[first];
            const int leadEnd = plyFirstNode[ply + 1];
            MoveList(side, ply);
            const int end = plyFirstNode[ply + 1];
            ASSERT_GT(end, first);
            pickBestMove(first, end - 1);
            const MoveNode pick = moveTree[first];
            char fen[100];
            writeFen(side, 0, 1, fen, sizeof fen);
            ASSERT_EQ(lead, pick.score + orderingOffset > quietScoreCeiling)
                << fen << " ply " << ply << " pick " << describe(pick);
            if (!lead) {
                ++declined;
                continue;
            }
            ++claimed;
            ASSERT_TRUE(sameNode(leadNode, pick))
                << fen << " ply " << ply << ": lead " << describe(leadNode) << ", pick "
                << describe(pick);
            ASSERT_EQ(leadEnd, end) << fen;
        }
    }
    // Both outcomes were met.
    EXPECT_GT(claimed, 100);
    EXPECT_GT(declined, 100);
}

// With a preferred move or a mate killer the first pick may be a quiet move: no
// lead is claimed.
TEST_F(LeadMoveTest, NoLeadWithAPreferredMoveOrMateKiller) {
    // The queen takes the rook on d8 (a lead without a hint).
    const int side = position("3r2k1/8/8/8/8/8/8/3Q2K1 w - - 0 1");
    plyFirstNode[4] = 100;
    EXPECT_TRUE(placeLeadMove(side, 4));
    preferredMove = searchtest::wordOf("g1h2");
    EXPECT_FALSE(placeLeadMove(side, 4));
    preferredMove = 0;
    mateKiller[4] = searchtest::wordOf("g1h2");
    EXPECT_FALSE(placeLeadMove(side, 4));
}

// A list generated from the inputs kept at a node's entry is the list generated
// then, after moves made and taken back have reordered the roster and left the en
// passant square, the last arrival square and the preferred move changed.
TEST_F(LeadMoveTest, TheKeptInputsGiveTheListOfTheEntry) {
    int reordered = 0;
    for (int number = 0; number < 300; ++number) {
        const int side = randomPosition(number);
        const int xside = opposingSide[side];
        const int ply = 2 + int(random() % 20);
        randomOrdering(side, ply);
        plyFirstNode[ply] = int16_t(random() % 1200);
        ListInputs inputs;
        keepListInputs(side, inputs);
        MoveList(side, ply);
        const std::vector<MoveNode> entryList(moveTree + plyFirstNode[ply],
                                              moveTree + plyFirstNode[ply + 1]);
        const std::vector<int16_t> entryRoster(pieceRoster[side],
                                               pieceRoster[side] + rosterSize[side] + 1);
        // Each of the opponent's captures made and taken back, and then one own move.
        const int16_t logLength = gameLogLength;
        for (const int mover : {xside, side}) {
            for (const MoveNode& move : legalMoves(mover)) {
                if (mover == xside && !(move.flags & captureFlag)) continue;
                UndoValues undo;
                int16_t change;
                applyMove(mover, move, undo, change);
                retractMove(mover, move, undo);
                gameLogLength = logLength;
                if (mover == side) break;
            }
        }
        if (std::vector<int16_t>(pieceRoster[side], pieceRoster[side] + rosterSize[side] + 1) !=
            entryRoster)
            ++reordered;
        lastToSquare = int16_t(random() % 64);
        preferredMove = moveWordOf(int(random() % 64), int(random() % 64));
        MoveListFrom(side, ply, inputs);
        const std::vector<MoveNode> laterList(moveTree + plyFirstNode[ply],
                                              moveTree + plyFirstNode[ply + 1]);
        ASSERT_EQ(laterList.size(), entryList.size());
        for (size_t i = 0; i < entryList.size(); ++i) {
            ASSERT_TRUE(sameNode(laterList[i], entryList[i]))
                << "move " << i << ": " << describe(laterList[i]) << " for "
                << describe(entryList[i]);
        }
    }
    // The rosters were reordered in some of the positions.
    EXPECT_GT(reordered, 20);
}

// The journal takes the counters back to their values at each mark and forward to
// the latest, with lists waiting inside one another; changes while no list waits
// are not journaled.
TEST(HistoryJournal, TakesTheCountersBackAndForward) {
    std::mt19937 random(7);
    using Table = std::vector<uint8_t>;
    auto snapshot = [] {
        return Table(&historyTable[0][0][0], &historyTable[0][0][0] + sizeof historyTable);
    };
    auto raiseSome = [&](int n) {
        for (int i = 0; i < n; ++i) {
            // Few cells, so that each changes many times, up to the cap.
            raiseHistory(int(random() % 2), int(random() % 4), int(random() % 64),
                         1 + int(random() % 8));
        }
    };
    std::memset(historyTable, 0, sizeof historyTable);
    for (int round = 0; round < 20; ++round) {
        raiseSome(200);
        const Table outer = snapshot();
        const int outerMark = openHistoryJournal();
        raiseSome(300);
        const Table inner = snapshot();
        const int innerMark = openHistoryJournal();
        raiseSome(300);
        closeHistoryJournal();
        raiseSome(100);
        const Table afterwards = snapshot();
        ASSERT_NE(afterwards, outer);

        historyBackTo(innerMark);
        historyBackTo(outerMark);
        ASSERT_EQ(snapshot(), outer);
        historyForwardFrom(outerMark);
        ASSERT_EQ(snapshot(), afterwards);
        historyBackTo(innerMark);
        ASSERT_EQ(snapshot(), inner) << "the changes after the inner mark";
        historyForwardFrom(innerMark);
        ASSERT_EQ(snapshot(), afterwards);
        closeHistoryJournal();

        // No list waits: nothing is journaled, and the next list starts afresh.
        raiseSome(100);
        const Table closed = snapshot();
        const int mark = openHistoryJournal();
        EXPECT_EQ(mark, 0);
        raiseSome(50);
        historyBackTo(mark);
        ASSERT_EQ(snapshot(), closed);
        closeHistoryJournal();
        if (round % 5 == 4) std::memset(historyTable, 0, sizeof historyTable);
    }
}

// The searches with and without the leads searched before their lists are one
// search: the same nodes, result, line and ordering data, in both searches, from
// the starting positions and positions after random play.
class LeadSearchTest : public LeadMoveTest {
   protected:
    struct Outcome {
        SearchResult result;
        std::vector<int16_t> line;
        std::vector<uint8_t> history;
        std::vector<int16_t> killers;
    };

    Outcome search(const std::string& fen, int depth, bool lead) {
        searchtest::quietly([] { resetGame(); });
        const int side = position(fen.c_str());
        // The entry before the root names the last move, which no killer of the root may
        // take: no move was played.
        gameLog[0] = GameLogEntry{};
        // The hanging pieces of the last evaluation count in the root's first score.
        hungCount[white] = hungCount[black] = 0;
        // Both searches start from empty tables, their every field cleared.
        for (TranspositionEntry* table : transpositionTable)
            std::memset(table, 0, tableSlots * sizeof *table);
        nodeCount = 0;
        clockStart = 0;
        secondsElapsed = lastSecondsElapsed = 0;
        SearchLimits limits;
        limits.budget = 1000000;
        limits.depth = int16_t(depth);
        leadBeforeList = lead;
        Outcome outcome;
        searchtest::quietly([&] { outcome.result = chooseMove(side, limits, SearchCallbacks{}); });
        leadBeforeList = true;
        for (int p = 1; p < maxPly && principalVariation[p] != 0; ++p)
            outcome.line.push_back(principalVariation[p]);
        outcome.history.assign(&historyTable[0][0][0],
                               &historyTable[0][0][0] + sizeof historyTable);
        for (int p = 0; p < maxPly; ++p) {
            for (const int16_t word : {killer1[p], killer2[p], killer3[p], mateKiller[p]})
                outcome.killers.push_back(word);
        }
        return outcome;
    }

    void TearDown() override {
        leadBeforeList = true;
        modernSearch = false;
        SearchFixture::TearDown();
    }
};

TEST_F(LeadSearchTest, TheSameSearchWithAndWithoutLeads) {
    for (const bool modern : {false, true}) {
        modernSearch = modern;
        for (int number = 0; number < 24; ++number) {
            const int side = randomPosition(number);
            char fen[100];
            writeFen(side, 0, 1, fen, sizeof fen);
            if (legalMoves(side).empty()) continue;
            const int depth = 3 + number % 2;
            const Outcome whole = search(fen, depth, false);
            const Outcome leading = search(fen, depth, true);
            const std::string where = std::string(modern ? "modern " : "classic ") + fen;
            ASSERT_GT(whole.result.nodes, 0u) << where;
            EXPECT_EQ(leading.result.nodes, whole.result.nodes) << where;
            EXPECT_EQ(leading.result.score, whole.result.score) << where;
            EXPECT_TRUE(sameNode(leading.result.best, whole.result.best)) << where;
            EXPECT_EQ(leading.line, whole.line) << where;
            EXPECT_TRUE(leading.history == whole.history) << where;
            EXPECT_EQ(leading.killers, whole.killers) << where;
        }
    }
}

}  // namespace
