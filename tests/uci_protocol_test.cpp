// The UCI program through its pipes: the handshake and the options, positions
// with their moves, the thinking lines, the limits of "go", pondering, and the
// commands a search answers at once. Every line it writes is one a GUI reads.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "e2e.h"
#include "xboard_engine.h"

namespace {

const std::regex infoLine(
    R"(info depth (\d+) seldepth (\d+) score (cp|mate) (-?\d+) nodes (\d+) nps (\d+) hashfull \d+ time (\d+) pv((?: [a-h][1-8][a-h][1-8][qrbn]?)+))");

class UciTest : public ::testing::Test {
   protected:
    void SetUp() override { folder_ = makeTemporaryFolder(); }
    void TearDown() override {
        if (!engine_) return;
        // Whatever a test did, every line is one of the protocol's own.
        const std::regex any(
            R"((id (name|author) .+|option name .+|uciok|readyok|info .+|bestmove ([a-h][1-8][a-h][1-8][qrbn]?|0000)( ponder [a-h][1-8][a-h][1-8][qrbn]?)?))");
        const std::string& all = engine_->transcript();
        for (size_t at = 0, end; at < all.size(); at = end + 1) {
            end = all.find('\n', at);
            const std::string line = all.substr(at, end - at);
            EXPECT_TRUE(std::regex_match(line, any)) << "not a UCI line: " << line;
            EXPECT_EQ(line.find('\x1b'), std::string::npos);
        }
    }
    EngineProcess& engine() {
        if (!engine_) engine_ = std::make_unique<EngineProcess>(folder_, PAWNLORE_UCI);
        return *engine_;
    }
    // Sends the commands and "isready"; the lines before "readyok", or {"<no readyok>"}.
    std::vector<std::string> ready(const std::vector<std::string>& commands,
                                   long long timeoutMs = 30000) {
        for (const std::string& c : commands) engine().send(c);
        engine().send("isready");
        std::vector<std::string> lines;
        auto answer = engine().waitFor("readyok", timeoutMs, &lines);
        if (!answer) lines.push_back("<no readyok>");
        return lines;
    }
    // Sends the commands, then waits for "bestmove"; its move ("" on time-out) and the
    // lines before it.
    std::string bestAfter(const std::vector<std::string>& commands,
                          std::vector<std::string>* before = nullptr, long long timeoutMs = 30000) {
        for (const std::string& c : commands) engine().send(c);
        auto line = engine().waitFor("bestmove ", timeoutMs, before);
        if (!line) return "";
        lastBest_ = *line;
        return line->substr(9, line->find(' ', 9) - 9);
    }
    std::string folder_;
    std::unique_ptr<EngineProcess> engine_;
    std::string lastBest_;
};

// The infos that tell the user something.
std::vector<std::string> userInfos(const std::vector<std::string>& lines) {
    std::vector<std::string> infos;
    for (const std::string& l : lines)
        if (l.rfind("info string ", 0) == 0) infos.push_back(l);
    return infos;
}

TEST_F(UciTest, IdentifiesItselfAndItsOptions) {
    engine().send("uci");
    std::vector<std::string> lines;
    ASSERT_TRUE(engine().waitFor("uciok", 10000, &lines));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "id name Pawnlore");
    EXPECT_EQ(lines[1].rfind("id author ", 0), 0u);
    const std::vector<std::string> options(lines.begin() + 2, lines.end());
    EXPECT_EQ(options, (std::vector<std::string>{
                           "option name Hash type spin default 0 min 0 max 4096",
                           "option name Threads type spin default 1 min 1 max 256",
                           "option name Ponder type check default false",
                           "option name OwnBook type check default true",
                           "option name BookFile type string default <empty>",
                           "option name BookBest type check default false",
                           "option name Contempt type spin default 0 min -1000 max 1000",
                           "option name Clear Hash type button",
                           "option name Classic type check default false",
                           "option name NewSearch type check default true",
                           "option name NetEval type check default true",
                           "option name EvalFile type string default <built-in>",
                       }));
    // No book in the working folder: the user is told so once the handshake is over.
    auto after = ready({});
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after[0].find("no opening book"), std::string::npos);
}

constexpr const char* middlegame =
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8";

// The depth and node count of each finished iteration of a depth-5 search of a
// middlegame position, in a fresh engine after the options.
std::vector<std::string> iterationsAfter(const std::string& folder,
                                         const std::vector<std::string>& options) {
    EngineProcess engine(folder, PAWNLORE_UCI);
    engine.send("uci");
    EXPECT_TRUE(engine.waitFor("uciok", 10000));
    for (const std::string& o : options) engine.send(o);
    engine.send(std::string("position fen ") + middlegame);
    engine.send("go depth 5");
    std::vector<std::string> before;
    EXPECT_TRUE(engine.waitFor("bestmove ", 60000, &before));
    std::vector<std::string> iterations;
    std::smatch m;
    for (const std::string& line : before)
        if (std::regex_match(line, m, infoLine))
            iterations.push_back(m[1].str() + " " + m[5].str());
    return iterations;
}

TEST_F(UciTest, PlaysTheModernSearchUnlessClassicIsChosen) {
    const std::vector<std::string> modern = iterationsAfter(folder_, {});
    const std::vector<std::string> chosen =
        iterationsAfter(folder_, {"setoption name Classic value false"});
    const std::vector<std::string> classic =
        iterationsAfter(folder_, {"setoption name Classic value true"});
    ASSERT_EQ(modern.size(), 5u);
    EXPECT_EQ(modern, chosen);
    ASSERT_EQ(classic.size(), 5u);
    // The same depths, searched with different pruning: the node counts differ.
    EXPECT_EQ(modern.back().substr(0, 2), classic.back().substr(0, 2));
    EXPECT_NE(modern.back(), classic.back());
}

TEST_F(UciTest, PlaysLegalMovesFromEveryKindOfPosition) {
    const struct {
        const char* position;
        const char* fenForTheTest;  // the same position, for the test's board
        std::vector<const char*> moves;
    } cases[] = {
        {"position startpos", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {}},
        {"position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5"}},
        // Castling, en passant and a promotion in the moves.
        {"position fen r3k2r/pPppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/1PPBBPPP/R3K2R w KQkq - 0 1 moves "
         "e1g1 c7c5 d5c6 a6b5 b7b8q",
         "r3k2r/pPppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/1PPBBPPP/R3K2R w KQkq - 0 1",
         {"e1g1", "c7c5", "d5c6", "a6b5", "b7b8q"}},
        {"position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
         "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
         {}},
    };
    for (const auto& c : cases) {
        TestBoard board;
        ASSERT_TRUE(board.setUp(c.fenForTheTest));
        for (const char* m : c.moves) ASSERT_TRUE(board.play(m)) << m;
        std::vector<std::string> before;
        const std::string best = bestAfter({c.position, "go depth 4"}, &before);
        EXPECT_EQ(userInfos(before), std::vector<std::string>{}) << c.position;
        ASSERT_TRUE(board.isLegal(best)) << c.position << ": " << best;
        // The expected reply, when given, is legal after the move.
        const size_t ponder = lastBest_.find(" ponder ");
        ASSERT_TRUE(board.play(best));
        if (ponder != std::string::npos) {
            EXPECT_TRUE(board.isLegal(lastBest_.substr(ponder + 8)));
        }
    }
}

TEST_F(UciTest, RefusesAnIllegalPositionAndKeepsTheOldOne) {
    ready({"setoption name OwnBook value false", "position startpos moves e2e4"});
    const char* const refused[] = {
        "position startpos moves e2e4 e7e5 e1e3",
        "position startpos moves e2e4 e7e5 e7e8q",
        "position fen 8/8/8/8/8/8/8/8 w - - 0 1",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1 moves e2e4",
        "position fen 4k3/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
        "position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1 moves e1e2 e8e7 nonsense",
    };
    for (const char* line : refused) {
        const auto infos = userInfos(ready({line}));
        ASSERT_EQ(infos.size(), 1u) << line;
        EXPECT_NE(infos[0].find("refused"), std::string::npos) << infos[0];
    }
    // Still the position after 1. e4: Black is to move.
    TestBoard board;
    ASSERT_TRUE(board.play("e2e4"));
    const std::string best = bestAfter({"go depth 2"});
    EXPECT_TRUE(board.isLegal(best)) << best;
}

TEST_F(UciTest, IgnoresUnknownAndMalformedLinesAndSaysWhy) {
    const char* const lines[] = {
        "foo",
        "position",
        "position middle",
        "setoption",
        "setoption name Hash value lots",
        "setoption name Hash value 99999",
        "setoption name Contempt value 5000",
        "setoption name Ponder value perhaps",
        "setoption name NoSuchOption value 1",
        "\x01\x02 control",
    };
    for (const char* line : lines) {
        const auto answer = ready({line});
        ASSERT_EQ(answer.size(), 1u) << line;
        EXPECT_EQ(answer[0].rfind("info string ", 0), 0u) << line;
    }
    // Lines the protocol lets pass silently, and options that read.
    for (const char* line :
         {"", "   ", "debug on", "setoption name hash value 1", "setoption name Clear Hash",
          "setoption name Contempt value -20", "setoption name Ponder value true", "ucinewgame"})
        EXPECT_EQ(ready({line}), std::vector<std::string>{}) << line;
    // A "go" with a word it does not know still searches, and says what it left out.
    std::vector<std::string> before;
    const std::string best = bestAfter({"position startpos", "go depth 2 sideways"}, &before);
    EXPECT_FALSE(best.empty());
    EXPECT_EQ(userInfos(before).size(), 1u);
}

TEST_F(UciTest, ShowsEachIterationAndMatesInMoves) {
    // Mate in two: 1. Kg6 Kg8 2. Rb8 mate. Mated in one: whatever Black does, Rc8 mates.
    const struct {
        const char* fen;
        const char* score;
    } cases[] = {
        {"7k/8/5K2/8/8/8/8/1R6 w - - 0 1", "mate 2"},
        {"7k/pp6/6K1/8/8/8/8/2R5 b - - 0 1", "mate -1"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", nullptr},
    };
    ready({"setoption name OwnBook value false"});
    for (const auto& c : cases) {
        std::vector<std::string> before;
        const std::string best =
            bestAfter({std::string("position fen ") + c.fen, "go depth 5"}, &before);
        std::vector<std::string> infos;
        // The iterations' lines; a failing window's bound comes before its iteration's.
        for (const std::string& l : before)
            if (l.rfind("info depth ", 0) == 0 && l.find("bound ") == std::string::npos)
                infos.push_back(l);
        ASSERT_FALSE(infos.empty()) << c.fen;
        int depth = 0;
        std::smatch m;
        for (const std::string& l : infos) {
            ASSERT_TRUE(std::regex_match(l, m, infoLine)) << l;
            EXPECT_GT(std::stoi(m[1]), depth) << l;
            depth = std::stoi(m[1]);
            EXPECT_GE(std::stoi(m[2]), 1) << l;
        }
        EXPECT_LE(depth, 5);
        ASSERT_TRUE(std::regex_match(infos.back(), m, infoLine));
        if (c.score) {
            EXPECT_EQ(m[3].str() + " " + m[4].str(), c.score) << infos.back();
        }
        // The move is the first of the last line, and the line is legal.
        const std::string line = m[8];
        EXPECT_EQ(line.substr(1, best.size()), best);
        TestBoard board;
        ASSERT_TRUE(board.setUp(c.fen));
        for (size_t at = 1; at < line.size();) {
            const size_t end = line.find(' ', at);
            ASSERT_TRUE(board.play(line.substr(at, end - at))) << line;
            if (end == std::string::npos) break;
            at = end + 1;
        }
    }
}

TEST_F(UciTest, NoLegalMoveAnswersTheNullMove) {
    for (const char* fen : {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1"}) {
        std::vector<std::string> before;
        EXPECT_EQ(bestAfter({std::string("position fen ") + fen, "go depth 3"}, &before), "0000");
    }
}

TEST_F(UciTest, GoLimitsAreKept) {
    ready({"setoption name OwnBook value false", "position startpos moves e2e4 e7e5"});
    // searchmoves: only the moves named are searched.
    const std::string named = bestAfter({"go depth 3 searchmoves a2a3 h2h3"});
    EXPECT_TRUE(named == "a2a3" || named == "h2h3") << named;
    EXPECT_EQ(bestAfter({"go depth 4 searchmoves b1a3"}), "b1a3");
    // depth: no iteration beyond it.
    std::vector<std::string> before;
    bestAfter({"ucinewgame", "position startpos", "go depth 3"}, &before);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(before.back(), m, infoLine)) << before.back();
    EXPECT_EQ(m[1], "3");
    // nodes: a few thousand nodes end the search long before a deep iteration.
    before.clear();
    bestAfter({"ucinewgame", "position startpos", "go nodes 3000"}, &before);
    ASSERT_FALSE(before.empty());
    // The limit may cut an iteration short after a failing window: its bound is shown.
    static const std::regex boundedLine(
        R"(info depth \d+ seldepth \d+ score (cp|mate) -?\d+(?: lowerbound| upperbound)? nodes (\d+) .*)");
    ASSERT_TRUE(std::regex_match(before.back(), m, boundedLine)) << before.back();
    EXPECT_LE(std::stoll(m[2]), 3100);
    // movetime: the answer comes inside it (a second of slack for a loaded machine).
    const long long start = testClockMs();
    EXPECT_FALSE(bestAfter({"go movetime 400"}).empty());
    EXPECT_LT(testClockMs() - start, 1400);
}

TEST_F(UciTest, InfiniteSearchAnswersOnlyAndAtOnceOnStop) {
    ready({"setoption name OwnBook value false", "position startpos"});
    engine().send("go infinite");
    // Still searching when the readiness is confirmed: no answer yet.
    auto lines = ready({});
    for (const std::string& l : lines) EXPECT_EQ(l.rfind("bestmove", 0), std::string::npos) << l;
    const long long start = testClockMs();
    const std::string best = bestAfter({"stop"}, nullptr, 5000);
    EXPECT_LT(testClockMs() - start, 2000);
    TestBoard board;
    EXPECT_TRUE(board.isLegal(best)) << best;
    // An infinite search that ends by itself (the mate found) still waits for stop.
    engine().send("position fen 7k/8/5K2/8/8/8/8/1R6 w - - 0 1");
    engine().send("go infinite depth 5");
    std::string mating;
    while (mating.empty()) {
        auto line = engine().readLine(10000);
        ASSERT_TRUE(line) << "no mate found";
        EXPECT_EQ(line->rfind("bestmove", 0), std::string::npos) << *line;
        const size_t pv = line->find(" pv ");
        if (line->find(" score mate 2 ") != std::string::npos && pv != std::string::npos)
            mating = line->substr(pv + 4, 4);
    }
    lines = ready({});
    for (const std::string& l : lines) EXPECT_EQ(l.rfind("bestmove", 0), std::string::npos) << l;
    EXPECT_EQ(bestAfter({"stop"}, nullptr, 5000), mating);
}

TEST_F(UciTest, PonderWaitsForThePonderHitOrStop) {
    ready({"setoption name OwnBook value false", "setoption name Ponder value true",
           "position startpos moves e2e4"});
    // Thinking on the opponent's time until the hit, then on its own clock.
    engine().send("go ponder wtime 3000 btime 3000");
    auto lines = ready({});
    for (const std::string& l : lines) EXPECT_EQ(l.rfind("bestmove", 0), std::string::npos) << l;
    const long long hit = testClockMs();
    const std::string best = bestAfter({"ponderhit"}, nullptr, 10000);
    EXPECT_LT(testClockMs() - hit, 3000) << "the clock of its go holds after the hit";
    TestBoard board;
    ASSERT_TRUE(board.play("e2e4"));
    EXPECT_TRUE(board.isLegal(best)) << best;
    // The opponent played another move: stop answers at once, and the new search goes.
    engine().send("position startpos moves e2e4 e7e5 g1f3");
    engine().send("go ponder wtime 3000 btime 3000");
    ready({});
    const long long stop = testClockMs();
    EXPECT_FALSE(bestAfter({"stop"}, nullptr, 5000).empty());
    EXPECT_LT(testClockMs() - stop, 2000);
    EXPECT_FALSE(
        bestAfter({"position startpos moves e2e4 e7e5 d2d4", "go wtime 3000 btime 3000"}).empty());
}

TEST_F(UciTest, QuitAndTheEndOfInputEndTheProgramAtOnce) {
    ready({"position startpos", "go infinite"});
    const long long start = testClockMs();
    engine().send("quit");
    EXPECT_EQ(engine().waitExit(5000), 0);
    EXPECT_LT(testClockMs() - start, 3000);
    // A second program: the end of its input while it thinks.
    engine_ = std::make_unique<EngineProcess>(folder_, PAWNLORE_UCI);
    ready({"position startpos", "go infinite"});
    engine().closeInput();
    EXPECT_EQ(engine().waitExit(5000), 0);
}

TEST_F(UciTest, CommandsWhileSearchingAreCarriedOutAfterItsAnswer) {
    ready({"setoption name OwnBook value false", "position startpos"});
    engine().send("go infinite");
    ready({});
    // A new position during the search: the search answers first, then the position holds.
    engine().send("position startpos moves d2d4");
    std::vector<std::string> before;
    const std::string first = bestAfter({}, &before, 5000);
    EXPECT_FALSE(first.empty());
    TestBoard board;
    ASSERT_TRUE(board.play("d2d4"));
    EXPECT_TRUE(board.isLegal(bestAfter({"go depth 2"})));
}

}  // namespace
