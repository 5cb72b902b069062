// The opening positions the match tool starts games from (tools/openings): each
// position of balanced.epd is the one its line in balanced.pgn reaches, every move
// of the line written as the program itself writes it, and the positions differ.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "engine/engine.h"

namespace {

constexpr const char* startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The opening lines of the PGN file by name: the moves of each game's move text.
std::map<std::string, std::vector<std::string>> pgnLines(const std::string& text) {
    std::map<std::string, std::vector<std::string>> lines;
    const std::regex game(R"re(\[Event "([^"]*)"\]\s*\n([^\[]*))re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), game);
         it != std::sregex_iterator(); ++it) {
        std::istringstream words((*it)[2].str());
        std::vector<std::string> moves;
        for (std::string word; words >> word;) {
            if (word == "*" || std::isdigit(static_cast<unsigned char>(word[0]))) continue;
            moves.push_back(word);
        }
        lines[(*it)[1].str()] = moves;
    }
    return lines;
}

// The legal move of side whose standard text is san, made on the board; false when
// none or several are. The half-move clock is reset by a pawn move or a capture.
bool playStandardMove(int side, const std::string& san, int& halfmoves) {
    plyFirstNode[1] = 0;
    MoveList(side, 1);
    const std::vector<MoveNode> moves(moveTree + plyFirstNode[1], moveTree + plyFirstNode[2]);
    int found = 0;
    MoveNode chosen{};
    for (const MoveNode& move : moves) {
        if (leavesKingAttacked(side, move)) continue;
        char text[12];
        standardMoveText(side, move, text);
        if (san == text) {
            ++found;
            chosen = move;
        }
    }
    if (found != 1) return false;
    const bool resets = squarePiece[chosen.from] == pawn || squarePiece[chosen.to] != noPiece;
    halfmoves = resets ? 0 : halfmoves + 1;
    UndoValues undo;
    int16_t change;
    applyMove(side, chosen, undo, change);
    return true;
}

struct EpdLine {
    std::string name;
    std::string position;  // the four fields of the position
    std::string fen;       // the same with the two move counters
};

std::vector<EpdLine> epdLines(const std::string& text) {
    std::vector<EpdLine> lines;
    const std::regex line(
        R"re(^(\S+ [wb] \S+ \S+) hmvc (\d+); fmvn (\d+); id "([^"]*)"; c0 "[-+]\d+ cp";$)re");
    std::istringstream in(text);
    for (std::string row; std::getline(in, row);) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(row, m, line)) << row;
        if (!m.empty())
            lines.push_back(
                {m[4].str(), m[1].str(), m[1].str() + " " + m[2].str() + " " + m[3].str()});
    }
    return lines;
}

class OpeningsTest : public ::testing::Test {
   protected:
    static void SetUpTestSuite() { startEngine(EngineFiles::none); }
};

TEST_F(OpeningsTest, EachPositionIsWhereItsLineLeads) {
    const std::string folder = std::string(PAWNLORE_SOURCE_DIR) + "/tools/openings/";
    const auto lines = pgnLines(fileText(folder + "balanced.pgn"));
    const auto positions = epdLines(fileText(folder + "balanced.epd"));
    ASSERT_GE(positions.size(), 50u);
    std::set<std::string> seen;
    for (const EpdLine& position : positions) {
        SCOPED_TRACE(position.name);
        const auto line = lines.find(position.name);
        ASSERT_NE(line, lines.end());
        // Six to eight moves of each side.
        EXPECT_GE(line->second.size(), 12u);
        EXPECT_LE(line->second.size(), 16u);
        int side = white;
        ASSERT_TRUE(loadFen(startFen, side));
        int halfmoves = 0, moveNumber = 1;
        for (const std::string& san : line->second) {
            ASSERT_TRUE(playStandardMove(side, san, halfmoves)) << san;
            if (side == black) ++moveNumber;
            side = opposingSide[side];
        }
        char fen[100];
        writeFen(side, halfmoves, moveNumber, fen, sizeof fen);
        EXPECT_EQ(position.fen, fen);
        EXPECT_TRUE(seen.insert(position.position).second) << "a second time";
    }
}

}  // namespace
