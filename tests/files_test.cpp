// The save file, loading it back (and refusing what cannot be a game), the listing, and the
// paths under "HOME".
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "display/display.h"
#include "e2e.h"
#include "game/game.h"
#include "playing.h"
#include "search/search.h"

namespace {

// The standard start position, which SetUp loads before each test and some tests load again to put
// a different game in memory.
constexpr const char* startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// Splits at each newline and drops it, so a text that ends with a newline gives no empty last
// line. joined puts the newlines back, which lets a test change one line of a save and rebuild the
// rest exactly.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The save-file text of the game in memory.
std::string saveText() {
    // open_memstream allocates the buffer and fills in the pointer and size only when the stream
    // is flushed or closed. saveGameToFile closes the file it is given, so both are valid after
    // the call and there is no fclose here. The buffer itself is the caller's to free.
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    EXPECT_TRUE(saveGameToFile(file));
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// Puts the text in an unnamed temporary file and loads it. The rewind is needed between writing
// and reading one stream, and it sends the loader back to the first byte. Unlike a save, a load
// leaves the file open, so it is closed here.
bool loadText(const std::string& text) {
    FILE* file = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), file);
    std::rewind(file);
    bool loaded = loadGameFromFile(file);
    std::fclose(file);
    return loaded;
}

// The game state a load replaces, to tell a refused load from an accepted one.
struct GameSnapshot {
    BoardSnapshot board;
    int16_t computer, opponent, lastIrreversible, logLength, enabled, operatorTime;
    int16_t movesLeft[2];
    int32_t secondsLeft[2];
    // Three numbers for each ply, in this order: the move, the captured kind and the captured
    // side.
    std::vector<int16_t> logMoves;

    static GameSnapshot take() {
        // The values follow the order in which the members are declared. computer and opponent
        // need the leading :: because the struct has members of the same names, which would
        // otherwise hide the globals.
        GameSnapshot s{BoardSnapshot::take(),
                       ::computer,
                       ::opponent,
                       lastIrreversiblePly,
                       gameLogLength,
                       gameClock.enabled,
                       gameClock.operatorTime,
                       {gameClock.movesLeft[0], gameClock.movesLeft[1]},
                       {gameClock.secondsLeft[0], gameClock.secondsLeft[1]},
                       {}};
        // The log counts from 1: entry 0 is no ply, and the last ply is at gameLogLength itself.
        for (int i = 1; i <= gameLogLength; ++i) {
            s.logMoves.push_back(gameLog[i].move);
            s.logMoves.push_back(gameLog[i].capturedPiece);
            s.logMoves.push_back(gameLog[i].capturedSide);
        }
        return s;
    }
    // Scores, depths, nodes and times of the plies are not part of the comparison, so a test that
    // cares about them has to check them on its own.
    bool operator==(const GameSnapshot& o) const {
        return board == o.board && computer == o.computer && opponent == o.opponent &&
               lastIrreversible == o.lastIrreversible && logLength == o.logLength &&
               enabled == o.enabled && operatorTime == o.operatorTime &&
               movesLeft[0] == o.movesLeft[0] && movesLeft[1] == o.movesLeft[1] &&
               secondsLeft[0] == o.secondsLeft[0] && secondsLeft[1] == o.secondsLeft[1] &&
               logMoves == o.logMoves;
    }
};

// A FILE that accepts limit bytes and then fails, or fails on closing.
struct FailingSink {
    size_t limit;
    bool failClose;
    size_t written = 0;
};

// The sink is passed by address as the stream's cookie, so it must live until the stream is
// closed. The lambdas capture nothing, as they have to become plain C function pointers, and reach
// their state through the cookie alone.
FILE* failingFile(FailingSink& sink) {
    cookie_io_functions_t functions{};
    functions.write = [](void* cookie, const char*, size_t size) -> ssize_t {
        FailingSink& s = *static_cast<FailingSink*>(cookie);
        // A chunk that would pass the limit is refused whole, and written keeps counting just the
        // bytes that were accepted.
        if (s.written + size > s.limit) return -1;
        s.written += size;
        return ssize_t(size);
    };
    functions.close = [](void* cookie) -> int {
        return static_cast<FailingSink*>(cookie)->failClose ? -1 : 0;
    };
    FILE* file = fopencookie(&sink, "w", functions);
    std::setvbuf(file, nullptr, _IOFBF, 256);
    return file;
}

// Names come in the order readdir gives them, unsorted, so a comparison with a list is reliable
// for at most one name. A folder that cannot be opened gives an empty list, the same as an empty
// folder.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

// Each test gets a fresh temporary folder as its HOME. The position, the sides, the clock and the
// flags are globals shared by the whole test program, so SetUp puts them back to known values
// before every test.
class FilesTest : public ::testing::Test {
   protected:
    std::string home;
    std::string oldHome;
    // Tells a HOME that was unset from one that was set but empty, so that TearDown can restore
    // either.
    bool hadHome = false;

    void SetUp() override {
        if (const char* h = std::getenv("HOME")) {
            hadHome = true;
            oldHome = h;
        }
        home = makeTemporaryFolder();
        setenv("HOME", home.c_str(), 1);
        setUpPosition(startFen);
        computer = black;
        opponent = white;
        hasCastled[white] = hasCastled[black] = 0;
        gameClock = GameClock{};
        gameClock.movesPerControl = 40;  // a saved control goes on with 40 moves a period
        playFlags.gameOver = 0;
    }
    void TearDown() override {
        if (hadHome)
            setenv("HOME", oldHome.c_str(), 1);
        else
            unsetenv("HOME");
        setConsoleInput(nullptr);
    }
    // Runs a file command with typed input; returns its screen output and what it left unread.
    template <typename Command>
    std::pair<std::string, std::string> run(Command command, const char* typed) {
        setConsoleInput(typed);
        std::string out = capturedOutput(command);
        std::string rest;
        // Reads on to the end of the typed input. What is collected shows exactly how many
        // characters the command consumed.
        for (int c; (c = readChar()) != -1;) rest += char(c);
        setConsoleInput(nullptr);
        return {out, rest};
    }
};

// The file has four header lines, then one line for each square from a1 to h8, then one line for
// each ply: 4 + 64 + 0 = 68 lines here. A square holds 256 times the kind plus the side code (1
// white, 2 black), then its move count. The rook on a1 is 4 * 256 + 1 = 1025, the black king 6 *
// 256 + 2 = 1538, and an empty square 0.
TEST_F(FilesTest, TheSaveFileOfTheStartPosition) {
    std::vector<std::string> lines = linesOf(saveText());
    ASSERT_EQ(lines.size(), 68u);
    // The computer's side code, the opponent's, and the last irreversible ply: SetUp gave Black to
    // the computer, hence 2 before 1.
    EXPECT_EQ(lines[0], "2 1 1");
    EXPECT_EQ(lines[1], "0 0");
    EXPECT_EQ(lines[2], "0 0");
    EXPECT_EQ(lines[3], "0 0 0 0");
    EXPECT_EQ(lines[4 + squareNamed("a1")], "1025 0");
    EXPECT_EQ(lines[4 + squareNamed("e1")], "1537 0");
    EXPECT_EQ(lines[4 + squareNamed("a2")], "257 0");
    EXPECT_EQ(lines[4 + squareNamed("e4")], "0 0");
    EXPECT_EQ(lines[4 + squareNamed("h7")], "258 0");
    EXPECT_EQ(lines[4 + squareNamed("e8")], "1538 0");

    // Loaded back, it is a game of no plies.
    gameLogLength = 5;
    ASSERT_TRUE(loadText(joined(lines)));
    EXPECT_EQ(gameLogLength, 0);
}

// A ply line holds the move, score, depth, nodes, time, captured kind and captured side code. The
// move is 256 times the from square plus the to square: e2 is 12 and e4 is 28, so e2e4 is 12 * 256
// + 28 = 3100. Castling is a captured kind of 0 with the code of the side that castled.
TEST_F(FilesTest, LogLinesOfQuietMovesCapturesAndCastling) {
    setUpPosition("r3k2r/ppp1pppp/8/3p4/8/8/PPPPPPPP/R3K2R w KQkq -");
    playMoves({"e2e4", "d5e4", "e1g1", "e8c8"});
    // The second ply gets a different number in every field, one of them negative, so that two
    // fields written in the wrong order would show.
    gameLog[2].score = -35;
    gameLog[2].depth = 7;
    gameLog[2].nodes = 123456;
    gameLog[2].time = 12;
    squareMoves[squareNamed("a1")] = 3;
    gameClock.enabled = 1;
    gameClock.operatorTime = 1;
    gameClock.secondsLeft[white] = 290;
    gameClock.secondsLeft[black] = -4;
    gameClock.movesLeft[white] = 58;
    gameClock.movesLeft[black] = 59;
    hasCastled[black] = 1;
    lastIrreversiblePly = 4;
    std::vector<std::string> lines = linesOf(saveText());
    // Four header lines, 64 squares and four plies.
    ASSERT_EQ(lines.size(), 72u);
    EXPECT_EQ(lines[0], "2 1 4");
    EXPECT_EQ(lines[1], "1 1");
    EXPECT_EQ(lines[2], "1 1");
    // Seconds left for White and Black, then moves left for White and Black. A clock that has run
    // below zero is saved with its sign.
    EXPECT_EQ(lines[3], "290 -4 58 59");
    EXPECT_EQ(lines[4 + squareNamed("a1")], "1025 3");
    EXPECT_EQ(lines[4 + squareNamed("e4")], "258 1");  // the black pawn that captured there
    EXPECT_EQ(lines[68], "3100 0 0 0 0 0 0");          // e2e4: quiet
    EXPECT_EQ(lines[69], "8988 -35 7 123456 12 1 1");  // d5e4 takes a white pawn
    EXPECT_EQ(lines[70], "1030 0 0 0 0 0 1");          // e1g1: White castled
    EXPECT_EQ(lines[71], "15418 0 0 0 0 0 2");         // e8c8: Black castled
}

TEST_F(FilesTest, SavedAndLoadedInTheHomeDirectory) {
    setUpPosition("r3k2r/ppp1pppp/8/3p4/8/8/PPPPPPPP/R3K2R w KQkq -");
    BoardSnapshot start = BoardSnapshot::take();
    // The moves cover what is hardest to restore: a capture, castling on both wings and an en
    // passant capture, e4d3 right after d2d4.
    playMoves({"e2e4", "d5e4", "e1g1", "e8c8", "d2d4", "e4d3"});
    gameLog[3].score = 17;
    gameLog[3].nodes = 99;
    computer = white;
    opponent = black;
    lastIrreversiblePly = 6;
    gameClock.enabled = 1;
    gameClock.secondsLeft[white] = 100;
    gameClock.movesLeft[black] = 3;
    GameSnapshot saved = GameSnapshot::take();

    auto [out, rest] = run(writeSaveFile, "mygame\nK+");
    EXPECT_EQ(rest, "K+");  // one key was awaited after the save: the end of the name's line
    std::string text = readFile(home + "/mygame");
    EXPECT_EQ(text, saveText());
    EXPECT_NE(out.find(messageBytes("Saving ") + home + "/mygame"), std::string::npos);
    EXPECT_NE(out.find(messageBytes("Save done.  Press <Ret>")), std::string::npos);

    // A different game in memory, then the saved one read back over it.
    setUpPosition(startFen);
    // Sides, clock and flags are made to differ from the saved game, so that a field the load
    // forgot would not match by chance.
    computer = black;
    opponent = white;
    gameClock = GameClock{};
    gameClock.movesPerControl = 40;
    playFlags.gameOver = 1;
    hintMove = 1234;
    iterationDepth = 5;
    auto [loadOut, loadRest] = run(readSaveFile, "mygame\nK+");
    EXPECT_EQ(loadRest, "K+");
    EXPECT_TRUE(GameSnapshot::take() == saved);
    // GameSnapshot leaves scores and nodes out, so they are checked here.
    EXPECT_EQ(gameLog[3].score, 17);
    EXPECT_EQ(gameLog[3].nodes, 99);
    EXPECT_EQ(enPassantSquare, -1);
    EXPECT_EQ(iterationDepth, 0);
    EXPECT_EQ(playFlags.gameOver, 0);  // the loaded game is played on
    EXPECT_EQ(hintMove, 1234);         // what is no part of the game stays as it was
    EXPECT_NE(loadOut.find(messageBytes("Loading ") + home + "/mygame"), std::string::npos);
    EXPECT_NE(loadOut.find(messageBytes("Load done.  Press <Ret>")), std::string::npos);

    // The loaded game can be taken back to where it began: castlings, captures, en passant.
    while (gameLogLength > 0) takeBackQuietly();
    EXPECT_TRUE(BoardSnapshot::take() == start);
}

// homeFilePath joins the folder, a slash and the name. With HOME unset the folder is a single dot.
TEST_F(FilesTest, TheDefaultNameIsChess000) {
    char path[256];
    ASSERT_TRUE(homeFilePath(path, sizeof path, "chess.000"));
    EXPECT_EQ(std::string(path), home + "/chess.000");
    // Without a home the files are in the working folder.
    unsetenv("HOME");
    ASSERT_TRUE(homeFilePath(path, sizeof path, "chess.000"));
    EXPECT_EQ(std::string(path), "./chess.000");
    ASSERT_TRUE(homeFilePath(path, sizeof path, "chess.lst"));
    EXPECT_EQ(std::string(path), "./chess.lst");
}

TEST_F(FilesTest, TheEndOfInputAtTheNamePromptIsNoName) {
    auto [out, rest] = run(writeSaveFile, "");
    EXPECT_NE(out.find(messageBytes("Not saved")), std::string::npos);
    EXPECT_EQ(out.find("Saving"), std::string::npos);
    EXPECT_TRUE(filesIn(home).empty());

    // A valid save is placed under chess.000 and the game is then moved on. If the end of input
    // fell back to that name, the load would succeed and the snapshot would change.
    std::string saved = saveText();
    playMove("e2e4");
    std::FILE* f = std::fopen((home + "/chess.000").c_str(), "w");
    std::fputs(saved.c_str(), f);
    std::fclose(f);
    GameSnapshot before = GameSnapshot::take();
    auto [loadOut, loadRest] = run(readSaveFile, "");
    EXPECT_NE(loadOut.find(messageBytes("Load failed")), std::string::npos);
    EXPECT_EQ(loadOut.find("Loading"), std::string::npos);
    EXPECT_TRUE(GameSnapshot::take() == before);
}

// The clock switch in the third line is 0 in both files. White's 300 seconds in the fourth line
// are what turn the clock on.
TEST_F(FilesTest, TheClockIsSwitchedOnByAPositiveWhiteClock) {
    std::vector<std::string> lines = linesOf(saveText());
    lines[2] = "0 0";
    lines[3] = "0 0 0 0";
    ASSERT_TRUE(loadText(joined(lines)));
    EXPECT_EQ(gameClock.enabled, 0);
    lines[3] = "300 300 40 40";
    ASSERT_TRUE(loadText(joined(lines)));
    EXPECT_EQ(gameClock.enabled, 1);
    EXPECT_EQ(gameClock.secondsLeft[black], 300);
    EXPECT_EQ(gameClock.movesLeft[white], 40);
}

TEST_F(FilesTest, NumbersMaySitOnLinesAnyWay) {
    playMoves({"e2e4", "e7e5"});
    GameSnapshot saved = GameSnapshot::take();
    std::string text = saveText();
    // The whole file becomes one line, and the first gap a mix of tabs, spaces and a carriage
    // return with a newline. The loader must therefore go by the numbers and not by the line
    // breaks.
    for (char& c : text)
        if (c == '\n') c = ' ';
    text.replace(text.find(' '), 1, "\t\t  \r\n");
    setUpPosition(startFen);
    ASSERT_TRUE(loadText(text));
    EXPECT_TRUE(GameSnapshot::take() == saved);
}

TEST_F(FilesTest, AFileThatIsNoGameIsRefusedAndTheGameStaysAsItWas) {
    playMoves({"e2e4", "e7e5", "g1f3"});
    const std::vector<std::string> good = linesOf(saveText());
    ASSERT_EQ(good.size(), 71u);
    // Indexes of square lines in the save, past the four header lines. In this game a1 holds a
    // rook, a3 is empty and e1 holds the white king.
    const int a1 = 4 + squareNamed("a1"), a3 = 4 + squareNamed("a3"), e1 = 4 + squareNamed("e1");
    struct Case {
        const char* name;
        int line;  // -1: the text below is the whole file
        const char* text;
    };
    const Case cases[] = {
        {"an empty file", -1, ""},
        {"a header cut short", -1, "2 1 1\n0 0\n0"},
        {"a computer side code of 3", 0, "3 1 1"},
        {"both sides the same", 0, "1 1 1"},
        {"a negative last irreversible ply", 0, "2 1 -1"},
        {"a last irreversible ply beyond the log", 0, "2 1 512"},
        {"a castling mark of 2", 1, "2 0"},
        {"a clock switch of 5", 2, "5 0"},
        {"a clock beyond some years", 3, "-2147483648 300 60 60"},
        {"a number too wide for 16 bits", 1, "99999 0"},
        {"a number glued to letters", a1, "1025x 0"},
        {"a word for a number", a1, "rook 0"},
        {"a side code of 3", a1, "1027 0"},
        {"a kind of 7", a1, "1793 0"},
        {"a side without a kind", a1, "1 0"},
        {"a kind without a side", a1, "1024 0"},
        {"a negative move count", a1, "1025 -1"},
        {"no white king", e1, "0 0"},
        {"two white kings", a3, "1537 0"},
        {"seventeen white pieces", a3, "257 0"},
        {"a log line of six numbers", 68, "3100 0 0 0 0 0"},
        {"a log line with a word", 69, "13348 0 0 zero 0 0 0"},
        {"a move to square 64", 70, "1600 0 0 0 0 0 0"},
        {"a move from square 64", 70, "16405 0 0 0 0 0 0"},
        {"a captured side code of 3", 70, "1557 0 0 0 0 0 3"},
        {"a captured kind of 9", 70, "1557 0 0 0 0 9 2"},
        {"a log that did not lead to the board", 70, "3100 0 0 0 0 0 0"},
        {"a capture where the log says the square was empty", 69, "13348 0 0 0 0 1 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts again from the good lines, so a refusal is due to the one line that
        // was replaced.
        std::vector<std::string> lines = good;
        std::string text = c.text;
        if (c.line >= 0) {
            lines[size_t(c.line)] = c.text;
            text = joined(lines);
        }
        GameSnapshot before = GameSnapshot::take();
        EXPECT_FALSE(loadText(text));
        EXPECT_TRUE(GameSnapshot::take() == before);
    }
    // The same file unchanged loads.
    EXPECT_TRUE(loadText(joined(good)));
}

TEST_F(FilesTest, TheLogHoldsAtMost511Plies) {
    // Knights going back and forth: a game of 511 plies that leads to the board.
    const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    // The log has gameLogCapacity entries and entry 0 is unused, which leaves 511 plies. The four
    // knight moves return to the start position, and 511 = 4 * 127 + 3, so the last ply played is
    // f3g1.
    for (int i = 0; i < gameLogCapacity - 1; ++i) playMove(shuffle[i % 4]);
    ASSERT_EQ(gameLogLength, 511);
    std::string text = saveText();
    GameSnapshot full = GameSnapshot::take();
    setUpPosition(startFen);
    ASSERT_TRUE(loadText(text));
    EXPECT_TRUE(GameSnapshot::take() == full);

    setUpPosition(startFen);
    GameSnapshot before = GameSnapshot::take();
    // The extra line has the form of a ply but would be number 512, one more than the log can
    // hold.
    EXPECT_FALSE(loadText(text + "1557 0 0 0 0 0 0\n"));
    EXPECT_TRUE(GameSnapshot::take() == before);
}

TEST_F(FilesTest, ARefusedLoadSaysLoadFailedAndWaitsForNoKey) {
    std::vector<std::string> lines = linesOf(saveText());
    lines[4] = "1793 0";
    std::FILE* f = std::fopen((home + "/bad").c_str(), "w");
    std::fputs(joined(lines).c_str(), f);
    std::fclose(f);
    playMove("e2e4");
    GameSnapshot before = GameSnapshot::take();
    for (const char* typed : {"bad\nK", "missing\nK"}) {
        auto [out, rest] = run(readSaveFile, typed);
        // Reading the name stops in front of the newline. It is the wait for a key after a success
        // that takes it, so a newline still unread means that no key was awaited.
        EXPECT_EQ(rest, "\nK");
        EXPECT_TRUE(GameSnapshot::take() == before);
        EXPECT_NE(out.find(messageBytes("Load failed")), std::string::npos);
        EXPECT_EQ(out.find("Load done"), std::string::npos);
    }
}

TEST_F(FilesTest, NamesAndHomesThatDoNotFitAreRefusedNotCut) {
    const std::string longName(256, 'n');
    const std::string typedLong = longName + "\nK";
    struct Case {
        const char* name;
        std::string home;
        std::string typed;
    };
    // The second home is at least 252 characters long, and "/game" adds five, which is more than
    // the 255 a path may have.
    const Case cases[] = {
        {"a name of 256 characters", home, typedLong},
        {"a home that leaves no room", home + "/" + std::string(250, 'h'), "game\nK"},
        {"a name in a folder that does not exist", home, "nofolder/game\nK"},
    };
    mkdir((home + "/sub").c_str(), 0700);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("HOME", c.home.c_str(), 1);
        auto [out, rest] = run(writeSaveFile, c.typed.c_str());
        EXPECT_EQ(rest, "\nK");
        auto [loadOut, loadRest] = run(readSaveFile, c.typed.c_str());
        EXPECT_EQ(loadRest, "\nK");
        EXPECT_NE(out.find(messageBytes("Not saved")), std::string::npos);
        EXPECT_NE(loadOut.find(messageBytes("Load failed")), std::string::npos);
    }
    // A name that had been cut to fit would have left a file here under its shorter form.
    EXPECT_EQ(filesIn(home), std::vector<std::string>{"sub"});
    EXPECT_TRUE(filesIn(home + "/sub").empty());

    // A name is a file of the home directory itself, not of a folder there.
    setenv("HOME", home.c_str(), 1);
    auto [saved, savedRest] = run(writeSaveFile, "sub/game\nK");
    EXPECT_NE(saved.find(messageBytes("Not saved")), std::string::npos);
    EXPECT_TRUE(filesIn(home + "/sub").empty());

    // A name of 255 characters still fits.
    setenv("HOME", home.c_str(), 1);
    // It is the whole path that comes to 255 characters: a home of 20 leaves 234 for the name, as
    // 20 + 1 + 234 = 255. With the terminating zero that makes 256.
    const std::string longest(255 - home.size() - 1, 'n');
    run(writeSaveFile, (longest + "\nK").c_str());
    EXPECT_EQ(readFile(home + "/" + longest), saveText());

    char path[256];
    // The folder's 254 characters and the slash make 255, which with the terminating zero just
    // fill the buffer. One more letter does not fit, and the path is then left empty and not cut
    // short. The folder need not exist, since the path is only put together.
    setenv("HOME", std::string(254, 'h').c_str(), 1);
    EXPECT_TRUE(homeFilePath(path, sizeof path, ""));
    EXPECT_FALSE(homeFilePath(path, sizeof path, "x"));
    EXPECT_STREQ(path, "");
}

TEST_F(FilesTest, AFailedWriteOrCloseIsNoSave) {
    struct Case {
        const char* name;
        size_t limit;
        bool failClose;
    };
    // The start position needs over 300 bytes for its squares alone: 32 empty ones at 4 bytes and
    // 32 pieces at 6 or more make at least 320. In the last case every byte is accepted, so the
    // close alone must make the save fail.
    const Case cases[] = {
        {"no room at all", 0, false},
        {"room for the header only", 300, false},
        {"the close fails", 1 << 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailingSink sink{c.limit, c.failClose};
        // saveGameToFile closes the stream when it fails too, so the sink is finished with before
        // it goes out of scope.
        EXPECT_FALSE(saveGameToFile(failingFile(sink)));
    }
    FailingSink enough{1 << 20, false};
    EXPECT_TRUE(saveGameToFile(failingFile(enough)));
    // Success also means that every byte reached the sink, not just that no error was reported.
    EXPECT_EQ(enough.written, saveText().size());

    // The listing of no plies is about 80 bytes and can sit in the stream's buffer, so the error
    // shows only if writeListingText flushes before it answers. It leaves the stream open, which
    // is why it is closed here.
    FailingSink listing{10, false};
    FILE* file = failingFile(listing);
    EXPECT_FALSE(writeListingText(file));
    std::fclose(file);
}

TEST_F(FilesTest, ASaveToAFullDeviceSaysNotSaved) {
    struct stat info;
    // /dev/full is a Linux device on which every write fails for lack of space. A system without
    // it skips the test.
    if (stat("/dev/full", &info) != 0 || !S_ISCHR(info.st_mode)) GTEST_SKIP() << "no /dev/full";
    setenv("HOME", "/dev", 1);
    auto [out, rest] = run(writeSaveFile, "full\nK");
    EXPECT_EQ(rest, "\nK");  // no wait for a key
    EXPECT_NE(out.find(messageBytes("Not saved")), std::string::npos);
    EXPECT_EQ(out.find("Save done"), std::string::npos);
}

const std::string columns = "       score  depth   nodes  time";
// The left block of columns is for White's plies and the right one for Black's.
const std::string listingHeader = "\n" + columns + "         " + columns + "\n";

TEST_F(FilesTest, TheListingOfNoPlies) {
    run(writeListing, "");
    EXPECT_EQ(readFile(home + "/chess.lst"), listingHeader + "\n\n");
}

TEST_F(FilesTest, TheListingOfThreePlies) {
    playMoves({"e2e4", "e7e5", "g1f3"});
    gameLog[2].score = -12;
    gameLog[2].depth = 5;
    gameLog[2].nodes = 4321;
    gameLog[2].time = 3;
    // A different time on the third ply shows that each ply is printed with its own numbers. The
    // game ends on a white move, so the last row has no right half.
    gameLog[3].time = 14;
    run(writeListing, "");
    EXPECT_EQ(readFile(home + "/chess.lst"),
              listingHeader +
                  "\n"
                  " e2e4      0      0       0     0          e7e5    -12      5    4321     3\n"
                  " g1f3      0      0       0    14\n\n");
}

TEST_F(FilesTest, AListingThatCannotBeWritten) {
    setenv("HOME", (home + "/missing").c_str(), 1);
    auto [out, rest] = run(writeListing, "");
    EXPECT_TRUE(filesIn(home).empty());
    // The output is compared whole: a listing that cannot be written does not announce "Writing"
    // first. The message shows the home as ~, whatever HOME holds.
    EXPECT_EQ(out, messageBytes("Cannot write ~/chess.lst"));
    setenv("HOME", home.c_str(), 1);
    auto [written, none] = run(writeListing, "");
    EXPECT_EQ(written, messageBytes("Writing ~/chess.lst") + messageBytes("~/chess.lst written"));
}

}  // namespace
