// The clocks with a time of day set by hand: the time-out test, the display
// counting down with a control and up without, periods and the level menu.
#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "console_capture.h"
#include "display/display.h"
#include "e2e.h"
#include "engine/engine.h"
#include "game/game.h"
#include "search/search.h"

namespace {

// Fixture that replaces the time of day with fakeNow, so a test lets time pass by assigning
// fakeNow and then calls checkClock or one of the drawing functions. The clock's state is global,
// and SetUp puts it back to known values.
class ClockTest : public ::testing::Test {
   protected:
    // Also called by hand inside case loops, so it has to work repeatedly and undo what the case
    // before left. clockStart equals fakeNow, so elapsed time begins at 0 and is the difference to
    // 5000.
    void SetUp() override {
        playFlags = PlayFlags{};
        gameClock = GameClock{};
        fakeNow = 5000;
        setTimeOfDaySource(fakeTimeOfDay);
        clockStart = 5000;
        secondsElapsed = lastSecondsElapsed = 0;
        moveBudget = budgetAdjustment = ponderTime = 0;
        nextClockCheck = 0;
        nodeCount = 0;
        nodeRate = 0;
        iterationDepth = 0;
        clockSide = white;
    }
    void TearDown() override {
        setTimeOfDaySource(nullptr);
        setConsoleInput(nullptr);
    }
    // The clock text shown for side after a move of the given length.
    std::string shown(int side, int32_t elapsed) {
        clockSide = int16_t(side);
        secondsElapsed = elapsed;
        return captureOutput([] { showClock(); });
    }
};

TEST_F(ClockTest, FirstIterationIsNeverStopped) {
    // An hour against a budget of 5 seconds: at depth 1 the overrun is measured, as secondsElapsed
    // shows, but timeUp stays 0. Only depth 2 lets the overrun set it.
    moveBudget = 5;
    iterationDepth = 1;
    fakeNow = 5000 + 3600;
    captureOutput([] { checkClock(clockExamination); });
    EXPECT_EQ(playFlags.timeUp, 0);
    EXPECT_EQ(secondsElapsed, 3600);
    iterationDepth = 2;
    fakeNow += 1;
    captureOutput([] { checkClock(clockExamination); });
    EXPECT_EQ(playFlags.timeUp, 1);
}

TEST_F(ClockTest, TimeOutComparesWithBudgetAndAdjustment) {
    struct Case {
        int32_t budget, adjustment, elapsed;
        int16_t timeUp;
    };
    // The limit is budget plus adjustment and must be exceeded, not just reached: 10 + 5 = 15, so
    // 15 seconds pass and 16 set timeUp. A negative adjustment shortens it: 10 - 4 = 6, so 7 is
    // too long.
    const Case cases[] = {
        {10, 0, 10, 0}, {10, 0, 11, 1}, {10, 5, 15, 0}, {10, 5, 16, 1}, {10, -4, 7, 1}};
    for (const Case& c : cases) {
        // The last case has 7 elapsed seconds after one with 16; without the reset it would count
        // as an earlier time and not be compared.
        SetUp();
        iterationDepth = 3;
        moveBudget = c.budget;
        budgetAdjustment = c.adjustment;
        fakeNow = 5000 + c.elapsed;
        captureOutput([] { checkClock(clockExamination); });
        EXPECT_EQ(playFlags.timeUp, c.timeUp)
            << c.budget << "+" << c.adjustment << " " << c.elapsed;
    }
}

TEST_F(ClockTest, ExaminationWaitsForTheNextWholeSecond) {
    // 4 seconds after clockStart with 800 nodes gives 800 / 4 = 200 nodes per second, and the next
    // check is set 50 nodes on, at 850.
    fakeNow = 5004;
    nodeCount = 800;
    std::string output = captureOutput([] { showCheckedClock(clockExamination); });
    EXPECT_EQ(output, at(20, 23) + "0: 4   ");
    EXPECT_EQ(lastSecondsElapsed, 4);
    EXPECT_EQ(nodeRate, 200);
    EXPECT_EQ(nextClockCheck, 850);
    // Still in the same second: only the next check is moved on.
    nodeCount = 900;
    output = captureOutput([] { showCheckedClock(clockExamination); });
    EXPECT_EQ(output, "");
    EXPECT_EQ(nextClockCheck, 900);
    EXPECT_EQ(nodeRate, 200);
}

// The search examines the clock and says whether it moved on; only the console draws it.
TEST_F(ClockTest, TheExaminationItselfWritesNothing) {
    // Three calls at one unchanged time: the first sees 4 new seconds, the second sees none and
    // returns false, and the third returns true because a move end does not wait for a later
    // second.
    fakeNow = 5004;
    bool movedOn = true;
    EXPECT_EQ(captureOutput([&] { movedOn = checkClock(clockExamination); }), "");
    EXPECT_TRUE(movedOn);
    EXPECT_EQ(captureOutput([&] { movedOn = checkClock(clockExamination); }), "");
    EXPECT_FALSE(movedOn);
    EXPECT_EQ(captureOutput([&] { movedOn = checkClock(clockMoveEnd); }), "");
    EXPECT_TRUE(movedOn);
}

TEST_F(ClockTest, NodeRateCountsThePonderingTime) {
    ponderTime = 6;
    nodeCount = 1000;
    fakeNow = 5004;
    captureOutput([] { checkClock(clockExamination); });
    EXPECT_EQ(nodeRate, 100);
    // A time of day set back while pondering cannot divide by zero.
    SetUp();
    // 4 - 4 leaves a divisor of 0, and the rate is then 0. The SetUp before it clears
    // lastSecondsElapsed; otherwise the examination at 5004 would find no new second and leave the
    // rate at 100.
    ponderTime = -4;
    nodeCount = 1000;
    fakeNow = 5004;
    captureOutput([] { checkClock(clockExamination); });
    EXPECT_EQ(nodeRate, 0);
}

TEST_F(ClockTest, RestartFixesTheMoveTime) {
    lastSecondsElapsed = 9;
    fakeNow = 5009;  // not later than the last examination: mode 1 goes on anyway
    captureOutput([] { checkClock(clockMoveEnd); });
    EXPECT_EQ(secondsElapsed, 9);
    EXPECT_EQ(clockStart, 5009);
    EXPECT_EQ(lastSecondsElapsed, 0);
    // Measured from the new start: 5011 - 5009 = 2, not 11 from the old one. It also needs
    // lastSecondsElapsed back at 0, since 2 is not above 9.
    fakeNow = 5011;
    captureOutput([] { checkClock(clockExamination); });
    EXPECT_EQ(secondsElapsed, 2);
}

TEST_F(ClockTest, ClockSetBackCountsAsNoTime) {
    fakeNow = 4000;
    captureOutput([] { checkClock(clockMoveEnd); });
    EXPECT_EQ(secondsElapsed, 0);
}

TEST_F(ClockTest, DisplayCountsUpWithoutAControl) {
    // With enabled at 0 the text is the elapsed time, seconds padded with a blank to two places:
    // 307 = 5 * 60 + 7 gives 5: 7. Minutes are not carried into hours, so 6000 seconds read 100:
    // 0.
    EXPECT_EQ(shown(white, 0), at(20, 23) + "0: 0   ");
    EXPECT_EQ(shown(white, 307), at(20, 23) + "5: 7   ");
    EXPECT_EQ(shown(black, 59), at(20, 2) + "0:59   ");
    EXPECT_EQ(shown(black, 6000), at(20, 2) + "100: 0   ");
    playFlags.reverse = 1;
    EXPECT_EQ(shown(white, 61), at(20, 2) + "1: 1   ");
    EXPECT_EQ(shown(black, 61), at(20, 23) + "1: 1   ");
}

TEST_F(ClockTest, DisplayCountsDownWithAControl) {
    gameClock.enabled = 1;
    gameClock.secondsLeft[white] = 300;
    gameClock.secondsLeft[black] = 7;
    EXPECT_EQ(shown(white, 0), at(20, 23) + "5: 0   ");
    EXPECT_EQ(shown(white, 1), at(20, 23) + "4:59   ");
    EXPECT_EQ(shown(white, 293), at(20, 23) + "0: 7   ");
    EXPECT_EQ(shown(black, 2), at(20, 2) + "0: 5   ");
    // Past zero: minutes and seconds are each shown as at least 0.
    EXPECT_EQ(shown(black, 27), at(20, 2) + "0: 0   ");
    EXPECT_EQ(shown(black, 75), at(20, 2) + "0: 0   ");
    gameClock.secondsLeft[white] = -100;
    EXPECT_EQ(shown(white, 0), at(20, 23) + "0: 0   ");
}

TEST_F(ClockTest, DisplayShowsStatisticsWithPost) {
    playFlags.post = 1;
    nodeCount = 5000;
    nodeRate = 250;
    EXPECT_EQ(shown(white, 20), at(20, 23) + "0:20   " + at(46, 21) +
                                    "Nodes=     5000, Nodes/Sec=   250" + clearLine);
}

TEST_F(ClockTest, NewPeriodWithAControl) {
    gameClock.enabled = 1;
    gameClock.movesPerControl = 40;
    gameClock.minutesPerControl = 60;
    // Leftovers are replaced, not added to: 3 and 0 moves become 40, and -20 and 12 seconds become
    // 60 * 60 = 3600 for both sides.
    gameClock.movesLeft[white] = 3;
    gameClock.movesLeft[black] = 0;
    gameClock.secondsLeft[white] = -20;
    gameClock.secondsLeft[black] = 12;
    gameClock.secondsPerMove = 77;
    secondsElapsed = 55;
    fakeNow = 5100;
    std::string output = captureOutput([] { startShownClockPeriod(); });
    for (int side = 0; side < 2; ++side) {
        EXPECT_EQ(gameClock.movesLeft[side], 40);
        EXPECT_EQ(gameClock.secondsLeft[side], 3600);
    }
    EXPECT_EQ(gameClock.secondsPerMove, 77);
    EXPECT_EQ(clockStart, 5100);
    EXPECT_EQ(secondsElapsed, 0);
    EXPECT_EQ(output, at(20, 23) + "60: 0   ");
}

TEST_F(ClockTest, NewPeriodWithoutAControlIsTimePerMove) {
    gameClock.enabled = 0;
    gameClock.movesPerControl = 1;
    // 600 * 60 / 1 = 36000 seconds per move, more than a signed 16-bit number holds, so
    // secondsPerMove must stay wider.
    gameClock.minutesPerControl = 600;
    gameClock.movesLeft[white] = 5;
    gameClock.secondsLeft[black] = 99;
    captureOutput([] { startClockPeriod(); });
    for (int side = 0; side < 2; ++side) {
        EXPECT_EQ(gameClock.movesLeft[side], 0);
        EXPECT_EQ(gameClock.secondsLeft[side], 0);
    }
    EXPECT_EQ(gameClock.secondsPerMove, 36000);
}

// Adds an engine, started once for the suite because askLevel redraws the whole board after the
// answer. The inherited SetUp still runs before each test and gives the menu a cleared GameClock.
class LevelMenuTest : public ClockTest {
   protected:
    static void SetUpTestSuite() { startEngine(EngineFiles::none); }
    std::string choose(const char* typed) {
        setConsoleInput(typed);
        return captureOutput([] { askLevel(); });
    }
};

TEST_F(LevelMenuTest, MenuLinesAndPrompt) {
    const std::string output = choose("3\n");
    const char* lines[] = {
        " 1.   60 moves in   5 minutes", " 2.   60 moves in  15 minutes",
        " 3.   60 moves in  30 minutes", " 4.   40 moves in  30 minutes",
        " 5.   40 moves in  60 minutes", " 6.   40 moves in 120 minutes",
        " 7.   40 moves in 240 minutes", " 8.    1 move  in  15 minutes",
        " 9.    1 move  in  60 minutes", "10.    1 move  in 600 minutes",
    };
    std::string menu = "\033[2J" + at(32, 2) + "CHESS";
    for (int i = 0; i < 10; ++i) menu += at(20, 4 + i) + lines[i];
    menu += at(20, 17) + "Enter Level: ";
    // rfind from position 0 can match only at the start, so the output must begin with the menu.
    // The searches below begin after it, so the menu's own screen clearing does not satisfy them.
    EXPECT_EQ(output.rfind(menu, 0), 0u) << output.substr(0, 400);
    // Then the screen is cleared and the whole board drawn again.
    EXPECT_NE(output.find("\033[2J", menu.size()), std::string::npos);
    EXPECT_NE(output.find(at(46, 2) + "Pawnlore", menu.size()), std::string::npos);
}

// secondsPerMove has two uses: with a control it keeps the typed number, without one it holds the
// seconds, as in level 8 with 15 * 60 = 900. Numbers outside 1 to 10 select 60 moves in 5 minutes,
// but 65544 - 65536 = 8 counts as level 8.
TEST_F(LevelMenuTest, EachLevelSetsItsControl) {
    struct Case {
        const char* typed;
        int16_t enabled, moves, minutes;
        int32_t secondsPerMove, secondsLeft;
    };
    const Case cases[] = {
        {"1", 1, 60, 5, 1, 300},     {"2", 1, 60, 15, 2, 900},    {"3", 1, 60, 30, 3, 1800},
        {"4", 1, 40, 30, 4, 1800},   {"5", 1, 40, 60, 5, 3600},   {"6", 1, 40, 120, 6, 7200},
        {"7", 1, 40, 240, 7, 14400}, {"8", 0, 1, 15, 900, 0},     {"9", 0, 1, 60, 3600, 0},
        {"10", 0, 1, 600, 36000, 0}, {"0", 1, 60, 5, 0, 300},     {"11", 1, 60, 5, 11, 300},
        {"-3", 1, 60, 5, -3, 300},   {"65544", 0, 1, 15, 900, 0},  // low 16 bits: 8
    };
    for (const Case& c : cases) {
        SetUp();
        choose(c.typed);
        EXPECT_EQ(gameClock.enabled, c.enabled) << c.typed;
        EXPECT_EQ(gameClock.movesPerControl, c.moves) << c.typed;
        EXPECT_EQ(gameClock.minutesPerControl, c.minutes) << c.typed;
        EXPECT_EQ(gameClock.operatorTime, 1) << c.typed;
        EXPECT_EQ(gameClock.secondsPerMove, c.secondsPerMove) << c.typed;
        EXPECT_EQ(gameClock.secondsLeft[white], c.secondsLeft) << c.typed;
        EXPECT_EQ(gameClock.secondsLeft[black], c.secondsLeft) << c.typed;
        EXPECT_EQ(gameClock.movesLeft[black], c.enabled ? c.moves : 0) << c.typed;
    }
}

TEST_F(LevelMenuTest, TextThatIsNoNumberKeepsThePreviousLevel) {
    // The previous level is looked up in secondsPerMove: 9 is 1 move in 60 minutes, so the same
    // field then becomes 3600. Such a result is no level number, which is the situation tested
    // with 900 below.
    gameClock.secondsPerMove = 9;
    choose("fast quit\n");
    EXPECT_EQ(gameClock.enabled, 0);
    EXPECT_EQ(gameClock.secondsPerMove, 3600);
    char word[80];
    ASSERT_TRUE(readWord(word, sizeof word));
    EXPECT_STREQ(word, "fast");  // the word stays in the input
    SetUp();
    gameClock.secondsPerMove = 900;  // no level number: 60 moves in 5 minutes
    choose("x\n");
    EXPECT_EQ(gameClock.enabled, 1);
    EXPECT_EQ(gameClock.movesPerControl, 60);
    EXPECT_EQ(gameClock.secondsLeft[white], 300);
}

TEST_F(LevelMenuTest, EndOfInputKeepsThePreviousLevel) {
    // Empty input counts like an unreadable answer: level 4 is chosen again, 40 moves in 30
    // minutes.
    gameClock.secondsPerMove = 4;
    choose("");
    EXPECT_EQ(gameClock.enabled, 1);
    EXPECT_EQ(gameClock.movesPerControl, 40);
    EXPECT_EQ(gameClock.minutesPerControl, 30);
}

constexpr const char* usageLine = "Usage: pawnlore [-a] [-t] [-x xwndw]\n";

// Two time words set a control only when the first gives at least one move per period (as a
// 16-bit count); otherwise the usage line is written and no time setting is taken.
TEST(TimeArguments, AControlNeedsAtLeastOneMoveInEachPeriod) {
    struct Case {
        std::string moves, minutes;
        int16_t movesPerControl;  // 0: refused
    };
    // Only the moves are tested, so 40 moves in 0 minutes are accepted. After the cut to 16 bits
    // 65536 is 0 and 32768 is -32768, both refused, while 65537 is 1 and passes.
    const Case cases[] = {
        {"0", "40", 0},     {"x", "40", 0}, {"65536", "40", 0}, {" -2", "40", 0},
        {"32768", "40", 0}, {"1", "40", 1}, {"40", "0", 40},    {"65537", "40", 1},
    };
    for (const Case& c : cases) {
        gameClock = GameClock{};
        std::string moves = c.moves, minutes = c.minutes;
        char* words[] = {moves.data(), minutes.data()};
        testing::internal::CaptureStderr();
        readTimeArguments(2, words);
        const std::string err = testing::internal::GetCapturedStderr();
        const bool taken = c.movesPerControl > 0;
        EXPECT_EQ(err, taken ? "" : usageLine) << "'" << c.moves << "'";
        EXPECT_EQ(gameClock.enabled, taken ? 1 : 0) << "'" << c.moves << "'";
        EXPECT_EQ(gameClock.movesPerControl, c.movesPerControl) << "'" << c.moves << "'";
        EXPECT_EQ(gameClock.secondsPerMove, 0) << "'" << c.moves << "'";
    }
}

TEST(TimeArguments, ARefusedControlLeavesTheChoiceToTheLevelMenu) {
    const std::string home = makeTemporaryFolder();
    // The usage line does not end the program: it goes on to ask for a level, 5 answers that, quit
    // ends the game and the status is 0.
    const RunResult r = runProgram(PAWNLORE_BINARY, {"0", "40"}, "5\nquit\n", home);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, usageLine);
    EXPECT_NE(r.out.find(at(20, 17) + "Enter Level: "), std::string::npos);
}

}  // namespace
