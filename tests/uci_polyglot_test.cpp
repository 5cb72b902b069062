// Pawnlore's UCI program in a real GUI: XBoard, through the PolyGlot adapter,
// plays a short match against Fairy-Max under a virtual display. Every game must
// end on the board (mate, a draw or an adjudication), never by a loss on time, an
// illegal move or a broken engine, and the engine never complains about a line the
// adapter sent it. Skipped when xboard, polyglot, fairymax or xvfb-run is missing
// (.ci/install installs them).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"
#include "xboard_engine.h"

namespace {

// The program's path in PATH, /usr/games or /usr/bin; "" when it is in none.
std::string findTool(const std::string& name) {
    std::vector<std::string> folders = {"/usr/games", "/usr/bin"};
    if (const char* path = std::getenv("PATH")) {
        std::string all = path;
        for (size_t at = 0; at <= all.size();) {
            const size_t end = all.find(':', at);
            folders.insert(folders.begin(), all.substr(at, end - at));
            if (end == std::string::npos) break;
            at = end + 1;
        }
    }
    for (const std::string& folder : folders) {
        const std::string candidate = folder + "/" + name;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// Runs the command in a process group of its own, with HOME and the working folder
// set to folder and its output in log; waits for it to end, ending the whole group
// after timeoutSeconds. Its exit status, or -1.
int runGroup(const std::vector<std::string>& command, const std::string& folder,
             const std::string& log, int timeoutSeconds) {
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (chdir(folder.c_str()) != 0) _exit(126);
        setenv("HOME", folder.c_str(), 1);
        FILE* out = std::fopen(log.c_str(), "w");
        if (out != nullptr) {
            dup2(fileno(out), 1);
            dup2(fileno(out), 2);
        }
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) return -1;
    setpgid(pid, pid);
    const long long end = testClockMs() + timeoutSeconds * 1000LL;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (testClockMs() > end) {
            killpg(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(20000);
    }
}

struct PlayedGame {
    std::string white, black, result, ending;
    int lowestPawnloreSeconds = 1 << 30;
};

// The games of a PGN file as XBoard writes them: the players, the result, the
// comment that says how the game ended, and Pawnlore's lowest clock among the
// "{score/depth seconds-left}" comments of its moves.
std::vector<PlayedGame> gamesOf(const std::string& pgn) {
    std::vector<PlayedGame> games;
    const std::regex tag(R"re(\[(\w+) "([^"]*)"\])re");
    const std::regex moveComment(R"(\{[-+][0-9.]+/\d+ \+?(\d+)\})");
    const std::regex token(R"(\{[^}]*\}|[^\s{]+)");
    const std::regex moveNumber(R"(\d+\.+)");
    std::string movesText;
    auto finish = [&] {
        if (games.empty()) return;
        PlayedGame& g = games.back();
        const bool pawnloreWhite = g.white.rfind("Pawnlore", 0) == 0;
        // Each "{score/depth seconds-left}" comment follows the move it belongs to.
        int plies = 0;
        for (std::sregex_iterator it(movesText.begin(), movesText.end(), token), last; it != last;
             ++it) {
            const std::string word = it->str();
            std::smatch m;
            if (word[0] == '{') {
                g.ending = word;
                const bool pawnloreMoved = (plies % 2 == 1) == pawnloreWhite;
                if (plies > 0 && pawnloreMoved && std::regex_match(word, m, moveComment))
                    g.lowestPawnloreSeconds = std::min(g.lowestPawnloreSeconds, std::stoi(m[1]));
            } else if (!std::regex_match(word, moveNumber) && word != g.result) {
                ++plies;
            }
        }
        movesText.clear();
    };
    std::istringstream in(pgn);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, tag)) {
            if (m[1] == "Event") {
                finish();
                games.emplace_back();
            }
            if (games.empty()) continue;
            if (m[1] == "White") games.back().white = m[2];
            if (m[1] == "Black") games.back().black = m[2];
            if (m[1] == "Result") games.back().result = m[2];
        } else {
            movesText += line + " ";
        }
    }
    finish();
    return games;
}

TEST(UciInXboard, PlaysAMatchThroughPolyglotAgainstFairyMax) {
    const std::string xvfb = findTool("xvfb-run"), xboard = findTool("xboard"),
                      polyglot = findTool("polyglot"), fairymax = findTool("fairymax");
    if (xvfb.empty() || xboard.empty() || polyglot.empty() || fairymax.empty())
        GTEST_SKIP() << "xvfb-run, xboard, polyglot or fairymax is not installed (.ci/install)";
    const std::string folder = makeTemporaryFolder();
    // The engine's working folder holds the book, as a user's would.
    std::filesystem::copy_file(PAWNLORE_SOURCE_DIR "/pawnlore.book", folder + "/pawnlore.book");
    const std::string pgn = folder + "/games.pgn";
    const std::string adapterLog = folder + "/polyglot.log";
    const std::string engine = polyglot + " -noini -ec " + PAWNLORE_UCI + " -ed " + folder +
                               " -log true -lf " + adapterLog;
    const int status =
        runGroup({xvfb,   "-a",     xboard, "-fcp",   engine, "-fd", folder,
                  "-scp", fairymax, "-sd",  folder,   "-mg",  "2",   "-tc",
                  "0:30", "-inc",   "0",    "-noGUI", "-sgf", pgn,   "-pgnExtendedInfo",
                  "true"},
                 folder, folder + "/xboard.out", 400);
    ASSERT_EQ(status, 0) << readFile(folder + "/xboard.out");

    const std::vector<PlayedGame> games = gamesOf(readFile(pgn));
    ASSERT_EQ(games.size(), 2u) << readFile(pgn);
    int pawnloreGames = 0;
    for (const PlayedGame& g : games) {
        const bool pawnloreWhite = g.white.rfind("Pawnlore", 0) == 0;
        EXPECT_TRUE(pawnloreWhite || g.black.rfind("Pawnlore", 0) == 0) << g.white << g.black;
        pawnloreGames += 1;
        EXPECT_TRUE(g.result == "1-0" || g.result == "0-1" || g.result == "1/2-1/2")
            << g.result << " " << g.ending;
        // No loss on time, no illegal move, no engine that stopped answering.
        const std::regex badEnding("time|flag|illegal|Illegal|crash|disconnect|stall|forfeit",
                                   std::regex::icase);
        EXPECT_FALSE(std::regex_search(g.ending, badEnding)) << g.ending;
        std::printf("%s - %s %s %s, Pawnlore's lowest clock %d s\n", g.white.c_str(),
                    g.black.c_str(), g.result.c_str(), g.ending.c_str(), g.lowestPawnloreSeconds);
    }
    EXPECT_EQ(pawnloreGames, 2);
    // The adapter's log: the engine answered, and never had to say that a line of
    // the adapter's made no sense to it.
    const std::string log = readFile(adapterLog);
    EXPECT_NE(log.find("Engine->Adapter: uciok"), std::string::npos);
    EXPECT_NE(log.find("Engine->Adapter: bestmove"), std::string::npos);
    EXPECT_EQ(log.find("Engine->Adapter: info string"), std::string::npos)
        << log.substr(log.find("Engine->Adapter: info string"), 300);
}

}  // namespace
