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
    // The last ply counted without making the moves, and every move made.
    for (const char* mode : {"", "--make-all "}) {
        for (const Case& c : cases) {
            std::string out = run(mode + std::to_string(c.depth) + " " + c.fen);
            EXPECT_EQ(lastLine(out), std::string("Nodes: ") + c.nodes)
                << mode << c.fen << " depth " << c.depth;
        }
    }
}

// Positions where the count of the last ply turns on a pin, a check or an en
// passant capture that uncovers the king: counting and making agree.
TEST(Perft, CountingAgreesWithMakingEveryMove) {
    const char* positions[] = {
        "'8/8/8/2k5/2pP4/8/B7/4K3 b - d3 0 3'",         // the en passant capture leaves a check
        "'8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1'",        // en passant out of a pawn's check
        "'8/5k2/8/2Pp4/2B5/1K6/8/8 w - d6 0 1'",        // the pawn that may take is pinned
        "'3k4/3p4/8/K1P4r/8/8/8/8 b - - 0 1'",          // a double step along a rook's rank
        "'r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1'",  // castling across attacked squares
        "'8/P1k5/K7/8/8/8/8/8 w - - 0 1'",              // promotions
        "'4k3/8/8/8/1b6/8/3N4/4K3 w - - 0 1'",          // a knight pinned to its king
        "'4k3/4r3/8/8/8/8/4Q3/4K3 w - - 0 1'",          // a queen pinned along its file
    };
    for (const char* fen : positions) {
        const std::string counted = lastLine(run(std::string("4 ") + fen));
        EXPECT_EQ(counted.rfind("Nodes: ", 0), 0u) << fen;
        EXPECT_EQ(counted, lastLine(run(std::string("--make-all 4 ") + fen))) << fen;
    }
}

TEST(Perft, DivideListsEachRootMove) {
    std::string out = run("--divide 2");
    EXPECT_NE(out.find("e2e4: 20\n"), std::string::npos);
    EXPECT_NE(out.find("g1f3: 20\n"), std::string::npos);
    EXPECT_EQ(lastLine(out), "Nodes: 400");
}

}  // namespace
