// The protocol programs searching on several threads, through their pipes: legal
// answers, prompt stops, pondering, new games and quitting in the middle of a
// search; the Threads option and the cores command; and the shared table read and
// written by several threads at once. PAWNLORE_THREADS_UCI and
// PAWNLORE_THREADS_XBOARD point the tests at other builds of the programs (the
// thread sanitizer's).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e.h"
#include "search/pvs.h"
#include "xboard_engine.h"

namespace {

const char* program(const char* variable, const char* built) {
    const char* chosen = std::getenv(variable);
    return chosen != nullptr && chosen[0] != 0 ? chosen : built;
}

// A deadline that holds on a loaded machine with two cores and under the sanitizer.
constexpr long long generousMs = 20000;

struct Position {
    const char* name;
    const char* fen;
};

constexpr Position positions[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
    {"castlings", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"},
    {"en passant", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3"},
    {"promotions", "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1"},
    {"in check", "rnbqkbnr/ppp2ppp/8/1B1pp3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3"},
    {"one reply", "7k/8/8/8/8/8/6q1/7K w - - 0 1"},
    {"mate in one", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"},
    {"pawn ending", "8/8/1k6/8/2PK4/8/8/8 w - - 0 1"},
};

class ThreadsUci : public ::testing::Test {
   protected:
    void SetUp() override { folder_ = makeTemporaryFolder(); }
    EngineProcess& engine() {
        if (!engine_)
            engine_ = std::make_unique<EngineProcess>(
                folder_, program("PAWNLORE_THREADS_UCI", PAWNLORE_UCI));
        return *engine_;
    }
    // The lines before "readyok"; {"<no readyok>"} when it does not come.
    std::vector<std::string> ready(const std::vector<std::string>& commands) {
        for (const std::string& c : commands) engine().send(c);
        engine().send("isready");
        std::vector<std::string> lines;
        if (!engine().waitFor("readyok", generousMs, &lines)) lines.push_back("<no readyok>");
        return lines;
    }
    void useThreads(int count) {
        for (const std::string& line :
             ready({"uci", "setoption name OwnBook value false",
                    "setoption name Threads value " + std::to_string(count)}))
            EXPECT_TRUE((line.rfind("info string", 0) != 0 ||
                         line.find("opening book") != std::string::npos) &&
                        line != "<no readyok>")
                << line;
    }
    // The move of the next "bestmove" line; "" when none comes in time.
    std::string bestMove(long long timeoutMs = generousMs) {
        auto line = engine().waitFor("bestmove ", timeoutMs);
        if (!line) return "";
        return line->substr(9, line->find(' ', 9) - 9);
    }
    // Waits for a completed iteration of at least depth: the search is well under way.
    bool searching(int depth) {
        const std::regex info(R"(info depth (\d+) seldepth .*)");
        const long long end = testClockMs() + generousMs;
        for (;;) {
            auto line = engine().readLine(end - testClockMs());
            if (!line) return false;
            std::smatch m;
            if (std::regex_match(*line, m, info) && std::stoi(m[1]) >= depth) return true;
        }
    }
    // How long a stop takes to answer in an infinite search of the start position.
    long long stopMs(int threads) {
        useThreads(threads);
        engine().send("position startpos");
        engine().send("go infinite");
        EXPECT_TRUE(searching(6));
        const long long sent = testClockMs();
        engine().send("stop");
        EXPECT_FALSE(bestMove().empty());
        return testClockMs() - sent;
    }
    std::string folder_;
    std::unique_ptr<EngineProcess> engine_;
};

TEST_F(ThreadsUci, EveryAnswerIsLegal) {
    useThreads(4);
    const char* const limits[] = {"go depth 6", "go nodes 30000", "go movetime 150"};
    int asked = 0;
    for (const Position& p : positions) {
        for (const char* limit : limits) {
            // A new game between some of the searches, with the table emptied.
            if (++asked % 4 == 0) engine().send("ucinewgame");
            engine().send(std::string("position fen ") + p.fen);
            engine().send(limit);
            const std::string move = bestMove();
            TestBoard board;
            ASSERT_TRUE(board.setUp(p.fen));
            EXPECT_TRUE(board.isLegal(move)) << p.name << ", " << limit << ": " << move;
        }
    }
}

// The moves of a game one after another, as a GUI sends them.
TEST_F(ThreadsUci, PlaysOnAfterItsOwnMoves) {
    useThreads(4);
    std::string moves;
    TestBoard board;
    for (int ply = 0; ply < 12; ++ply) {
        engine().send("position startpos" + (moves.empty() ? "" : " moves" + moves));
        engine().send("go wtime 2000 btime 2000 winc 20 binc 20");
        const std::string move = bestMove();
        ASSERT_TRUE(board.play(move)) << "ply " << ply << ": " << move;
        moves += " " + move;
    }
}

TEST_F(ThreadsUci, StopsAsPromptlyAsOneThread) {
    const long long one = stopMs(1);
    engine_.reset();
    const long long four = stopMs(4);
    EXPECT_LT(one, 2000);
    EXPECT_LT(four, 2000) << "one thread stops in " << one << " ms";
}

TEST_F(ThreadsUci, PondersAndPlaysOnThePonderHit) {
    useThreads(4);
    engine().send("position startpos moves e2e4 e7e5");
    engine().send("go ponder wtime 3000 btime 3000");
    ASSERT_TRUE(searching(4));
    // Pondering goes on until the hit, which hands it the clock.
    engine().send("ponderhit");
    const std::string move = bestMove();
    TestBoard board;
    ASSERT_TRUE(board.play("e2e4") && board.play("e7e5"));
    EXPECT_TRUE(board.isLegal(move)) << move;
    // Then a new game and another position, searched from scratch.
    engine().send("ucinewgame");
    engine().send(std::string("position fen ") + positions[1].fen);
    engine().send("go ponder wtime 3000 btime 3000");
    ASSERT_TRUE(searching(3));
    engine().send("stop");
    const std::string stopped = bestMove();
    ASSERT_TRUE(board.setUp(positions[1].fen));
    EXPECT_TRUE(board.isLegal(stopped)) << stopped;
}

TEST_F(ThreadsUci, QuitsInTheMiddleOfASearch) {
    useThreads(4);
    engine().send("position startpos");
    engine().send("go infinite");
    ASSERT_TRUE(searching(6));
    engine().send("quit");
    EXPECT_EQ(engine().waitExit(generousMs), 0);
}

TEST_F(ThreadsUci, RefusesABadThreadCount) {
    ready({"uci"});
    for (const char* value : {"0", "257", "four", "-2", ""}) {
        const std::vector<std::string> lines =
            ready({std::string("setoption name Threads value ") + value});
        EXPECT_EQ(lines,
                  std::vector<std::string>{"info string Threads takes a count from 1 to 256"})
            << value;
    }
    // The count stays as it was: the searches still answer.
    ready({"setoption name Threads value 3", "setoption name OwnBook value false"});
    engine().send("position startpos");
    engine().send("go depth 5");
    TestBoard board;
    EXPECT_TRUE(board.isLegal(bestMove()));
}

class ThreadsXboard : public ::testing::Test {
   protected:
    void SetUp() override {
        folder_ = makeTemporaryFolder();
        engine_ = std::make_unique<EngineProcess>(
            folder_, program("PAWNLORE_THREADS_XBOARD", PAWNLORE_XBOARD));
    }
    std::string folder_;
    std::unique_ptr<EngineProcess> engine_;
};

TEST_F(ThreadsXboard, AnnouncesThreadsAndRefusesBadCores) {
    const std::vector<std::string> features = engine_->exchange({"xboard", "protover 2"});
    ASSERT_FALSE(features.empty());
    EXPECT_NE(features[0].find(" smp=1 "), std::string::npos) << features[0];
    for (const char* value : {"0", "257", "many", "4 4"}) {
        const std::string line = std::string("cores ") + value;
        EXPECT_EQ(engine_->exchange({line}),
                  std::vector<std::string>{"Error (bad number of cores): " + line});
    }
    EXPECT_EQ(engine_->exchange({"cores 4"}), std::vector<std::string>{});
}

TEST_F(ThreadsXboard, PlaysLegalMovesOnFourCores) {
    engine_->exchange({"xboard", "protover 2", "cores 4", "new", "random", "level 40 1 0", "post"});
    TestBoard board;
    const char* const replies[] = {"e2e4", "d2d4", "g1f3", "b1c3", "f1c4", "c1e3"};
    // The engine plays black; each of our moves is one it has to answer.
    for (const char* wanted : replies) {
        std::string ours = wanted;
        if (!board.isLegal(ours)) ours = board.legalMoves().front();
        ASSERT_TRUE(board.play(ours));
        engine_->send("usermove " + ours);
        auto line = engine_->waitFor("move ", generousMs);
        ASSERT_TRUE(line) << "no answer to " << ours;
        const std::string move = line->substr(5);
        ASSERT_TRUE(board.play(move)) << "after " << ours << ": " << move;
    }
}

// Writers fill the same few buckets with entries whose data follows from their key,
// while readers probe them: whatever two writers leave in a slot at once, a probe
// hands out a key's own data or nothing.
TEST(ThreadsTable, AProbeNeverHandsOutAnotherKeysData) {
    pvs::TranspositionTable table;
    ASSERT_TRUE(table.resize(1));
    const size_t buckets = table.bucketCount();
    // Keys of the first eight buckets, many to a bucket.
    const uint64_t step = ~uint64_t(0) / buckets;
    auto keyAt = [step](uint64_t i) { return (i % 8) * step + step / 2 + (i / 8 & 0xFFFF); };
    auto moveOf = [](uint64_t key) { return uint16_t(key * 2654435761u >> 7); };
    auto scoreOf = [](uint64_t key) { return int16_t(key % 20000 - 10000); };
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0}, hits{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w) {
        threads.emplace_back([&, w] {
            for (uint64_t n = 0; n < 400000; ++n) {
                const uint64_t key = keyAt(n * 2 + w);
                table.store(key, moveOf(key), scoreOf(key), 0, int(n % 30), pvs::boundExact);
            }
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&, r] {
            pvs::TableEntry entry;
            for (uint64_t n = 0; !done.load(); ++n) {
                const uint64_t key = keyAt(n * 3 + r);
                if (!table.probe(key, entry)) continue;
                ++hits;
                if (entry.move != moveOf(key) || entry.score != scoreOf(key)) ++wrong;
            }
        });
    }
    threads[0].join();
    threads[1].join();
    done = true;
    threads[2].join();
    threads[3].join();
    EXPECT_GT(hits.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
