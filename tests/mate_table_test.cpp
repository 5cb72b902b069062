// Mates found at their shortest distance, won endings played to the mate, and a
// table that gives a new game nothing of the old one and never a move that does
// not fit the position.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "e2e.h"
#include "xboard_engine.h"

namespace {

// An opening position whose depth-9 search reads and writes many bounds.
constexpr const char* italianFen =
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

// The node count of the last UCI "info depth" line before "bestmove".
long long uciNodes(EngineProcess& engine, const std::vector<std::string>& commands,
                   std::string& best) {
    for (const std::string& c : commands) engine.send(c);
    std::vector<std::string> lines;
    auto answer = engine.waitFor("bestmove ", 60000, &lines);
    if (!answer) return -1;
    best = *answer;
    const std::regex nodes(R"(info depth \d+ .*nodes (\d+) .*)");
    long long count = -1;
    std::smatch m;
    for (const std::string& l : lines)
        if (std::regex_match(l, m, nodes)) count = std::stoll(m[1]);
    return count;
}

// The node count of the last xboard thinking line before the move.
long long xboardNodes(EngineProcess& engine, const std::vector<std::string>& commands,
                      std::string& move) {
    for (const std::string& c : commands) engine.send(c);
    std::vector<std::string> lines;
    auto answer = engine.waitFor("move ", 60000, &lines);
    if (!answer) return -1;
    move = *answer;
    const std::regex thinking(R"(\d+ -?\d+ \d+ (\d+) .*)");
    long long count = -1;
    std::smatch m;
    for (const std::string& l : lines)
        if (std::regex_match(l, m, thinking)) count = std::stoll(m[1]);
    return count;
}

TEST(NewGameTable, UciNewGameAndClearHashSearchAsAFreshProcess) {
    const std::string folder = makeTemporaryFolder();
    const std::vector<std::string> search = {"position fen " + std::string(italianFen),
                                             "go depth 9"};
    std::string freshBest;
    long long fresh = 0;
    {
        EngineProcess engine(folder, PAWNLORE_UCI);
        engine.send("uci");
        engine.send("setoption name Hash value 16");
        fresh = uciNodes(engine, search, freshBest);
        ASSERT_GT(fresh, 0);
    }
    EngineProcess engine(folder, PAWNLORE_UCI);
    engine.send("uci");
    engine.send("setoption name Hash value 16");
    std::string best;
    // The same position and another one fill the table before each fresh start.
    for (const char* restart : {"ucinewgame", "setoption name Clear Hash"}) {
        ASSERT_GT(uciNodes(engine, search, best), 0);
        ASSERT_GT(uciNodes(engine, {"position startpos moves e2e4", "go depth 8"}, best), 0);
        engine.send(restart);
        EXPECT_EQ(uciNodes(engine, search, best), fresh) << "after " << restart;
        EXPECT_EQ(best, freshBest) << "after " << restart;
    }
}

TEST(NewGameTable, XboardNewSearchesAsAFreshProcess) {
    const std::string folder = makeTemporaryFolder();
    const std::vector<std::string> search = {"new", "force", "setboard " + std::string(italianFen),
                                             "sd 9", "go"};
    const std::vector<std::string> start = {"xboard", "protover 2", "memory 16", "post"};
    std::string freshMove;
    long long fresh = 0;
    {
        EngineProcess engine(folder);
        for (const std::string& c : start) engine.send(c);
        fresh = xboardNodes(engine, search, freshMove);
        ASSERT_GT(fresh, 0);
    }
    EngineProcess engine(folder);
    for (const std::string& c : start) engine.send(c);
    std::string move;
    ASSERT_GT(xboardNodes(engine, search, move), 0);
    ASSERT_GT(xboardNodes(engine, {"new", "force", "e2e4", "sd 8", "go"}, move), 0);
    EXPECT_EQ(xboardNodes(engine, search, move), fresh);
    EXPECT_EQ(move, freshMove);
}

}  // namespace
