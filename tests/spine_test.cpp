// The command line, the screen primitives and the drawn board.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "display/display.h"
#include "e2e.h"
#include "engine/engine.h"
#include "game/game.h"
#include "platform/platform.h"
#include "search/search.h"

namespace {

// The window text is kept as a std::string so that the table compares characters, and so that an
// -x without a value (an empty text) stays apart from no -x ("none"). The time arguments are
// missing here because they land in the global gameClock.
struct Options {
    int16_t easy, hash;
    std::string window;  // "none" when no -x
    int first;
};

// The argument vector points into the strings of words, which is taken by value to give writable
// characters. The program name goes in before the pointers are taken, since a later insertion
// could move the strings. The window text is copied into the result before words is destroyed.
Options parse(std::vector<std::string> words) {
    words.insert(words.begin(), "pawnlore");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    StartOptions options;
    // The return value is the index of the first word that is no option; the rest goes to
    // readTimeArguments. With "10", "-a" the options end at 10, so easy stays 1 and -a is read as
    // the minutes, which gives 0.
    int first = readOptions(int(argv.size()), argv.data(), options);
    readTimeArguments(int(argv.size()) - first, argv.data() + first);
    return {options.easy, options.hash, options.windowText ? options.windowText : "none", first};
}

TEST(CommandLine, OptionsAndTimeArguments) {
    struct Case {
        std::vector<std::string> words;
        int16_t easy, hash;
        const char* window;
        int32_t secondsPerMove;
        int16_t enabled, moves, minutes;
    };
    // One number is the seconds per move, two are moves and minutes with the clock enabled, and
    // three set nothing. A later +a undoes an earlier -a. The value of x must be joined to it:
    // "-x", "50" gives an empty window text and 50 seconds.
    const Case cases[] = {
        {{}, 1, 1, "none", 0, 0, 0, 0},
        {{"5"}, 1, 1, "none", 5, 0, 0, 0},
        {{"40", "60"}, 1, 1, "none", 0, 1, 40, 60},
        {{"10", "-a"}, 1, 1, "none", 0, 1, 10, 0},
        {{"-a", "-h", "10"}, 0, 0, "none", 10, 0, 0, 0},
        {{"-a", "+a", "+h"}, 1, 1, "none", 0, 0, 0, 0},
        {{"-x"}, 1, 1, "", 0, 0, 0, 0},
        {{"-x", "50"}, 1, 1, "", 50, 0, 0, 0},
        {{"+x120", "3", "4", "5"}, 1, 1, "120", 0, 0, 0, 0},
        {{"abc"}, 1, 1, "none", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The clock is global and would carry one row's result into the next. The 77 and the 9 are
        // expected by no row, so a call that fails to write secondsPerMove or enabled is noticed.
        gameClock.movesPerControl = 0;
        gameClock.minutesPerControl = 0;
        gameClock.secondsPerMove = 77;
        gameClock.enabled = 9;
        Options o = parse(c.words);
        std::string label = c.words.empty() ? "(none)" : c.words[0];
        EXPECT_EQ(o.easy, c.easy) << label;
        EXPECT_EQ(o.hash, c.hash) << label;
        EXPECT_EQ(o.window, c.window) << label;
        EXPECT_EQ(gameClock.secondsPerMove, c.secondsPerMove) << label;
        EXPECT_EQ(gameClock.enabled, c.enabled) << label;
        EXPECT_EQ(gameClock.movesPerControl, c.moves) << label;
        EXPECT_EQ(gameClock.minutesPerControl, c.minutes) << label;
        EXPECT_EQ(gameClock.operatorTime, 0) << label;
    }
    // The number at the start is read and the rest ignored, no digits give 0, and a value too
    // large for 32 bits is held at the largest one.
    EXPECT_EQ(textToInteger("-12x"), -12);
    EXPECT_EQ(textToInteger("x12"), 0);
    EXPECT_EQ(textToInteger("99999999999"), 2147483647);
}

TEST(CommandLine, UnknownOptionWritesTheUsageLineAndPlaysOn) {
    std::string home = makeTemporaryFolder();
    RunResult r = runProgram(PAWNLORE_BINARY, {"-q", "-", "5"}, "quit\n", home);
    // Two usage lines, one for -q and one for the lone dash; the 5 is still a time argument.
    EXPECT_EQ(r.err,
              "Usage: pawnlore [-a] [-t] [-x xwndw]\nUsage: pawnlore [-a] [-t] [-x xwndw]\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Pawnlore"), std::string::npos);
}

class Screen : public ::testing::Test {
   protected:
    static void SetUpTestSuite() {
        startEngine(EngineFiles::none);
        fillPositionCodes();
    }
    void SetUp() override {
        consoleFrame = FrameCharacters::cp437;
        playFlags.reverse = 0;
        computer = black;
        int side;
        loadFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", side);
        // Anything still buffered from the setup must go out before the capture starts, or it
        // would stand in front of the text that the tests compare exactly.
        consoleFlush();
        testing::internal::CaptureStdout();
    }
    // Fetching the text also ends the capture, so a test that wants a second output has to start a
    // new capture first.
    std::string output() {
        consoleFlush();
        return testing::internal::GetCapturedStdout();
    }
    void TearDown() override { playFlags.reverse = 0; }
};

TEST_F(Screen, CursorSequences) {
    // The arguments are column then row, while the escape sequence has the row first: (46, 2)
    // becomes 2;46.
    moveCursor(46, 2);
    moveCursor(1, 5);
    moveCursor(99, 10);
    EXPECT_EQ(output(), "\033[2;46H\033[5;1H\033[10;99H");
}

TEST_F(Screen, ClearingSequences) {
    clearScreen();
    clearToLineEnd();
    EXPECT_EQ(output(), "\033[2J\033[K");
}

std::string frame(char left, char joint, char right) {
    std::string line(1, left);
    for (int i = 0; i < 7; ++i) line += std::string(4, char(0xC4)) + joint;
    return line + std::string(4, char(0xC4)) + right;
}

// The row starts in column 1 and its first bar falls in column 3, where the frame lines start, so
// that bars and joints line up.
std::string rankRow(int rank) {
    std::string row = std::to_string(rank) + " " + char(0xB3);
    for (int i = 0; i < 8; ++i) row += std::string("    ") + char(0xB3);
    return row;
}

TEST_F(Screen, StartPositionDrawnFromWhitesSide) {
    refreshBoard(0, 0, 1, 0);
    std::string s = output();
    std::string expectedFrame = "\033[2;46HPawnlore\033[2;5HComputer\033[23;5HHuman   \033[4;3H" +
                                frame(char(0xDA), char(0xC2), char(0xBF)) + "\033[5;1H" +
                                rankRow(8) + "\033[6;3H" +
                                frame(char(0xC3), char(0xC5), char(0xB4));
    EXPECT_EQ(s.substr(0, expectedFrame.size()), expectedFrame);
    EXPECT_NE(s.find("\033[19;1H" + rankRow(1) + "\033[20;3H" +
                     frame(char(0xC0), char(0xC1), char(0xD9)) +
                     "\033[21;3H  a    b    c    d    e    f    g    h"),
              std::string::npos);
    const char* letters = "RNBQKBNR";
    // A file is five columns wide and a rank two rows high: file e is at column 5 * 4 + 6 = 26,
    // rank 1 at row 19, rank 8 at row 5. White pieces are bold and black ones inverse; row 11 is
    // the empty fifth rank.
    for (int file = 0; file < 8; ++file) {
        std::string column = std::to_string(5 * file + 6);
        EXPECT_NE(s.find("\033[19;" + column + "H\033[1m" + letters[file] + "\033[0m"),
                  std::string::npos);
        EXPECT_NE(s.find("\033[5;" + column + "H\033[7m" + letters[file] + "\033[0m"),
                  std::string::npos);
        EXPECT_NE(s.find("\033[11;" + column + "H\033[1m \033[0m"), std::string::npos);
    }
}

TEST_F(Screen, StartPositionDrawnFromBlacksSide) {
    playFlags.reverse = 1;
    computer = white;
    refreshBoard(0, 0, 1, 0);
    std::string s = output();
    EXPECT_NE(s.find("\033[2;5HComputer"), std::string::npos);
    EXPECT_NE(s.find("\033[23;5HHuman   "), std::string::npos);
    EXPECT_NE(s.find("\033[5;1H" + rankRow(1)), std::string::npos);
    EXPECT_NE(s.find("\033[19;1H" + rankRow(8)), std::string::npos);
    EXPECT_NE(s.find("\033[21;3H  h    g    f    e    d    c    b    a"), std::string::npos);
    // Seen from Black's side the files run backwards, so the e-file is at 5 * (7 - 4) + 6 = 21.
    EXPECT_NE(s.find("\033[5;21H\033[1mK\033[0m"), std::string::npos);
    EXPECT_NE(s.find("\033[5;6H\033[1mR\033[0m"), std::string::npos);
    EXPECT_NE(s.find("\033[19;21H\033[7mK\033[0m"), std::string::npos);
}

TEST_F(Screen, MoveUpdatesRedrawOnlyTheTouchedSquares) {
    // Squares are numbered rank * 8 + file, so this is e1 to g1. No move is made on the board,
    // which is why the start position's K, N, R and B are drawn on e1, g1, h1 and f1.
    refreshBoard(4, 6, 0, castleFlag);
    EXPECT_EQ(output(),
              "\033[19;26H\033[1mK\033[0m\033[19;36H\033[1mN\033[0m"
              "\033[19;41H\033[1mR\033[0m\033[19;31H\033[1mB\033[0m");
    testing::internal::CaptureStdout();
    refreshBoard(36, 43, 0, captureFlag | enPassantFlag);
    EXPECT_EQ(output(),  // e5, d6, then d5 and d7 where the captured pawn may have stood
              "\033[11;26H\033[1m \033[0m\033[9;21H\033[1m \033[0m"
              "\033[11;21H\033[1m \033[0m\033[7;21H\033[7mP\033[0m");
}

TEST_F(Screen, FrameCharactersInUtf8) {
    consoleFrame = FrameCharacters::utf8;
    consolePut(char(0xDA));
    consolePut(char(0xC4));
    consolePut(char(0xB3));
    consolePut('x');
    EXPECT_EQ(output(), "\u250C\u2500\u2502x");
}

}  // namespace

namespace {

// The prompt: the program waits for the human's line.
const std::string yourMove = "\033[19;46HYour move is? ";

TEST(Interrupt, WhileTypingAsksAbortAndYesEndsTheProgram) {
    std::string home = makeTemporaryFolder();
    RunResult r = runProgramInterruptedOnce(PAWNLORE_BINARY, {"5"}, "yes\n", home, yourMove);
    EXPECT_NE(r.out.find("\033[6;46HAbort? "), std::string::npos);
    EXPECT_EQ(r.status, 0);
    // The listing is written on the way out.
    EXPECT_FALSE(readFile(home + "/chess.lst").empty());
}

TEST(Interrupt, AnyOtherAnswerGoesOn) {
    std::string home = makeTemporaryFolder();
    // The answer is compared with its case: YES in capitals does not end the program.
    RunResult r = runProgramInterruptedOnce(PAWNLORE_BINARY, {"5"}, "YES\nforce\ne2e4\nquit\n",
                                            home, yourMove);
    EXPECT_NE(r.out.find("\033[6;46HAbort? "), std::string::npos);
    // The game went on: e2e4 was played after the question.
    size_t question = r.out.find("Abort? ");
    EXPECT_NE(r.out.find("\033[13;26H\033[1mP\033[0m", question), std::string::npos);
    EXPECT_EQ(r.status, 0);
}

}  // namespace

namespace {

// Ending the program while a search has its line on the board lists only the
// moves of the game.
[[noreturn]] void endInTheMiddleOfASearch(const std::string& home) {
    setenv("HOME", home.c_str(), 1);
    startEngine(EngineFiles::none);
    fillPositionCodes();
    int side;
    loadFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", side);
    // The words are e2e4, e7e5, g1f3 and b8c6.
    const int16_t moves[] = {moveWordOf(12, 28), moveWordOf(52, 36), moveWordOf(6, 21),
                             moveWordOf(57, 42)};
    for (int i = 0; i < 4; ++i) gameLog[i + 1] = GameLogEntry{moves[i], 0, 0, 0, 0, 2, 0};
    gameLogLength = 4;
    // The log holds four plies but the game has two; the last two stand for the line being
    // searched and must stay out of the listing.
    gameLengthInSearch = 2;
    endProgram();
}

TEST(EndProgram, ListsOnlyTheGamesPliesDuringASearch) {
    std::string home = makeTemporaryFolder();
    // The exit check runs the function in a child process, so the changed HOME and the log do not
    // reach the other tests. The folder is made beforehand, so the parent can read the listing.
    EXPECT_EXIT(endInTheMiddleOfASearch(home), ::testing::ExitedWithCode(0), "");
    std::string listing = readFile(home + "/chess.lst");
    EXPECT_NE(listing.find("e2e4"), std::string::npos);
    EXPECT_NE(listing.find("e7e5"), std::string::npos);
    EXPECT_EQ(listing.find("g1f3"), std::string::npos);
}

}  // namespace
