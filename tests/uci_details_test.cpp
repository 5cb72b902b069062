// The UCI program's finer points through its pipes: the root moves it names while it
// thinks, the last line before its move, bounds and the table's fullness, searchmoves
// with moves that are not legal, and the answer of infinite and pondering searches,
// which waits for "stop" (or "ponderhit") whatever else comes and whatever the board.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "e2e.h"
#include "xboard_engine.h"

namespace {

// An info line with a score and a line; the score may be a bound.
const std::regex scoredLine(
    R"(info depth (\d+) seldepth (\d+) score (cp|mate) (-?\d+)( lowerbound| upperbound)? nodes (\d+) nps (\d+) hashfull (\d+) time (\d+) pv((?: [a-h][1-8][a-h][1-8][qrbn]?)+))");
const std::regex currentMove(R"(info currmove ([a-h][1-8][a-h][1-8][qrbn]?) currmovenumber (\d+))");

class UciDetails : public ::testing::Test {
   protected:
    void SetUp() override { folder_ = makeTemporaryFolder(); }
    EngineProcess& engine() {
        if (!engine_) {
            // The handshake and its word about the missing book are over before a test
            // reads its first line.
            engine_ = std::make_unique<EngineProcess>(folder_, PAWNLORE_UCI);
            engine_->send("uci");
            engine_->send("setoption name OwnBook value false");
            engine_->send("isready");
            EXPECT_TRUE(engine_->waitFor("readyok", 30000));
        }
        return *engine_;
    }
    // Sends the commands and "isready"; the lines before "readyok", or {"<no readyok>"}.
    std::vector<std::string> ready(const std::vector<std::string>& commands) {
        for (const std::string& c : commands) engine().send(c);
        engine().send("isready");
        std::vector<std::string> lines;
        if (!engine().waitFor("readyok", 30000, &lines)) lines.push_back("<no readyok>");
        return lines;
    }
    // Sends the commands, then waits for "bestmove"; the whole line ("" on time-out)
    // and the lines before it.
    std::string bestAfter(const std::vector<std::string>& commands,
                          std::vector<std::string>* before = nullptr, long long timeoutMs = 30000) {
        for (const std::string& c : commands) engine().send(c);
        auto line = engine().waitFor("bestmove ", timeoutMs, before);
        return line ? *line : "";
    }
    std::string folder_;
    std::unique_ptr<EngineProcess> engine_;
};

// The move of a "bestmove" line.
std::string moveOf(const std::string& best) {
    const size_t end = best.find(' ', 9);
    return best.substr(9, end == std::string::npos ? std::string::npos : end - 9);
}

bool hasBestMove(const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
        if (l.rfind("bestmove", 0) == 0) return true;
    return false;
}

// The first move of the line of a scored info line.
std::string firstMoveOf(const std::smatch& m) {
    const std::string line = m[10];
    return line.substr(
        1, line.find(' ', 1) == std::string::npos ? std::string::npos : line.find(' ', 1) - 1);
}

TEST_F(UciDetails, CurrentMovesAreTheLegalOnesNumberedAmongThem) {
    // Nine legal moves; the king may not step to a5 or b4, nor the pawns move but b5.
    const char* const fen = "8/k1b5/P4p2/1Pp2p1p/K1P2P1P/8/3B4/8 w - - 0 1";
    TestBoard board;
    ASSERT_TRUE(board.setUp(fen));
    const std::vector<std::string> legal = board.legalMoves();
    ASSERT_EQ(legal.size(), 9u);
    // With the net the search sees the pawn break so soon that it reaches its deepest
    // iteration before the third second; the classic evaluation keeps it iterating.
    ready({"setoption name NetEval value false", std::string("position fen ") + fen});
    engine().send("go infinite");
    // Root moves are named from the third second on: read until an iteration has ended
    // after some of them, so that the end of a pass over the root list is seen.
    std::vector<std::string> named;
    std::vector<int> numbers;
    bool passEnded = false;
    while (!passEnded) {
        auto line = engine().readLine(120000);
        ASSERT_TRUE(line) << "no iteration ended after the root moves were named";
        std::smatch m;
        if (std::regex_match(*line, m, currentMove)) {
            named.push_back(m[1]);
            numbers.push_back(std::stoi(m[2]));
        } else if (!named.empty() && line->rfind("info depth ", 0) == 0 &&
                   line->find("bound ") == std::string::npos) {
            passEnded = true;
        }
    }
    EXPECT_FALSE(bestAfter({"stop"}).empty());
    // Each move named is legal, numbered from 1 up by one in each pass, and named once
    // a pass.
    std::set<std::string> inPass;
    for (size_t i = 0; i < named.size(); ++i) {
        EXPECT_TRUE(board.isLegal(named[i])) << named[i];
        EXPECT_GE(numbers[i], 1) << named[i];
        EXPECT_LE(numbers[i], 9) << named[i];
        if (i > 0 && numbers[i] != 1) EXPECT_EQ(numbers[i], numbers[i - 1] + 1) << named[i];
        if (numbers[i] == 1) inPass.clear();
        EXPECT_TRUE(inPass.insert(named[i]).second) << named[i] << " twice in a pass";
    }
}

TEST_F(UciDetails, InfiniteAndPonderingSearchesWithoutALegalMoveAnswerOnlyWhenTold) {
    const char* const mated = "position startpos moves f2f3 e7e5 g2g4 d8h4";
    const char* const stalemated = "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";
    const struct {
        const char* position;
        const char* go;
        const char* release;
        const char* info;
    } cases[] = {
        {mated, "go infinite", "stop", "info depth 0 score mate 0"},
        {stalemated, "go infinite", "stop", "info depth 0 score cp 0"},
        {mated, "go ponder wtime 1000 btime 1000", "ponderhit", "info depth 0 score mate 0"},
        {mated, "go ponder wtime 1000 btime 1000", "stop", "info depth 0 score mate 0"},
        {stalemated, "go ponder wtime 1000 btime 1000", "ponderhit", "info depth 0 score cp 0"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> waiting = ready({c.position, c.go});
        EXPECT_EQ(waiting, std::vector<std::string>{c.info}) << c.position << ", " << c.go;
        std::vector<std::string> before;
        EXPECT_EQ(bestAfter({c.release}, &before, 10000), "bestmove 0000")
            << c.go << ", " << c.release;
        EXPECT_EQ(before, std::vector<std::string>{}) << c.go;
        // Nothing is left over for a later command.
        EXPECT_EQ(ready({}), std::vector<std::string>{}) << c.go;
    }
    // A search that is not told to wait answers at once.
    std::vector<std::string> before;
    EXPECT_EQ(bestAfter({mated, "go depth 5"}, &before), "bestmove 0000");
    EXPECT_EQ(before, std::vector<std::string>{"info depth 0 score mate 0"});
}

TEST_F(UciDetails, UnknownCommandsLeaveARunningSearchAlone) {
    const struct {
        const char* go;
        const char* release;
    } cases[] = {
        {"go infinite", "stop"},
        {"go ponder wtime 60000 btime 60000", "stop"},
        {"go ponder wtime 2000 btime 2000", "ponderhit"},
    };
    for (const auto& c : cases) {
        ready({"position startpos moves e2e4", c.go});
        const std::vector<std::string> lines = ready({"xyzzy", "stopp", "Stop"});
        EXPECT_FALSE(hasBestMove(lines)) << c.go;
        int told = 0;
        for (const std::string& l : lines)
            if (l.rfind("info string unknown command ", 0) == 0) ++told;
        EXPECT_EQ(told, 3) << c.go;
        TestBoard board;
        ASSERT_TRUE(board.play("e2e4"));
        const std::string best = bestAfter({c.release});
        ASSERT_FALSE(best.empty()) << c.go << ", " << c.release;
        EXPECT_TRUE(board.isLegal(moveOf(best))) << best;
        EXPECT_FALSE(hasBestMove(ready({}))) << "a second answer to " << c.go;
    }
}

TEST_F(UciDetails, SearchMovesKeepsTheLegalMovesNamed) {
    const struct {
        const char* go;
        std::set<std::string> allowed;  // empty: any legal move
        const char* dropped;            // named in the info string
    } cases[] = {
        {"go depth 3 searchmoves e2e5 d2d4", {"d2d4"}, "e2e5"},
        {"go searchmoves a2a3 e1e2 h2h3 e7e5 depth 3", {"a2a3", "h2h3"}, "e1e2 e7e5"},
        {"go depth 2 searchmoves e2e5 d1d3", {}, "e2e5 d1d3"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> before;
        const std::string best = bestAfter({"position startpos", c.go}, &before);
        ASSERT_FALSE(best.empty()) << c.go;
        if (c.allowed.empty()) {
            TestBoard board;
            EXPECT_TRUE(board.isLegal(moveOf(best))) << best;
        } else {
            EXPECT_EQ(c.allowed.count(moveOf(best)), 1u) << c.go << ": " << best;
        }
        std::vector<std::string> told;
        int deepest = 0;
        for (const std::string& l : before) {
            std::smatch m;
            if (l.rfind("info string ", 0) == 0) told.push_back(l);
            if (std::regex_match(l, m, scoredLine)) deepest = std::max(deepest, std::stoi(m[1]));
        }
        ASSERT_EQ(told.size(), 1u) << c.go;
        EXPECT_NE(told[0].find(std::string("searchmoves: ") + c.dropped + " "), std::string::npos)
            << told[0];
        // The limits after the moves are read too.
        EXPECT_LE(deepest, 3) << c.go;
    }
}

TEST_F(UciDetails, TheLastLineBeforeTheMoveIsTheVerdict) {
    // Cut short by the node limit: the last line carries the move, its score and
    // line, and the nodes the search spent.
    for (const char* go : {"go nodes 20000", "go nodes 150000"}) {
        std::vector<std::string> before;
        const std::string best = bestAfter({"position startpos moves e2e4 e7e5", go}, &before);
        ASSERT_FALSE(best.empty());
        ASSERT_FALSE(before.empty());
        std::smatch m;
        ASSERT_TRUE(std::regex_match(before.back(), m, scoredLine)) << before.back();
        EXPECT_EQ(firstMoveOf(m), moveOf(best)) << before.back();
        EXPECT_GE(std::stoll(m[6]), std::stoll(std::string(go).substr(9))) << before.back();
    }
    // Stopped in the middle of an iteration: the line comes after the stop.
    engine().send("go infinite");
    ASSERT_TRUE(engine().waitFor("info depth 6 ", 60000));
    ready({});
    std::vector<std::string> afterStop;
    const std::string best = bestAfter({"stop"}, &afterStop);
    ASSERT_FALSE(afterStop.empty());
    std::smatch m;
    ASSERT_TRUE(std::regex_match(afterStop.back(), m, scoredLine)) << afterStop.back();
    EXPECT_EQ(firstMoveOf(m), moveOf(best));
    EXPECT_GE(std::stoi(m[1]), 6);
    // A search whose last iteration completed has said its verdict with it: no repeat.
    std::vector<std::string> before;
    bestAfter({"go depth 4"}, &before);
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(std::regex_match(before.back(), m, scoredLine)) << before.back();
    EXPECT_EQ(m[1], "4");
    int exactFours = 0;
    for (const std::string& l : before)
        if (std::regex_match(l, m, scoredLine) && m[1] == "4" && !m[5].matched) ++exactFours;
    EXPECT_EQ(exactFours, 1);
}

TEST_F(UciDetails, ABookMoveIsShownWithTheBooksReply) {
    std::ofstream(folder_ + "/pawnlore.book") << "d2d4 g8f6 c2c4 e7e6 ; one line\n";
    engine_ = std::make_unique<EngineProcess>(folder_, PAWNLORE_UCI);
    std::vector<std::string> before;
    const std::string best =
        bestAfter({"uci", "position startpos", "go wtime 60000 btime 60000"}, &before);
    EXPECT_EQ(best, "bestmove d2d4 ponder g8f6");
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(std::regex_match(before.back(),
                                 std::regex(R"(info depth 0 nodes 0 time \d+ pv d2d4 g8f6)")))
        << before.back();
}

TEST_F(UciDetails, AFailingWindowShowsItsBound) {
    // At depth 1 the rook's first moves beat the modern search's first window: a lower
    // bound, then the iteration's score.
    std::vector<std::string> before;
    ASSERT_FALSE(bestAfter({"setoption name NewSearch value false",
                            "position fen 7k/8/5K2/8/8/8/8/1R6 w - - 0 1", "go depth 3"},
                           &before)
                     .empty());
    ASSERT_GE(before.size(), 2u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(before[0], m, scoredLine)) << before[0];
    EXPECT_EQ(m[1], "1");
    EXPECT_EQ(m[5], " lowerbound");
    ASSERT_TRUE(std::regex_match(before[1], m, scoredLine)) << before[1];
    EXPECT_EQ(m[1], "1");
    EXPECT_FALSE(m[5].matched);
}

TEST_F(UciDetails, HashfullTellsHowFullTheTableIs) {
    // The fullness of the last line of a search of a depth, after the table was emptied.
    const auto fullnessAfter = [this](const std::string& go) {
        std::vector<std::string> before;
        bestAfter({"setoption name Clear Hash", go}, &before);
        std::smatch m;
        if (before.empty() || !std::regex_match(before.back(), m, scoredLine)) return -1;
        return std::stoi(m[8]);
    };
    ready({"position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8"});
    const int shallow = fullnessAfter("go depth 2");
    const int deep = fullnessAfter("go depth 6");
    EXPECT_GE(shallow, 0);
    EXPECT_GT(deep, shallow);
    EXPECT_LE(deep, 1000);
    // Emptied again, the table is as empty as after the first shallow search.
    EXPECT_EQ(fullnessAfter("go depth 2"), shallow);
}

}  // namespace
