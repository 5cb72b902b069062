// Perft counts against the published figures, through the perft tool.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string run(const std::string& arguments) {
    std::string command = std::string(PAWNLORE_PERFT) + " " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) out += buffer;
    if (pipe) pclose(pipe);
    return out;
}

std::string lastLine(const std::string& text) {
    size_t end = text.find_last_not_of('\n');
    size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}

TEST(Perft, PublishedCounts) {
    struct Case {
        const char* fen;
        int depth;
        const char* nodes;
    };
    const char* start = "";
    const char* kiwipete = "'r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -'";
    const char* endgame = "'8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -'";
    const char* promotions = "'r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1'";
    const char* tricky = "'rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8'";
    // The king and the rook reach their empty home squares, and then may not castle.
    const char* homecoming = "'3k4/3p4/8/K1P4r/8/8/8/8 b - - 0 1'";
    const Case cases[] = {
        {start, 1, "20"},          {start, 2, "400"},         {start, 3, "8902"},
        {start, 4, "197281"},      {kiwipete, 1, "48"},       {kiwipete, 2, "2039"},
        {kiwipete, 3, "97862"},    {endgame, 4, "43238"},     {endgame, 5, "674624"},
        {promotions, 3, "9467"},   {promotions, 4, "422333"}, {tricky, 3, "62379"},
        {homecoming, 5, "185429"},
    };
    for (const Case& c : cases) {
        std::string out = run(std::to_string(c.depth) + " " + c.fen);
        EXPECT_EQ(lastLine(out), std::string("Nodes: ") + c.nodes) << c.fen << " depth " << c.depth;
    }
}

TEST(Perft, DivideListsEachRootMove) {
    std::string out = run("--divide 2");
    EXPECT_NE(out.find("e2e4: 20\n"), std::string::npos);
    EXPECT_NE(out.find("g1f3: 20\n"), std::string::npos);
    EXPECT_EQ(lastLine(out), "Nodes: 400");
}

}  // namespace
