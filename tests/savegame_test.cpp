// Saving, loading and taking back through the program itself: a game saved in one run goes on
// in the next exactly as it would have gone on in the first.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// Plays with 5 seconds a move, or with the time control given.
RunResult play(const std::string& home, const std::string& typed,
               const std::vector<std::string>& arguments = {"5"}) {
    return runProgram(PAWNLORE_BINARY, arguments, typed, home);
}

std::vector<std::string> fieldsOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string f; in >> f;) fields.push_back(f);
    return fields;
}

std::string lineOf(const std::string& text, int number) {
    std::istringstream in(text);
    std::string line;
    for (int i = 0; i <= number; ++i) std::getline(in, line);
    return line;
}

// A save file with the seconds taken out: the clocks' seconds (line 4) and the time of each ply
// depend on how long the runs took.
std::string withoutSeconds(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    int number = 0;
    for (std::string line; std::getline(in, line); ++number) {
        std::vector<std::string> f = fieldsOf(line);
        if (number == 3 && f.size() == 4) f[0] = f[1] = "-";
        if (number >= 68 && f.size() == 7) f[4] = "-";
        for (const std::string& field : f) out += field + " ";
        out += "\n";
    }
    return out;
}

std::string messageBytes(const std::string& text) {
    return "\033[6;46H" + text + "\033[K";
}

TEST(SavedGames, AGameGoesOnAfterLoadingAsItWouldHaveGoneOn) {
    std::string home = makeTemporaryFolder();
    RunResult whole =
        play(home, "force\ne2e4\ne7e5\ng1f3\nb8c6\nf1b5\na7a6\nsave\nwhole\n\nquit\n");
    EXPECT_EQ(whole.status, 0);
    EXPECT_NE(whole.out.find(messageBytes("Saving ") + home + "/whole"), std::string::npos);
    EXPECT_NE(whole.out.find(messageBytes("Save done.  Press <Ret>")), std::string::npos);
    std::string wholeListing = readFile(home + "/chess.lst");

    RunResult first = play(home, "force\ne2e4\ne7e5\ng1f3\nsave\nhalf\n\nquit\n");
    EXPECT_EQ(first.status, 0);
    RunResult second = play(home, "get\nhalf\n\nforce\nb8c6\nf1b5\na7a6\nsave\nrest\n\nquit\n");
    EXPECT_EQ(second.status, 0);
    EXPECT_NE(second.out.find(messageBytes("Loading ") + home + "/half"), std::string::npos);
    EXPECT_NE(second.out.find(messageBytes("Load done.  Press <Ret>")), std::string::npos);

    std::string saved = readFile(home + "/whole");
    ASSERT_EQ(std::count(saved.begin(), saved.end(), '\n'), 68 + 6);
    EXPECT_EQ(withoutSeconds(readFile(home + "/rest")), withoutSeconds(saved));
    // The listing written at the end of the second run holds the whole game too.
    std::string listing = readFile(home + "/chess.lst");
    for (const char* move : {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6"}) {
        EXPECT_NE(listing.find(move), std::string::npos) << move;
        EXPECT_NE(wholeListing.find(move), std::string::npos) << move;
    }
    EXPECT_EQ(listing.size(), wholeListing.size());
}

TEST(SavedGames, TakeBackThroughUndoAndRemove) {
    std::string home = makeTemporaryFolder();
    // With 40 moves in 60 minutes, so that a ply taken back gives its mover the move back.
    const std::vector<std::string> control = {"40", "60"};
    // undo: the reply is gone and the next word is a move for the side that made it.
    RunResult undone = play(home, "force\ne2e4\ne7e5\nundo\nd7d5\nsave\nundone\n\nquit\n", control);
    // remove: two plies go, and the same side is to move again.
    play(home, "force\ne2e4\ne7e5\ng1f3\nremove\ne7e6\nsave\nremoved\n\nquit\n", control);
    play(home, "force\ne2e4\nd7d5\nsave\nstraight\n\nquit\n", control);
    play(home, "force\ne2e4\ne7e6\nsave\nremovedStraight\n\nquit\n", control);
    std::vector<std::string> clocks = fieldsOf(lineOf(readFile(home + "/straight"), 3));
    ASSERT_EQ(clocks.size(), 4u);
    EXPECT_EQ(clocks[2], "39");  // each side has made one of its 40 moves
    EXPECT_EQ(clocks[3], "39");
    EXPECT_EQ(withoutSeconds(readFile(home + "/undone")),
              withoutSeconds(readFile(home + "/straight")));
    std::string removed = readFile(home + "/removed");
    EXPECT_EQ(std::count(removed.begin(), removed.end(), '\n'), 68 + 2);
    EXPECT_NE(removed.find("\n13356 0 0 0 "), std::string::npos);  // e7e6
    EXPECT_EQ(withoutSeconds(removed), withoutSeconds(readFile(home + "/removedStraight")));
}

TEST(SavedGames, AGameWithPromotedPiecesLoadsAndTakesBackToThePieces) {
    std::string home = makeTemporaryFolder();
    const std::vector<std::string> control = {"40", "60"};
    const std::string moves =
        "a2a4\nh7h6\na4a5\nh6h5\na5a6\nh5h4\na6b7\nh4h3\nb7a8q\nh3g2\na8b7\ng2h1q\n";
    play(home, "force\n" + moves + "b7b8\nsave\npromoted\n\nquit\n", control);
    RunResult loaded = play(home, "get\npromoted\n\nforce\nundo\nsave\nundone\n\nquit\n", control);
    EXPECT_NE(loaded.out.find(messageBytes("Load done.  Press <Ret>")), std::string::npos);
    play(home, "force\n" + moves + "save\nstraight\n\nquit\n", control);
    std::string undone = readFile(home + "/undone");
    // b7 (square 49) holds the white queen that went back there, not a pawn, and b8 (57) the
    // black knight that b7b8 took.
    EXPECT_EQ(lineOf(undone, 4 + 49), "1281 2");
    EXPECT_EQ(lineOf(undone, 4 + 57), "514 0");
    // Apart from the last irreversible ply on the first line, which take-back leaves as it was,
    // the game is the one that never played b7b8.
    auto afterFirstLine = [](const std::string& text) { return text.substr(text.find('\n') + 1); };
    EXPECT_EQ(afterFirstLine(withoutSeconds(undone)),
              afterFirstLine(withoutSeconds(readFile(home + "/straight"))));
}

TEST(SavedGames, AGameUnderAControlDoesNotLoadWhereNoPeriodIsSet) {
    std::string home = makeTemporaryFolder();
    play(home, "force\ne2e4\ne7e5\nsave\ncontrolled\n\nquit\n", {"40", "60"});
    // Five seconds a move: no moves per period are set, so the saved control cannot go on.
    RunResult r = play(home, "get\ncontrolled\n\nforce\nd2d4\nsave\nafter\n\nquit\n");
    EXPECT_NE(r.out.find(messageBytes("Load failed")), std::string::npos);
    EXPECT_EQ(r.out.find(messageBytes("Load done.  Press <Ret>")), std::string::npos);
    std::string after = readFile(home + "/after");
    EXPECT_EQ(lineOf(after, 2), "0 0");
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 68 + 1);
    // Where a period is set, the same file loads.
    RunResult again = play(home, "get\ncontrolled\n\nquit\n", {"40", "60"});
    EXPECT_NE(again.out.find(messageBytes("Load done.  Press <Ret>")), std::string::npos);
}

TEST(SavedGames, AFailedSaveOrLoadChangesNothing) {
    std::string home = makeTemporaryFolder();
    ASSERT_EQ(symlink("/dev/full", (home + "/full").c_str()), 0);
    {
        std::FILE* f = std::fopen((home + "/broken").c_str(), "w");
        std::fputs("2 1 1\n0 0\n0 0\n0 0 0 0\n1025 0\n", f);
        std::fclose(f);
    }
    RunResult r = play(home,
                       "force\ne2e4\nsave\nfull\nget\nbroken\nget\nnothing\nsave\nafter\n\n"
                       "e7e5\nsave\nend\n\nquit\n");
    EXPECT_NE(r.out.find(messageBytes("Not saved")), std::string::npos);
    size_t failures = 0;
    for (size_t at = r.out.find(messageBytes("Load failed")); at != std::string::npos;
         at = r.out.find(messageBytes("Load failed"), at + 1))
        ++failures;
    EXPECT_EQ(failures, 2u);
    // Neither failure waited for a key, and the game went on as before: after e2e4 it was
    // Black's move, and e7e5 was played for Black.
    std::string after = readFile(home + "/after");
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 68 + 1);
    std::string end = readFile(home + "/end");
    EXPECT_EQ(std::count(end.begin(), end.end(), '\n'), 68 + 2);
    EXPECT_NE(end.find("\n13348 0 0 0 "), std::string::npos);  // e7e5
}

TEST(SavedGames, TheListingIsWrittenAtEveryExit) {
    std::string home = makeTemporaryFolder();
    RunResult r = play(home, "force\ne2e4\nquit\n");
    std::string listing = readFile(home + "/chess.lst");
    EXPECT_NE(listing.find("\n e2e4      0      0       0 "), std::string::npos);
    EXPECT_NE(r.out.find(messageBytes("~/chess.lst written")), std::string::npos);

    // The end of input ends the program the same way.
    std::string other = makeTemporaryFolder();
    play(other, "force\nd2d4\n");
    EXPECT_NE(readFile(other + "/chess.lst").find(" d2d4 "), std::string::npos);

    // A home that does not exist: the listing is refused, the program still ends normally.
    RunResult missing = play(other + "/missing", "quit\n");
    EXPECT_EQ(missing.status, 0);
    EXPECT_NE(missing.out.find(messageBytes("Cannot write ~/chess.lst")), std::string::npos);
}

int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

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

TEST(SavedGames, TheEndOfInputAtTheNamePromptSavesAndLoadsNothing) {
    const std::string home = makeTemporaryFolder();
    play(home, "force\nd2d4\nsave\nchess.000\n\nquit\n");
    const std::string saved = readFile(home + "/chess.000");
    ASSERT_EQ(std::count(saved.begin(), saved.end(), '\n'), 68 + 1);

    for (const char* typed : {"force\ne2e4\nsave", "force\ne2e4\nsave\n"}) {
        const RunResult r = play(home, typed);
        EXPECT_EQ(r.status, 0) << typed;
        EXPECT_NE(r.out.find(messageBytes("Not saved")), std::string::npos) << typed;
        EXPECT_EQ(readFile(home + "/chess.000"), saved) << typed;
        // The program ended there, and its listing is of the game it was playing.
        EXPECT_NE(readFile(home + "/chess.lst").find(" e2e4 "), std::string::npos) << typed;
    }
    const RunResult r = play(home, "force\ne2e4\nget\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(messageBytes("Load failed")), std::string::npos);
    EXPECT_EQ(r.out.find("Load done"), std::string::npos);
    const std::string listing = readFile(home + "/chess.lst");
    EXPECT_NE(listing.find(" e2e4 "), std::string::npos);
    EXPECT_EQ(listing.find(" d2d4 "), std::string::npos);
}

TEST(SavedGames, AGameLoadedAfterAFinishedOneIsPlayedOn) {
    const std::string home = makeTemporaryFolder();
    const std::vector<std::string> second = {"1"};
    // White to move after 1. f3 e5, and g4 lets Black mate; and a game where Black is to move.
    play(home, "force\nf2f3\ne7e5\nforce\nsave\nmate\n\nquit\n", second);
    play(home, "force\ne2e4\nforce\nsave\ngame\n\nquit\n", second);
    const RunResult r = play(home, "get\nmate\n\ng2g4\nget\ngame\n\ne7e5\nquit\n", second);
    EXPECT_EQ(r.status, 0);
    const std::string mates = "\033[24;46HComputer mates!";
    const size_t mated = r.out.find(mates);
    ASSERT_NE(mated, std::string::npos);
    const size_t loaded = r.out.find(messageBytes("Load done.  Press <Ret>"), mated);
    ASSERT_NE(loaded, std::string::npos);
    // The computer answers e7e5 in the loaded game.
    EXPECT_NE(r.out.find("\033[17;46HMy move is: ", loaded), std::string::npos);
    const std::string listing = readFile(home + "/chess.lst");
    EXPECT_NE(listing.find(" e7e5 "), std::string::npos);
    // The empty line, the header, plies 1 and 2, ply 3, and the two newlines at the end.
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 6) << listing;
}

TEST(SavedGames, ANameThatIsNoRegularFileIsRefusedWithoutWaiting) {
    const std::string home = makeTemporaryFolder();
    ASSERT_EQ(mkfifo((home + "/pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((home + "/folder").c_str(), 0700), 0);
    const RunResult r = play(home,
                             "force\ne2e4\nget\npipe\nsave\npipe\nget\nfolder\nsave\nfolder\n"
                             "hint\nquit\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(occurrences(r.out, messageBytes("Load failed")), 2);
    EXPECT_EQ(occurrences(r.out, messageBytes("Not saved")), 2);
    EXPECT_NE(r.out.find("\033[6;46Htry "), std::string::npos);
    struct stat info;
    ASSERT_EQ(stat((home + "/pipe").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(filesIn(home), (std::vector<std::string>{"chess.lst", "folder", "pipe"}));

    // The listing too is refused, and the program still ends.
    const std::string other = makeTemporaryFolder();
    ASSERT_EQ(mkfifo((other + "/chess.lst").c_str(), 0600), 0);
    const RunResult listing = play(other, "quit\n");
    EXPECT_EQ(listing.status, 0);
    EXPECT_NE(listing.out.find(messageBytes("Cannot write ~/chess.lst")), std::string::npos);
}

// While it lives, files this process and the programs it starts write can grow to at most
// bytes: a write beyond fails as on a full disk (the signal it would send is ignored).
class FileSizeLimit {
   public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        if (getrlimit(RLIMIT_FSIZE, &previous_) != 0) return;
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        set_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        if (set_) setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return set_; }

   private:
    rlimit previous_{};
    void (*previousSignal_)(int) = SIG_DFL;
    bool set_ = false;
};

TEST(SavedGames, AFailedSaveLeavesThePreviousSaveAndListing) {
    const std::string home = makeTemporaryFolder();
    const RunResult first = play(home, "force\ne2e4\nsave\ng1\n\nsave\ng1\n\nquit\n");
    EXPECT_NE(first.out.find(messageBytes("Save done.  Press <Ret>")), std::string::npos);
    const std::string game = readFile(home + "/g1"), listing = readFile(home + "/chess.lst");
    ASSERT_EQ(std::count(game.begin(), game.end(), '\n'), 68 + 1);
    EXPECT_EQ(filesIn(home), (std::vector<std::string>{"chess.lst", "g1"}));

    // 240 plies of knights going out and back: a save file and a listing of several kilobytes.
    std::string typed = "force\n";
    for (int i = 0; i < 60; ++i) typed += "g1f3\ng8f6\nf3g1\nf6g8\n";
    typed += "save\ng1\n\nquit\n";
    RunResult second;
    {
        FileSizeLimit limit(2048);
        if (!limit.set()) GTEST_SKIP() << "the file size limit cannot be set here";
        second = play(home, typed);
    }
    EXPECT_EQ(second.status, 0);
    EXPECT_NE(second.out.find(messageBytes("Not saved")), std::string::npos);
    EXPECT_NE(second.out.find(messageBytes("Cannot write ~/chess.lst")), std::string::npos);
    EXPECT_EQ(readFile(home + "/g1"), game);
    EXPECT_EQ(readFile(home + "/chess.lst"), listing);
    EXPECT_EQ(filesIn(home), (std::vector<std::string>{"chess.lst", "g1"}));
}

}  // namespace
