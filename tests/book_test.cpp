// The opening book: reading book files, the shipped book replayed move by move,
// and the choice of a book move for the game so far.
#include "book/book.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "board/board.h"
#include "e2e.h"
#include "engine/engine.h"
#include "game/game.h"
#include "platform/platform.h"
#include "search/search.h"

namespace {

constexpr const char* startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

std::string squareName(int q) {
    return std::string{char('a' + (q & 7)), char('1' + (q >> 3))};
}

// Appends a word to a text of words separated by spaces.
void addWord(std::string& text, const std::string& word) {
    if (!text.empty()) text += ' ';
    text += word;
}

std::string wordText(int16_t word) {
    if (word == badBookMove) return "bad";
    return squareName(moveWordFrom(word)) + squareName(moveWordTo(word));
}

int16_t wordOf(const char* text) {
    return moveWordOf((text[1] - '1') * 8 + (text[0] - 'a'), (text[3] - '1') * 8 + (text[2] - 'a'));
}

// The stored lines in the order of the file, each as its moves in coordinate form.
std::vector<std::string> storedLines() {
    std::vector<std::string> lines;
    for (const BookLine* line = bookLines; line != nullptr; line = line->next) {
        std::string text;
        for (const int16_t* m = line->moves; *m != 0; ++m) addWord(text, wordText(*m));
        lines.insert(lines.begin(), text);
    }
    return lines;
}

int openFileCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
    }
    return count;
}

int32_t fixedTime = 0;
int32_t fixedTimeOfDay() {
    return fixedTime;
}

class BookTest : public ::testing::Test {
   protected:
    static void SetUpTestSuite() {
        startEngine(EngineFiles::none);
        fillPositionCodes();
    }
    void SetUp() override {
        folder = makeTemporaryFolder();
        bookLines = nullptr;
        bookMemoryLimit = SIZE_MAX;
        gameLogLength = 0;
        setTimeOfDaySource(fixedTimeOfDay);
    }
    void TearDown() override { setTimeOfDaySource(nullptr); }

    std::string writeBook(const std::string& text, const std::string& name = "test.book") {
        std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // What an action writes on standard output.
    template <typename Action>
    std::string captureOutput(Action action) {
        std::fflush(stdout);
        std::string path = folder + "/output.txt";
        int saved = dup(1);
        int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, 1);
        close(file);
        action();
        consoleFlush();
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        return readFile(path);
    }
    std::vector<std::string> load(const std::string& text) {
        EXPECT_TRUE(loadBookFrom(writeBook(text).c_str()));
        return storedLines();
    }

    // Sets up the start position, plays the moves given, and generates the root
    // list of the side to move as the driver does. Returns the side to move.
    int rootAfter(const std::vector<const char*>& moves) {
        int side = 0;
        EXPECT_TRUE(loadFen(startFen, side));
        gameLogLength = 0;
        for (const char* text : moves) {
            plyFirstNode[1] = 0;
            MoveList(side, 1);
            int16_t word = wordOf(text);
            bool found = false;
            for (int i = plyFirstNode[1]; i < plyFirstNode[2] && !found; ++i) {
                if (moveWordOf(moveTree[i].from, moveTree[i].to) != word) continue;
                UndoValues undo;
                int16_t score;
                applyMove(side, moveTree[i], undo, score);
                found = true;
            }
            EXPECT_TRUE(found) << text;
            side = opposingSide[side];
        }
        plyFirstNode[1] = 0;
        MoveList(side, 1);
        return side;
    }
    int rootIndexOf(const char* text) {
        for (int i = plyFirstNode[1]; i < plyFirstNode[2]; ++i)
            if (moveWordOf(moveTree[i].from, moveTree[i].to) == wordOf(text)) return i;
        return -1;
    }
    // Brings the root move to the head of the list, where it stays whatever
    // the order of the others.
    void putAtHead(const char* text) {
        int i = rootIndexOf(text);
        ASSERT_GE(i, 0) << text;
        std::swap(moveTree[plyFirstNode[1]], moveTree[i]);
    }

    std::string folder;
};

// ---------------------------------------------------------------- reading book files

TEST_F(BookTest, TokensSeparatorsAndLineEnds) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // A line end after a move continues the line; a lone "!" ends it.
        {"e2e4 e7e5 g1f3\nb8c6\n!\n", {"e2e4 e7e5 g1f3 b8c6"}},
        {"e2e4 e7e5 g1f3\nb8c6\n\n", {"e2e4 e7e5 g1f3 b8c6"}},
        {"e2e4 e7e5 g1f3\nb8c6\n   \n", {"e2e4 e7e5 g1f3 b8c6"}},
        // Castling is read for the side whose move it is.
        {"e2e4 e7e5 g1f3 o-o o-o !\n", {"e2e4 e7e5 g1f3 e8g8 e1g1"}},
        {"d2d4 d7d5 o-o-o o-o-o ;\n", {"d2d4 d7d5 e1c1 e8c8"}},
        {"d2d4 d7d5 o-o-o o-o ;\ne2e4 ox ;\n", {"d2d4 d7d5 e1c1 e8g8", "e2e4 e8g8"}},
        // A blank before the line end ends the line; without it the line goes on.
        {"e2e4 e7e5 \nd2d4 d7d5 \n", {"e2e4 e7e5", "d2d4 d7d5"}},
        {"e2e4 e7e5\nd2d4 d7d5 \n", {"e2e4 e7e5 d2d4 d7d5"}},
        // The rest of a separator's line is skipped, whatever it holds.
        {"e2e4 e7e5 ; d2d4 d7d5\nc2c4 c7c5 !\n", {"e2e4 e7e5", "c2c4 c7c5"}},
        {"e2e4 x e7e5\ng1f3 \n", {"e2e4", "g1f3"}},
        {"!e2e4 e7e5\n;d2d4\ng1f3 !\n", {"g1f3"}},
        // The last line needs a separator before the end of the file.
        {"e2e4 e7e5 ;\nd2d4 d7d5\n", {"e2e4 e7e5"}},
        {"e2e4 e7e5 ;\nd2d4 d7d5 !", {"e2e4 e7e5"}},
        {"e2e4 e7e5", {}},
        {"", {}},
        {"\n\n ! ;\n", {}},
        // Spaces between tokens, promotion letters and line ends with carriage returns.
        {"   e2e4     e7e5   \n", {"e2e4 e7e5"}},
        {"e7e8q b2b1n \n", {"e7e8 b2b1"}},
        {"e2e4 e7e5\r\ng1f3\r\n\r\n", {"e2e4 e7e5 g1f3"}},
        // Squares off the board give a word that never fits a game.
        {"E2E4 zz e2e9 a1h8 \n", {"bad bad bad a1h8"}},
        // So does a move to its own square; a1a1 would read as the end of the line.
        {"a1a1 e2e4 e2e2 \n", {"bad e2e4 bad"}},
    };
    for (const Case& c : cases) EXPECT_EQ(load(c.text), c.lines) << "file: " << c.text;
}

TEST_F(BookTest, ReadBookTokenResults) {
    std::string path = writeBook("e2e4 ; rest of line\n\no-o-o e1");
    FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    int16_t move = 0;
    EXPECT_EQ(readBookToken(file, move, white), 1);
    EXPECT_EQ(move, 0x0C1C);
    EXPECT_EQ(readBookToken(file, move, black), 0);
    EXPECT_EQ(readBookToken(file, move, black), 0);
    EXPECT_EQ(readBookToken(file, move, black), 1);
    EXPECT_EQ(move, 0x3C3A);
    // A move ended by the end of the file is not a move.
    EXPECT_EQ(readBookToken(file, move, white), -1);
    EXPECT_EQ(readBookToken(file, move, white), -1);
    std::fclose(file);
}

TEST_F(BookTest, LongTokensAreCutAndReadToTheirEnd) {
    std::string longMove = "e2e4" + std::string(400, 'x');
    std::string longSeparator = std::string(300, '!');
    std::string longCastle = "o-o-o" + std::string(200, 'o');
    EXPECT_EQ(load(longMove + " e7e5 \n"), std::vector<std::string>{"e2e4 e7e5"});
    EXPECT_EQ(load("d2d4 " + longSeparator + " d7d5\nc2c4 \n"),
              (std::vector<std::string>{"d2d4", "c2c4"}));
    EXPECT_EQ(load("d2d4 d7d5 " + longCastle + "\n;\n"),
              std::vector<std::string>{"d2d4 d7d5 e1c1"});
}

TEST_F(BookTest, LongLinesKeepTheirFirst99Moves) {
    const char* shuffle[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    std::string text, expected;
    for (int i = 0; i < 130; ++i) {
        text += std::string(shuffle[i % 4]) + "\n";
        if (i < bookLineCapacity) addWord(expected, shuffle[i % 4]);
    }
    // The line after the long one starts again with White.
    text += "!\ne2e4 o-o \n";
    std::vector<std::string> lines = load(text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], expected);
    EXPECT_EQ(lines[1], "e2e4 e8g8");
}

TEST_F(BookTest, MissingFileLeavesTheBookAsItWas) {
    load("e2e4 e7e5 \n");
    const BookLine* before = bookLines;
    EXPECT_FALSE(loadBookFrom((folder + "/no-such.book").c_str()));
    EXPECT_EQ(bookLines, before);
}

TEST_F(BookTest, OutOfMemoryLeavesNoBookAndClosesTheFile) {
    std::string path = writeBook("e2e4 e7e5 \nd2d4 d7d5 \nc2c4 c7c5 \n");
    int openBefore = openFileCount();
    // Room for two of the three lines: loading stops at the third and keeps none.
    bookMemoryLimit = 2 * (sizeof(BookLine) + 3 * sizeof(int16_t));
    std::string shown = captureOutput([&] { EXPECT_TRUE(loadBookFrom(path.c_str())); });
    EXPECT_NE(shown.find("warning: can't load book, out of memory."), std::string::npos);
    EXPECT_EQ(bookLines, nullptr);
    EXPECT_EQ(openFileCount(), openBefore);
    // With enough room the same file loads in full, and is closed too.
    bookMemoryLimit = SIZE_MAX;
    EXPECT_TRUE(loadBookFrom(path.c_str()));
    EXPECT_EQ(storedLines().size(), 3u);
    EXPECT_EQ(openFileCount(), openBefore);
}

TEST_F(BookTest, LoadBookPrefersTheFileInTheCurrentFolder) {
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    std::string shown = captureOutput(loadBook);
    EXPECT_NE(shown.find("warning: can't find book."), std::string::npos);
    EXPECT_EQ(bookLines, nullptr);
    writeBook("d2d4 d7d5 \n", "pawnlore.book");
    shown = captureOutput(loadBook);
    EXPECT_EQ(shown.find("warning"), std::string::npos);
    EXPECT_EQ(storedLines(), std::vector<std::string>{"d2d4 d7d5"});
    writeBook("e2e4 e7e5 \n", "pawnlore.boo");
    loadBook();
    EXPECT_EQ(storedLines(), std::vector<std::string>{"e2e4 e7e5"});
    ASSERT_EQ(chdir(saved), 0);
}

// ---------------------------------------------------------------- the shipped book

TEST_F(BookTest, ShippedBookReplaysLegally) {
    ASSERT_TRUE(loadBookFrom(PAWNLORE_SOURCE_DIR "/pawnlore.book"));
    std::vector<const BookLine*> lines;
    for (const BookLine* line = bookLines; line != nullptr; line = line->next)
        lines.insert(lines.begin(), line);
    EXPECT_GE(lines.size(), 300u);

    std::set<std::string> firstMoves;
    for (size_t n = 0; n < lines.size(); ++n) {
        int side = 0;
        ASSERT_TRUE(loadFen(startFen, side));
        gameLogLength = 0;
        int plies = 0;
        std::string played;
        for (const int16_t* m = lines[n]->moves; *m != 0; ++m, ++plies) {
            std::string where = "opening line " + std::to_string(n + 1) + " after '" + played +
                                "', move " + wordText(*m);
            plyFirstNode[1] = 0;
            MoveList(side, 1);
            int found = -1;
            for (int i = plyFirstNode[1]; i < plyFirstNode[2]; ++i)
                if (moveWordOf(moveTree[i].from, moveTree[i].to) == *m) found = i;
            ASSERT_GE(found, 0) << "no such move: " << where;
            EXPECT_EQ(moveTree[found].flags & promoteFlag, 0) << where;
            UndoValues undo;
            int16_t score;
            applyMove(side, moveTree[found], undo, score);
            ASSERT_EQ(squareAttacked(pieceRoster[side][0], opposingSide[side]), 0)
                << "king left in check: " << where;
            side = opposingSide[side];
            addWord(played, wordText(*m));
        }
        EXPECT_GE(plies, 8) << "opening line " << n + 1 << ": " << played;
        EXPECT_LE(plies, 16) << "opening line " << n + 1 << ": " << played;
        firstMoves.insert(wordText(lines[n]->moves[0]));
    }
    for (const char* first : {"e2e4", "d2d4", "c2c4", "g1f3"})
        EXPECT_EQ(firstMoves.count(first), 1u) << first;
}

// ---------------------------------------------------------------- choosing a book move

TEST_F(BookTest, SharedFirstMoveIsCertainAndTheHintFollowsTheDraw) {
    std::set<std::string> hints;
    for (fixedTime = 0; fixedTime < 64; ++fixedTime) {
        load("e2e4 e7e5 \ne2e4 c7c5 \n");
        rootAfter({});
        putAtHead("e2e4");
        int16_t hint = 0;
        chooseBookMove(hint);
        ASSERT_NE(bookLines, nullptr);
        EXPECT_EQ(moveTree[plyFirstNode[1]].score, 0);
        EXPECT_EQ(moveWordOf(moveTree[plyFirstNode[1]].from, moveTree[plyFirstNode[1]].to),
                  wordOf("e2e4"));
        for (int i = plyFirstNode[1] + 1; i < plyFirstNode[2]; ++i) EXPECT_LT(moveTree[i].score, 0);
        // The list holds the c7c5 line first; the later line wins only with a higher draw.
        seedRandom(uint16_t(fixedTime));
        uint16_t first = nextRandom(), second = nextRandom();
        EXPECT_EQ(wordText(hint), second > first ? "e7e5" : "c7c5") << "time " << fixedTime;
        hints.insert(wordText(hint));
    }
    EXPECT_EQ(hints, (std::set<std::string>{"e7e5", "c7c5"}));
}

TEST_F(BookTest, BookMoveIsBroughtToTheHeadWhereverItStands) {
    load("e2e4 e7e5 g1f3 ;\n");
    rootAfter({"e2e4", "e7e5"});
    ASSERT_GT(rootIndexOf("g1f3"), plyFirstNode[1]);
    int16_t hint = 123;
    chooseBookMove(hint);
    ASSERT_NE(bookLines, nullptr);
    const MoveNode& head = moveTree[plyFirstNode[1]];
    EXPECT_EQ(moveWordOf(head.from, head.to), wordOf("g1f3"));
    EXPECT_EQ(head.score, 0);
    for (int i = plyFirstNode[1] + 1; i < plyFirstNode[2]; ++i) EXPECT_LT(moveTree[i].score, 0);
    // The line ends right after its next move, so there is no hint.
    EXPECT_EQ(hint, 0);
}

TEST_F(BookTest, UnreadableFollowingMoveGivesNoHint) {
    load("e2e4 E7E5 \n");
    rootAfter({});
    putAtHead("e2e4");
    int16_t hint = 99;
    chooseBookMove(hint);
    EXPECT_NE(bookLines, nullptr);
    EXPECT_EQ(hint, 0);
}

TEST_F(BookTest, NoFittingLineSwitchesTheBookOff) {
    load("e2e4 e7e5 \ne2e4 c7c5 g1f3 \n");
    rootAfter({"d2d4"});
    int16_t hint = 0;
    chooseBookMove(hint);
    EXPECT_EQ(bookLines, nullptr);
    for (int i = plyFirstNode[1]; i < plyFirstNode[2]; ++i) EXPECT_LT(moveTree[i].score, 0);

    // A line shorter than the game does not fit either.
    load("e2e4 \n");
    rootAfter({"e2e4", "e7e5"});
    chooseBookMove(hint);
    EXPECT_EQ(bookLines, nullptr);
}

TEST_F(BookTest, LineEndingAtTheGameLengthOffersNoMove) {
    bool switchedOff = false, played = false;
    for (fixedTime = 0; fixedTime < 64; ++fixedTime) {
        load("e2e4 e7e5 \ne2e4 e7e5 g1f3 b8c6 \n");
        rootAfter({"e2e4", "e7e5"});
        putAtHead("g1f3");
        int16_t hint = 0;
        chooseBookMove(hint);
        // The list holds the longer line first; the short one wins with a higher draw.
        seedRandom(uint16_t(fixedTime));
        uint16_t longer = nextRandom(), shorter = nextRandom();
        if (shorter > longer) {
            EXPECT_EQ(bookLines, nullptr) << "time " << fixedTime;
            switchedOff = true;
        } else {
            ASSERT_NE(bookLines, nullptr) << "time " << fixedTime;
            EXPECT_EQ(moveTree[plyFirstNode[1]].score, 0);
            EXPECT_EQ(wordText(hint), "b8c6");
            played = true;
        }
    }
    EXPECT_TRUE(switchedOff);
    EXPECT_TRUE(played);
}

TEST_F(BookTest, BookMoveThatIsNoRootMoveSwitchesTheBookOff) {
    // e2e5 is no legal move of the start position.
    load("e2e5 e7e5 \n");
    rootAfter({});
    int16_t hint = 0;
    chooseBookMove(hint);
    EXPECT_EQ(bookLines, nullptr);
}

TEST_F(BookTest, ADrawOfZeroStillChoosesTheOnlyLine) {
    // Find a time of day whose first draw is 0: the only fitting line must still win.
    int32_t zeroTime = -1;
    for (int32_t t = 0; t < 65536 && zeroTime < 0; ++t) {
        seedRandom(uint16_t(t));
        if (nextRandom() == 0) zeroTime = t;
    }
    ASSERT_GE(zeroTime, 0);
    fixedTime = zeroTime;
    load("d2d4 d7d5 \n");
    rootAfter({});
    putAtHead("d2d4");
    int16_t hint = 0;
    chooseBookMove(hint);
    EXPECT_NE(bookLines, nullptr);
    EXPECT_EQ(wordText(hint), "d7d5");
}

// ---------------------------------------------------------------- the program with a book

// The moves, depths and node counts of the listing that the program writes at its end.
struct ListedPly {
    std::string move;
    int depth;
    long nodes;
};
std::vector<ListedPly> listedPlies(const std::string& home) {
    std::vector<std::string> words;
    std::string listing = readFile(home + "/chess.lst"), word;
    for (char c : listing + " ") {
        if (c == ' ' || c == '\n') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    // After the eight words of the header, each ply is a move and its score,
    // depth, nodes and time.
    std::vector<ListedPly> plies;
    if (words.size() < 8 || words[7] != "time") return plies;
    for (size_t i = 8; i + 4 < words.size(); i += 5)
        plies.push_back({words[i], std::stoi(words[i + 2]), std::stol(words[i + 3])});
    return plies;
}

std::string runWithBook(const std::string& book, const std::string& input, std::string& home) {
    home = makeTemporaryFolder();
    std::string work = makeTemporaryFolder();
    if (!book.empty()) std::ofstream(work + "/pawnlore.book", std::ios::binary) << book;
    RunResult r = runProgram(PAWNLORE_BINARY, {"1"}, input, home, 60, -1, work);
    EXPECT_EQ(r.status, 0);
    return r.out;
}

TEST(BookProgram, PlaysTheBookMoveWithoutSearching) {
    std::string home;
    std::string out = runWithBook("e2e4 c7c5 g1f3 ;\n", "e2e4\nquit\n", home);
    EXPECT_NE(out.find("My move is: c7c5"), std::string::npos);
    EXPECT_EQ(out.find("warning"), std::string::npos);
    std::vector<ListedPly> plies = listedPlies(home);
    ASSERT_EQ(plies.size(), 2u);
    EXPECT_EQ(plies[1].move, "c7c5");
    EXPECT_EQ(plies[1].depth, 0);
    EXPECT_EQ(plies[1].nodes, 0);
}

TEST(BookProgram, BookCommandAndMissingLinesLeaveTheMoveToTheSearch) {
    struct Case {
        const char* book;
        const char* input;
    };
    const Case cases[] = {
        {"e2e4 c7c5 ;\n", "book\ne2e4\nquit\n"},
        // No line fits 1.d4; the book stays off after a new game.
        {"e2e4 c7c5 ;\n", "d2d4\nnew\ne2e4\nquit\n"},
        {"", "e2e4\nquit\n"},
    };
    for (const Case& c : cases) {
        std::string home;
        std::string out = runWithBook(c.book, c.input, home);
        EXPECT_EQ(out.find("warning: can't find book.") != std::string::npos, c.book[0] == 0)
            << c.input;
        std::vector<ListedPly> plies = listedPlies(home);
        ASSERT_EQ(plies.size(), 2u) << c.input;
        EXPECT_EQ(plies[0].move, "e2e4");
        EXPECT_GE(plies[1].depth, 1) << c.input;
        EXPECT_GT(plies[1].nodes, 0) << c.input;
    }
}

TEST(BookProgram, ShippedBookAnswersFromTheRepository) {
    std::set<std::string> replies;
    ASSERT_TRUE(loadBookFrom(PAWNLORE_SOURCE_DIR "/pawnlore.book"));
    for (const BookLine* line = bookLines; line != nullptr; line = line->next)
        if (line->moves[0] == wordOf("e2e4")) replies.insert(wordText(line->moves[1]));
    std::string home = makeTemporaryFolder();
    RunResult r =
        runProgram(PAWNLORE_BINARY, {"1"}, "e2e4\nquit\n", home, 60, -1, PAWNLORE_SOURCE_DIR);
    EXPECT_EQ(r.out.find("warning"), std::string::npos);
    std::vector<ListedPly> plies = listedPlies(home);
    ASSERT_EQ(plies.size(), 2u);
    EXPECT_EQ(replies.count(plies[1].move), 1u) << plies[1].move;
    EXPECT_EQ(plies[1].nodes, 0);
}

}  // namespace
