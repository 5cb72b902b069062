// The real program with scripted standard input: the exact bytes of typed moves,
// prompts, messages, the help screen, the speed test, the level menu and the
// interrupt dialog.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console_process.h"

namespace {

// Takes the column first, while the terminal sequence wants the row first: at(46, 19) gives
// "\033[19;46H". Both count from 1.
std::string at(int column, int row) {
    return "\033[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}
// Erases from the cursor to the end of the line, so it closes a text and wipes what a longer one
// left behind it.
const std::string clearLine = "\033[K";
const std::string prompt = at(46, 19) + "Your move is? " + clearLine;
// Only the position of the message line. A test appends the text and clearLine; message +
// clearLine with nothing between is the line being emptied.
const std::string message = at(46, 6);

// The text has to carry the padding of the screen, as in " 1:   White", because the bytes are
// compared as they are.
std::string moveNumber(const char* text) {
    return at(46, 14) + text + clearLine;
}

// True when the texts appear in output in this order.
::testing::AssertionResult inOrder(const std::string& output,
                                   const std::vector<std::string>& texts) {
    // Other output may stand between two texts, but each search starts after the previous match.
    // Matches therefore cannot overlap, and a text listed twice must occur twice: {prompt, prompt}
    // needs two prompts.
    size_t from = 0;
    for (const std::string& text : texts) {
        const size_t i = output.find(text, from);
        if (i == std::string::npos)
            return ::testing::AssertionFailure()
                   << "missing after byte " << from << ": " << ::testing::PrintToString(text);
        from = i + text.size();
    }
    return ::testing::AssertionSuccess();
}

// The time argument also keeps the level menu away at the start, so the first word of a script is
// read as a command. The help screen shows it as "Level: 5".
const std::vector<std::string> fixedTime = {"5"};

TEST(ConsoleEndToEnd, TypedMovesAreShownOnTheirSquares) {
    const RunResult run = runConsole(fixedTime, "force\ne4\ne5\nNf3\nquit\n");
    EXPECT_EQ(run.status, 0);
    // A file is 5 columns wide and a rank 2 rows high: the column is 1 + 5 * file and the row 21 -
    // 2 * rank, so e2 (file 5, rank 2) is at 26, 17 and e4 at 26, 13. White's pieces and emptied
    // squares are bold (1m), Black's pieces reversed (7m).
    const std::string e2Empty = at(26, 17) + "\033[1m \033[0m",
                      e4Pawn = at(26, 13) + "\033[1mP\033[0m";
    const std::string e7Empty = at(26, 7) + "\033[1m \033[0m",
                      e5Pawn = at(26, 11) + "\033[7mP\033[0m";
    const std::string g1Empty = at(36, 19) + "\033[1m \033[0m",
                      f3Knight = at(31, 15) + "\033[1mN\033[0m";
    // The first prompt is answered by force and the second by e4. For each move the square left is
    // emptied before the piece appears on its new one, and the number goes up only after Black's
    // move.
    EXPECT_TRUE(inOrder(run.output, {moveNumber(" 1:   White"), prompt, prompt, e2Empty + e4Pawn,
                                     message + clearLine, moveNumber(" 1:   Black"), prompt,
                                     e7Empty + e5Pawn, moveNumber(" 2:   White"), prompt,
                                     g1Empty + f3Knight, moveNumber(" 2:   Black"), prompt}));
    // The program ends with the cursor below the board.
    EXPECT_EQ(run.output.substr(run.output.size() - 7), at(1, 24));
}

TEST(ConsoleEndToEnd, TheComputerRepliesWhenTheTurnIsHandedOver) {
    // The word after depth is its answer. One ply keeps the search short, and without force the
    // computer answers e4 by itself. Its move is not checked, only that the turn comes back to
    // White.
    const RunResult run = runConsole(fixedTime, "depth\n1\ne4\nquit\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(inOrder(run.output,
                        {message + "depth= " + clearLine, prompt, at(26, 13) + "\033[1mP\033[0m",
                         message + clearLine, moveNumber(" 1:   Black"),
                         at(46, 17) + "My move is: ", moveNumber(" 2:   White"), prompt}));
}

TEST(ConsoleEndToEnd, MessagesOfTheMoveParser) {
    // After d3 the square d2 is free for both knights, from b1 and from f3, so Nd2 fits two moves.
    // Nbd2 names the b-file, and the square emptied at 11, 19 is b1.
    RunResult run = runConsole(fixedTime, "force\nNf3\na6\nd3\na5\nNd2\nNbd2\nquit\n");
    EXPECT_TRUE(inOrder(run.output,
                        {moveNumber(" 3:   White"), prompt, message + "Ambiguous Move!" + clearLine,
                         prompt, at(11, 19) + "\033[1m \033[0m", moveNumber(" 3:   Black")}));
    // The queen on h4 gives check to the king on f2 through g3. a3 ignores the check and is
    // refused with the turn still White's; g3 blocks it and is played.
    run = runConsole(fixedTime, "force\nf4\ne5\nKf2\nQh4\na3\ng3\nquit\n");
    EXPECT_TRUE(inOrder(run.output,
                        {moveNumber(" 3:   White"), prompt, message + "Illegal Move!!" + clearLine,
                         prompt, moveNumber(" 3:   Black")}));
}

TEST(ConsoleEndToEnd, HintAfterANewGame) {
    // Both hints must name the same move, so the e4 played before new may leave no trace in the
    // second answer.
    const RunResult run = runConsole(fixedTime, "hint\nforce\ne4\nnew\nhint\nquit\n");
    EXPECT_TRUE(inOrder(run.output, {message + "try e2e3" + clearLine, "\033[2J",
                                     message + "try e2e3" + clearLine}));
}

TEST(ConsoleEndToEnd, UnknownWordsAreAnsweredAndThePromptComesAgain) {
    // The replies are joined into one string and looked for as a whole, unlike with inOrder: a
    // single extra byte between a reply and the next prompt fails the test. The last message +
    // clearLine comes from quit.
    const RunResult run = runConsole(fixedTime, "force\nrv\ncoords\nshade\nstars\nquit\n");
    std::string replies = prompt + prompt;
    for (const char* word : {"rv", "coords", "shade", "stars"})
        replies += message + "Unknown command: " + word + clearLine + prompt;
    EXPECT_NE(run.output.find(moveNumber(" 1:   White") + replies + message + clearLine),
              std::string::npos);
}

// Compared byte for byte, so a changed space or line in the program's help text has to be changed
// here as well.
const char* const helpLines =
    "CHESS command summary\n"
    "g1f3     move from g1 to f3      quit      Exit Chess\n"
    "Nf3      move knight to f3       beep      on/off\n"
    "o-o      castle king side        easy      on/off\n"
    "o-o-o    castle queen side       hash      on/off\n"
    "bd       redraw board            reverse   board display\n"
    "list     game to chess.lst       book      on/off\n"
    "undo     undo last ply           remove    take back a move\n"
    "edit     edit board              force     enter game moves\n"
    "switch   sides with computer     both      computer match\n"
    "white    computer plays white    black     computer plays black\n"
    "depth    set search depth        level     select level\n"
    "post     principle variation     hint      suggest a move\n"
    "save     game to file            get       game from file\n"
    "random   randomize play          new       start new game\n"
    "rv       toggle reverse video    coords    toggle coords\n"
    "shade    toggle shade black      stars     toggle stars\n"
    "p        show coordinate values\n";

TEST(ConsoleEndToEnd, HelpScreenWithTheDefaultSettings) {
    const RunResult run = runConsole(fixedTime, "help\n\nquit\n");
    EXPECT_EQ(run.status, 0);
    // One unbroken string: the settings must follow the help text in this order, the left column
    // first, with nothing else written between them.
    const std::string screen = "\033[2J" + at(1, 1) + helpLines + at(10, 21) + "Computer: Black" +
                               at(10, 22) + "Opponent: White" + at(10, 23) + "Level: 5" +
                               at(10, 24) + "Easy mode: ON" + at(40, 21) + "Depth: 29" +
                               at(40, 22) + "Random: OFF" + at(40, 23) + "Transposition table: ON" +
                               at(40, 24) + "Hit <RET> to return: ";
    // After the key the board is drawn again on a clean screen.
    EXPECT_TRUE(inOrder(run.output, {screen, "\033[2J", at(46, 2) + "Pawnlore", prompt}));
}

TEST(ConsoleEndToEnd, HelpScreenShowsChangedSettings) {
    // The computer's move for White is searched to depth 1 only.
    const RunResult run = runConsole({"-h", "12"}, "random\ndepth\n1\nwhite\neasy\nhelp\n\nquit\n");
    // No hash command is typed, so the table is off because of -h alone. depth has to come before
    // white, since white starts the computer's search at once.
    EXPECT_TRUE(inOrder(run.output, {at(10, 21) + "Computer: White", at(10, 22) + "Opponent: Black",
                                     at(10, 23) + "Level: 12", at(10, 24) + "Easy mode: OFF",
                                     at(40, 21) + "Depth: 1", at(40, 22) + "Random: ON",
                                     at(40, 23) + "Transposition table: OFF"}));
}

TEST(ConsoleEndToEnd, SpeedTestWritesTheStatisticsTwice) {
    const RunResult run = runConsole(fixedTime, "test\nquit\n");
    // The speed depends on the machine, so any number passes, while the node counts are fixed. The
    // capture count is 0 because the starting position has no captures.
    const std::regex lines(
        "\033\\[6;46HTesting MoveList Speed\033\\[K\033\\[21;46HNodes=   200000, Nodes/Sec= *[0-9]+"
        "\033\\[K\033\\[6;46HTesting CaptureList Speed\033\\[K\033\\[21;46HNodes=        0, "
        "Nodes/Sec=     0\033\\[K");
    EXPECT_TRUE(std::regex_search(run.output, lines));
}

TEST(ConsoleEndToEnd, EndOfInputEndsTheProgramLikeQuit) {
    // The last word has no line end after it; e5 must still be played before the end of input
    // closes the session.
    const RunResult run = runConsole(fixedTime, "force\ne4\ne5");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(inOrder(run.output, {at(26, 11) + "\033[7mP\033[0m", at(1, 24)}));
    // at(1, 24) is "\033[24;1H", which is 7 bytes long, so nothing may be written after it.
    EXPECT_EQ(run.output.substr(run.output.size() - 7), at(1, 24));
}

TEST(ConsoleEndToEnd, OverlongWordIsHarmless) {
    const std::string word(20000, 'e');
    // Each long word must be consumed as one word. Had its first letters been played as e4, the
    // hint could not be e2e3, and the quit joined to the second word must not be taken as a
    // command.
    const RunResult run = runConsole(fixedTime, "e4" + word + "\nhint\n" + word + "quit\nquit\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(inOrder(run.output, {prompt, prompt, message + "try e2e3" + clearLine, prompt,
                                     prompt, message + clearLine}));
}

TEST(ConsoleEndToEnd, LevelMenuAtStartWithoutTimeArguments) {
    // With no arguments the program asks for the level first, and 0 is the answer to that
    // question. The clock then starts from the same five minutes as entry 1.
    const RunResult run = runConsole({}, "0\nquit\n");
    EXPECT_EQ(run.status, 0);
    std::string menu =
        "\033[2J" + at(32, 2) + "CHESS" + at(20, 4) + " 1.   60 moves in   5 minutes";
    // A control is in force: the clock counts down from the full five minutes.
    EXPECT_TRUE(
        inOrder(run.output, {menu, at(20, 13) + "10.    1 move  in 600 minutes",
                             at(20, 17) + "Enter Level: ", at(20, 23) + "5: 0   ", prompt}));
}

TEST(ConsoleEndToEnd, LevelCommandGivesTimePerMove) {
    // Choice 9 replaces the 5 given at the start with 3600, which the help screen then shows.
    const RunResult run = runConsole(fixedTime, "level\n9\nhelp\n\nquit\n");
    EXPECT_TRUE(inOrder(run.output, {at(20, 17) + "Enter Level: ", at(10, 23) + "Level: 3600"}));
}

TEST(ConsoleEndToEnd, AKeyWaitAfterAWordTakesTheEndOfItsLine) {
    // The next line is read whole as the next word, whatever the wait was for.
    const std::string hint = message + "try e2e3" + clearLine;
    // If the wait on the help screen took the h of the next line, the word read would be "int" and
    // no hint would come. In the other scripts g1 is the file name asked for by save and get.
    for (const char* typed :
         {"help\nhint\nquit\n", "save\ng1\nhint\nquit\n", "save\ng1\nget\ng1\nhint\nquit\n"}) {
        const RunResult run = runConsole(fixedTime, typed);
        EXPECT_EQ(run.status, 0) << typed;
        EXPECT_NE(run.output.find(hint), std::string::npos) << typed;
    }
}

TEST(ConsoleEndToEnd, AWordAtANumberPromptIsTheNextWordOnItsOwn) {
    // e4 opens the way of the bishop from f1 to c4, so Bc and 4 wrongly joined would make a legal
    // move and show on the board.
    const RunResult run =
        runConsole(fixedTime, "force\ne4\ne5\ndepth\nBc\n4\ndepth\nabc\nhint\nhelp\n\nquit\n");
    EXPECT_EQ(run.status, 0);
    // Bc and 4 are two words, neither a move: no bishop comes to c4, and hint is read alone.
    EXPECT_EQ(run.output.find(at(16, 13) + "\033[1mB"), std::string::npos);
    // The depth is still 29 at the end, so neither Bc nor abc was taken as a number. The hint's
    // move is left open.
    EXPECT_TRUE(
        inOrder(run.output, {message + "depth= " + clearLine, message + "depth= " + clearLine,
                             message + "try ", at(40, 21) + "Depth: 29"}));
}

// A file that is missing gives an empty string, just like an empty one, so a check for a text that
// is not empty also proves that the file exists.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program in home with standard output on a pipe that the reader closes: at once, or once
// the output holds closeAfter. Then input is typed and the input closed. Returns the exit
// status, or -1 when the program was killed by a signal or had not ended within the time.
int runWithOutputClosed(const std::string& home, const std::string& closeAfter,
                        const std::string& input) {
    // The program may end before all its input is written. The write then returns an error instead
    // of killing the test process.
    signal(SIGPIPE, SIG_IGN);
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        // The child must drop its copies of the parent's ends. With its own write end open it
        // would get no end of input, and with its own read end open its output pipe would not
        // break when the parent closes it.
        close(toChild[1]);
        close(fromChild[0]);
        if (chdir(home.c_str()) != 0) _exit(126);
        setenv("HOME", home.c_str(), 1);
        setenv("LC_ALL", "C", 1);
        // An ignored signal stays ignored across fork and exec, so without this the program would
        // run under a milder condition than in a shell.
        signal(SIGPIPE, SIG_DFL);  // as a shell starts it; this process ignores the signal
        execl(PAWNLORE_BINARY, PAWNLORE_BINARY, "1", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string seen;
    // An empty closeAfter skips the loop, and the output is closed without a byte being read.
    // Otherwise the output is gathered in seen, so a text split over two reads is still found.
    while (!closeAfter.empty() && seen.find(closeAfter) == std::string::npos &&
           std::chrono::steady_clock::now() < end) {
        pollfd p{fromChild[0], POLLIN, 0};
        char chunk[4096];
        // Waking every 100 milliseconds lets the loop look at the time limit even when the program
        // is silent.
        if (poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = read(fromChild[0], chunk, sizeof chunk);
        if (n <= 0) break;
        seen.append(chunk, size_t(n));
    }
    // Closed before any input is typed, so whatever the program writes in answer to that input
    // meets a broken pipe.
    close(fromChild[0]);
    for (size_t done = 0; done < input.size();) {
        const ssize_t n = write(toChild[1], input.data() + done, input.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    close(toChild[1]);
    int status = 0;
    // Asks without blocking, so that a program that hangs can be killed at the time limit. The
    // wait after the kill collects the dead child.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A death by SIGPIPE gives -1 here, which is how the tests tell it from an orderly end with
    // status 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ConsoleEndToEnd, AClosedOutputEndsTheSessionWithStatusZero) {
    {
        // Nobody reads from the start: the session ends at the first screen written.
        TemporaryHome home;
        EXPECT_EQ(runWithOutputClosed(home.path(), "", "force\ne2e4\n"), 0);
        EXPECT_FALSE(fileText(home.path() + "/chess.lst").empty());
    }
    {
        // The reader goes away while the computer plays both sides, which reads no input.
        TemporaryHome home;
        // The prompt shows that the program is waiting for a word. Only then is the output closed
        // and both typed, so the break falls within the computer's own play.
        EXPECT_EQ(runWithOutputClosed(home.path(), prompt, "both\n"), 0);
        const std::string listing = fileText(home.path() + "/chess.lst");
        EXPECT_NE(listing.find("score  depth"), std::string::npos) << listing;
    }
}

TEST(ConsoleEndToEnd, InterruptWhileTypingAsksAbort) {
    TemporaryHome home;
    ConsoleSession session(home.path(), fixedTime);
    ASSERT_TRUE(session.started());
    session.type("force\n");
    ASSERT_TRUE(session.waitFor(prompt, 2));
    // An interrupt that comes before the program waits for the line is kept for the wait.
    session.interrupt();
    // The count in waitFor covers all output since the start, which is why the second dialog below
    // is awaited with 2.
    ASSERT_TRUE(session.waitFor(message + "Abort? " + clearLine)) << session.output();
    session.type("no\ne4\n");
    // no must return to the game with the rest of the input intact: Black's turn shows that e4 was
    // read and played.
    ASSERT_TRUE(session.waitFor(moveNumber(" 1:   Black")));
    session.interrupt();
    ASSERT_TRUE(session.waitFor(message + "Abort? " + clearLine, 2));
    session.type("yes\n");
    // A program killed by the interrupt would give 128 + 2 = 130 here; 0 means that it ended by
    // itself after yes.
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().substr(session.output().size() - 7), at(1, 24));
}

}  // namespace
