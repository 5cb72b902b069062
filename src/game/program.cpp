// Start-up, the command line, the main loop, the two console interrupt
// handlers and the single way out of the program.
#include <cctype>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "book/book.h"
#include "display/display.h"
#include "engine/engine.h"
#include "game/game.h"
#include "platform/platform.h"
#include "search/search.h"

int32_t textToInteger(const char* text) {
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    int64_t value = 0;
    while (*text >= '0' && *text <= '9') {
        if (value <= INT32_MAX) value = value * 10 + (*text - '0');
        ++text;
    }
    if (value > INT32_MAX) value = negative ? int64_t(INT32_MAX) + 1 : INT32_MAX;
    return int32_t(negative ? -value : value);
}

namespace {

constexpr const char* usageLine = "Usage: pawnlore [-a] [-t] [-x xwndw]\n";

}  // namespace

int readOptions(int argc, char** argv, StartOptions& options) {
    int i = 1;
    for (; i < argc && (argv[i][0] == '-' || argv[i][0] == '+'); ++i) {
        int16_t plus = argv[i][0] == '+' ? 1 : 0;
        switch (argv[i][1]) {
            case 'a':
                options.easy = plus;
                break;
            case 'h':
                options.hash = plus;
                break;
            case 't':
                prepareTranspositionFile();
                consoleFlush();
                std::exit(0);
            case 'x':
                options.windowText = argv[i] + 2;
                break;
            case 'b':
                // The book file is the rest of the word, or the next word when the
                // letter ends it.
                if (argv[i][2] != 0 || i + 1 == argc)
                    options.polyglotBook = argv[i] + 2;
                else
                    options.polyglotBook = argv[++i];
                break;
            default:
                std::fputs(usageLine, stderr);
                break;
        }
    }
    return i;
}

void readTimeArguments(int remaining, char** words) {
    gameClock.secondsPerMove = 0;
    gameClock.enabled = 0;
    gameClock.operatorTime = 0;
    if (remaining == 1) {
        gameClock.secondsPerMove = textToInteger(words[0]);
    } else if (remaining == 2) {
        // A period of no moves would never end: the count of moves left would run below zero.
        const int16_t moves = int16_t(textToInteger(words[0]));
        if (moves < 1) {
            std::fputs(usageLine, stderr);
            return;
        }
        gameClock.movesPerControl = moves;
        gameClock.minutesPerControl = int16_t(textToInteger(words[1]));
        gameClock.enabled = 1;
    }
}

namespace {

// The search moves pieces on the board as it goes: a new size of the terminal that comes
// while the computer thinks is drawn once it has moved.
void redrawForNewSize() {
    if (takeResize()) redrawScreen();
}

void mainLoop() {
    while (playFlags.quit == 0) {
        if (playFlags.playsBoth == 1 && playFlags.gameOver == 0) {
            thinkAndMove(opponent, normalMode);
            redrawForNewSize();
        } else {
            readCommand();
        }
        // Nobody sees the screen any more: the session ends as at the end of the input.
        if (consoleLost()) playFlags.quit = 1;
        if (playFlags.quit == 0 && playFlags.gameOver == 0 && playFlags.force == 0) {
            thinkAndMove(computer, normalMode);
            redrawForNewSize();
        }
    }
}

// A Polyglot book in the place of the text book; a file that cannot be used leaves the
// text book in use, says so on the message line and why on the error stream.
void usePolyglotBook(const char* path) {
    std::string why;
    if (usePolyglotBookFile(path, why)) return;
    std::fprintf(stderr, "pawnlore: the book %s is not used, %s\n", path, why.c_str());
    putMessage("warning: can't use book file.");
}

}  // namespace

void askAbort(int) {
    ignoreInterrupt();
    // The cursor goes back where the interrupted input was being typed.
    consoleWrite("\0337");
    putMessage("Abort? ");
    // The answer is seen as it is typed, even in the middle of the thinking: the read
    // echoes while it waits.
    char answer[80];
    // A redraw for a new size would take the question away; it waits for the answer.
    const ResizeHandler redraw = setResizeHandler(nullptr);
    bool read = readWord(answer, sizeof answer);
    if (!read || std::strcmp(answer, "yes") == 0) endProgram();
    setResizeHandler(redraw);
    consoleWrite("\0338");
    consoleFlush();
    installInterrupt(askAbort);
}

void interruptThinking(int) {
    ignoreInterrupt();
    playFlags.timeUp = 1;
    playFlags.playsBoth = 0;
    installInterrupt(askAbort);
}

void endProgram() {
    if (gameLengthInSearch >= 0) gameLogLength = gameLengthInSearch;
    writeListing();
    moveCursor(1, 24);
    consoleFlush();
    std::exit(0);
}

int runProgram(int argc, char** argv) {
    // A screen that nobody reads any more is a failed write, not the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
    initConsole();
    takeChargeOfEcho();
    setConsoleHandler(askAbort);
    StartOptions options;
    int first = readOptions(argc, argv, options);
    readTimeArguments(argc - first, argv + first);
    installInterrupt(askAbort);
    const EngineStart start = startEngine(EngineFiles::workingFolder);
    resetGame();
    // The book's warning shows on the screen that the new game has drawn.
    if (options.polyglotBook == nullptr)
        showBookStatus(start.book);
    else
        usePolyglotBook(options.polyglotBook);
    playFlags.easy = options.easy;
    playFlags.hash = options.hash;
    if (options.windowText != nullptr) xwndw = int16_t(textToInteger(options.windowText));
    mainLoop();
    if (transpositionFile != nullptr) std::fclose(transpositionFile);
    transpositionFile = nullptr;
    endProgram();
}
