// The one-line reply to a typed word that is no move and no command word: "Illegal Move!!"
// for a word in the form of a move, "Unknown command: WORD" for anything else, while the
// command words keep doing what they did and show nothing of the kind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/board.h"
#include "book/book.h"
#include "console_capture.h"
#include "console_process.h"
#include "display/display.h"
#include "engine/engine.h"
#include "game/game.h"
#include "search/search.h"

namespace {

const std::string prompt = at(46, 19) + "Your move is? " + clearLine;

std::string messageLine(const std::string& text) {
    return at(46, 6) + text + clearLine;
}

class ConsoleReplies : public ::testing::Test {
   protected:
    static void SetUpTestSuite() {
        startEngine(EngineFiles::none);
        setConsoleHandler(askAbort);
    }
    void SetUp() override {
        fakeNow = 7000;
        setTimeOfDaySource(fakeTimeOfDay);
        gameClock = GameClock{};
        gameClock.secondsPerMove = 5;  // no level menu at a new game
        bookLines = nullptr;
        playFlags.timeUp = 0;
        captureOutput([] { resetGame(); });
    }
    void TearDown() override {
        setTimeOfDaySource(nullptr);
        setConsoleInput(nullptr);
        ignoreInterrupt();
    }
    // One human turn reading from script.
    std::string turn(const std::string& script) {
        setConsoleInput(script.c_str());
        return captureOutput([] { readCommand(); });
    }
};

// The whole record of a position: the board, the side flags and both hashes.
struct Position {
    int16_t piece[64], side[64];
    uint32_t key, check;
    int16_t logLength, enPassant;
};

Position positionNow() {
    Position p;
    std::memcpy(p.piece, squarePiece, sizeof p.piece);
    std::memcpy(p.side, squareSide, sizeof p.side);
    p.key = positionKey;
    p.check = positionCheck;
    p.logLength = gameLogLength;
    p.enPassant = enPassantSquare;
    return p;
}

bool samePosition(const Position& a, const Position& b) {
    return std::memcmp(a.piece, b.piece, sizeof a.piece) == 0 &&
           std::memcmp(a.side, b.side, sizeof a.side) == 0 && a.key == b.key &&
           a.check == b.check && a.logLength == b.logLength && a.enPassant == b.enPassant;
}

TEST_F(ConsoleReplies, AWordThatIsNoMoveAndNoCommandGetsOneLine) {
    struct Case {
        std::string word;
        std::string reply;
    };
    const Case cases[] = {
        // In the form of a move, but no move of White's here.
        {"e4e6", "Illegal Move!!"},
        {"Nf9", "Illegal Move!!"},
        {"e5", "Illegal Move!!"},
        {"a1a1", "Illegal Move!!"},
        {"Qxf7+", "Illegal Move!!"},
        {"Bc4", "Illegal Move!!"},
        {"N2f3", "Illegal Move!!"},
        {"Ngd2", "Illegal Move!!"},
        {"ed", "Illegal Move!!"},
        {"exd5", "Illegal Move!!"},
        {"e8=Q", "Illegal Move!!"},
        {"b7b8n", "Illegal Move!!"},
        {"o-o", "Illegal Move!!"},
        {"O-O-O", "Illegal Move!!"},
        {"0-0", "Illegal Move!!"},
        // Anything else.
        {"foo", "Unknown command: foo"},
        {"Ni3", "Unknown command: Ni3"},
        {"e2e4e6", "Unknown command: e2e4e6"},
        {"Ng1e2", "Unknown command: Ng1e2"},  // no form the program reads
        {"x", "Unknown command: x"},
        {"Quit", "Unknown command: Quit"},
        {"HELP", "Unknown command: HELP"},
        {"rv", "Unknown command: rv"},
        {"stars", "Unknown command: stars"},
        {"o-o-o-o", "Unknown command: o-o-o-o"},
        {"Pe4", "Unknown command: Pe4"},  // a pawn move has no letter
        // Sixteen characters are shown whole; a longer word is cut.
        {"abcdefghijklmnop", "Unknown command: abcdefghijklmnop"},
        {"abcdefghijklmnopq", "Unknown command: abcdefghijklm..."},
        {std::string(79, 'z'), "Unknown command: zzzzzzzzzzzzz..."},
        // What the terminal cannot show as it stands is a question mark.
        {"a\x01z\x7f", "Unknown command: a?z?"},
        {"\xc3\xa9t\xc3\xa9", "Unknown command: ??t??"},
    };
    for (const Case& c : cases) {
        SetUp();
        const Position before = positionNow();
        const PlayFlags flags = playFlags;
        const std::string output = turn(c.word + "\nquit\n");
        EXPECT_NE(output.find(prompt + messageLine(c.reply) + prompt), std::string::npos)
            << c.word << "\n"
            << ::testing::PrintToString(output);
        EXPECT_TRUE(samePosition(before, positionNow())) << c.word;
        playFlags.quit = 0;
        EXPECT_EQ(std::memcmp(&flags, &playFlags, sizeof flags), 0) << c.word;
        EXPECT_EQ(computer, black) << c.word;
    }
}

// The command words are tried as before, and none of them is answered as unknown.
TEST_F(ConsoleReplies, CommandWordsGetNoReplyOfTheirOwn) {
    const std::string output = turn(
        "bd post post force force book hash hash beep beep random easy easy hint reverse "
        "reverse undo remove p test new depth 29 Awindow 90 Bwindow 90 xwndw 90 contempt 0 "
        "quit");
    EXPECT_EQ(playFlags.quit, 1);
    EXPECT_EQ(output.find("Unknown command"), std::string::npos) << output;
    EXPECT_EQ(output.find("Illegal Move!!"), std::string::npos) << output;
    // The words did their work.
    EXPECT_EQ(randomness, 0);  // "new" switched it off again
    EXPECT_NE(output.find(messageLine("try e2e3")), std::string::npos);
    EXPECT_NE(output.find(messageLine("Testing CaptureList Speed")), std::string::npos);
    EXPECT_NE(output.find(messageLine("contempt= ")), std::string::npos);
}

// The move parser keeps its own messages: a move that leaves the king in check and a word
// that fits two moves get those, and no second line.
TEST_F(ConsoleReplies, TheMoveParsersOwnMessagesStandAlone) {
    struct Case {
        const char* moves;
        const char* word;
        const char* reply;
    };
    const Case cases[] = {
        {"force f4 e5 Kf2 Qh4", "a3", "Illegal Move!!"},
        {"force Nf3 a6 d3 a5", "Nd2", "Ambiguous Move!"},
    };
    for (const Case& c : cases) {
        SetUp();
        setConsoleInput(c.moves);
        captureOutput([] {
            while (!inputEnded() && !playFlags.quit) readCommand();
        });
        playFlags.quit = 0;
        const std::string output = turn(std::string(c.word) + " quit");
        EXPECT_NE(output.find(prompt + messageLine(c.reply) + prompt), std::string::npos)
            << c.word << "\n"
            << ::testing::PrintToString(output);
        EXPECT_EQ(output.find("Unknown command"), std::string::npos) << output;
    }
}

// The real program, its input on a pipe: the replies come on the message line, between two
// prompts, and a move then clears them.
TEST(ConsoleRepliesEndToEnd, ThePlayerSeesWhatBecameOfEachWord) {
    TemporaryHome home;
    ConsoleSession session(home.path(), {"5"});
    ASSERT_TRUE(session.started());
    session.type("force\ne4e6\nNf9\nfoo\ne4\nquit\n");
    ASSERT_EQ(session.finish(), 0);
    const std::string& output = session.output();
    const std::string expected = prompt + prompt + messageLine("Illegal Move!!") + prompt +
                                 messageLine("Illegal Move!!") + prompt +
                                 messageLine("Unknown command: foo") + prompt;
    const size_t start = output.find(expected);
    ASSERT_NE(start, std::string::npos) << ::testing::PrintToString(output);
    // e4 is played, and the turn ends with the message line cleared.
    const size_t moved =
        output.find(at(26, 17) + "\033[1m \033[0m" + at(26, 13) + "\033[1mP\033[0m", start);
    ASSERT_NE(moved, std::string::npos) << ::testing::PrintToString(output);
    EXPECT_NE(output.find(at(46, 6) + clearLine, moved), std::string::npos);
}

}  // namespace
