// The human's turn in-process with scripted input: force-mode games, the
// command words, the number prompts, pondering and the interrupt handlers.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include "board/board.h"
#include "book/book.h"
#include "console_capture.h"
#include "display/display.h"
#include "engine/engine.h"
#include "game/game.h"
#include "search/search.h"

namespace {

// Fixture that runs readCommand in this process on scripted words. What one turn leaves unread
// stays in the input, so nextWord shows where that turn ended. Several turns in one test go on
// with the same game unless SetUp is called between them.
class CommandsTest : public ::testing::Test {
   protected:
    static void SetUpTestSuite() {
        startEngine(EngineFiles::none);
        setConsoleHandler(askAbort);
    }
    // The order counts: clearing gameClock sets secondsPerMove to 0, so 5 is assigned after it,
    // and both come before resetGame, which would otherwise ask for a level. Case loops call this
    // again to drop the settings of the case before.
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
        // A test's BookLine is a local variable, so the global pointer must not outlive the test.
        bookLines = nullptr;
        ignoreInterrupt();
    }
    // One human turn reading from script.
    std::string turn(const char* script) {
        setConsoleInput(script);
        return captureOutput([] { readCommand(); });
    }
    // Turns as the main loop gives them in force mode, until quit.
    std::string turnsUntilQuit(const char* script) {
        setConsoleInput(script);
        return captureOutput([] {
            for (int guard = 0; guard < 1000 && !playFlags.quit; ++guard) readCommand();
        });
    }
    std::string nextWord() {
        char word[80];
        return readWord(word, sizeof word) ? word : "<end>";
    }
};

// Whether the board holds the pieces of fen, with the hashes they give; the board
// is left as it was.
bool sameBoardAs(const char* fen) {
    // The saved arrays are compared with what loadFen puts into the globals, and the hashes with
    // copies taken before it overwrites them. The side to move and the en passant square are not
    // compared themselves. A fen that does not load gives false, and the board is still restored.
    int16_t piece[64], side[64], moves[64];
    std::memcpy(piece, squarePiece, sizeof piece);
    std::memcpy(side, squareSide, sizeof side);
    std::memcpy(moves, squareMoves, sizeof moves);
    const int16_t enPassant = enPassantSquare;
    const uint32_t key = positionKey, check = positionCheck;
    int toMove;
    const bool same = loadFen(fen, toMove) && std::memcmp(piece, squarePiece, sizeof piece) == 0 &&
                      std::memcmp(side, squareSide, sizeof side) == 0 && key == positionKey &&
                      check == positionCheck;
    std::memcpy(squarePiece, piece, sizeof piece);
    std::memcpy(squareSide, side, sizeof side);
    std::memcpy(squareMoves, moves, sizeof moves);
    // Rebuilds what follows from the three arrays, so it comes after they are copied back.
    // enPassantSquare is set last, so that its saved value stands whatever the rebuilding does to
    // it.
    rebuildBoardState();
    enPassantSquare = enPassant;
    return same;
}

const std::string prompt = at(46, 19) + "Your move is? " + clearLine;

TEST_F(CommandsTest, ForceModeTakesAWholeGameForBothSides) {
    // Log entries count from 1: the 19 half-moves end with gameLog[19], where castling is stored
    // as the king's move e1 to g1, and gameLog[4] is Black's second move.
    turnsUntilQuit(
        "force e4 d5 ed Qd5 Nc3 Qa5 d4 c6 Nf3 Bg4 h3 Bh5 g4 Bg6 Ne5 e6 Bg2 Nd7 o-o\nquit\n");
    EXPECT_EQ(gameLogLength, 19);
    EXPECT_EQ(gameLog[19].move, moveWordOf(squareOf("e1"), squareOf("g1")));
    EXPECT_EQ(gameLog[4].capturedPiece, pawn);  // Qd5 took the pawn
    EXPECT_TRUE(
        sameBoardAs("r3kbnr/pp1n1ppp/2p1p1b1/q3N3/3P2P1/2N4P/PPP2PB1/R1BQ1RK1 b kq - 1 10"));
}

TEST_F(CommandsTest, EachLegalWordEndsTheTurnAndExchangesTheRoles) {
    // A move in force mode hands the human the other side: after e4 opponent is black, so that e5
    // can be played for Black at the next turn.
    turn("force e4 e5 quit");
    EXPECT_EQ(playFlags.force, 1);
    EXPECT_EQ(opponent, black);
    EXPECT_EQ(computer, white);
    EXPECT_EQ(nextWord(), "e5");  // the next word is read at the next turn
}

TEST_F(CommandsTest, GoInForceModeMakesNoMoveAndExchangesTheRoles) {
    turnsUntilQuit("force go e5 quit");
    EXPECT_EQ(gameLogLength, 1);
    EXPECT_EQ(squarePiece[squareOf("e5")], pawn);
    EXPECT_EQ(squareSide[squareOf("e5")], black);
}

TEST_F(CommandsTest, CommandsThatHandTheMoveToTheComputer) {
    struct Case {
        const char* script;
        int16_t computer, force, playsBoth;
    };
    const Case cases[] = {
        {"go quit", black, 0, 0},     {"force switch quit", white, 0, 0},
        {"switch quit", white, 0, 0}, {"force white quit", white, 0, 0},
        {"black quit", black, 0, 0},  {"both quit", black, 0, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        depthLimit = 1;  // "both" searches a move for White at once
        // A mark to see which words drop the depth already reached: all the scripts but the plain
        // go must leave 0 here.
        iterationDepth = 5;
        turn(c.script);
        EXPECT_EQ(computer, c.computer) << c.script;
        EXPECT_EQ(opponent, opposingSide[c.computer]) << c.script;
        EXPECT_EQ(playFlags.force, c.force) << c.script;
        EXPECT_EQ(playFlags.playsBoth, c.playsBoth) << c.script;
        EXPECT_EQ(playFlags.quit, 0) << c.script;
        EXPECT_EQ(nextWord(), "quit") << c.script;
        if (std::strcmp(c.script, "go quit") != 0) {
            EXPECT_EQ(iterationDepth, 0) << c.script;
        }
    }
}

// The pointer to member lets one table reach different flags. A single hash, beep or easy gives 0,
// so a new game starts with these on; a word given twice returns to the start value.
TEST_F(CommandsTest, SwitchesToggle) {
    struct Case {
        const char* script;
        int16_t PlayFlags::*flag;
        int16_t value;
    };
    const Case cases[] = {
        {"post quit", &PlayFlags::post, 1},   {"post post quit", &PlayFlags::post, 0},
        {"hash quit", &PlayFlags::hash, 0},   {"beep quit", &PlayFlags::beep, 0},
        {"easy quit", &PlayFlags::easy, 0},   {"easy easy quit", &PlayFlags::easy, 1},
        {"force quit", &PlayFlags::force, 1}, {"reverse quit", &PlayFlags::reverse, 1},
        {"exit", &PlayFlags::quit, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        turn(c.script);
        EXPECT_EQ(playFlags.*c.flag, c.value) << c.script;
    }
}

TEST_F(CommandsTest, RandomOnlySwitchesOnAndNewClearsIt) {
    // The second random leaves 6 as it is, where a toggle would go back to 0. The value lasts into
    // the next turn, since SetUp does not run between them.
    turn("random random quit");
    EXPECT_EQ(randomness, 6);
    turn("new quit");
    EXPECT_EQ(randomness, 0);
}

TEST_F(CommandsTest, BookStaysOffAfterNew) {
    int16_t moves[] = {0x0C1C, 0};
    BookLine line{nullptr, moves};
    bookLines = &line;
    turn("new quit");
    EXPECT_EQ(bookLines, &line);
    turn("book new quit");
    EXPECT_EQ(bookLines, nullptr);
}

TEST_F(CommandsTest, NewInTheMiddleOfTheTurnResetsAndPromptsAgain) {
    turn("force e4 quit");
    ASSERT_EQ(gameLogLength, 1);
    const std::string output = turn("new e4 quit");
    EXPECT_EQ(gameLogLength, 1);  // e4 was played for White in the new game
    EXPECT_EQ(playFlags.force, 0);
    EXPECT_EQ(squareSide[squareOf("e4")], white);
    EXPECT_NE(output.find("\033[2J"), std::string::npos);
}

TEST_F(CommandsTest, UnknownWordsChangeNothingAndGetOneLine) {
    const PlayFlags flags = playFlags;
    // Case matters, so Quit and HELP are unknown; e2e5 has the form of a move and is called
    // illegal instead. Only the last word, quit, changes a flag, which is put back before the
    // flags are compared byte for byte.
    const std::string output = turn("rv coords shade stars Quit HELP e2e5 xyzzy quit");
    EXPECT_EQ(playFlags.quit, 1);
    playFlags.quit = 0;
    EXPECT_EQ(std::memcmp(&flags, &playFlags, sizeof flags), 0);
    EXPECT_EQ(gameLogLength, 0);
    EXPECT_EQ(computer, black);
    EXPECT_EQ(randomness, 0);
    EXPECT_TRUE(sameBoardAs("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    std::string expected = at(46, 14) + " 1:   White" + clearLine + prompt;
    for (const char* reply :
         {"Unknown command: rv", "Unknown command: coords", "Unknown command: shade",
          "Unknown command: stars", "Unknown command: Quit", "Unknown command: HELP",
          "Illegal Move!!", "Unknown command: xyzzy"})
        expected += at(46, 6) + reply + clearLine + prompt;
    expected += at(46, 6) + clearLine + at(20, 23) + "0: 0   ";
    EXPECT_EQ(output, expected);
}

TEST_F(CommandsTest, UndoAndRemoveTakeBackOnlyWhatWasPlayed) {
    // remove takes back two half-moves: of e4 e5 Nf3 only e4 remains. quit is cleared by hand
    // afterwards, as SetUp would also clear the game.
    turnsUntilQuit("force e4 e5 Nf3 remove quit");
    EXPECT_EQ(gameLogLength, 1);
    EXPECT_TRUE(sameBoardAs("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"));
    playFlags.quit = 0;
    turn("remove quit");  // one ply is not a move pair
    EXPECT_EQ(gameLogLength, 1);
    turn("undo undo quit");
    EXPECT_EQ(gameLogLength, 0);
    EXPECT_TRUE(sameBoardAs("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
}

TEST_F(CommandsTest, NumberPrompts) {
    struct Case {
        const char* script;
        int16_t* setting;
        int16_t value;
        const char* prompt;
    };
    // 65537 - 65536 = 1 remains after the cut to 16 bits. Each script must still reach quit, which
    // shows that the prompt took the number and nothing more.
    const Case cases[] = {
        {"depth 7 quit", &depthLimit, 7, "depth= "},
        {"Awindow -40 quit", &Awindow, -40, "Awindow= "},
        {"Bwindow 120 quit", &Bwindow, 120, "Bwindow= "},
        {"contempt 25 quit", &contempt, 25, "contempt= "},
        {"xwndw 0 quit", &xwndw, 0, "xwndw= "},
        {"depth 65537 quit", &depthLimit, 1, "depth= "},  // read as a 16-bit number
    };
    for (const Case& c : cases) {
        SetUp();
        const std::string output = turn(c.script);
        EXPECT_EQ(*c.setting, c.value) << c.script;
        EXPECT_NE(output.find(at(46, 6) + c.prompt + clearLine), std::string::npos) << c.script;
        EXPECT_EQ(playFlags.quit, 1) << c.script;
    }
}

TEST_F(CommandsTest, PromptAnsweredWithAWordKeepsTheSettingAndTheWord) {
    // The answer is no number, so the prompt leaves depthLimit alone, and e4 is left to end the
    // turn as a move; quit then stays unread.
    turn("depth e4 quit");
    EXPECT_EQ(depthLimit, 29);
    EXPECT_EQ(gameLogLength, 1);  // e4 was read as the next word and played
    EXPECT_EQ(squarePiece[squareOf("e4")], pawn);
    EXPECT_EQ(nextWord(), "quit");
}

TEST_F(CommandsTest, PromptAtTheEndOfInputQuits) {
    turn("contempt");
    EXPECT_EQ(contempt, 0);
    EXPECT_EQ(playFlags.quit, 1);
}

TEST_F(CommandsTest, EndOfInputActsAsQuit) {
    turn("");
    EXPECT_EQ(playFlags.quit, 1);
    SetUp();
    turnsUntilQuit("force e4 e5 Nf3");
    EXPECT_EQ(playFlags.quit, 1);
    EXPECT_EQ(gameLogLength, 3);
}

TEST_F(CommandsTest, LongWordIsOneWordCutAndHarmless) {
    // The first word begins with e4 and the second with quit. Cutting must not turn either into
    // its beginning, and the rest of a cut word must be skipped, or it would come back as further
    // words.
    std::string script(500, 'e');
    script.replace(0, 2, "e4");
    script += " quitquit" + std::string(300, 't') + " hint quit";
    const std::string output = turn(script.c_str());
    EXPECT_EQ(gameLogLength, 0);
    EXPECT_NE(output.find(at(46, 6) + "try e2e3" + clearLine), std::string::npos);
    EXPECT_EQ(playFlags.quit, 1);
    EXPECT_EQ(nextWord(), "<end>");
}

TEST_F(CommandsTest, HintShowsTheExpectedMove) {
    EXPECT_NE(turn("hint quit").find(at(46, 6) + "try e2e3" + clearLine), std::string::npos);
    hintMove = moveWordOf(squareOf("g1"), squareOf("f3"));
    EXPECT_NE(turn("hint quit").find(at(46, 6) + "try g1f3" + clearLine), std::string::npos);
    hintMove = 0;
    EXPECT_NE(turn("hint quit").find(at(46, 6) + "try " + clearLine), std::string::npos);
}

TEST_F(CommandsTest, OnlyTheExpectedMoveKeepsThePonderedSearch) {
    hintMove = moveWordOf(squareOf("e2"), squareOf("e4"));
    // iterationDepth stands for a search made in advance: e2e4 matches hintMove and keeps the 4,
    // while d4 does not and sets it back to 0.
    iterationDepth = 4;
    turn("e2e4 quit");
    EXPECT_EQ(iterationDepth, 4);
    SetUp();
    hintMove = moveWordOf(squareOf("e2"), squareOf("e4"));
    iterationDepth = 4;
    turn("d4 quit");
    EXPECT_EQ(iterationDepth, 0);
    EXPECT_EQ(ponderTime, 0);
}

TEST_F(CommandsTest, PonderingPlaysTheExpectedMoveAndTakesItBack) {
    turn("force e4 quit");  // Black to move now, en passant square e3
    ASSERT_EQ(enPassantSquare, squareOf("e3"));
    playFlags.easy = 0;
    depthLimit = 2;  // the thinking on the human's time ends at this depth
    // Black is to move, so the expected move is one of Black's. Playing e7e5 for the search
    // changes the en passant square, so finding e3 afterwards shows that it was put back with the
    // pieces.
    hintMove = moveWordOf(squareOf("e7"), squareOf("e5"));
    fakeNow = 7010;
    const std::string output = turn("xyzzy");
    EXPECT_EQ(enPassantSquare, squareOf("e3"));
    EXPECT_EQ(gameLogLength, 1);
    EXPECT_TRUE(sameBoardAs("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"));
    // The last iteration counts as cut short.
    EXPECT_EQ(iterationDepth, 1);
    // The prompt comes before the pondering and again for the word.
    EXPECT_EQ(output.find(at(46, 14) + " 1:   Black" + clearLine + prompt), 0u) << output;
    EXPECT_NE(output.find(prompt, prompt.size()), std::string::npos);
}

TEST_F(CommandsTest, PonderingIsSkippedWhenTheExpectedMoveCannotBePlayed) {
    playFlags.easy = 0;
    // No pawn gets from e2 to e5 in one move. The guess is dropped without the reply "Illegal
    // Move!!", which contains the text searched for below.
    hintMove = moveWordOf(squareOf("e2"), squareOf("e5"));
    std::string output = turn("quit");
    EXPECT_EQ(output.find("Move!"), std::string::npos);
    EXPECT_TRUE(sameBoardAs("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    // No pondering with the book in use, either.
    int16_t moves[] = {0x0C1C, 0};
    BookLine line{nullptr, moves};
    bookLines = &line;
    hintMove = moveWordOf(squareOf("e2"), squareOf("e4"));
    output = turn("quit");
    EXPECT_EQ(output.find(prompt + prompt), std::string::npos);
}

TEST_F(CommandsTest, SpeedTestWritesTheStatisticsTwice) {
    static int32_t calls;
    calls = 0;
    // Each reading is 2 seconds later than the one before, so a list test takes 2 seconds: 200000
    // / 2 = 100000. The start position has no captures, hence 0 nodes in the second test.
    setTimeOfDaySource([]() -> int32_t { return 100 + 2 * calls++; });
    const std::string output = turn("test quit");
    const std::string expected = at(46, 6) + "Testing MoveList Speed" + clearLine + at(46, 21) +
                                 "Nodes=   200000, Nodes/Sec= 100000" + clearLine + at(46, 6) +
                                 "Testing CaptureList Speed" + clearLine + at(46, 21) +
                                 "Nodes=        0, Nodes/Sec=     0" + clearLine;
    EXPECT_NE(output.find(expected), std::string::npos) << output;
}

TEST_F(CommandsTest, SpeedTestInTheSameSecondShowsNoRate) {
    int toMove;
    // White has one capture here, e4 takes d5, so 10000 nodes mean 10000 lists; the 20 moves of
    // the start position give the 200000 above. fakeNow stands still, and with 0 seconds the rate
    // is 0.
    ASSERT_TRUE(loadFen("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", toMove));
    speedTest(CaptureList);
    EXPECT_EQ(nodeCount, 10000);
    EXPECT_EQ(nodeRate, 0);
}

TEST_F(CommandsTest, InterruptHandlersOfTheTwoPhases) {
    turn("go");
    // After the turn a first interrupt stops the thinking ...
    playFlags.playsBoth = 1;
    // raise returns only after the handler has run, so its effect can be tested on the next line.
    std::raise(SIGINT);
    EXPECT_EQ(playFlags.timeUp, 1);
    EXPECT_EQ(playFlags.playsBoth, 0);
    // ... and a second one asks "Abort? " at the search's next examination of the clock.
    std::raise(SIGINT);
    setConsoleInput("no e4");
    // The callback is called directly, in the place of a search. The question takes one word, no,
    // and e4 is left for the next reader.
    const std::string output = captureOutput([] { consoleCallbacks.stopRequested(); });
    // The question is asked with the cursor saved, and the cursor goes back after it.
    EXPECT_EQ(output, "\0337" + at(46, 6) + "Abort? " + clearLine + "\0338");
    EXPECT_EQ(nextWord(), "e4");
}

}  // namespace
