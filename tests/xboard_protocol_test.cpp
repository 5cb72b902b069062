// The xboard program through its pipes: feature negotiation, ping ordering, moves
// in and out, positions, take-backs, results, thinking output, and commands that
// arrive while it thinks.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "e2e.h"
#include "xboard_engine.h"

namespace {

#define PAWNLORE_MIDDLEGAME "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8"

constexpr const char* startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

class XboardTest : public ::testing::Test {
   protected:
    void SetUp() override { folder_ = makeTemporaryFolder(); }
    void TearDown() override {
        if (engine_) {
            // Whatever a test did, the GUI never sees terminal control sequences.
            EXPECT_EQ(engine_->transcript().find('\x1b'), std::string::npos);
        }
    }
    XboardEngine& engine() {
        if (!engine_) engine_ = std::make_unique<XboardEngine>(folder_);
        return *engine_;
    }
    // Sends the commands, then waits for "move"; returns its move or "" on time-out.
    std::string moveAfter(const std::vector<std::string>& commands, long long timeoutMs = 30000,
                          std::vector<std::string>* before = nullptr) {
        for (const std::string& c : commands) engine().send(c);
        auto line = engine().waitFor("move ", timeoutMs, before);
        return line ? line->substr(5) : std::string();
    }
    // Whether a move is accepted in force mode: nothing is said before the pong.
    bool accepted(const std::string& move) {
        auto lines = engine().exchange({"usermove " + move});
        return lines.empty();
    }
    // A thinking line of post: ply, score, centiseconds, nodes and the line.
    static bool isThinking(const std::string& line, std::smatch* fields = nullptr) {
        static const std::regex format(R"((\d+) (-?\d+) (\d+) (\d+)( .*)?)");
        std::smatch unused;
        return std::regex_match(line, fields ? *fields : unused, format);
    }
    static int plyOf(const std::string& line) {
        std::smatch fields;
        return isThinking(line, &fields) ? std::stoi(fields[1]) : -1;
    }
    static std::vector<std::string> withoutThinking(const std::vector<std::string>& lines) {
        std::vector<std::string> rest;
        for (const std::string& line : lines)
            if (!isThinking(line)) rest.push_back(line);
        return rest;
    }
    // The next line, which must be a thinking line (with post on): a search is under way and
    // has finished an iteration. Anything else, or nothing in time, is returned for the message.
    std::string nextThinkingLine(long long timeoutMs = 30000) {
        auto line = engine().readLine(timeoutMs);
        return line ? *line : std::string("<nothing>");
    }
    // Waits until the search has thought for at least centiseconds and finished an iteration
    // then; returns that line, or what came instead.
    std::string thinkingLineAfter(int centiseconds, long long timeoutMs = 30000) {
        const long long end = testClockMs() + timeoutMs;
        for (;;) {
            std::string line = nextThinkingLine(end - testClockMs());
            std::smatch fields;
            if (!isThinking(line, &fields) || std::stoi(fields[3]) >= centiseconds) return line;
        }
    }
    std::string folder_;
    std::unique_ptr<XboardEngine> engine_;
};

TEST_F(XboardTest, AnswersProtover2WithTheFeaturesItImplements) {
    engine().send("xboard");
    engine().send("protover 2");
    auto line = engine().readLine(10000);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->rfind("feature ", 0), 0u);
    for (const char* feature : {"myname=\"Pawnlore\"",
                                "setboard=1",
                                "usermove=1",
                                "ping=1",
                                "playother=1",
                                "san=0",
                                "time=1",
                                "draw=1",
                                "sigint=0",
                                "sigterm=0",
                                "reuse=1",
                                "analyze=1",
                                "colors=0",
                                "name=0",
                                "memory=1",
                                "option=\"Classic -check 0\"",
                                "option=\"Random -check 0\"",
                                "option=\"NewSearch -check 1\"",
                                "option=\"NetEval -check 1\"",
                                "option=\"EvalFile -file \""})
        EXPECT_NE(line->find(std::string(" ") + feature), std::string::npos) << feature;
    // done=1 closes the negotiation, after every other feature.
    EXPECT_EQ(line->substr(line->size() - 7), " done=1");
    EXPECT_EQ(engine().exchange({}), std::vector<std::string>{});
}

TEST_F(XboardTest, MemorySizesTheTableAndTheEnginePlaysOn) {
    EXPECT_EQ(engine().exchange({"new", "memory 8"}), std::vector<std::string>{});
    EXPECT_EQ(engine().exchange({"memory 0"}), std::vector<std::string>{});
    for (const char* bad : {"memory", "memory lots", "memory -3", "memory 12 MB"}) {
        const auto lines = engine().exchange({bad});
        ASSERT_EQ(lines.size(), 1u) << bad;
        EXPECT_EQ(lines[0].rfind("Error (bad memory size): ", 0), 0u) << lines[0];
    }
    EXPECT_FALSE(moveAfter({"memory 4", "sd 3", "usermove e2e4"}).empty());
}

TEST_F(XboardTest, StartsSilentlyAndIgnoresWhatGuisSendInPassing) {
    // Nothing before the first answer: no board, no menu, no escape sequences.
    auto lines =
        engine().exchange({"xboard", "accepted setboard", "rejected colors", "variant normal",
                           "name Someone", "rating 2100 1900", "computer", "ics -", "time 30000",
                           "otim 30000", "random", "hard", "easy", "post", "nopost", "."});
    EXPECT_EQ(lines, std::vector<std::string>{});
    EXPECT_EQ(engine().transcript(), "pong 1\n");
}

TEST_F(XboardTest, RefusesUnknownCommandsAndBadArguments) {
    auto lines =
        engine().exchange({"frobnicate now", "sd zero", "sd 0", "st 0", "st x", "level 40 x 0",
                           "level 40 5", "time lots", "ping x", "variant crazyhouse", "edit"});
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "Error (unknown command): frobnicate");
    for (size_t i = 1; i < lines.size() - 1; ++i)
        EXPECT_EQ(lines[i].rfind("Error (", 0), 0u) << lines[i];
    EXPECT_EQ(lines.back(), "Error (unknown command): edit");
}

// The thinking lines, without their times, of a fixed-depth search of a middlegame
// position after the commands.
std::vector<std::string> thinkingAfter(const std::string& folder,
                                       const std::vector<std::string>& commands,
                                       const std::string& fen = PAWNLORE_MIDDLEGAME,
                                       int depth = 5) {
    XboardEngine engine(folder);
    for (const std::string& c : commands) engine.send(c);
    for (const std::string& c : {std::string("post"), "sd " + std::to_string(depth),
                                 std::string("force"), "setboard " + fen, std::string("go")})
        engine.send(c);
    std::vector<std::string> before;
    EXPECT_TRUE(engine.waitFor("move ", 60000, &before));
    static const std::regex time(R"(^(\S+ \S+) \S+ )");
    for (std::string& line : before) line = std::regex_replace(line, time, "$1 ");
    return before;
}

TEST_F(XboardTest, PlaysTheModernSearchUnlessTheClassicOptionIsOn) {
    const std::vector<std::string> modern = thinkingAfter(folder_, {"new"});
    const std::vector<std::string> chosen = thinkingAfter(folder_, {"new", "option Classic=0"});
    const std::vector<std::string> classic = thinkingAfter(folder_, {"new", "option Classic=1"});
    ASSERT_EQ(modern.size(), 5u);
    EXPECT_EQ(modern, chosen);
    ASSERT_EQ(classic.size(), 5u);
    // The same depths, searched with different pruning: the node counts differ.
    EXPECT_NE(modern.back(), classic.back());
    EXPECT_EQ(modern.back().substr(0, 2), classic.back().substr(0, 2));
}

TEST_F(XboardTest, TheModernSearchSeesNoMateWhereThereIsNone) {
    // Quiet openings where a pass in the search once let the reply's move list
    // overwrite the list of an earlier ply: every score stays a plain score.
    for (const char* fen : {"rnbqkbnr/ppppp1pp/5p2/8/8/N7/PPPPPPPP/R1BQKBNR w KQkq - 0 2",
                            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"}) {
        const std::vector<std::string> lines = thinkingAfter(folder_, {"new"}, fen, 9);
        ASSERT_EQ(lines.size(), 9u) << fen;
        for (const std::string& line : lines) {
            const int score = std::stoi(line.substr(line.find(' ') + 1));
            EXPECT_LT(std::abs(score), 1000) << fen << ": " << line;
        }
    }
}

TEST_F(XboardTest, RandomIsIgnoredAndTheRandomOptionTurnsNoiseOn) {
    const std::vector<std::string> plain = thinkingAfter(folder_, {"new"});
    EXPECT_EQ(thinkingAfter(folder_, {"new", "random"}), plain);
    EXPECT_EQ(thinkingAfter(folder_, {"random", "new", "random"}), plain);
    EXPECT_NE(thinkingAfter(folder_, {"option Random=1", "new"}), plain);
}

TEST_F(XboardTest, RefusesUnknownOptionsAndValues) {
    auto lines = engine().exchange(
        {"option Classic=1", "option Random=0", "option Hash=64", "option Classic=yes", "option"});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Error (unknown option): option Hash=64");
    EXPECT_EQ(lines[1], "Error (bad option value): option Classic=yes");
    EXPECT_EQ(lines[2], "Error (bad option): option");
}

TEST_F(XboardTest, RefusesAnOverlongLineAndGoesOn) {
    const std::string longLine = "setboard " + std::string(5000, 'p');
    auto lines = engine().exchange({"new", "force", longLine, std::string(3000, 'x')});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Error (command too long): setboard");
    EXPECT_EQ(lines[1].rfind("Error (command too long): xxx", 0), 0u);
    EXPECT_TRUE(accepted("e2e4"));
}

TEST_F(XboardTest, PongComesAfterTheMoveOfTheCommandsBeforeIt) {
    // All sent at once: the reply to e2e4 belongs to the commands before the ping.
    std::vector<std::string> before;
    for (const char* c : {"xboard", "new", "sd 3", "usermove e2e4", "ping 41"}) engine().send(c);
    auto pong = engine().waitFor("pong 41", 30000, &before);
    ASSERT_TRUE(pong);
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(before[0].rfind("move ", 0), 0u);
    TestBoard board;
    ASSERT_TRUE(board.play("e2e4"));
    EXPECT_TRUE(board.isLegal(before[0].substr(5))) << before[0];
}

TEST_F(XboardTest, GoMakesTheEngineMoveForTheSideToMove) {
    std::string move = moveAfter({"new", "force", "usermove e2e4", "usermove e7e5", "sd 3", "go"});
    TestBoard board;
    ASSERT_TRUE(board.play("e2e4"));
    ASSERT_TRUE(board.play("e7e5"));
    EXPECT_TRUE(board.isLegal(move)) << move;
    // The engine now plays White: after Black's reply it moves again.
    ASSERT_TRUE(board.play(move));
    const std::string reply = board.legalMoves().front();
    ASSERT_TRUE(board.play(reply));
    std::string second = moveAfter({"usermove " + reply});
    EXPECT_TRUE(board.isLegal(second)) << second;
}

TEST_F(XboardTest, PlayotherMakesTheEngineTakeTheSideNotOnMove) {
    // White to move, the engine takes Black and waits for White's move.
    auto lines = engine().exchange({"new", "force", "sd 2", "playother"});
    EXPECT_EQ(lines, std::vector<std::string>{});
    std::string move = moveAfter({"usermove d2d4"});
    TestBoard board;
    ASSERT_TRUE(board.play("d2d4"));
    EXPECT_TRUE(board.isLegal(move)) << move;
}

struct MateCase {
    const char* fen;
    const char* mate;
    const char* result;
};

TEST_F(XboardTest, PlaysTheMateInOneAndSaysTheResult) {
    const MateCase cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", "1-0 {White mates}"},
        {"r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", "a8a1", "0-1 {Black mates}"},
        // A promotion that mates: the letter is part of the move.
        {"7k/4P1pp/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", "1-0 {White mates}"},
    };
    for (const MateCase& c : cases) {
        std::vector<std::string> before;
        std::string move = moveAfter(
            {"new", "force", std::string("setboard ") + c.fen, "sd 4", "go"}, 30000, &before);
        EXPECT_EQ(move, c.mate) << c.fen;
        auto result = engine().readLine(10000);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, c.result);
        // The game is over: the engine no longer moves, whatever it is told.
        EXPECT_EQ(engine().exchange({"go"}), std::vector<std::string>{c.result});
    }
}

TEST_F(XboardTest, SaysTheResultThatTheOpponentsMoveBrings) {
    struct Case {
        const char* fen;
        std::vector<std::string> moves;
        const char* result;
    };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {"a1a8"}, "1-0 {White mates}"},
        {"7k/8/6Q1/8/8/8/8/K7 w - - 0 1", {"g6f7"}, "1/2-1/2 {Stalemate}"},
        {"7k/8/8/8/8/8/R7/K7 w - - 99 80", {"a2b2"}, "1/2-1/2 {Draw by fifty move rule}"},
        {"7k/8/8/8/8/8/3p4/KN6 w - - 0 1", {"b1d2"}, "1/2-1/2 {Insufficient material}"},
        // The start position for the third time, by knight moves.
        {startFen,
         {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"},
         "1/2-1/2 {Draw by repetition}"},
    };
    for (const Case& c : cases) {
        // The engine plays Black; the last move is White's or, by repetition, Black's.
        engine().exchange({"new", "force", std::string("setboard ") + c.fen});
        for (size_t i = 0; i + 1 < c.moves.size(); ++i) ASSERT_TRUE(accepted(c.moves[i]));
        engine().exchange({"playother"});
        auto lines = engine().exchange({"usermove " + c.moves.back()});
        EXPECT_EQ(lines, std::vector<std::string>{c.result}) << c.fen;
        // Finished: asked to move, the engine only repeats the result.
        EXPECT_EQ(engine().exchange({"go"}), std::vector<std::string>{c.result});
    }
}

TEST_F(XboardTest, AskedToMoveInAFinishedPositionItSaysTheResult) {
    const MateCase cases[] = {
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "", "1-0 {White mates}"},
        {"7k/5Q2/8/8/8/8/8/K7 b - - 0 1", "", "1/2-1/2 {Stalemate}"},
    };
    for (const MateCase& c : cases) {
        auto lines = engine().exchange({"new", "force", std::string("setboard ") + c.fen, "go"});
        EXPECT_EQ(lines, std::vector<std::string>{c.result}) << c.fen;
    }
}

TEST_F(XboardTest, RefusesIllegalMovesAndKeepsThePosition) {
    engine().exchange({"new", "force"});
    ASSERT_TRUE(accepted("e2e4"));
    // Black to move now.
    for (const char* bad :
         {"e2e5", "d2d4", "e7e4", "e7e5q", "e8e7", "z9z9", "e7", "e7e5e7", "E7E5", "e1g1", "o-o"}) {
        auto lines = engine().exchange({std::string("usermove ") + bad});
        EXPECT_EQ(lines, std::vector<std::string>{std::string("Illegal move: ") + bad});
    }
    // Still the position after e2e4 with Black to move.
    EXPECT_TRUE(accepted("e7e5"));
    EXPECT_FALSE(accepted("e7e5"));
}

TEST_F(XboardTest, AcceptsCastlingPromotionAndEnPassantInCoordinates) {
    engine().exchange({"new", "force", "setboard r3k2r/8/8/3pP3/8/8/1p6/R3K2R w KQkq d6 0 1"});
    ASSERT_TRUE(accepted("e5d6"));  // en passant: the pawn on d5 is gone
    EXPECT_FALSE(accepted("d5d4"));
    ASSERT_TRUE(accepted("e8c8"));   // Black castles long
    ASSERT_TRUE(accepted("e1g1"));   // White castles short
    ASSERT_TRUE(accepted("b2a1n"));  // a capture that promotes to a knight
    ASSERT_TRUE(accepted("f1f8"));   // the rook went to f1 with the king
    ASSERT_TRUE(accepted("d8f8"));
    ASSERT_TRUE(accepted("g1g2"));
    EXPECT_FALSE(accepted("a1a2"));  // a knight, not a queen
    EXPECT_TRUE(accepted("a1c2"));
}

TEST_F(XboardTest, RefusesIllegalPositionsAndKeepsTheOldOne) {
    engine().exchange({"new", "force"});
    ASSERT_TRUE(accepted("e2e4"));
    for (const char* bad : {"", "garbage", "8/8/8/8/8/8/8/8 w - - 0 1",
                            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
                            "4k3/8/8/8/8/8/8/R3K3 w K - 0 1",
                            // The side not to move is in check.
                            "4k3/8/8/8/8/8/8/4R1K1 w - - 0 1",
                            "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                            "pnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"}) {
        auto lines = engine().exchange({std::string("setboard ") + bad});
        EXPECT_EQ(lines, std::vector<std::string>{"tellusererror Illegal position"}) << bad;
    }
    // The board is still after 1. e4, but the GUI's game is not: every move is
    // refused until a position is set.
    EXPECT_EQ(engine().exchange({"usermove c7c5"}), std::vector<std::string>{"Illegal move: c7c5"});
    engine().exchange({"setboard " + std::string(startFen)});
    EXPECT_TRUE(accepted("e2e4"));
}

TEST_F(XboardTest, AfterARefusedPositionItRefusesMovesAndDoesNotMove) {
    auto lines = engine().exchange(
        {"new", "force", "sd 3", "setboard 4k3/8/8/8/8/8/8/4KK2 w - - 0 1", "e2e4", "go"});
    EXPECT_EQ(lines,
              (std::vector<std::string>{"tellusererror Illegal position", "Illegal move: e2e4"}));
    // new starts a game that is played again.
    std::string move = moveAfter({"new", "usermove e2e4"});
    TestBoard board;
    ASSERT_TRUE(board.play("e2e4"));
    EXPECT_TRUE(board.isLegal(move)) << move;
}

TEST_F(XboardTest, SetboardOnlySetsThePositionAndGoPlaysOneSide) {
    // Black to move and the engine plays Black since new: it still waits for go,
    // and after go it plays Black's move only.
    auto lines = engine().exchange(
        {"new", "sd 3", "setboard rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"});
    EXPECT_EQ(lines, std::vector<std::string>{});
    lines = engine().exchange({"go"});
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].rfind("move ", 0), 0u);
    TestBoard board;
    ASSERT_TRUE(board.play("e2e4"));
    EXPECT_TRUE(board.isLegal(lines[0].substr(5))) << lines[0];
    // The opponent's move after a setboard is answered as usual.
    engine().exchange({"setboard " + std::string(startFen)});
    std::string reply = moveAfter({"usermove d2d4"});
    TestBoard other;
    ASSERT_TRUE(other.play("d2d4"));
    EXPECT_TRUE(other.isLegal(reply)) << reply;
}

TEST_F(XboardTest, PongWaitsForTheMoveAfterADroppedSearch) {
    const std::string fen = "r2q1rk1/pp2bppp/2n1bn2/2pp4/3P4/2N1PN2/PP2BPPP/R1BQ1RK1 w - - 0 9";
    // A minute to think, so that the search still runs when the next commands come.
    engine().exchange({"st 60", "post", "force", "setboard " + fen});
    engine().send("go");
    std::string thinking = nextThinkingLine();
    ASSERT_TRUE(isThinking(thinking)) << thinking;
    // One write: the first force drops the search, the go asks for a new move.
    engine().send("force\nsetboard " + fen + "\nst 1\ngo\nping 1");
    std::vector<std::string> before;
    auto pong = engine().waitFor("pong 1", 30000, &before);
    ASSERT_TRUE(pong);
    before = withoutThinking(before);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].rfind("move ", 0), 0u) << before[0];

    // The same while thinking on a move of the opponent.
    engine().exchange({"new", "st 60"});
    engine().send("usermove d2d4");
    thinking = nextThinkingLine();
    ASSERT_TRUE(isThinking(thinking)) << thinking;
    engine().send("new\nst 1\nping 3\ne2e4\nping 4");
    before.clear();
    pong = engine().waitFor("pong 4", 30000, &before);
    ASSERT_TRUE(pong);
    before = withoutThinking(before);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0], "pong 3");
    EXPECT_EQ(before[1].rfind("move ", 0), 0u) << before[1];
}

TEST_F(XboardTest, AStoppingCommandBehindAPingKeepsTheMoveBeforeThePong) {
    engine().exchange({"new", "post", "st 60"});
    engine().send("usermove e2e4");
    const std::string thinking = nextThinkingLine();
    ASSERT_TRUE(isThinking(thinking)) << thinking;
    engine().send("ping 1\nforce");
    std::vector<std::string> before;
    auto pong = engine().waitFor("pong 1", 20000, &before);
    ASSERT_TRUE(pong);
    before = withoutThinking(before);
    ASSERT_EQ(before.size(), 1u);
    TestBoard board;
    ASSERT_TRUE(board.play("e2e4"));
    ASSERT_EQ(before[0].rfind("move ", 0), 0u);
    EXPECT_TRUE(board.isLegal(before[0].substr(5))) << before[0];
    // The force took effect after the move: White's move is not answered.
    ASSERT_TRUE(board.play(before[0].substr(5)));
    EXPECT_TRUE(accepted(board.legalMoves().front()));
}

TEST_F(XboardTest, AFloodOfLinesBehindAPingKeepsTheMoveBeforeThePong) {
    engine().exchange({"new", "st 60"});
    // More lines than the engine keeps waiting: it must take them, and the ping
    // among them still waits for the move.
    std::string flood = "usermove e2e4\nping 1";
    for (int i = 0; i < 300; ++i) flood += "\notim 100";
    engine().send(flood);
    std::vector<std::string> before;
    auto pong = engine().waitFor("pong 1", 20000, &before);
    ASSERT_TRUE(pong);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].rfind("move ", 0), 0u) << before[0];
}

TEST_F(XboardTest, AtTheEndOfInputAPingStillComesAfterItsMove) {
    engine().send("new\nst 60\ne2e4\nping 1");
    engine().closeInput();
    std::vector<std::string> before;
    auto pong = engine().waitFor("pong 1", 20000, &before);
    ASSERT_TRUE(pong);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].rfind("move ", 0), 0u) << before[0];
    EXPECT_EQ(engine().waitExit(20000), 0);
}

TEST_F(XboardTest, ControlBytesAreNeverEchoedAndANulSpoilsTheWholeLine) {
    engine().exchange({"new", "force"});
    const std::string nul("e2e4\0junk", 9);
    auto lines = engine().exchange({"\x1b[31mred", "usermove \x1b[0m", nul, "usermove e2e4 "});
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Error (unknown command): ?[31mred", "Illegal move: ?[0m",
                                        "Error (unknown command): e2e4?junk"}));
    // The move with a blank after it was played: Black is to move.
    EXPECT_FALSE(accepted("d2d4"));
    EXPECT_TRUE(accepted("e7e5"));
}

TEST_F(XboardTest, UndoAndRemoveTakeMovesBack) {
    engine().exchange({"new", "force"});
    EXPECT_EQ(engine().exchange({"undo"}).size(), 1u);  // nothing to take back
    for (const char* m : {"e2e4", "e7e5", "g1f3"}) ASSERT_TRUE(accepted(m));
    EXPECT_EQ(engine().exchange({"undo"}), std::vector<std::string>{});
    ASSERT_TRUE(accepted("f1c4"));  // White to move again after e2e4 e7e5
    EXPECT_EQ(engine().exchange({"remove"}), std::vector<std::string>{});
    // Back after e2e4: Black to move.
    EXPECT_FALSE(accepted("g1f3"));
    ASSERT_TRUE(accepted("c7c5"));
    EXPECT_EQ(engine().exchange({"remove"}), std::vector<std::string>{});
    EXPECT_EQ(engine().exchange({"remove"}).size(), 1u);  // only the start is left
    EXPECT_TRUE(accepted("d2d4"));
}

TEST_F(XboardTest, RemoveLetsTheOpponentPlayAnotherMoveAgainstTheEngine) {
    std::string first = moveAfter({"new", "sd 2", "usermove e2e4"});
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(engine().exchange({"remove"}), std::vector<std::string>{});
    std::string second = moveAfter({"usermove d2d4"});
    TestBoard board;
    ASSERT_TRUE(board.play("d2d4"));
    EXPECT_TRUE(board.isLegal(second)) << second;
}

TEST_F(XboardTest, UndoOfTheEnginesMoveGivesItTheOtherSide) {
    std::string first = moveAfter({"new", "sd 2", "usermove e2e4"});
    ASSERT_FALSE(first.empty());
    // Black to move again, and the engine now plays White: it answers Black's move.
    EXPECT_EQ(engine().exchange({"undo"}), std::vector<std::string>{});
    std::string reply = moveAfter({"usermove c7c5"});
    TestBoard board;
    ASSERT_TRUE(board.play("e2e4"));
    ASSERT_TRUE(board.play("c7c5"));
    EXPECT_TRUE(board.isLegal(reply)) << reply;
}

TEST_F(XboardTest, PostShowsOneThinkingLinePerIteration) {
    std::vector<std::string> thinking;
    std::string move = moveAfter({"new", "post", "sd 4", "usermove e2e4"}, 30000, &thinking);
    ASSERT_FALSE(thinking.empty());
    const std::regex format(R"((\d+) (-?\d+) (\d+) (\d+)((?: [a-h][1-8][a-h][1-8][qrbn]?)+))");
    int lastPly = 0;
    std::smatch m;
    for (const std::string& line : thinking) {
        ASSERT_TRUE(std::regex_match(line, m, format)) << line;
        EXPECT_EQ(std::stoi(m[1]), lastPly + 1);
        lastPly = std::stoi(m[1]);
    }
    EXPECT_LE(lastPly, 4);
    // The move played is the first of the last line, which is a legal line.
    ASSERT_TRUE(std::regex_match(thinking.back(), m, format));
    std::string line = m[5];
    EXPECT_EQ(line.substr(1, move.size()), move);
    TestBoard board;
    ASSERT_TRUE(board.play("e2e4"));
    for (size_t at = 1; at < line.size(); at = line.find(' ', at) + 1) {
        std::string step = line.substr(at, line.find(' ', at) - at);
        ASSERT_TRUE(board.play(step)) << line;
        if (line.find(' ', at) == std::string::npos) break;
    }
    // nopost: the next move comes alone.
    std::vector<std::string> quiet;
    TestBoard after;
    ASSERT_TRUE(after.play("e2e4"));
    ASSERT_TRUE(after.play(move));
    const std::string reply = after.legalMoves().front();
    std::string next = moveAfter({"nopost", "usermove " + reply}, 30000, &quiet);
    EXPECT_FALSE(next.empty());
    EXPECT_EQ(quiet, std::vector<std::string>{});
}

TEST_F(XboardTest, MateScoresAreShownAsMovesToMate) {
    // Mate in two: 1. Kf7 Kh7 2. Rh1 mate. Mated in one: whatever Black does, Rc8 mates.
    const struct {
        std::vector<std::string> commands;
        const char* score;
    } cases[] = {
        {{"setboard 7k/8/5K2/8/8/8/8/1R6 w - - 0 1", "go"}, "100002"},
        {{"setboard 7k/pp6/6K1/8/8/8/8/2R5 b - - 0 1", "go"}, "-100001"},
    };
    const std::regex format(R"(\d+ (-?\d+) .*)");
    for (const auto& c : cases) {
        std::vector<std::string> thinking;
        engine().exchange({"new", "force", "post", "sd 5"});
        moveAfter(c.commands, 30000, &thinking);
        ASSERT_FALSE(thinking.empty());
        std::smatch m;
        ASSERT_TRUE(std::regex_match(thinking.back(), m, format)) << thinking.back();
        EXPECT_EQ(m[1], c.score) << thinking.back();
    }
}

TEST_F(XboardTest, QuestionMarkMakesItMoveAtOnce) {
    engine().exchange({"new", "post", "st 60"});
    engine().send("usermove e2e4");
    const std::string thinking = nextThinkingLine();
    ASSERT_TRUE(isThinking(thinking)) << thinking;
    const long long asked = testClockMs();
    engine().send("?");
    auto move = engine().waitFor("move ", 20000);
    ASSERT_TRUE(move);
    // Far less than the minute it was given.
    EXPECT_LT(testClockMs() - asked, 20000);
    TestBoard board;
    ASSERT_TRUE(board.play("e2e4"));
    EXPECT_TRUE(board.isLegal(move->substr(5)));
}

TEST_F(XboardTest, AnIterationCutShortByQuestionMarkIsNotShown) {
    engine().exchange({"new", "post", "st 60"});
    engine().send("usermove e2e4");
    // Once an iteration ends after a second of thinking, the next one takes a while: the
    // lines of the finished iterations are read, and the one running when ? comes is cut
    // short and must not appear as if it had finished.
    const std::string thinking = thinkingLineAfter(100);
    ASSERT_TRUE(isThinking(thinking)) << thinking;
    while (engine().readLine(30)) {
    }
    engine().send("?");
    std::vector<std::string> after;
    auto move = engine().waitFor("move ", 20000, &after);
    ASSERT_TRUE(move);
    EXPECT_EQ(after, std::vector<std::string>{});
}

TEST_F(XboardTest, PonderLinesStartWithTheExpectedReplyAndNopostSilencesThemAtOnce) {
    std::string move = moveAfter({"new", "hard", "post", "st 1", "usermove e2e4"});
    ASSERT_FALSE(move.empty());
    // The lines after the move are those of the pondering.
    const std::string first = nextThinkingLine();
    ASSERT_TRUE(isThinking(first)) << first;
    auto lines = engine().exchange({"hint"}, 10000);
    lines.insert(lines.begin(), first);
    // The hint stops the pondering for a moment; when the ping comes after the hint has
    // been answered, the pondering has begun again and may show lines before the pong.
    const auto hint = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.rfind("Hint: ", 0) == 0; });
    ASSERT_NE(hint, lines.end()) << lines.back();
    const std::string expected = hint->substr(6);
    lines.erase(hint);
    const std::regex format(R"(\d+ -?\d+ \d+ \d+ ([a-h][1-8][a-h][1-8][qrbn]?)( .*)?)");
    int lastShown = 0;
    for (const std::string& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, format)) << line;
        EXPECT_EQ(m[1], expected) << line;
        lastShown = plyOf(line);
    }
    // nopost alone, while the engine goes on pondering: no line once the pong has shown it
    // taken. That iterations did end meanwhile shows when post comes back: the next line
    // shown skips a ply. Until one does, the silence is tried again for eight times as long
    // as the last iteration took, long enough for the next one.
    long long silence = 500;
    for (int round = 0;; ++round) {
        ASSERT_LT(round, 4) << "the pondering ended no iteration while silenced";
        const long long silenced = testClockMs();
        for (const std::string& line : engine().exchange({"nopost"}, 10000)) {
            ASSERT_TRUE(isThinking(line)) << line;
            lastShown = plyOf(line);
        }
        auto shown = engine().readLine(silence);
        ASSERT_FALSE(shown) << "after nopost: " << *shown;
        engine().send("post");
        const std::string next = nextThinkingLine(120000);
        ASSERT_TRUE(isThinking(next)) << next;
        if (plyOf(next) > lastShown + 1) break;
        lastShown = plyOf(next);
        silence = std::max(silence, 8 * (testClockMs() - silenced));
    }
}

TEST_F(XboardTest, QuitWhileThinkingEndsTheProgram) {
    engine().exchange({"new", "post", "st 60"});
    engine().send("usermove e2e4");
    const std::string thinking = nextThinkingLine();
    ASSERT_TRUE(isThinking(thinking)) << thinking;
    engine().send("quit");
    EXPECT_EQ(engine().waitExit(20000), 0);
}

TEST_F(XboardTest, EndOfInputEndsTheProgram) {
    engine().exchange({"new", "post", "st 60"});
    engine().send("usermove e2e4");
    const std::string thinking = nextThinkingLine();
    ASSERT_TRUE(isThinking(thinking)) << thinking;
    engine().closeInput();
    EXPECT_EQ(engine().waitExit(20000), 0);
}

TEST_F(XboardTest, ForceOrNewWhileThinkingDropsTheMove) {
    for (const char* command : {"force", "new"}) {
        engine().exchange({"new", "post", "st 60"});
        engine().send("usermove e2e4");
        const std::string thinking = nextThinkingLine();
        ASSERT_TRUE(isThinking(thinking)) << thinking;
        engine().send(command);
        // The search stops without a move, and the position is what the command says.
        auto lines = engine().exchange({"force"}, 20000);
        EXPECT_EQ(withoutThinking(lines), std::vector<std::string>{}) << command;
        if (std::string(command) == "force") {
            EXPECT_TRUE(accepted("e7e5"));
        } else {
            EXPECT_TRUE(accepted("e2e4"));
        }
    }
}

TEST_F(XboardTest, HintNamesALegalReplyAfterTheEnginesMove) {
    std::string move = moveAfter({"new", "sd 4", "usermove e2e4"});
    ASSERT_FALSE(move.empty());
    auto lines = engine().exchange({"hint"});
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].rfind("Hint: ", 0), 0u);
    TestBoard board;
    ASSERT_TRUE(board.play("e2e4"));
    ASSERT_TRUE(board.play(move));
    EXPECT_TRUE(board.isLegal(lines[0].substr(6))) << lines[0];
}

TEST_F(XboardTest, PondersAndStillAnswersEveryCommand) {
    // With "hard" it thinks while waiting; ping, hint and both the expected and an
    // unexpected reply are answered as usual.
    TestBoard board;
    std::string move = moveAfter({"new", "hard", "post", "sd 6", "usermove e2e4"});
    ASSERT_TRUE(board.play("e2e4"));
    ASSERT_TRUE(board.play(move)) << move;
    // The lines after the move are those of the pondering.
    std::string thinking = nextThinkingLine();
    ASSERT_TRUE(isThinking(thinking)) << thinking;
    auto lines = withoutThinking(engine().exchange({"hint"}, 10000));
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].rfind("Hint: ", 0), 0u);
    const std::string expected = lines[0].substr(6);
    ASSERT_TRUE(board.play(expected)) << expected;
    std::string second = moveAfter({"usermove " + expected});
    ASSERT_TRUE(board.play(second)) << second;
    thinking = nextThinkingLine();
    ASSERT_TRUE(isThinking(thinking)) << thinking;
    // A reply other than the expected one.
    std::vector<std::string> replies = board.legalMoves();
    auto hint = withoutThinking(engine().exchange({"hint"}, 10000));
    std::string other = replies.front();
    if (hint.size() == 1 && hint[0] == "Hint: " + other) other = replies.back();
    ASSERT_TRUE(board.play(other));
    std::string third = moveAfter({"usermove " + other});
    EXPECT_TRUE(board.isLegal(third)) << third;
    // force stops the pondering: no move comes, and no line once the pong is there.
    EXPECT_EQ(withoutThinking(engine().exchange({"force"}, 10000)), std::vector<std::string>{});
    EXPECT_EQ(engine().exchange({}, 10000), std::vector<std::string>{});
}

}  // namespace
