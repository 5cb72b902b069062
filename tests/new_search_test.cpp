// The protocol engine's own principal variation search, through the engine's
// searchGame: legal moves everywhere, the shortest mates, the draw rules of the
// game, a table that cannot lead it astray, stop and searchmoves, and the static
// exchange evaluation it orders and prunes captures by.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "search/pvs.h"
#include "search_support.h"

namespace {

std::string coordinates(const MoveNode& move) {
    char text[6];
    coordinateText(move, text);
    return text;
}

class NewSearch : public ::testing::Test {
   protected:
    void SetUp() override {
        startEngine(EngineFiles::none);
        setTimeOfDaySource(searchtest::frozenTime);
        newEngineGame(false);
    }
    void TearDown() override { setTimeOfDaySource(nullptr); }

    static void setUp(const char* fen, const char* moves = "") {
        Refusal refusal;
        ASSERT_TRUE(setEngineGame(fen, moves, false, refusal)) << fen << ": " << refusal.text;
    }

    static SearchRequest request(int depth) {
        SearchRequest r;
        r.depth = depth;
        r.untimed = true;
        r.modern = true;
        r.newSearch = true;
        return r;
    }

    static SearchResult search(const SearchRequest& r, const SearchCallbacks& callbacks = {}) {
        SearchResult result{};
        searchtest::quietly([&] { result = searchGame(r, callbacks); });
        return result;
    }

    static SearchResult search(const char* fen, const char* moves, int depth) {
        setUp(fen, moves);
        return search(request(depth));
    }

    // The legal moves of the side to move of the game, by their coordinate texts.
    static std::vector<std::string> legalMoves() {
        const int side = gameSideToMove();
        plyFirstNode[1] = 0;
        MoveList(side, 1);
        std::vector<std::string> moves;
        for (int i = 0; i < plyFirstNode[2]; ++i)
            if (!leavesKingAttacked(side, moveTree[i])) moves.push_back(coordinates(moveTree[i]));
        return moves;
    }

    static bool isLegal(const MoveNode& move) {
        const std::vector<std::string> moves = legalMoves();
        return std::find(moves.begin(), moves.end(), coordinates(move)) != moves.end();
    }
};

// The move is one of the position's legal moves, in positions of few moves, of
// promotions (with and without a capture), castling and en passant; the board is as
// it was after the search.
TEST_F(NewSearch, PlaysALegalMoveInEveryKindOfPosition) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
        "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2",
        "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1",
        "4k3/8/8/8/8/8/p7/1R2K3 b - - 0 1",
        "k7/8/1Q6/8/8/8/8/4K3 b - - 0 1",
        "7k/5Q2/8/8/8/8/8/K7 b - - 0 1",
        "8/8/8/8/8/5k2/5p2/5K2 w - - 0 1",
        "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
    };
    for (const char* fen : fens) {
        setUp(fen);
        char before[100], after[100];
        writeFen(gameSideToMove(), 0, 1, before, sizeof before);
        const std::vector<std::string> moves = legalMoves();
        const SearchResult result = search(request(7));
        writeFen(gameSideToMove(), 0, 1, after, sizeof after);
        EXPECT_STREQ(before, after) << fen;
        EXPECT_TRUE(boardIsConsistent()) << fen;
        if (moves.empty()) {
            EXPECT_EQ(result.best.from, result.best.to) << fen;
            continue;
        }
        EXPECT_TRUE(isLegal(result.best)) << fen << ": " << coordinates(result.best);
    }
}

// Mates are found and announced at their shortest distance.
TEST_F(NewSearch, FindsTheShortestMates) {
    struct Case {
        const char* fen;
        int mateIn;
    };
    const Case cases[] = {
        {"7k/8/5K2/8/8/8/8/R7 w - - 0 1", 2},
        {"8/k7/8/8/1Q6/8/8/1K6 w - - 0 1", 6},
        {"8/3k4/8/8/8/8/8/1K5Q w - - 0 1", 9},
    };
    for (const Case& c : cases) {
        const SearchResult result = search(c.fen, "", 30);
        EXPECT_EQ(movesToMate(result.score), c.mateIn) << c.fen << " " << result.score;
        EXPECT_TRUE(isLegal(result.best)) << c.fen;
    }
}

// The fifty-move count of the game and of the line, a mate on the hundredth ply,
// and a position that stood only once before the root.
TEST_F(NewSearch, KeepsTheDrawRulesOfTheGame) {
    struct Case {
        const char* fen;
        const char* moves;
        int depth;
        const char* best;
        int mateIn;  // 0: a win that is no mate yet
    };
    const Case cases[] = {
        // Only the capture keeps the game going; it mates in two.
        {"7k/p7/5K2/8/8/8/8/Q7 w - - 99 150", "", 6, "a1a7", 2},
        // The mate comes on the hundredth ply.
        {"7k/8/6K1/R7/8/8/8/8 w - - 99 150", "", 6, "a5a8", 1},
        // Taking the knight keeps the rook's ending; any other move lets the reply draw.
        {"7k/8/8/R7/8/4K3/8/n7 w - - 98 150", "", 6, "a5a1", 0},
        // After the kings' round trip c6d6 stands for the second time: no draw yet.
        {"3k4/8/2K1P3/8/8/8/8/8 w - - 0 1", "c6d6 d8e8 d6c6 e8d8", 14, "c6d6", 0},
    };
    for (const Case& c : cases) {
        const SearchResult result = search(c.fen, c.moves, c.depth);
        EXPECT_EQ(coordinates(result.best), c.best) << c.fen << " " << c.moves;
        if (c.mateIn > 0)
            EXPECT_EQ(movesToMate(result.score), c.mateIn) << c.fen << " " << result.score;
        else
            EXPECT_GT(result.score, 300) << c.fen;
    }
}

// Entries whose moves belong to other positions (a colliding key, a stale entry) are
// never played: every position of the first two plies holds one that moves a piece
// that is not there, or leaves the king in check.
TEST_F(NewSearch, AForeignTableMoveIsNeverPlayed) {
    const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    setUp(fen);
    const SearchRequest r = request(6);
    search(r);  // sizes the table
    const int side = gameSideToMove();
    const int other = opposingSide[side];
    const uint16_t foreign[] = {
        uint16_t(squareAt(3, 3) | squareAt(3, 7) << 6),               // d4d8: no piece on d4
        uint16_t(squareAt(4, 0) | squareAt(4, 1) << 6),               // e1e2: onto its own bishop
        uint16_t(squareAt(0, 6) | squareAt(0, 7) << 6 | queen << 12)  // a7a8=Q: not a pawn of its
    };
    pvs::TranspositionTable& table = pvs::sharedTable();
    table.clear();
    table.store(pvs::positionHash(side), foreign[0], 0, 0, 1, pvs::boundUpper);
    plyFirstNode[1] = 0;
    MoveList(side, 1);
    const int count = plyFirstNode[2];
    std::vector<MoveNode> moves(moveTree, moveTree + count);
    int k = 0;
    for (const MoveNode& move : moves) {
        UndoValues undo;
        int16_t change;
        applyMove(side, move, undo, change);
        table.store(pvs::positionHash(other), foreign[k++ % 3], 0, 0, 1, pvs::boundUpper);
        retractMove(side, move, undo);
    }
    char before[100], after[100];
    writeFen(side, 0, 1, before, sizeof before);
    std::vector<std::string> lines;
    SearchCallbacks callbacks;
    static std::vector<std::string>* shown;
    shown = &lines;
    callbacks.report = [](const SearchReport& report) {
        std::string line;
        for (int i = 1; report.line[i] != 0; ++i) line += std::to_string(report.line[i]) + " ";
        shown->push_back(line);
    };
    const SearchResult result = search(r, callbacks);
    writeFen(side, 0, 1, after, sizeof after);
    EXPECT_STREQ(before, after);
    EXPECT_TRUE(boardIsConsistent());
    EXPECT_TRUE(isLegal(result.best)) << coordinates(result.best);
    EXPECT_FALSE(lines.empty());
}

// A stop request ends an infinite search within a moment of being asked.
TEST_F(NewSearch, StopEndsAnInfiniteSearchPromptly) {
    setTimeOfDaySource(nullptr);
    setUp("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8");
    SearchRequest r = request(0);
    r.depth = maxIterationDepth;
    static std::chrono::steady_clock::time_point stopAt;
    stopAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    SearchCallbacks callbacks;
    callbacks.stopRequested = [] { return std::chrono::steady_clock::now() >= stopAt; };
    const SearchResult result = search(r, callbacks);
    const auto late = std::chrono::steady_clock::now() - stopAt;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(late).count(), 1000);
    EXPECT_TRUE(isLegal(result.best));
    EXPECT_LT(result.depth, maxIterationDepth);
}

// Only the root moves asked for are searched, even where another is far better.
TEST_F(NewSearch, SearchesOnlyTheMovesAskedFor) {
    setUp("4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1");
    const MoveNode asked[] = {{squareAt(4, 0), squareAt(5, 0), 0, 0, 0},
                              {squareAt(4, 0), squareAt(4, 1), 0, 0, 0}};
    SearchRequest r = request(6);
    r.searchMoves = asked;
    r.searchMoveCount = 2;
    const SearchResult result = search(r);
    const std::string best = coordinates(result.best);
    EXPECT_TRUE(best == "e1f1" || best == "e1e2") << best;
    r.searchMoveCount = 0;
    EXPECT_EQ(coordinates(search(r).best), "d1d5");
    // A list that names no legal move is no list: every move is searched.
    const MoveNode none[] = {{squareAt(4, 0), squareAt(4, 2), 0, 0, 0}};
    r.searchMoves = none;
    r.searchMoveCount = 1;
    EXPECT_EQ(coordinates(search(r).best), "d1d5");
}

// The material a move wins when both sides take on its square with their least
// valuable piece and either may stop: defended pieces, x-rays behind the first
// attacker, en passant and a promotion.
TEST_F(NewSearch, StaticExchangeCountsTheWholeExchange) {
    struct Case {
        const char* fen;
        const char* move;
        int value;
    };
    const Case cases[] = {
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 100},
        {"4k3/8/2p5/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 0},
        {"4k3/8/2p5/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", -400},
        {"3rk3/8/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 100},
        {"3rk3/3r4/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", -400},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "e5d6", 100},
        {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8", 325 + 975 - 100},
        {"4k3/8/8/3n4/8/4N3/8/4K3 w - - 0 1", "e3d5", 325},
        {"4k3/8/4p3/3n4/8/4N3/8/4K3 w - - 0 1", "e3d5", 0},
        {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", "e1d2", 100},
        // The king takes back only where nothing else attacks.
        {"4k3/3p4/8/8/8/8/3R4/4K3 w - - 0 1", "d2d7", -400},
        {"4k3/3p4/8/8/8/8/3R4/3RK3 w - - 0 1", "d2d7", 100},
    };
    for (const Case& c : cases) {
        setUp(c.fen);
        const int side = gameSideToMove();
        plyFirstNode[1] = 0;
        MoveList(side, 1);
        bool found = false;
        for (int i = 0; i < plyFirstNode[2]; ++i) {
            const MoveNode& move = moveTree[i];
            const bool queening =
                !(move.flags & promoteFlag) || (move.flags & promoteKindMask) == queen;
            if (coordinates(move).substr(0, 4) != c.move || !queening) continue;
            found = true;
            EXPECT_EQ(pvs::staticExchange(move), c.value) << c.fen << " " << c.move;
        }
        EXPECT_TRUE(found) << c.fen << " " << c.move;
    }
}

// The table takes any number of megabytes, not only powers of two.
TEST_F(NewSearch, TheTableTakesAnySize) {
    pvs::TranspositionTable table;
    ASSERT_TRUE(table.resize(3));
    EXPECT_EQ(table.bucketCount(), (size_t(3) << 20) / 64);
    table.store(12345, 0, 17, 5, 4, pvs::boundExact);
    pvs::TableEntry entry;
    ASSERT_TRUE(table.probe(12345, entry));
    EXPECT_EQ(entry.score, 17);
    EXPECT_FALSE(table.probe(54321, entry));
    table.clear();
    EXPECT_FALSE(table.probe(12345, entry));
    // The protocols' Hash and memory size the engine's table with the classic one's.
    ASSERT_TRUE(setTableMegabytes(5));
    EXPECT_EQ(pvs::sharedTable().bucketCount(), (size_t(5) << 20) / 64);
    ASSERT_TRUE(setTableMegabytes(16));
    ASSERT_TRUE(setTableMegabytes(0));
    EXPECT_EQ(pvs::sharedTable().bucketCount(), (size_t(16) << 20) / 64) << "0 keeps its size";
}

}  // namespace
