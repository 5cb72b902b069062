// The test-suite driver tools/suite, run as a program: its move generator counts the
// published perft numbers, it writes moves in standard notation, it scores best-move
// and avoid-move positions, and an engine that ends or stays silent costs one
// position and is started again, without a hang.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// Each test starts this program as a separate process and judges it by its exit status and by what
// it writes to its two output streams, so the texts expected below pin the driver's wording down
// to the newline. Tests that need an engine first write a suite file, and mostly a scripted engine
// too, into a temporary folder and pass both paths on the command line.
const std::string suiteTool = std::string(PAWNLORE_SOURCE_DIR) + "/tools/suite";

// The stream is a temporary that ends with its statement, so the text is flushed and the file
// closed before the path is returned. Callers depend on this, since another process opens the file
// next.
std::string writeFile(const std::string& folder, const std::string& name, const std::string& text) {
    const std::string path = folder + "/" + name;
    std::ofstream(path) << text;
    return path;
}

// Each call passes a newly made folder, so runs don't share one. The timeout is the outer limit
// for a driver that hangs.
RunResult runSuiteTool(const std::vector<std::string>& arguments, int timeoutSeconds = 120) {
    return runProgram(suiteTool, arguments, "", makeTemporaryFolder(), timeoutSeconds);
}

// The expected count is of move sequences exactly depth half-moves long: from the starting
// position 20 at depth 1, 400 at depth 2 and 8902 at depth 3.
struct PerftCase {
    const char* fen;
    int depth;
    uint64_t nodes;
};

TEST(SuiteTool, MoveGeneratorCountsThePublishedPerftNumbers) {
    // Castling through and out of check, en passant, promotions and pins.
    constexpr PerftCase cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 3, 8902},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3, 97862},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4, 43238},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3, 9467},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 62379},
    };
    for (const PerftCase& c : cases) {
        const RunResult run = runSuiteTool({"--perft", std::to_string(c.depth), "--fen", c.fen});
        EXPECT_EQ(run.status, 0) << c.fen << "\n" << run.err;
        // The whole output must be the number and a newline, so any extra text also fails the
        // case.
        EXPECT_EQ(run.out, std::to_string(c.nodes) + "\n") << c.fen;
    }
}

TEST(SuiteTool, WritesMovesInStandardNotation) {
    // The moves are in coordinate form, separated by single spaces. The driver writes one line for
    // each in the same order, and takes each from the given position, not from the one the move
    // before it left: e1g1 and e1c1 are both White's.
    struct Case {
        const char* fen;
        const char* moves;
        const char* written;
    };
    constexpr Case cases[] = {
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
         "e1g1 e1c1 e5g6 d5e6 a1b1", "O-O\nO-O-O\nNxg6\ndxe6\nRb1\n"},
        // Two knights on one rank take the file, two on one file the rank, and a
        // third on the same file and rank as the others both.
        {"7k/8/8/3N1N2/8/3N4/8/K7 w - - 0 1", "d5e3 f5e3 d3e5 d3b4", "Nde3\nNfe3\nNe5\nN3b4\n"},
        {"7k/8/8/1N6/8/1N6/8/K7 w - - 0 1", "b5d4 b3d4", "N5d4\nN3d4\n"},
        {"7k/8/8/1Q1Q4/8/1Q6/8/K7 w - - 0 1", "b5c4 d5c4 b3c4", "Qb5c4\nQdc4\nQ3c4\n"},
        {"4k3/1P6/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6 b7b8q b7b8n", "exd6\nb8=Q+\nb8=N\n"},
        {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", "a1a8 a1a7 a1h1", "Ra8#\nRa7\nillegal a1h1\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--san", c.fen};
        std::string moves = c.moves;
        // The last move has no space after it, so its end becomes the length of the string and the
        // next start lies one past that, which ends the loop. With "b5d4 b3d4" the pieces are 0 to
        // 4 and 5 to 9, then start is 10.
        for (size_t start = 0; start < moves.size();) {
            size_t end = moves.find(' ', start);
            if (end == std::string::npos) end = moves.size();
            arguments.push_back(moves.substr(start, end - start));
            start = end + 1;
        }
        const RunResult run = runSuiteTool(arguments);
        EXPECT_EQ(run.out, c.written) << c.fen << "\n" << run.err;
    }
}

// A stand-in engine: for each position it answers the move of its table, ends, or
// says nothing, so that what the driver makes of each answer is known exactly.
const char* const fakeEngine = R"(#!/usr/bin/env python3
import sys
answers = {
    "6k1/5ppp/8/8/8/8/5PPP/R5K1": "a1a8",
    "k7/8/1K6/8/8/8/8/7R": "h1h8",
    "4k3/8/8/8/8/8/4P3/4K3": "e2e4",
    "4k3/8/8/8/8/8/3P4/4K3": "crash",
    "4k3/8/8/8/8/8/2P5/4K3": "silent",
    "4k3/8/8/8/8/8/1P6/4K3": "b2b3",
    "4k3/8/8/8/8/8/P7/4K3": "e1e3",
}
board = ""
for line in sys.stdin:
    words = line.split()
    if words[:1] == ["uci"]:
        print("id name stand-in\nuciok", flush=True)
    elif words[:1] == ["isready"]:
        print("readyok", flush=True)
    elif words[:2] == ["position", "fen"]:
        board = words[2]
    elif words[:1] == ["go"]:
        answer = answers.get(board, "0000")
        if answer == "crash":
            sys.exit(3)
        if answer != "silent":
            print("info depth 7 score cp 12 pv " + answer, flush=True)
            print("bestmove " + answer, flush=True)
    elif words[:1] == ["quit"]:
        break
)";

// A file made by a stream has no execute permission, so it is added here; the script's first line
// then picks the interpreter. The script looks up its answer by the piece placement alone, so
// suite lines that differ only in side to move or counters get the same answer.
std::string writeFakeEngine(const std::string& folder) {
    const std::string path = writeFile(folder, "engine", fakeEngine);
    chmod(path.c_str(), 0755);
    return path;
}

TEST(SuiteTool, ScoresBestMovesAndAvoidMovesAndTellsEachFailure) {
    const std::string folder = makeTemporaryFolder();
    const std::string suite =
        writeFile(folder, "suite.epd",
                  "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - bm Ra8+; id \"mate one\";\n"
                  "k7/8/1K6/8/8/8/8/7R w - - bm Rh7 Kb5; id \"two keys\"; c0 \"a; b\";\n"
                  "4k3/8/8/8/8/8/4P3/4K3 w - - am e4;\n"
                  "4k3/8/8/8/8/8/1P6/4K3 w - - am b4 Kd2;\n"
                  "4k3/8/8/8/8/8/P7/4K3 w - - bm a4;\n"
                  "4k3/8/8/8/8/8/1P6/4K3 w - - bm Qh5;\n"
                  "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1 bm Ra8#;\n"
                  "not a position\n");
    const RunResult run = runSuiteTool({"--engine", writeFakeEngine(folder), "--suite", suite,
                                        "--movetime", "50", "--processes", "2"});
    // Failed positions and skipped lines don't change the exit status.
    EXPECT_EQ(run.status, 0) << run.err;
    // Two engine processes share the work, yet the failures must come in the order of the suite's
    // lines.
    EXPECT_EQ(run.out,
              "failed line 2 \"two keys\": engine Rh8# (depth 7), bm Rh7 Kb5\n"
              "failed line 3: engine e4 (depth 7), am e4\n"
              "failed line 5: engine e1e3 (depth 7), bm a4, not a legal move: bestmove e1e3\n"
              "solved 3 of 6\n");
    EXPECT_EQ(run.err, suite + ":6: bm Qh5 is no legal move here, left out\n" + suite +
                           ":8: a position needs four fields, left out\n");
}

TEST(SuiteTool, AnEngineThatEndsOrFallsSilentCostsOnePositionAndIsStartedAgain) {
    const std::string folder = makeTemporaryFolder();
    // The scripted engine exits with code 3 on the first position, never answers the second and
    // plays the right move on the third, so the third is solved only if an engine is running again
    // after both failures.
    const std::string suite = writeFile(folder, "suite.epd",
                                        "4k3/8/8/8/8/8/3P4/4K3 w - - bm d4;\n"
                                        "4k3/8/8/8/8/8/2P5/4K3 w - - bm c4;\n"
                                        "4k3/8/8/8/8/8/4P3/4K3 w - - bm e4;\n");
    const auto start = std::chrono::steady_clock::now();
    // The wait for a move is the move time plus the grace, 100 + 400, which is the 500 ms named in
    // the expected output.
    const RunResult run = runSuiteTool({"--engine", writeFakeEngine(folder), "--suite", suite,
                                        "--movetime", "100", "--grace", "400"});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "failed line 1: engine none, bm d4, the engine ended (exit code 3)\n"
              "failed line 2: engine none, bm c4, no bestmove within 500 ms\n"
              "solved 1 of 3\n");
    EXPECT_NE(run.err.find("position 1: the engine ended (exit code 3); started again"),
              std::string::npos)
        << run.err;
    // This bound is half the default timeout of the run, so a slow recovery fails here even if the
    // driver does finish.
    EXPECT_LT(seconds, 60.0);
}

TEST(SuiteTool, AnEngineThatCannotStartIsOneLine) {
    const std::string folder = makeTemporaryFolder();
    const std::string suite =
        writeFile(folder, "suite.epd", "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - bm Ra8#;\n");
    const std::string missing = folder + "/no-engine";
    struct Case {
        std::string engine;
        std::string said;
    };
    // The first path doesn't exist, so nothing can be launched. The second program does launch but
    // exits at once without a word, so it fails at the opening exchange instead.
    const Case cases[] = {
        {missing,
         "suite: " + missing + ": the engine cannot be started: No such file or directory\n"},
        {"/bin/true", "suite: /bin/true: the engine does not answer uci and isready\n"},
    };
    for (const Case& c : cases) {
        const RunResult run = runSuiteTool({"--engine", c.engine, "--suite", suite});
        // Status 2 sets an unusable engine apart from a finished run, which gives 0 even with
        // failed positions. No score line may appear.
        EXPECT_EQ(run.status, 2) << c.engine;
        EXPECT_EQ(run.out, "") << c.engine;
        EXPECT_EQ(run.err, c.said) << c.engine;
    }
}

TEST(SuiteTool, ScoresTheProtocolEngineOnMatesInOne) {
    const std::string folder = makeTemporaryFolder();
    // Here a real engine takes the place of the script. Each position has a mate in one, the last
    // with Black to move, so a short move time is enough.
    const std::string suite =
        writeFile(folder, "mates.epd",
                  "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - bm Ra8#;\n"
                  "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - bm Qxf7#;\n"
                  "rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - bm Qh4#;\n");
    const RunResult run = runSuiteTool(
        {"--engine", PAWNLORE_UCI, "--suite", suite, "--movetime", "200", "--folder", folder});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "solved 3 of 3\n");
}

}  // namespace
