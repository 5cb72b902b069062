// The real program plays a whole game against itself ("depth", 3, "both") and
// is then told to quit. Every move it announces is replayed on a board here:
// each must be legal, and the end of the game must be what the program says.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "board/board.h"
#include "e2e.h"
#include "engine/engine.h"
#include "game/game.h"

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

std::string coordinates(const MoveNode& node) {
    std::string text{char('a' + (node.from & 7)), char('1' + (node.from >> 3)),
                     char('a' + (node.to & 7)), char('1' + (node.to >> 3))};
    if (node.flags & promoteFlag) text += " pnbrqk"[node.flags & promoteKindMask];
    return text;
}

// The console shows a promotion without its letter (the text of the move is made
// with the pawn already gone from its square); the game's record in PGN names the
// piece. The letters of the record's promotions, in the order they were played.
std::string promotionLetters(const std::string& pgn) {
    std::string letters;
    const size_t moves = pgn.find("\n\n");
    if (moves == std::string::npos) return letters;
    for (size_t at = pgn.find('=', moves); at != std::string::npos; at = pgn.find('=', at + 1)) {
        if (at + 1 < pgn.size() && std::strchr("QRBN", pgn[at + 1]) != nullptr)
            letters += char(pgn[at + 1] - 'A' + 'a');
    }
    return letters;
}

bool attacked(int side) {
    return squareAttacked(pieceRoster[side][0], opposingSide[side]) != 0;
}

// Plays the move with this coordinate text for side if it is legal.
bool playLegal(int side, const std::string& text) {
    plyFirstNode[2] = 0;
    MoveList(side, 2);
    for (int i = plyFirstNode[2]; i < plyFirstNode[3]; ++i) {
        const MoveNode node = moveTree[i];
        if (coordinates(node) != text) continue;
        UndoValues undo;
        int16_t change;
        applyMove(side, node, undo, change);
        if (!attacked(side)) return true;
        retractMove(side, node, undo);
        return false;
    }
    return false;
}

bool hasLegalMove(int side) {
    plyFirstNode[2] = 0;
    MoveList(side, 2);
    for (int i = plyFirstNode[2]; i < plyFirstNode[3]; ++i) {
        const MoveNode node = moveTree[i];
        UndoValues undo;
        int16_t change;
        applyMove(side, node, undo, change);
        const bool legal = !attacked(side);
        retractMove(side, node, undo);
        if (legal) return true;
    }
    return false;
}

std::string boardKey(int side) {
    std::string key(65, ' ');
    for (int q = 0; q < 64; ++q) key[q] = char(squareSide[q] * 8 + squarePiece[q]);
    key[64] = char(side);
    return key;
}

TEST(SelfPlay, DepthThreeGameRunsToItsEnd) {
    const std::string home = makeTemporaryFolder();
    const RunResult run =
        runProgram(PAWNLORE_BINARY, {"99999"}, "depth\n3\nboth\nquit\n", home, 300, -1, home);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");

    startEngine(EngineFiles::none);
    fillPositionCodes();
    int side = -1;
    ASSERT_TRUE(loadFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", side));
    gameLogLength = 0;

    const std::vector<std::string> moves = announcedMoves(run.out);
    ASSERT_FALSE(moves.empty());
    const std::string letters = promotionLetters(readFile(home + "/chess.pgn"));
    size_t promotions = 0;
    std::map<std::string, int> seen;
    int sinceIrreversible = 0;
    int played = 0;
    for (size_t i = 0; i < moves.size(); ++i) {
        if (moves[i].empty()) {
            ASSERT_EQ(i + 1, moves.size()) << "only the last announcement may have no move";
            break;
        }
        ++seen[boardKey(side)];
        const int from = (moves[i][1] - '1') * 8 + (moves[i][0] - 'a');
        const int to = (moves[i][3] - '1') * 8 + (moves[i][2] - 'a');
        const bool irreversible = squarePiece[from] == pawn || squareSide[to] != neutral ||
                                  (squarePiece[from] == king && (to - from == 2 || from - to == 2));
        std::string move = moves[i];
        if (squarePiece[from] == pawn && (to >> 3 == 0 || to >> 3 == 7) && move.size() == 4) {
            ASSERT_LT(promotions, letters.size()) << "ply " << i + 1 << ": no piece in the record";
            move += letters[promotions++];
        }
        ASSERT_TRUE(playLegal(side, move)) << "ply " << i + 1 << ": " << move;
        sinceIrreversible = irreversible ? 0 : sinceIrreversible + 1;
        ++played;
        side = opposingSide[side];
    }

    // The result line of the last move tells how the game ended.
    const size_t last = run.out.rfind("My move is: ");
    const size_t prompt = run.out.find("Your move is? ", last);
    ASSERT_NE(prompt, std::string::npos) << "the human is asked again after the game";
    const std::string ending = run.out.substr(last, prompt - last);
    if (ending.find("Computer mates!") != std::string::npos) {
        EXPECT_TRUE(attacked(side));
        EXPECT_FALSE(hasLegalMove(side));
    } else if (ending.find("Drawn game!") != std::string::npos) {
        const bool stalemate = !attacked(side) && !hasLegalMove(side);
        ++seen[boardKey(side)];
        bool repetition = false;
        for (const auto& [key, count] : seen) repetition = repetition || count >= 3;
        EXPECT_TRUE(stalemate || repetition || sinceIrreversible >= 99)
            << "a draw by stalemate, repetition or the move count";
    } else {
        EXPECT_EQ(played, 471) << "the game ends at 470 plies";
    }
    EXPECT_EQ(run.out.find("Computer mates!", prompt), std::string::npos);
    EXPECT_EQ(run.out.find("My move is: ", prompt), std::string::npos) << "no move after the end";

    // The listing at the exit holds the same game.
    const std::string listing = readFile(home + "/chess.lst");
    size_t at = 0;
    for (int i = 0; i < played; ++i) {
        at = listing.find(" " + moves[i] + " ", at);
        ASSERT_NE(at, std::string::npos) << "ply " << i + 1 << " in the listing";
        ++at;
    }
    const std::string screenEnd = "\x1b[24;1H";
    ASSERT_GE(run.out.size(), screenEnd.size());
    EXPECT_EQ(run.out.substr(run.out.size() - screenEnd.size()), screenEnd);
}

// The fields of the listing's entry for the ply: move, score, depth, nodes, time.
std::vector<std::string> listedPly(const std::string& listing, int ply) {
    std::vector<std::string> words;
    size_t at = listing.find("time\n");
    if (at == std::string::npos) return words;
    std::string word;
    for (char c : listing.substr(at + 5)) {
        if (c == ' ' || c == '\n') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (words.size() < size_t(5 * ply)) return {};
    return std::vector<std::string>(words.begin() + 5 * (ply - 1), words.begin() + 5 * ply);
}

// Thinking on the human's time (-a): the computer ponders the reply it expects
// (e2e3 after a new game) until the interrupt stops it. When the human then
// plays that move the pondered search goes on and its move comes at once, from
// a deeper search than the depth now set; any other move starts afresh.
TEST(SelfPlay, PonderingIsInterruptedAndContinued) {
    struct Case {
        const char* humanMove;
        bool continued;
    };
    for (const Case& c : {Case{"e2e3", true}, Case{"e2e4", false}}) {
        const std::string home = makeTemporaryFolder();
        const std::string input = std::string("depth\n2\n") + c.humanMove + "\nquit\n";
        // The interrupt comes once the pondering search is at its fourth iteration.
        const RunResult run = runProgramInterruptedOnce(PAWNLORE_BINARY, {"-a", "99999"}, input,
                                                        home, "\033[4;46HDepth= 4 ", 120, home);
        ASSERT_EQ(run.status, 0) << c.humanMove;
        const std::vector<std::string> moves = announcedMoves(run.out);
        ASSERT_EQ(moves.size(), 1u) << c.humanMove;

        startEngine(EngineFiles::none);
        fillPositionCodes();
        int side = -1;
        ASSERT_TRUE(loadFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", side));
        gameLogLength = 0;
        ASSERT_TRUE(playLegal(white, c.humanMove));
        EXPECT_TRUE(playLegal(black, moves[0])) << moves[0];

        const std::vector<std::string> reply = listedPly(readFile(home + "/chess.lst"), 2);
        ASSERT_EQ(reply.size(), 5u);
        EXPECT_EQ(reply[0], moves[0]);
        if (c.continued) {
            EXPECT_GE(std::stoi(reply[2]), 3) << "the depth of the pondered search";
        } else {
            EXPECT_EQ(reply[2], "2");
        }
    }
}

}  // namespace
