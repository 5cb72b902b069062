// The real program playing against itself with window settings far outside their
// use: it keeps playing legal moves, and the game ends as the board says it does.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "e2e.h"
#include "xboard_engine.h"

namespace {

// The texts that follow "My move is: " on the screen, in order.
std::vector<std::string> announcedMoves(const std::string& out) {
    std::vector<std::string> moves;
    const std::string marker = "My move is: ";
    for (size_t at = out.find(marker); at != std::string::npos; at = out.find(marker, at + 1)) {
        size_t end = at + marker.size();
        while (end < out.size() && std::strchr("abcdefgh12345678qrbn", out[end]) != nullptr) ++end;
        moves.push_back(out.substr(at + marker.size(), end - at - marker.size()));
    }
    return moves;
}

// Plays an announced move on the board. The announcement of a promotion names no
// piece; the first promotion that is legal is taken, a queen before the others.
bool playAnnounced(TestBoard& board, const std::string& move) {
    if (board.play(move)) return true;
    if (move.size() != 4) return false;
    for (const char* piece : {"q", "n", "r", "b"}) {
        if (board.play(move + piece)) return true;
    }
    return false;
}

struct ExtremeSetting {
    const char* name;
    const char* value;
};

void PrintTo(const ExtremeSetting& setting, std::ostream* out) {
    *out << setting.name << " " << setting.value;
}

class ExtremeSettingTest : public ::testing::TestWithParam<ExtremeSetting> {};

TEST_P(ExtremeSettingTest, TheGameAgainstItselfIsPlayedToItsEnd) {
    const std::string home = makeTemporaryFolder();
    const std::string input =
        std::string("depth\n3\n") + GetParam().name + "\n" + GetParam().value + "\nboth\nquit\n";
    const RunResult run = runProgram(PAWNLORE_BINARY, {"99999"}, input, home, 60, -1, home);
    ASSERT_EQ(run.status, 0);
    const std::vector<std::string> moves = announcedMoves(run.out);
    ASSERT_FALSE(moves.empty());
    ASSERT_LE(moves.size(), 471u);

    TestBoard board;
    for (size_t i = 0; i < moves.size(); ++i) {
        ASSERT_TRUE(playAnnounced(board, moves[i]))
            << "ply " << i + 1 << ": \"" << moves[i] << "\"";
    }
    const size_t last = run.out.rfind("My move is: ");
    const std::string ending = run.out.substr(last, run.out.find("Your move is? ", last) - last);
    if (ending.find("Computer mates!") != std::string::npos) {
        EXPECT_TRUE(board.checkmated());
    } else if (ending.find("Drawn game!") != std::string::npos) {
        EXPECT_TRUE(board.stalemated() || board.occurrences() >= 3 || board.halfmoves() >= 100);
    } else {
        EXPECT_EQ(moves.size(), 471u) << "the game ends at 470 plies";
    }
}

INSTANTIATE_TEST_SUITE_P(
    WindowsAndContempt, ExtremeSettingTest,
    ::testing::Values(ExtremeSetting{"Bwindow", "-32768"}, ExtremeSetting{"Bwindow", "-20000"},
                      ExtremeSetting{"Bwindow", "-15000"}, ExtremeSetting{"Awindow", "-32768"},
                      ExtremeSetting{"xwndw", "-32768"}, ExtremeSetting{"contempt", "-32768"}),
    [](const ::testing::TestParamInfo<ExtremeSetting>& info) {
        std::string name = std::string(info.param.name) + info.param.value;
        for (char& c : name)
            if (c == '-') c = 'M';
        return name;
    });

}  // namespace
