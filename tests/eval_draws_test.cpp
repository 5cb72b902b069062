// Endings the protocol engine judges by what the material can still do: bishops
// all of one colour, a lone minor piece and two knights cannot force mate against
// a bare king, nor can a bishop with a rook pawn whose promotion square it does
// not cover once the lone king holds that corner; the bishop and knight mate is
// driven to a corner of the bishop's colour. The console scores them as before.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "e2e.h"
#include "eval_fixture.h"
#include "search_support.h"
#include "xboard_engine.h"

namespace {

// A score the engine gives a position that is drawn, or nearly so.
constexpr int drawnMargin = 30;

std::string nameOf(int square) {
    return {char('a' + (square & 7)), char('1' + (square >> 3))};
}

class EngineEndings : public EvalTest {
   protected:
    void SetUp() override {
        EvalTest::SetUp();
        engineEndings = true;
    }
    void TearDown() override { engineEndings = false; }

    // The evaluation of the root of a search in fen, from the side to move's view.
    int16_t rootScore(const char* fen) {
        const int side = examine(fen);
        int16_t loneKing = 0, inCheck = 0;
        return evaluatePosition(side, 1, -12000, 12000, 0, loneKing, inCheck);
    }
};

struct Judged {
    const char* fen;
    const char* what;
};

TEST_F(EngineEndings, MaterialThatCannotMateABareKingScoresNothing) {
    const Judged dead[] = {
        {"8/8/4k3/8/3B4/4B3/8/4K3 w - - 0 1", "two dark bishops"},
        {"8/8/4k3/8/3B4/4B3/8/4K3 b - - 0 1", "two dark bishops, the lone king to move"},
        {"8/8/4k3/8/8/3B1B2/8/4K3 w - - 0 1", "two light bishops"},
        {"4k3/8/3b4/4b3/5b2/8/8/4K3 w - - 0 1", "three dark bishops of Black's"},
        {"8/8/4k3/8/8/8/8/B3K3 w - - 0 1", "a lone bishop"},
        {"8/8/4k3/8/8/8/8/N3K3 b - - 0 1", "a lone knight"},
    };
    for (const Judged& j : dead) EXPECT_EQ(rootScore(j.fen), 0) << j.what << ": " << j.fen;
}

TEST_F(EngineEndings, TwoKnightsAgainstABareKingKeepOnlyASliver) {
    const int16_t white = rootScore("8/8/8/3k4/8/8/8/N3K1N1 w - - 0 1");
    EXPECT_GT(white, 0) << "the knights are still worth keeping";
    EXPECT_LE(white, drawnMargin);
    const int16_t black = rootScore("n3k1n1/8/8/8/3K4/8/8/8 w - - 0 1");
    EXPECT_LT(black, 0);
    EXPECT_GE(black, -drawnMargin);
}

TEST_F(EngineEndings, MaterialThatMatesKeepsItsScore) {
    const Judged winning[] = {
        {"8/8/4k3/8/3B4/3B4/8/4K3 w - - 0 1", "bishops of both colours"},
        {"8/8/4k3/8/8/8/8/2B1KN2 w - - 0 1", "bishop and knight"},
        {"8/8/4k3/8/8/8/8/NN2KN2 w - - 0 1", "three knights"},
        {"8/8/4k3/8/8/8/8/R3K3 w - - 0 1", "a rook"},
    };
    for (const Judged& j : winning) EXPECT_GT(rootScore(j.fen), 300) << j.what << ": " << j.fen;
}

TEST_F(EngineEndings, BishopsOfOneColourCannotWinAgainstPieces) {
    // Up a minor piece in material, with no pawn and no bishop for the other colour.
    EXPECT_EQ(rootScore("8/8/4k3/8/3n4/2B1B3/8/4K3 w - - 0 1"), 0);
    EXPECT_EQ(rootScore("8/8/4k3/8/3n4/2B1B3/8/4K3 b - - 0 1"), 0);
    EXPECT_GT(rootScore("8/8/4k3/8/3n4/2B2B2/8/4K3 w - - 0 1"), 100)
        << "bishops of both colours still play for the win";
}

struct Held {
    const char* fen;
    int strongerToMove;  // 1 when the side to move has the pawns, -1 when the lone king moves
    const char* what;
};

TEST_F(EngineEndings, TheLoneKingInTheCornerHoldsTheWrongRookPawn) {
    const Held held[] = {
        {"k7/P7/8/2B5/8/4K3/8/8 w - - 0 1", 1, "dark bishop, a-pawn"},
        {"1k6/8/P7/2B5/8/4K3/8/8 b - - 0 1", -1, "the lone king a step from the corner"},
        {"7k/8/7P/8/8/8/8/K4B2 w - - 0 1", 1, "light bishop, h-pawn"},
        {"k7/P7/P7/2B5/8/4K3/8/8 w - - 0 1", 1, "two pawns on the a-file"},
        {"8/8/4k3/8/2b5/8/p7/K7 b - - 0 1", 1, "Black's light bishop, a-pawn"},
        {"k7/8/P7/8/8/4K3/8/8 w - - 0 1", 1, "the rook pawn alone"},
    };
    for (const Held& h : held) {
        const int forStronger = h.strongerToMove * rootScore(h.fen);
        EXPECT_GE(forStronger, 0) << h.what << ": " << h.fen;
        EXPECT_LE(forStronger, drawnMargin) << h.what << ": " << h.fen;
    }
}

TEST_F(EngineEndings, TheRookPawnStillWinsWhenTheCornerIsNotHeld) {
    const Judged winning[] = {
        {"k7/8/P7/8/8/4K3/8/5B2 w - - 0 1", "the bishop covers a8"},
        {"8/P7/8/2B5/8/4K3/8/6k1 w - - 0 1", "the lone king far from a8"},
        {"k7/P7/8/2B5/8/4K3/1P6/8 w - - 0 1", "a pawn on another file as well"},
        {"k7/P7/8/2N5/8/4K3/8/8 w - - 0 1", "a knight instead of the bishop"},
    };
    for (const Judged& j : winning) EXPECT_GT(rootScore(j.fen), 300) << j.what << ": " << j.fen;
}

TEST_F(EngineEndings, TheConsoleScoresTheseEndingsAsBefore) {
    engineEndings = false;
    EXPECT_GT(rootScore("8/8/4k3/8/3B4/4B3/8/4K3 w - - 0 1"), 1000);
    EXPECT_GT(rootScore("k7/P7/8/2B5/8/4K3/8/8 w - - 0 1"), 300);
}

// ---------------------------------------------------------------- the bishop and knight mate

struct EdgeWalk {
    const char* fen;   // the stronger side's pieces, on squares equally far from the whole walk
    const char* from;  // the walk along one edge, from a corner the bishop cannot mate in
    int step;          // to one it can: the step from square to square
    const char* what;
};

// With the attacking pieces at the same distance from every square of the walk, the
// lone king is worth more to the attacker at each step nearer the bishop's corner:
// the wrong corner is worst, and no square on the way lets the attack stand still.
TEST_F(EngineEndings, BishopAndKnightDriveTheKingAlongTheEdgeToTheBishopsCorner) {
    const EdgeWalk walks[] = {
        {"k7/8/7B/7N/7K/8/8/8 w - - 0 1", "a8", -8, "dark bishop, a8 to a1"},
        {"k7/8/8/8/8/8/8/2BKN3 w - - 0 1", "a8", 1, "dark bishop, a8 to h8"},
        {"8/7B/8/7N/7K/8/8/k7 w - - 0 1", "a1", 8, "light bishop, a1 to a8"},
        {"7k/8/8/8/8/8/8/3KNB2 w - - 0 1", "h8", -1, "light bishop, h8 to a8"},
        {"2bkn3/8/8/8/8/8/8/K7 b - - 0 1", "a1", 1, "Black's light bishop, a1 to h1"},
    };
    for (const EdgeWalk& walk : walks) {
        const int strong = load(walk.fen);
        int lone = sq(walk.from);
        int16_t previous = 0;
        for (int i = 0; i < 8; ++i, lone += walk.step) {
            if (i > 0) {
                put(nameOf(lone - walk.step).c_str(), noPiece, neutral);
                put(nameOf(lone).c_str(), king, opposingSide[strong]);
            }
            int16_t score = 0;
            scoreBareKing(strong, score);
            if (i > 0) EXPECT_GT(score, previous) << walk.what << ", step " << i;
            previous = score;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- the engine's searches

class EngineEndingSearch : public ::testing::Test {
   protected:
    static void SetUpTestSuite() { startEngine(EngineFiles::none); }
    void SetUp() override { setTimeOfDaySource(searchtest::frozenTime); }
    void TearDown() override { setTimeOfDaySource(nullptr); }

    // The score of a fixed-depth search of the engine in fen.
    static int searchScore(const char* fen, bool modern, int depth = 6) {
        Refusal refusal;
        newEngineGame(false);
        EXPECT_TRUE(setEngineGame(fen, "", false, refusal)) << refusal.text;
        SearchRequest request;
        request.depth = depth;
        request.untimed = true;
        request.modern = modern;
        SearchResult result{};
        searchtest::quietly([&] { result = searchGame(request, SearchCallbacks{}); });
        EXPECT_FALSE(engineEndings) << "the switch is the engine's during its searches only";
        return result.score;
    }
};

// A capture that leaves material that cannot mate wins nothing, and a won-looking
// rook pawn ending with the lone king in the corner is held: both searches see it.
TEST_F(EngineEndingSearch, BothSearchesSeeTheDrawBehindTheMaterial) {
    const char* const drawn[] = {
        "8/8/4k3/8/3r4/2B1B3/8/4K3 w - - 0 1",  // the rook falls, the bishops are of one colour
        "k7/P7/8/2B5/8/4K3/8/8 w - - 0 1",      // the wrong bishop for the a-pawn
        "7k/8/7P/8/8/8/8/K4B2 w - - 0 1",       // and for the h-pawn
        "8/8/8/3k4/8/8/8/N3K1N1 w - - 0 1",     // two knights
        "4k3/8/2b1b3/3R4/8/4K3/8/8 b - - 0 1",  // the same with colours reversed
    };
    for (const bool modern : {false, true}) {
        for (const char* fen : drawn) {
            const int score = searchScore(fen, modern);
            EXPECT_LE(std::abs(score), drawnMargin) << fen << (modern ? " (modern)" : " (classic)");
        }
    }
}

TEST_F(EngineEndingSearch, WinningMaterialStillPlaysForTheWin) {
    for (const bool modern : {false, true}) {
        EXPECT_GT(searchScore("8/8/4k3/8/3r4/2B2B2/8/4K3 w - - 0 1", modern), 300)
            << "bishops of both colours: no rook to take, but a winning advantage";
        EXPECT_GT(searchScore("k7/8/P7/8/8/4K3/8/5B2 w - - 0 1", modern), 300)
            << "the bishop covers a8";
    }
}

// The xboard program's thinking for the position of a game: the score of its
// deepest line at a fixed depth, classic or modern.
int xboardScore(const std::string& fen, bool classic) {
    const std::string folder = makeTemporaryFolder();
    XboardEngine engine(folder);
    std::vector<std::string> before;
    for (const std::string& c :
         {std::string("xboard"), std::string("protover 2"), std::string("post"),
          std::string("option Classic=") + (classic ? "1" : "0"), std::string("sd 6"),
          std::string("force"), "setboard " + fen, std::string("go")})
        engine.send(c);
    EXPECT_TRUE(engine.waitFor("move ", 60000, &before));
    static const std::regex thinking(R"(\s*(\d+) (-?\d+) \d+ \d+ .*)");
    int score = 100000;
    for (const std::string& line : before) {
        std::smatch fields;
        if (std::regex_match(line, fields, thinking)) score = std::stoi(fields[2]);
    }
    engine.send("quit");
    engine.waitExit(10000);
    return score;
}

TEST(EngineEndingsOverXboard, TheThinkingShowsTheDrawsForWhatTheyAre) {
    for (const bool classic : {false, true}) {
        for (const char* fen :
             {"8/8/4k3/8/3r4/2B1B3/8/4K3 w - - 0 1", "k7/P7/8/2B5/8/4K3/8/8 w - - 0 1"}) {
            EXPECT_LE(std::abs(xboardScore(fen, classic)), drawnMargin)
                << fen << (classic ? " (classic)" : " (modern)");
        }
    }
}

// ---------------------------------------------------------------- the bishop and knight mate in
// play

struct SelfPlay {
    bool mated;
    int plies;
    std::string moves;
};

// The engine plays both sides of fen with the classic or the modern search at a fixed
// depth until the game ends: by mate, stalemate, the third occurrence of a position or
// the fifty-move rule. Every move the engine chooses must be legal.
SelfPlay playBothSides(const char* fen, int depth, bool modern) {
    Refusal refusal;
    newEngineGame(false);
    EXPECT_TRUE(setEngineGame(fen, "", false, refusal)) << refusal.text;
    clearTable();  // each game as from a fresh start, whatever was played before
    SelfPlay game{false, 0, ""};
    MoveNode moves[maxMovesPerPosition];
    for (int count = gameLegalMoves(moves);
         count > 0 && gameHalfmoveClock() < 100 && gameOccurrences() < 3;
         count = gameLegalMoves(moves)) {
        SearchRequest request;
        request.depth = depth;
        request.untimed = true;
        request.modern = modern;
        SearchResult result{};
        searchtest::quietly([&] { result = searchGame(request, SearchCallbacks{}); });
        char text[6];
        coordinateText(result.best, text);
        game.moves += std::string(text) + " ";
        MoveNode chosen;
        if (!findGameMove(text, chosen) || !playGameMove(chosen)) return game;
        ++game.plies;
    }
    const int side = gameSideToMove();
    game.mated =
        gameLegalMoves(moves) == 0 && squareAttacked(pieceRoster[side][0], opposingSide[side]) != 0;
    return game;
}

// Bishop and knight mate a bare king in at most 33 moves from any start. The engine,
// playing the defence as well, mates inside the fifty moves with either bishop, from
// the centre and from the corner the bishop cannot mate in, with either search at a
// depth it reaches in a fraction of a second. A search that sees a few plies further
// still finds one defence here or there that it cannot break in time: of the eight
// games, at most one may end undecided.
TEST_F(EngineEndingSearch, BishopAndKnightMateWithinTheFiftyMoves) {
    const char* const starts[] = {
        "8/8/8/4k3/8/8/8/2B1KN2 w - - 0 1", "8/8/8/4k3/8/8/8/3BKN2 w - - 0 1",
        "2b1kn2/8/8/8/4K3/8/8/8 b - - 0 1", "k7/8/8/8/8/8/8/2B1KN2 w - - 0 1",
        "8/8/8/8/3k4/8/8/1NB1K3 w - - 0 1", "7k/8/8/8/8/8/8/3BKN2 w - - 0 1",
        "8/8/3k4/8/8/8/1N6/K1B5 b - - 0 1", "8/8/8/8/8/3K4/8/bn5k b - - 0 1",
    };
    for (const bool modern : {false, true}) {
        int mated = 0;
        std::string undecided;
        for (const char* fen : starts) {
            const SelfPlay game = playBothSides(fen, 8, modern);
            if (game.mated)
                ++mated;
            else
                undecided += std::string(fen) + ": " + game.moves + "\n";
        }
        EXPECT_GE(mated, 7) << (modern ? "modern" : "classic") << " search, undecided:\n"
                            << undecided;
    }
}
