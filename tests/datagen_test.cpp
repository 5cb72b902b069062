// The self-play data generator, run as a program: what it writes parses, holds only
// quiet positions past the opening with results that agree with the game's end, and
// is the same for the same seed; bad arguments give one line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "e2e.h"
#include "engine/engine.h"

namespace {

// Runs the generator as a separate process, through generate or directly with runProgram, and
// checks its exit status, its two output streams and the data file it leaves. The file comes back
// through readData as position, score and result, while countAfter picks the totals from the
// summary so that the two can be compared. The first test also loads the written positions onto
// this process's own board, so startEngine must run before loadFen and the attack check. The
// program is looked for in the folder that holds the perft binary.
std::string datagenPath() {
    std::string perft = PAWNLORE_PERFT;
    return perft.substr(0, perft.rfind('/') + 1) + "pawnlore-datagen";
}

// Handed to the runs that generate starts; the runs with bad arguments name no book.
const std::string bookPath = std::string(PAWNLORE_SOURCE_DIR) + "/pawnlore.book";

// One record in the order of the file, fen;score;result. The result stays text because it is
// compared with the exact spellings "1", "0.5" and "0".
struct Line {
    std::string fen;
    int score;
    std::string result;
};

// A separator at the very end adds no empty part, so a file ending in a newline gives no extra
// line. Empty parts in between are kept: "a;;b" gives three, but "a;b;" only two.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator)) parts.push_back(part);
    return parts;
}

// The lines of a data file; a line that does not have the three fields fails the test.
std::vector<Line> readData(const std::string& path) {
    std::vector<Line> lines;
    for (const std::string& text : split(readFile(path), '\n')) {
        const std::vector<std::string> fields = split(text, ';');
        EXPECT_EQ(fields.size(), 3u) << text;
        // EXPECT_EQ records the failure and goes on, so this keeps the indexing below within the
        // fields.
        if (fields.size() != 3) continue;
        char* end = nullptr;
        const long score = std::strtol(fields[1].c_str(), &end, 10);
        // The number must fill the whole field. An empty field needs its own check, because strtol
        // would leave end on the terminator there as well.
        EXPECT_TRUE(!fields[1].empty() && *end == '\0') << text;
        lines.push_back(Line{fields[0], int(score), fields[2]});
    }
    return lines;
}

RunResult generate(const std::string& out, const std::vector<std::string>& more) {
    std::vector<std::string> arguments = {"--out", out, "--book", bookPath};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return runProgram(datagenPath(), arguments, "", makeTemporaryFolder(), 300);
}

// The summary's count after a word ("positions 57" gives 57), or -1.
long countAfter(const std::string& summary, const std::string& word) {
    // The first match counts. For "positions 57" it is at 0, and reading starts at 0 + 9 + 1 = 10,
    // on the 5.
    const size_t at = summary.find(word + " ");
    return at == std::string::npos
               ? -1
               : std::strtol(summary.c_str() + at + word.size() + 1, nullptr, 10);
}

TEST(Datagen, OneGameWritesQuietPositionsWithTheGamesResult) {
    startEngine(EngineFiles::none);
    for (const char* seed : {"1", "2", "3"}) {
        const std::string out = makeTemporaryFolder() + "/game.txt";
        const RunResult run =
            generate(out, {"--seed", seed, "--nodes", "1500", "--games", "1", "--skip", "12"});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<Line> lines = readData(out);
        ASSERT_FALSE(lines.empty()) << "seed " << seed;
        EXPECT_EQ(countAfter(run.out, "positions"), long(lines.size())) << run.out;
        const long whiteWins = countAfter(run.out, "white wins");
        const long draws = countAfter(run.out, "draws");
        const long blackWins = countAfter(run.out, "black wins");
        // With a single game exactly one of the counts is 1, which lets the two choices below name
        // the winner.
        ASSERT_EQ(whiteWins + draws + blackWins, 1) << run.out;
        // Results are seen from the side to move: after a white win, lines with White to move
        // carry "1" and those with Black to move "0".
        const char* whiteResult = whiteWins ? "1" : draws ? "0.5" : "0";
        const char* blackResult = whiteWins ? "0" : draws ? "0.5" : "1";
        for (const Line& line : lines) {
            int side = white;
            const char* error = nullptr;
            // A failed load ends the test here, since the checks below read the board and the side
            // it sets.
            ASSERT_TRUE(loadFen(line.fen.c_str(), side, &error)) << line.fen << ": " << error;
            EXPECT_FALSE(squareAttacked(pieceRoster[side][0], opposingSide[side]))
                << "in check: " << line.fen;
            EXPECT_FALSE(isMateScore(line.score)) << line.fen << " " << line.score;
            EXPECT_EQ(line.result, side == white ? whiteResult : blackResult) << line.fen;
            // The ply of the position, from the fullmove number, is past the skipped ones.
            const std::vector<std::string> fields = split(line.fen, ' ');
            ASSERT_EQ(fields.size(), 6u) << line.fen;
            // Plies count from 0 at White's first move. White to move at move 7 gives 2 * 6 + 0 =
            // 12, just enough for --skip 12; Black to move at move 6 gives 11 and fails.
            const int ply = 2 * (std::atoi(fields[5].c_str()) - 1) + (side == black);
            EXPECT_GE(ply, 12) << line.fen;
        }
    }
}

TEST(Datagen, TheSameSeedGivesTheSameFileAndAnotherSeedAnother) {
    const std::string folder = makeTemporaryFolder();
    const std::vector<std::string> settings = {"--nodes", "1000", "--games", "3"};
    std::vector<std::string> first = {"--seed", "11"}, other = {"--seed", "12"};
    first.insert(first.end(), settings.begin(), settings.end());
    other.insert(other.end(), settings.begin(), settings.end());
    ASSERT_EQ(generate(folder + "/a.txt", first).status, 0);
    ASSERT_EQ(generate(folder + "/b.txt", first).status, 0);
    ASSERT_EQ(generate(folder + "/c.txt", other).status, 0);
    const std::string a = readFile(folder + "/a.txt");
    // Without this, two empty files would pass as equal.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, readFile(folder + "/b.txt"));
    EXPECT_NE(a, readFile(folder + "/c.txt"));
}

TEST(Datagen, APositionCountStopsAfterTheGameThatReachesIt) {
    const std::string out = makeTemporaryFolder() + "/count.txt";
    const RunResult run = generate(out, {"--seed", "5", "--nodes", "800", "--positions", "150"});
    ASSERT_EQ(run.status, 0) << run.err;
    const long written = long(readData(out).size());
    // Only a lower bound, as the last game may carry the count past 150.
    EXPECT_GE(written, 150);
    EXPECT_EQ(countAfter(run.out, "positions"), written);
}

TEST(Datagen, BadArgumentsGiveOneLine) {
    struct Case {
        std::vector<std::string> arguments;
        const char* line;
    };
    const std::string out = makeTemporaryFolder() + "/never.txt";
    // Each case has a single fault in otherwise complete arguments, so the expected message can
    // only come from that fault.
    const Case cases[] = {
        {{"--seed", "1", "--nodes", "100", "--games", "1"},
         "pawnlore-datagen: --out is required\n"},
        {{"--out", out, "--nodes", "100", "--games", "1"},
         "pawnlore-datagen: --seed is required\n"},
        {{"--out", out, "--seed", "1", "--games", "1"}, "pawnlore-datagen: --nodes is required\n"},
        {{"--out", out, "--seed", "1", "--nodes", "100"},
         "pawnlore-datagen: --games or --positions is required\n"},
        {{"--out", out, "--seed", "x1", "--nodes", "100", "--games", "1"},
         "pawnlore-datagen: bad value for --seed: x1\n"},
        {{"--out", out, "--seed", "1", "--nodes", "0", "--games", "1"},
         "pawnlore-datagen: bad value for --nodes: 0 (a whole number from 1 to 100000000)\n"},
        {{"--out", out, "--seed", "1", "--nodes", "100", "--games", "1", "--colour", "white"},
         "pawnlore-datagen: unknown argument --colour\n"},
        {{"--out", out, "--seed", "1", "--nodes", "100", "--games"},
         "pawnlore-datagen: --games needs a value\n"},
        {{"--out", "/nonexistent-folder/data.txt", "--seed", "1", "--nodes", "100", "--games", "1"},
         "pawnlore-datagen: cannot write /nonexistent-folder/data.txt: No such file or "
         "directory\n"},
    };
    for (const Case& c : cases) {
        const RunResult run = runProgram(datagenPath(), c.arguments, "", makeTemporaryFolder(), 60);
        EXPECT_NE(run.status, 0) << c.line;
        // The whole text is compared, newline included, so a second line of complaint would fail
        // too.
        EXPECT_EQ(run.err, c.line);
        EXPECT_EQ(run.out, "");
    }
    // The cases that name this path share it, so one look after the loop shows whether any of them
    // left data there.
    EXPECT_EQ(readFile(out), "");
}

}  // namespace
