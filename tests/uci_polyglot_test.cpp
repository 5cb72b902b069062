// Pawnlore's UCI program in a real GUI: XBoard, through the PolyGlot adapter,
// plays a match of two games against Fairy-Max under a virtual display, Pawnlore
// White in one and Black in the other. Every game must end on the board (mate, a
// draw or an adjudication), never by a loss on time, an illegal move or a broken
// engine, and the engine never complains about a line the adapter sent it. The
// test ends XBoard itself once both games are in the PGN file. Skipped when Xvfb,
// xboard, polyglot or fairymax is missing (.ci/install installs them).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e.h"
#include "gui_game.h"

namespace {

TEST(UciInXboard, PlaysAMatchThroughPolyglotAgainstFairyMax) {
    const std::string xvfb = findTool("Xvfb"), xboard = findTool("xboard"),
                      polyglot = findTool("polyglot"), fairymax = findTool("fairymax");
    if (xvfb.empty() || xboard.empty() || polyglot.empty() || fairymax.empty())
        GTEST_SKIP() << "Xvfb, xboard, polyglot or fairymax is not installed (.ci/install)";
    const std::string folder = makeTemporaryFolder();
    // The engine's working folder holds the book, as a user's would.
    std::filesystem::copy_file(PAWNLORE_SOURCE_DIR "/pawnlore.book", folder + "/pawnlore.book");
    const std::string pgn = folder + "/games.pgn";
    const std::string adapterLog = folder + "/polyglot.log";
    const std::string engine = polyglot + " -noini -ec " + PAWNLORE_UCI + " -ed " + folder +
                               " -log true -lf " + adapterLog;
    VirtualDisplay display(xvfb, folder + "/xvfb.out");
    ASSERT_FALSE(display.display().empty()) << readFile(folder + "/xvfb.out");
    // clang-format off
    const std::vector<std::string> arguments = {
        "-fcp", engine, "-fd", folder,
        "-scp", fairymax, "-sd", folder,
        "-mg", "2", "-tc", "0:30", "-inc", "0", "-autoCallFlag", "true",
        "-noGUI", "-popupExitMessage", "false",
        "-sgf", pgn, "-pgnExtendedInfo", "true", "-pgnTimeLeft", "true"};
    // clang-format on
    const GuiRun run =
        runXboard(xboard, arguments, display.display(), folder, pgn, "Pawnlore", 2, 600);
    EXPECT_TRUE(run.inTime) << readFile(pgn) << tailOf(folder + "/xboard.out");
    ASSERT_EQ(run.games.size(), 2u) << readFile(pgn);

    int pawnloreWhite = 0;
    for (const GuiGame& g : run.games) {
        EXPECT_TRUE(g.white.rfind("Pawnlore", 0) == 0 || g.black.rfind("Pawnlore", 0) == 0)
            << g.white << " " << g.black;
        pawnloreWhite += g.white.rfind("Pawnlore", 0) == 0;
        EXPECT_EQ(endingFault(g, "Pawnlore"), "");
        std::printf("%s - %s %s %s, Pawnlore's lowest clock %d s\n", g.white.c_str(),
                    g.black.c_str(), g.result.c_str(), g.ending.c_str(), g.lowestSeconds);
    }
    EXPECT_EQ(pawnloreWhite, 1) << "the engines take turns with White";
    // The adapter's log: the engine answered, and never had to say that a line of
    // the adapter's made no sense to it.
    const std::string log = readFile(adapterLog);
    EXPECT_NE(log.find("Engine->Adapter: uciok"), std::string::npos);
    EXPECT_NE(log.find("Engine->Adapter: bestmove"), std::string::npos);
    const size_t complaint = log.find("Engine->Adapter: info string");
    EXPECT_EQ(complaint, std::string::npos) << log.substr(complaint, 300);
}

}  // namespace
