// The game files stay where they belong and survive: no home means the working folder, a
// typed name never leaves the home directory or writes through a link, a replaced file is
// on the disk before it takes its name, and a book that is a pipe holds no program.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/board.h"
#include "display/display.h"
#include "e2e.h"
#include "game/game.h"
#include "playing.h"
#include "search/search.h"

// ---------------------------------------------------------------- flushes seen

namespace {

// One fsync the program made: of a folder or of a file, and the file that then stood under
// the watched name.
struct Flush {
    bool folder;
    ino_t inode;
    ino_t underWatchedName;  // 0: none
};
std::vector<Flush> flushes;
std::string watchedName;

// The preparation of the transposition file (-t) reads and fills only a file on disk: a
// pipe under its name is left alone, and the program ends at once.
TEST(TranspositionFileThatIsAPipe, IsNeitherPreparedNorWaitedFor) {
    const std::string work = makeTemporaryFolder();
    const std::string name = work + "/pawnlore.has";
    ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
    const RunResult run = runProgram(PAWNLORE_BINARY, {"-t"}, "", work, 30, -1, work);
    EXPECT_EQ(run.status, 0) << "the program did not end by itself";
    EXPECT_EQ(run.out.find("Counting transposition file entries"), std::string::npos);
    struct stat info;
    ASSERT_EQ(lstat(name.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

}  // namespace

// Every fsync of the test program passes through here on its way to the C library, so that
// the tests can see what was flushed and when.
extern "C" int fsync(int fd) {
    using Fsync = int (*)(int);
    static const Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    struct stat info, named;
    if (!watchedName.empty() && fstat(fd, &info) == 0) {
        const ino_t under = lstat(watchedName.c_str(), &named) == 0 ? named.st_ino : 0;
        flushes.push_back(Flush{S_ISDIR(info.st_mode), info.st_ino, under});
    }
    return real(fd);
}

namespace {

constexpr const char* startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void writeText(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr) << path;
    std::fputs(text.c_str(), file);
    std::fclose(file);
}

ino_t inodeOf(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A home directory inside a folder of its own, so that whatever leaves home is seen beside it.
class GameFilesTest : public ::testing::Test {
   protected:
    std::string outside;
    std::string home;
    std::string oldHome;
    bool hadHome = false;

    void SetUp() override {
        if (const char* h = std::getenv("HOME")) {
            hadHome = true;
            oldHome = h;
        }
        outside = makeTemporaryFolder();
        home = outside + "/home";
        ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
        setenv("HOME", home.c_str(), 1);
        setUpPosition(startFen);
        computer = black;
        opponent = white;
        hasCastled[white] = hasCastled[black] = 0;
        gameClock = GameClock{};
        gameClock.movesPerControl = 40;
        playFlags.gameOver = 0;
    }
    void TearDown() override {
        if (hadHome)
            setenv("HOME", oldHome.c_str(), 1);
        else
            unsetenv("HOME");
        setConsoleInput(nullptr);
        watchedName.clear();
        flushes.clear();
    }
    template <typename Command>
    std::string run(Command command, const std::string& typed) {
        setConsoleInput(typed.c_str());
        const std::string out = capturedOutput(command);
        setConsoleInput(nullptr);
        return out;
    }
    // The save-file text of the game in memory, written through the program's own save.
    std::string savedGame() {
        run(writeSaveFile, "kept\nK");
        const std::string text = readFile(home + "/kept");
        std::remove((home + "/kept").c_str());
        return text;
    }
};

TEST_F(GameFilesTest, NamesThatLeaveTheHomeDirectoryAreRefused) {
    playMove("e2e4");
    writeText(outside + "/outside", savedGame());
    mkdir((home + "/sub").c_str(), 0700);
    const BoardSnapshot before = BoardSnapshot::take();
    const char* const names[] = {"../outside", "..",     "sub/game", "sub/../game",
                                 "/tmp/game",  "./game", "a..b"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string typed = std::string(name) + "\nK";
        const std::string saved = run(writeSaveFile, typed);
        EXPECT_NE(saved.find(messageBytes("Not saved")), std::string::npos);
        EXPECT_EQ(saved.find("Saving"), std::string::npos);
        const std::string loaded = run(readSaveFile, typed);
        EXPECT_NE(loaded.find(messageBytes("Load failed")), std::string::npos);
        EXPECT_EQ(loaded.find("Loading"), std::string::npos);
        EXPECT_TRUE(BoardSnapshot::take() == before);
    }
    EXPECT_EQ(filesIn(outside), (std::vector<std::string>{"home", "outside"}));
    EXPECT_EQ(filesIn(home), std::vector<std::string>{"sub"});
    EXPECT_TRUE(filesIn(home + "/sub").empty());
}

// A link in the home directory is not written through: what it leads to stays as it was,
// and the link stays a link. Nor is a game loaded through one.
TEST_F(GameFilesTest, ALinkIsNeitherReplacedNorWrittenThrough) {
    const std::string precious = outside + "/precious";
    writeText(precious, "not a game\n");
    ASSERT_EQ(symlink(precious.c_str(), (home + "/game").c_str()), 0);
    ASSERT_EQ(symlink(precious.c_str(), (home + "/chess.lst").c_str()), 0);
    const std::string saved = run(writeSaveFile, "game\nK");
    EXPECT_NE(saved.find(messageBytes("Not saved")), std::string::npos);
    const std::string listed = capturedOutput(writeListing);
    EXPECT_NE(listed.find(messageBytes("Cannot write ~/chess.lst")), std::string::npos);
    EXPECT_EQ(readFile(precious), "not a game\n");
    struct stat info;
    ASSERT_EQ(lstat((home + "/game").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(lstat((home + "/chess.lst").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));

    playMove("e2e4");
    writeText(precious, savedGame());
    setUpPosition(startFen);
    const BoardSnapshot before = BoardSnapshot::take();
    const std::string loaded = run(readSaveFile, "game\nK");
    EXPECT_NE(loaded.find(messageBytes("Load failed")), std::string::npos);
    EXPECT_TRUE(BoardSnapshot::take() == before);
}

// A save and a listing that replace an earlier file: the new file is flushed to the disk
// before it takes the name, and the folder that records the name after.
TEST_F(GameFilesTest, AReplacedFileIsOnTheDiskBeforeAndAfterItTakesItsName) {
    struct Case {
        const char* name;
        void (*command)();
        const char* typed;
    };
    const Case cases[] = {
        {"game", writeSaveFile, "game\nK"},
        {"chess.lst", writeListing, ""},
        {"chess.pgn", writeListing, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        watchedName = home + "/" + c.name;
        writeText(watchedName, "the earlier file\n");
        flushes.clear();
        run(c.command, c.typed);
        ASSERT_NE(readFile(watchedName), "the earlier file\n");
        const ino_t now = inodeOf(watchedName);
        const auto fileFlush = std::find_if(flushes.begin(), flushes.end(), [&](const Flush& f) {
            return !f.folder && f.inode == now;
        });
        ASSERT_NE(fileFlush, flushes.end()) << "the new file was never flushed";
        EXPECT_NE(fileFlush->underWatchedName, now) << "flushed only after taking the name";
        const auto folderFlush = std::find_if(fileFlush, flushes.end(), [&](const Flush& f) {
            return f.folder && f.inode == inodeOf(home) && f.underWatchedName == now;
        });
        EXPECT_NE(folderFlush, flushes.end()) << "the folder was not flushed after the rename";
    }
}

// ---------------------------------------------------------------- without a home

// The console run as a new user might, with HOME unset or set: the save, the listing and the
// game record go to the home directory, or without one to the working folder, and the
// messages say which; nothing goes anywhere else.
TEST(GameFilesWithoutHome, GoToTheWorkingFolderAndTheMessagesSaySo) {
    struct Case {
        const char* name;
        bool withHome;
        const char* folderShown;
    };
    const Case cases[] = {{"HOME set", true, "~"}, {"HOME unset", false, "."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string outside = makeTemporaryFolder();
        const std::string home = outside + "/home", work = outside + "/work";
        ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
        const std::string name = "saved-game-" + std::to_string(getpid());
        const RunResult run =
            runProgram(PAWNLORE_BINARY, {"5"}, "force\ne4\nsave\n" + name + "\n\nquit\n",
                       c.withHome ? home : "", 60, -1, work);
        EXPECT_EQ(run.status, 0);
        const std::string folder = c.withHome ? home : work;
        const std::string pathShown = c.withHome ? home : ".";
        EXPECT_NE(run.out.find(messageBytes("Saving ") + pathShown + "/" + name),
                  std::string::npos);
        EXPECT_NE(run.out.find(messageBytes("Save done.  Press <Ret>")), std::string::npos);
        const std::string shown = c.folderShown;
        EXPECT_NE(run.out.find(messageBytes("Writing " + shown + "/chess.lst")), std::string::npos);
        EXPECT_NE(run.out.find(messageBytes(shown + "/chess.lst written")), std::string::npos);
        EXPECT_EQ(run.out.find("Cannot write"), std::string::npos);
        EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"chess.lst", "chess.pgn", name}));
        EXPECT_EQ(filesIn(c.withHome ? work : home), std::vector<std::string>{});
        EXPECT_NE(readFile(folder + "/chess.pgn").find("1. e4"), std::string::npos);
        struct stat info;
        EXPECT_NE(stat(("/" + name).c_str(), &info), 0) << "written to the root folder";
    }
}

// ---------------------------------------------------------------- a book that is a pipe

// A named pipe under either name of the book is no book: each program starts without one,
// at once, instead of waiting for a writer that never comes.
TEST(BookThatIsAPipe, HoldsNoProgramAtStartUp) {
    struct Program {
        const char* name;
        const char* path;
        std::vector<std::string> arguments;
        const char* input;
        const char* answer;
    };
    const Program programs[] = {
        {"console", PAWNLORE_BINARY, {"5"}, "quit\n", "warning: can't find book."},
        {"xboard", PAWNLORE_XBOARD, {}, "xboard\nprotover 2\nping 7\nquit\n", "pong 7\n"},
        {"uci", PAWNLORE_UCI, {}, "uci\nisready\nquit\n", "readyok\n"},
    };
    for (const char* bookName : {"pawnlore.book", "pawnlore.boo"}) {
        for (const Program& p : programs) {
            SCOPED_TRACE(std::string(p.name) + " with a pipe named " + bookName);
            const std::string work = makeTemporaryFolder();
            ASSERT_EQ(mkfifo((work + "/" + bookName).c_str(), 0600), 0);
            const RunResult run = runProgram(p.path, p.arguments, p.input, work, 30, -1, work);
            EXPECT_EQ(run.status, 0) << "the program did not end by itself";
            EXPECT_NE(run.out.find(p.answer), std::string::npos);
        }
    }
}

}  // namespace
