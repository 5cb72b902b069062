// The game as typed: the command interpreter and the main loop, in process, read words that
// the fuzz data chooses at each prompt, knowing the position: moves of the side to type in
// every form the notation writes (and forms it does not), command words, numbers for the
// prompts, file names in a private home folder, board-editor words. The computer searches
// under a small node limit. At every prompt, and after every turn and every move of the
// computer, the rosters, counts, material and hashes agree with the board.
#include <stdio.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "board/board.h"
#include "book/book.h"
#include "fuzz_support.h"
#include "game/game.h"
#include "platform/platform.h"
#include "search/search.h"

namespace {

// Nodes one search may visit, and the computer moves and nodes one input may take in all.
constexpr uint32_t nodeLimit = 1500;
constexpr int searchLimit = 40;
constexpr uint32_t pollLimit = 4000;  // about 200000 nodes: the node limit is polled every 50

// ---------------------------------------------------------------- the private home folder

// A new folder in TMPDIR (else /tmp) for each run; a run that a sanitizer stops leaves it.
char home[256];
// The names a word may give a file; none leaves the home folder.
constexpr const char* fileNames[] = {"chess.000", "game", "e2e4", "chess.lst"};

void removeHomeFiles() {
    char path[256];
    for (const char* name : fileNames) {
        std::snprintf(path, sizeof path, "%s/%s", home, name);
        unlink(path);
    }
}

// At the end of the run, and before a failure stops it.
void removeHome() {
    removeHomeFiles();
    rmdir(home);
}

// ---------------------------------------------------------------- the choices of the fuzz data

struct Choices {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;

    bool left() const { return at < size; }
    // A choice among count; 0 once the data is used up.
    int next(int count) { return at < size ? data[at++] % count : 0; }
};
Choices choices;

// ---------------------------------------------------------------- the typed input

// What the interpreter reads: words are added at the end while it reads, so that each turn's
// words can fit the position of that turn. The reader takes what has been added whenever it
// has read everything before; it sees the end of its input when nothing more was added.
char script[1 << 18];
size_t scriptLength = 0;
// With PAWNLORE_FUZZ_WORDS set, every word is also written to standard error as it is typed,
// as "typed: " and the word: piped into "pawnlore 5" in a private home folder, one a line,
// the words replay the input.
bool showWords = false;

void type(const char* word) {
    const size_t length = std::strlen(word);
    if (scriptLength + length + 2 >= sizeof script) return;
    if (showWords) std::fprintf(stderr, "typed: %s\n", word);
    std::memcpy(script + scriptLength, word, length);
    scriptLength += length;
    script[scriptLength++] = '\n';
    script[scriptLength] = 0;
}

// ---------------------------------------------------------------- the vocabulary

constexpr const char* commandWords[] = {
    "bd",   "quit", "exit", "post", "go",      "force",  "book",  "undo",  "new",    "list",
    "hash", "beep", "hint", "both", "reverse", "switch", "white", "black", "remove", "random",
    "easy", "test", "p",    "rv",   "coords",  "shade",  "stars", "Go",    "xyzzy"};
constexpr const char* numberCommands[] = {"Awindow",  "Bwindow", "depth",
                                          "contempt", "xwndw",   "level"};
constexpr const char* numbers[] = {"0",     "1",      "2",     "3",  "5",   "8",  "10",
                                   "29",    "64",     "100",   "-1", "-90", "+4", "9000",
                                   "32767", "-32768", "99999", "4x", "x"};
// Forms the notation does not write, and odd ones it does.
constexpr const char* oddMoves[] = {"o-o", "O-O",   "o-o-o", "O-O-O", "0-0",    "e2-e4", "E4",
                                    "nf3", "Ng1f3", "e7e8Q", "e7e8",  "e2e4e5", "Nd2"};
constexpr const char* trialPieces[] = {"wP", "wN", "wB", "wR", "wQ", "wK", "bp", "bq", "x"};

void appendSquare(char* text, int square) {
    const size_t n = std::strlen(text);
    text[n] = fileLetter(square);
    text[n + 1] = rankDigit(square);
    text[n + 2] = 0;
}

// A move of the side that types, in one of the four texts the notation writes for it. The move
// list is made where the interpreter makes its own, and everything it touches is put back.
// False when the side has no move.
bool typeMoveOfPosition() {
    static MoveNode savedTree[moveTreeSize + maxMovesPerPosition];
    static int16_t savedFirst[maxPly + 2];
    static char savedStrings[4][6];
    std::memcpy(savedTree, moveTree, sizeof savedTree);
    std::memcpy(savedFirst, plyFirstNode, sizeof savedFirst);
    std::memcpy(savedStrings, moveStrings, sizeof savedStrings);
    char word[8] = "";
    if (plyFirstNode[2] >= 0 && plyFirstNode[2] < moveTreeSize) {
        MoveList(opponent, 2);
        const int count = plyFirstNode[3] - plyFirstNode[2];
        if (count > 0) {
            const MoveNode& node = moveTree[plyFirstNode[2] + choices.next(count)];
            moveText(node.from, node.to, node.flags);
            const int form = choices.next(4);
            std::strcpy(word, moveStrings[moveStrings[form][0] != 0 ? form : 0]);
        }
    }
    std::memcpy(moveTree, savedTree, sizeof savedTree);
    std::memcpy(plyFirstNode, savedFirst, sizeof savedFirst);
    std::memcpy(moveStrings, savedStrings, sizeof savedStrings);
    if (word[0] != 0) type(word);
    return word[0] != 0;
}

// Any two squares in coordinates, perhaps with a promotion letter.
void typeCoordinateMove() {
    char word[8] = "";
    appendSquare(word, choices.next(64));
    appendSquare(word, choices.next(64));
    const char* letters[] = {"", "", "q", "n", "r", "b", "Q"};
    std::strcat(word, letters[choices.next(7)]);
    type(word);
}

// The board editor's words, ended by the word that leaves it (most of the time).
void typeEditing() {
    type("edit");
    const int words = choices.next(12);
    for (int i = 0; i < words; ++i) {
        const int kind = choices.next(10);
        if (kind == 0) {
            type("#");
        } else if (kind == 1) {
            type("c");
        } else {
            char word[8] = {"PNBRQKpnbrqkx."[choices.next(14)], 0};
            appendSquare(word, choices.next(64));
            type(word);
        }
    }
    if (choices.next(8) != 0) type(".");
}

// The words of one action at the prompt: a move, a command with what its prompt reads, or
// editing.
void typeAction() {
    const int kind = choices.next(16);
    if (kind < 6) {
        if (!typeMoveOfPosition()) typeCoordinateMove();
    } else if (kind == 6) {
        typeCoordinateMove();
    } else if (kind == 7) {
        type(oddMoves[choices.next(std::size(oddMoves))]);
    } else if (kind < 12) {
        type(commandWords[choices.next(std::size(commandWords))]);
    } else if (kind == 12) {
        type(numberCommands[choices.next(std::size(numberCommands))]);
        if (choices.next(8) != 0) type(numbers[choices.next(std::size(numbers))]);
    } else if (kind == 13) {
        // Saving or loading asks for a name; the message after it waits for a key.
        type(choices.next(2) == 0 ? "save" : "get");
        type(fileNames[choices.next(std::size(fileNames))]);
        type("");
    } else if (kind == 14) {
        typeEditing();
    } else if (choices.next(2) == 0) {
        type("help");
        type("");  // the key that ends the help screen
    } else {
        type("debug");
        type(trialPieces[choices.next(std::size(trialPieces))]);
    }
}

// ---------------------------------------------------------------- the screen

// The turn the interpreter is in: the log length when it began and the prompts shown since.
int16_t turnStartLength = 0;
int promptsInTurn = 0;

// What holds between commands: the derived state agrees with the board, the log is within its
// room and the two sides are the two players.
void checkGame(const char* when) {
    requireDerivedState(when);
    require(gameLogLength >= 0 && gameLogLength < gameLogCapacity, "the game log's length");
    require((computer == white || computer == black) && opponent == opposingSide[computer],
            "the sides of the computer and the human");
}

// At each "Your move is? " the interpreter is about to read a word, or, on the first prompt
// of a turn with the expected move made, to think on the human's time.
void atPrompt() {
    checkGame("at a prompt");
    const bool pondering = promptsInTurn == 0 && gameLogLength == turnStartLength + 1;
    ++promptsInTurn;
    if (!pondering && choices.left()) typeAction();
}

// The screen: everything is dropped, but the prompt is watched for.
constexpr char prompt[] = "Your move is? ";
size_t matched = 0;  // characters of the prompt just written

ssize_t writeScreen(void*, const char* buffer, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        matched = buffer[i] == prompt[matched] ? matched + 1 : (buffer[i] == prompt[0] ? 1 : 0);
        if (matched == sizeof prompt - 1) {
            matched = 0;
            atPrompt();
        }
    }
    return ssize_t(size);
}

// ---------------------------------------------------------------- searches

uint32_t polls = 0;

// The console's stop test, every 50 nodes: the node limit of a search, as a time-out.
bool limitNodes() {
    ++polls;
    return nodeCount > nodeLimit || polls > pollLimit;
}

int32_t fixedTime() {
    return 1000000;
}

BookLine* book = nullptr;

// A new run of the program: "pawnlore 5" (five seconds a move) with its book, in a new game.
void startRun() {
    removeHomeFiles();
    playFlags = PlayFlags{};
    gameClock = GameClock{};
    gameClock.secondsPerMove = 5;
    bookLines = book;
    gameLengthInSearch = -1;
    ponderTime = 0;
    for (int16_t& value : squareValue) value = 0;
    matched = 0;
    resetGame();
    polls = 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* temporary = std::getenv("TMPDIR");
    std::snprintf(home, sizeof home, "%s/pawnlore-fuzz-home-XXXXXX",
                  temporary != nullptr && temporary[0] != 0 ? temporary : "/tmp");
    if (mkdtemp(home) == nullptr) std::abort();
    setenv("HOME", home, 1);
    std::atexit(removeHome);
    beforeStopping = removeHome;
    FILE* screen =
        fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, writeScreen, nullptr, nullptr});
    if (screen == nullptr) std::abort();
    setvbuf(screen, nullptr, _IONBF, 0);
    stdout = screen;
    // The program's interrupt handlers are made once and then left to the fuzzer.
    installInterrupt(interruptThinking);
    std::signal(SIGINT, SIG_DFL);
    buildDistanceTables();
    buildMoveTables();
    require(loadBookFrom(PAWNLORE_BOOK), "the opening book");
    book = bookLines;
    setTimeOfDaySource(fixedTime);
    showWords = std::getenv("PAWNLORE_FUZZ_WORDS") != nullptr;
    consoleCallbacks.stopRequested = limitNodes;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    startRun();
    choices = Choices{data, size, 0};
    scriptLength = 0;
    script[0] = 0;
    setConsoleInput(script);
    int searches = 0;
    // The main loop of the program, until the input ends, "quit", or the input's share of
    // computer moves is used up.
    while (playFlags.quit == 0 && searches < searchLimit && polls <= pollLimit) {
        if (playFlags.playsBoth == 1 && playFlags.gameOver == 0) {
            thinkAndMove(opponent, normalMode);
            checkGame("after a move of the computer for the human's side");
            ++searches;
        } else {
            turnStartLength = gameLogLength;
            promptsInTurn = 0;
            readCommand();
            checkGame("after a turn of the human");
        }
        if (playFlags.quit == 0 && playFlags.gameOver == 0 && playFlags.force == 0) {
            thinkAndMove(computer, normalMode);
            checkGame("after a move of the computer");
            ++searches;
        }
    }
    setConsoleInput(nullptr);
    return 0;
}
