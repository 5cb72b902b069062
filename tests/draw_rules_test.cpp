// The draws the search finds: the fifty-move count of the game it is given and
// of the line it searches, repetitions before the root and on the line, material
// that cannot mate, and what such a draw is worth to the engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"
#include "engine/engine.h"
#include "search_support.h"
#include "xboard_engine.h"

namespace {

std::string coordinates(const MoveNode& move) {
    char text[6];
    coordinateText(move, text);
    return text;
}

// ---------------------------------------------------------------- the protocols' game

class ProtocolGame {
   protected:
    static void startUp() {
        startEngine(EngineFiles::none);
        setTimeOfDaySource(searchtest::frozenTime);
        newEngineGame(false);
    }

    // The choice of a search of the given depth in the position of fen and moves;
    // contempt is what a draw is worth to the engine.
    static SearchResult searchWith(bool modern, const char* fen, const char* moves, int depth,
                                   int contempt) {
        Refusal refusal;
        EXPECT_TRUE(setEngineGame(fen, moves, false, refusal))
            << (fen ? fen : "start") << ": " << refusal.text;
        SearchRequest request;
        request.depth = depth;
        request.untimed = true;
        request.modern = modern;
        request.contempt = contempt;
        SearchResult result{};
        searchtest::quietly([&] { result = searchGame(request, SearchCallbacks{}); });
        return result;
    }

    // The root move of the last search with this coordinate text.
    static const MoveNode* rootMove(const std::string& text) {
        for (int i = plyFirstNode[1]; i < plyFirstNode[2]; ++i)
            if (coordinates(moveTree[i]) == text) return &moveTree[i];
        return nullptr;
    }
};

// Searches of the protocols' game, with the modern search (true) or the classic one.
class GameDraws : public ::testing::TestWithParam<bool>, protected ProtocolGame {
   protected:
    void SetUp() override { startUp(); }
    void TearDown() override { setTimeOfDaySource(nullptr); }
    SearchResult search(const char* fen, const char* moves, int depth, int contempt = 0) {
        return searchWith(GetParam(), fen, moves, depth, contempt);
    }
};

class GameDrawLines : public ::testing::Test, protected ProtocolGame {
   protected:
    void SetUp() override { startUp(); }
    void TearDown() override { setTimeOfDaySource(nullptr); }
};

// The halfmove clock of the FEN record, and the moves played after it, count toward
// the fifty moves; a capture or a pawn move, in the game or on a line searched, starts
// the count again, and a mate on the hundredth ply is a mate.
TEST_P(GameDraws, TheFiftyMoveCountOfTheGameIsKnownAndRestartedOnTheLine) {
    struct Case {
        const char* fen;
        const char* moves;
        const char* best;
        int mateIn;       // 0: a win that is no mate yet
        bool othersDraw;  // every other legal move draws at once
    };
    const Case cases[] = {
        // Only the capture keeps the game going; it mates in two.
        {"7k/p7/5K2/8/8/8/8/Q7 w - - 99 150", "", "a1a7", 2, true},
        {"7k/p7/5K2/8/8/8/8/Q7 w - - 95 150", "a1b1 h8g8 b1a1 g8h8", "a1a7", 2, true},
        // The mate comes on the hundredth ply.
        {"7k/8/6K1/R7/8/8/8/8 w - - 99 150", "", "a5a8", 1, true},
        // Taking the knight keeps the rook's ending; the other moves let the reply draw.
        {"7k/8/8/R7/8/4K3/8/n7 w - - 98 150", "", "a5a1", 0, false},
    };
    for (const Case& c : cases) {
        const SearchResult result = search(c.fen, c.moves, 5);
        EXPECT_EQ(coordinates(result.best), c.best) << c.fen << " " << c.moves;
        EXPECT_FALSE(result.best.flags & drawFlag) << c.fen;
        if (c.mateIn > 0)
            EXPECT_EQ(movesToMate(result.score), c.mateIn) << c.fen << " " << result.score;
        else
            EXPECT_GT(result.score, 300) << c.fen;
        for (int i = plyFirstNode[1]; i < plyFirstNode[2]; ++i) {
            const MoveNode& node = moveTree[i];
            const bool legal = node.score >= -mateRange;
            if (coordinates(node) == c.best || !legal) continue;
            EXPECT_EQ((node.flags & drawFlag) != 0, c.othersDraw)
                << c.fen << " " << coordinates(node);
        }
    }
}

// A pawn move on the line starts the count again: the pawn runs home.
TEST_P(GameDraws, APawnMoveOnTheLineStartsTheCountAgain) {
    const SearchResult result = search("8/8/8/8/8/k7/7P/K7 w - - 99 150", "", 6);
    EXPECT_EQ(coordinates(result.best).substr(0, 2), "h2");
    EXPECT_FALSE(result.best.flags & drawFlag);
    EXPECT_GT(result.score, 300);
    const MoveNode* king = rootMove("a1b1");
    ASSERT_NE(king, nullptr);
    EXPECT_TRUE(king->flags & drawFlag);
    EXPECT_EQ(king->score, 0);
}

// A position that stood once before the root is no draw on the line: only its third
// occurrence is. After the kings' round trip, c6d6 stands for the second time and is
// the only win; the other king moves let the pawn go or give the square up.
TEST_P(GameDraws, ASecondOccurrenceOfAPositionBeforeTheRootIsNoDraw) {
    const SearchResult result =
        search("3k4/8/2K1P3/8/8/8/8/8 w - - 0 1", "c6d6 d8e8 d6c6 e8d8", 14);
    EXPECT_EQ(coordinates(result.best), "c6d6");
    EXPECT_FALSE(result.best.flags & drawFlag);
    EXPECT_GT(result.score, 500);
}

// The walk of the game log reaches the starting position of the game: its second
// occurrence is counted at the root, and the third is a draw.
TEST_P(GameDraws, TheStartingPositionOfTheGameIsCountedAgain) {
    const char* fen = "4k3/8/8/8/8/8/8/R3K3 w - - 0 1";
    search(fen, "a1a2 e8d8 a2a1 d8e8", 2);
    EXPECT_EQ(rootRepetitions, 1);
    const SearchResult third = search(fen, "a1a2 e8d8 a2a1 d8e8 a1a2 e8d8 a2a1 d8e8", 2);
    EXPECT_EQ(rootRepetitions, 2);
    EXPECT_TRUE(third.best.flags & drawFlag);
    // The same from the standard start, given as a record and as no record.
    search("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3 g8f6 f3g1 f6g8", 2);
    EXPECT_EQ(rootRepetitions, 1);
    search(nullptr, "g1f3 g8f6 f3g1 f6g8", 2);
    EXPECT_EQ(rootRepetitions, 1);
}

// A move into a third occurrence of a position that stood before the root is a draw
// worth the contempt: here the start position, after the knights went out and back
// twice.
TEST_P(GameDraws, AThirdOccurrenceIsWorthTheContempt) {
    for (int contempt : {0, 120, -120}) {
        search(nullptr, "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1", 4, contempt);
        const MoveNode* node = rootMove("f6g8");
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(node->flags & drawFlag) << contempt;
        EXPECT_EQ(node->score, contempt);
    }
}

INSTANTIATE_TEST_SUITE_P(ClassicAndModern, GameDraws, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Modern" : "Classic";
                         });

// A perpetual check is the only escape of the side two rooks down; the
// modern search shows its line worth exactly the contempt, with no bonus for the
// depth at which the repetition was found.
TEST_F(GameDrawLines, APerpetualCheckIsWorthTheContemptAtEveryDepth) {
    for (int contempt : {0, 150, -150}) {
        for (int depth : {6, 9}) {
            newEngineGame(false);
            const SearchResult result =
                searchWith(true, "8/7k/7p/rr6/2Q5/4K3/8/1q6 w - - 0 1", "", depth, contempt);
            EXPECT_EQ(coordinates(result.best), "c4f7") << contempt << " " << depth;
            EXPECT_EQ(result.score, contempt) << "depth " << depth;
        }
    }
}

// Two plies before the fiftieth move without a capture the rook cannot win any
// more: whatever it does, the reply draws. The modern search shows exactly the
// contempt, with no bonus for the depth of the moves that lead to the draw.
TEST_F(GameDrawLines, ADrawOnTheReplyIsWorthTheContemptAtEveryDepth) {
    for (int contempt : {0, 200, -200}) {
        for (int depth : {5, 6}) {
            newEngineGame(false);
            const SearchResult result =
                searchWith(true, "8/8/8/4k3/8/8/8/R3K3 w - - 98 150", "", depth, contempt);
            EXPECT_EQ(result.score, contempt) << "depth " << depth;
            EXPECT_FALSE(result.best.flags & drawFlag) << "the move itself draws nothing";
        }
    }
}

// The draws a search leaves in the transposition table are worth the contempt to
// the side that was the engine's: a search with another contempt, or for the other
// side, does not take them for its own.
TEST_F(GameDrawLines, ADrawIsWorthTheContemptOfTheSearchThatFindsIt) {
    const char* fen = "8/8/8/4k3/8/8/8/R3K3 w - - 97 150";
    struct Search {
        const char* moves;
        int contempt;
    };
    // White moves, Black replies, and White's next move draws; then Black is the
    // engine, and Black's reply lets White's move draw.
    const Search searches[] = {{"", 0}, {"", 150}, {"e1e2", 150}, {"e1e2", -150}};
    newEngineGame(false);
    for (const Search& s : searches) {
        const SearchResult result = searchWith(true, fen, s.moves, 6, s.contempt);
        EXPECT_EQ(result.score, s.contempt) << "after '" << s.moves << "'";
    }
}

// In the modern search a move that leaves too little material to mate is a draw
// worth the contempt, whatever the evaluation says of the ending.
TEST_F(GameDrawLines, TooLittleMaterialToMateIsADrawWorthTheContempt) {
    struct Case {
        const char* fen;
        const char* draw;
    };
    const Case cases[] = {
        // Taking the last pawn leaves the bare kings.
        {"8/8/8/8/8/8/3Kp3/6k1 w - - 0 1", "d2e2"},
        // Taking the rook leaves a bishop alone.
        {"8/8/8/4k3/3r4/2B5/8/6K1 w - - 0 1", "c3d4"},
        // Taking the knight leaves a knight alone.
        {"8/8/8/3k4/8/2n5/8/1N2K3 b - - 0 1", "c3b1"},
    };
    for (const Case& c : cases) {
        for (int contempt : {0, 120, -120}) {
            newEngineGame(false);
            searchWith(true, c.fen, "", 4, contempt);
            const MoveNode* node = rootMove(c.draw);
            ASSERT_NE(node, nullptr) << c.draw;
            EXPECT_TRUE(node->flags & drawFlag) << c.draw << " " << contempt;
            EXPECT_EQ(node->score, contempt) << c.draw;
        }
    }
}

// What the search's clock examinations saw of the line on the board.
struct LineWatch {
    int rootLength = 0;
    int examinations = 0;
    int withCaptureOrCastling = 0;  // examinations with such a move on the line
    int walkPastIt = 0;             // ... whose repetition walk would pass it
    int countPastIt = 0;            // with a capture before the start of the fifty-move count
};
LineWatch watch;

bool watchLine() {
    ++watch.examinations;
    bool seen = false, walkPast = false, countPast = false;
    for (int i = watch.rootLength + 1; i <= gameLogLength; ++i) {
        const GameLogEntry& entry = gameLog[i];
        // A capture records the piece taken; a castling records its own side.
        if (entry.capturedSide == neutral) continue;
        seen = true;
        walkPast = walkPast || i > lastIrreversiblePly;
        countPast = countPast || (entry.capturedPiece != 0 && i > fiftyMoveStart);
    }
    watch.withCaptureOrCastling += seen;
    watch.walkPastIt += walkPast;
    watch.countPastIt += countPast;
    return false;
}

// Wherever the search stands, the repetition walk and the fifty-move count start no
// earlier than the last capture (or castling, for the walk) on the line: no position
// before it can come back, and the count starts again there.
TEST_P(GameDraws, TheCountsOfTheLineStartAtItsLastCaptureOrCastling) {
    Refusal refusal;
    ASSERT_TRUE(
        setEngineGame("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", "",
                      false, refusal));
    watch = LineWatch{};
    watch.rootLength = gameLogLength;
    SearchRequest request;
    request.depth = 4;
    request.untimed = true;
    request.modern = GetParam();
    SearchCallbacks callbacks;
    callbacks.stopRequested = watchLine;
    searchtest::quietly([&] { searchGame(request, callbacks); });
    EXPECT_GT(watch.withCaptureOrCastling, 100) << watch.examinations << " examinations";
    EXPECT_EQ(watch.walkPastIt, 0);
    EXPECT_EQ(watch.countPastIt, 0);
}

// ---------------------------------------------------------------- the console's game

class ConsoleDraws : public searchtest::SearchFixture {
   protected:
    // A position whose game log holds plies since the last irreversible move.
    int positionAfterQuietPlies(const char* fen, int plies) {
        const int side = position(fen);
        for (int i = 1; i <= 200; ++i) gameLog[i].move = moveWordOf(63, 0);
        gameLogLength = 150;
        lastIrreversiblePly = int16_t(150 - plies);
        return side;
    }
    const MoveNode* rootMove(const std::string& text) {
        for (int i = plyFirstNode[1]; i < plyFirstNode[2]; ++i)
            if (coordinates(moveTree[i]) == text) return &moveTree[i];
        return nullptr;
    }
};

// The count the game log gives is restarted by a capture or a pawn move of the line,
// and a mate on the hundredth ply stays a mate.
TEST_F(ConsoleDraws, ACaptureOrPawnMoveOnTheLineRestartsTheCount) {
    struct Case {
        const char* fen;
        int plies;
        const char* best;
        int16_t score;  // 0: a win that is no mate yet
    };
    const Case cases[] = {
        {"8/8/8/8/8/k7/7P/K7 w - - 0 1", 98, "h2", 0},
        {"7k/8/8/R7/8/4K3/8/n7 w - - 0 1", 98, "a5a1", 0},
        {"7k/8/6K1/R7/8/8/8/8 w - - 0 1", 99, "a5a8", noLegalReplyScore - 1},
    };
    for (const Case& c : cases) {
        const int side = positionAfterQuietPlies(c.fen, c.plies);
        think(side, 4);
        const MoveNode& best = moveTree[0];
        EXPECT_EQ(coordinates(best).substr(0, std::string(c.best).size()), c.best) << c.fen;
        EXPECT_FALSE(best.flags & drawFlag) << c.fen;
        if (c.score != 0)
            EXPECT_EQ(best.score, c.score) << c.fen;
        else
            EXPECT_GT(best.score, 300) << c.fen;
    }
}

// A position counts as the same only with the same side to move: after a king's
// round of three moves and the other king's out and back, the squares are as they
// were, but with the other side to move; after both kings' rounds of three they are
// the same position.
TEST_F(ConsoleDraws, OnlyPositionsWithTheSameSideToMoveRepeat) {
    struct Case {
        std::vector<const char*> moves;
        int count;
    };
    const Case cases[] = {
        {{"a1b1", "h8g8", "b1b2", "g8h8", "b2a1"}, 0},
        {{"a1b1", "h8g8", "b1b2", "g8g7", "b2a1", "g7h8"}, 1},
        {{"a1b1", "h8g8", "b1a1", "g8h8"}, 1},
    };
    for (const Case& c : cases) {
        position("7k/8/8/8/8/8/8/K7 w - - 0 1");
        lastIrreversiblePly = 0;
        int side = white;
        for (const char* move : c.moves) {
            play(side, move);
            side = opposingSide[side];
        }
        int16_t count = -1;
        countRepetitions(count);
        EXPECT_EQ(count, c.count) << c.moves.size() << " plies";
    }
}

// ---------------------------------------------------------------- through the programs

// The fifty-move count of a position a GUI sets: a1a7 is the only move that neither
// draws at once nor lets the game be claimed.
TEST(DrawRulesThroughTheProtocols, TheHalfmoveClockOfTheGuiCounts) {
    {
        EngineProcess xboard(makeTemporaryFolder(), PAWNLORE_XBOARD);
        for (const char* line : {"xboard", "protover 2", "new", "force",
                                 "setboard 7k/p7/5K2/8/8/8/8/Q7 w - - 99 150", "sd 4", "go"})
            xboard.send(line);
        const auto move = xboard.waitFor("move ", 60000);
        ASSERT_TRUE(move);
        EXPECT_EQ(*move, "move a1a7");
    }
    {
        EngineProcess uci(makeTemporaryFolder(), PAWNLORE_UCI);
        for (const char* line :
             {"uci", "position fen 7k/p7/5K2/8/8/8/8/Q7 w - - 95 150 moves a1b1 h8g8 b1a1 g8h8",
              "go depth 4"})
            uci.send(line);
        const auto best = uci.waitFor("bestmove ", 60000);
        ASSERT_TRUE(best);
        EXPECT_EQ(best->substr(0, 13), "bestmove a1a7");
    }
}

// The score of a drawn line as a UCI GUI sees it: the contempt with its sign turned
// (how much worse than equal a draw is), at whatever depth the draw was found.
TEST(DrawRulesThroughTheProtocols, ADrawnLineIsShownWorthTheContempt) {
    struct Case {
        const char* contempt;
        const char* position;
        const char* depth;
        const char* score;
    };
    const Case cases[] = {
        {"-150", "position fen 8/7k/7p/rr6/2Q5/4K3/8/1q6 w - - 0 1", "go depth 9",
         " score cp 150 "},
        {"0", "position fen 8/8/8/4k3/8/8/8/R3K3 w - - 98 150", "go depth 6", " score cp 0 "},
        {"200", "position fen 8/8/8/4k3/8/8/8/R3K3 w - - 98 150", "go depth 5", " score cp -200 "},
    };
    EngineProcess uci(makeTemporaryFolder(), PAWNLORE_UCI);
    uci.send("uci");
    for (const Case& c : cases) {
        uci.send(std::string("setoption name Contempt value ") + c.contempt);
        uci.send(c.position);
        uci.send(c.depth);
        std::vector<std::string> before;
        ASSERT_TRUE(uci.waitFor("bestmove ", 60000, &before)) << c.position;
        std::string last;
        for (const std::string& line : before)
            if (line.rfind("info depth ", 0) == 0) last = line;
        EXPECT_NE(last.find(c.score), std::string::npos) << c.position << "\n" << last;
    }
}

}  // namespace
