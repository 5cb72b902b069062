// The search bench: its node count is a signature of the search, the same on
// every run, and the bench ends with the two lines that report it.
#include <gtest/gtest.h>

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

class Bench : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(Bench, NodeCountIsTheSameOnEveryRun) {
    const std::string home = makeTemporaryFolder();
    const RunResult first = runProgram(benchProgram(), GetParam(), "", home, 300);
    const RunResult second = runProgram(benchProgram(), GetParam(), "", home, 300);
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

INSTANTIATE_TEST_SUITE_P(ClassicAndModern, Bench,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"--modern"}));

TEST(BenchModes, TheModernSearchHasItsOwnSignatureAndSearchesFewerNodes) {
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
