// The search bench: its node count is a signature of the search, the same on
// every run, and the bench ends with the two lines that report it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

std::string benchProgram() {
    const std::string perft = PAWNLORE_PERFT;
    return perft.substr(0, perft.rfind('/') + 1) + "pawnlore-bench";
}

// The last two lines of the output.
std::pair<std::string, std::string> lastTwoLines(const std::string& out) {
    const size_t end = out.rfind('\n');
    const size_t middle = out.rfind('\n', end - 1);
    const size_t start = out.rfind('\n', middle - 1);
    return {out.substr(start + 1, middle - start - 1), out.substr(middle + 1, end - middle - 1)};
}

// The arguments of each search's bench and the file with its signature.
struct BenchMode {
    std::vector<std::string> arguments;
    const char* signatureFile;
};

class Bench : public ::testing::TestWithParam<BenchMode> {};

TEST_P(Bench, NodeCountIsTheSameOnEveryRun) {
    const std::string home = makeTemporaryFolder();
    const RunResult first = runProgram(benchProgram(), GetParam().arguments, "", home, 300);
    const RunResult second = runProgram(benchProgram(), GetParam().arguments, "", home, 300);
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    ASSERT_GT(first.out.size(), 40u);
    const auto [nodesLine, rateLine] = lastTwoLines(first.out);
    ASSERT_EQ(nodesLine.rfind("Nodes searched: ", 0), 0u) << nodesLine;
    ASSERT_EQ(rateLine.rfind("Nodes/second: ", 0), 0u) << rateLine;
    EXPECT_GT(std::stoll(nodesLine.substr(16)), 100000);
    EXPECT_EQ(nodesLine, lastTwoLines(second.out).first);
    // Every position gives the same move, score and nodes on both runs.
    const std::string body = first.out.substr(0, first.out.rfind("Nodes searched: "));
    EXPECT_EQ(body, second.out.substr(0, second.out.rfind("Nodes searched: ")));
    EXPECT_EQ(body.find('\x1b'), std::string::npos) << "no screen output";
}

// The expected node count is kept in tests/bench_signature.txt (the classic search)
// and tests/bench_signature_modern.txt, the new search's in tests/bench_signature_new.txt
// with the built-in net and tests/bench_signature_new_classic.txt with the classic
// evaluation (both at depth 10): a change meant to change a search's behaviour
// updates its file and says why; any other change must leave the count as it is.
TEST_P(Bench, NodeCountIsTheRecordedSignature) {
    std::ifstream file(std::string(PAWNLORE_SOURCE_DIR) + "/tests/" + GetParam().signatureFile);
    long long expected = 0;
    ASSERT_TRUE(file >> expected) << GetParam().signatureFile << " holds no count";
    const RunResult run =
        runProgram(benchProgram(), GetParam().arguments, "", makeTemporaryFolder(), 300);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string nodesLine = lastTwoLines(run.out).first;
    EXPECT_EQ(nodesLine, "Nodes searched: " + std::to_string(expected));
}

INSTANTIATE_TEST_SUITE_P(ClassicAndModern, Bench,
                         ::testing::Values(BenchMode{{}, "bench_signature.txt"},
                                           BenchMode{{"--modern"}, "bench_signature_modern.txt"},
                                           BenchMode{{"--new"}, "bench_signature_new.txt"},
                                           BenchMode{{"--new-classic"},
                                                     "bench_signature_new_classic.txt"}),
                         [](const ::testing::TestParamInfo<BenchMode>& info) {
                             if (info.param.arguments.empty()) return std::string("Classic");
                             const std::string mode = info.param.arguments[0];
                             if (mode == "--new") return std::string("New");
                             return mode == "--new-classic" ? std::string("NewClassic")
                                                            : std::string("Modern");
                         });

TEST(BenchModes, TheModernSearchSearchesFewerNodesAndOtherArgumentsAreRefused) {
    const std::string home = makeTemporaryFolder();
    const RunResult classic = runProgram(benchProgram(), {}, "", home, 300);
    const RunResult modern = runProgram(benchProgram(), {"--modern"}, "", home, 300);
    ASSERT_EQ(classic.status, 0) << classic.err;
    ASSERT_EQ(modern.status, 0) << modern.err;
    const long long classicNodes = std::stoll(lastTwoLines(classic.out).first.substr(16));
    const long long modernNodes = std::stoll(lastTwoLines(modern.out).first.substr(16));
    EXPECT_LT(modernNodes, classicNodes);
    EXPECT_EQ(runProgram(benchProgram(), {"--fast"}, "", home, 60).status, 2);
}

}  // namespace
