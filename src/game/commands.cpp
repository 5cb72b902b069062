// The human's turn: thinking on the human's time about the expected move, then
// reading words until one is a legal move or a command that ends the turn.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "board/board.h"
#include "book/book.h"
#include "display/display.h"
#include "eval/eval.h"
#include "game/game.h"
#include "platform/platform.h"
#include "search/search.h"

namespace {

constexpr size_t wordSize = 80;
constexpr size_t hintSize = 40;

// Set by a legal move and by the commands that hand the move to the computer.
int16_t turnEnded;

// Shows the prompt on the message line and reads a number into setting; a word
// that is no number stays in the input and leaves the setting as it was.
void askSetting(const char* prompt, int16_t& setting) {
    putMessage(prompt);
    readShort(setting);
}

// The labels above and below the board name the sides' new players at once.
void showNewSides() {
    showSideLabels();
    consoleFlush();
}

void takeComputerSide(int16_t side) {
    computer = side;
    opponent = opposingSide[side];
    turnEnded = 1;
    playFlags.force = 0;
    iterationDepth = 0;
    showNewSides();
}

void showHint() {
    moveText(moveWordFrom(hintMove), moveWordTo(hintMove), 0);
    char text[hintSize];
    snprintf(text, sizeof text, "try %s", moveStrings[0]);
    putMessage(text);
}

void playBoth() {
    playFlags.playsBoth = toggled(playFlags.playsBoth);
    iterationDepth = 0;
    thinkAndMove(opponent, normalMode);
    turnEnded = 1;
}

void switchSides() {
    computer = opposingSide[computer];
    opponent = opposingSide[opponent];
    playFlags.force = 0;
    iterationDepth = 0;
    turnEnded = 1;
    showNewSides();
}

void testSpeed() {
    putMessage("Testing MoveList Speed");
    speedTest(MoveList);
    putMessage("Testing CaptureList Speed");
    speedTest(CaptureList);
}

struct Command {
    const char* word;
    void (*action)();
};

// Compared in this order with every word, after the move parser.
constexpr Command commands[] = {
    {"bd", redrawScreen},
    {"quit", [] { playFlags.quit = 1; }},
    {"exit", [] { playFlags.quit = 1; }},
    {"post", [] { playFlags.post = toggled(playFlags.post); }},
    {"edit", editPosition},
    {"go", [] { turnEnded = 1; }},
    {"help", showHelp},
    {"force", [] { playFlags.force = toggled(playFlags.force); }},
    {"book", [] { bookLines = nullptr; }},
    {"undo",
     [] {
         if (gameLogLength > 0) takeBack();
     }},
    {"new", resetGame},
    {"list", writeListing},
    {"level", askLevel},
    {"hash", [] { playFlags.hash = toggled(playFlags.hash); }},
    {"beep", [] { playFlags.beep = toggled(playFlags.beep); }},
    {"Awindow", [] { askSetting("Awindow= ", Awindow); }},
    {"Bwindow", [] { askSetting("Bwindow= ", Bwindow); }},
    {"hint", showHint},
    {"both", playBoth},
    {"reverse",
     [] {
         playFlags.reverse = toggled(playFlags.reverse);
         redrawScreen();
     }},
    {"switch", switchSides},
    {"white", [] { takeComputerSide(white); }},
    {"black", [] { takeComputerSide(black); }},
    {"remove",
     [] {
         if (gameLogLength > 1) {
             takeBack();
             takeBack();
         }
     }},
    {"get", readSaveFile},
    {"save", writeSaveFile},
    {"depth", [] { askSetting("depth= ", depthLimit); }},
    {"random", [] { randomness = 6; }},
    {"easy", [] { playFlags.easy = toggled(playFlags.easy); }},
    {"contempt", [] { askSetting("contempt= ", contempt); }},
    {"xwndw", [] { askSetting("xwndw= ", xwndw); }},
    {"test", testSpeed},
    {"p", showValues},
    {"debug", showTestPieceValues},
};

void runCommand(const char* word) {
    for (const Command& command : commands) {
        if (strcmp(word, command.word) == 0) command.action();
    }
}

bool isCommandWord(const char* word) {
    for (const Command& command : commands) {
        if (strcmp(word, command.word) == 0) return true;
    }
    return false;
}

// Plays the word as the human's move. A word that fits no move and is no command word
// may be a move as books print it (Nxd4, exd5, e8=Q, 0-0, Qh5#): it is tried once more
// in the program's own short forms.
int playTypedWord(const char* word, int16_t& typed) {
    const int played = playTypedMove(word, playMode, typed);
    if (played != 0 || typedMoveMatches != 0 || isCommandWord(word)) return played;
    char shortForm[wordSize];
    normaliseMoveWord(word, shortForm, sizeof shortForm);
    if (strcmp(shortForm, word) == 0) return 0;
    return playTypedMove(shortForm, playMode, typed);
}

// The forms the program reads a move in, one letter per character: 'f' a file a to h, 'r' a
// rank digit (0 and 9 too: "Nf9" and "e9" are moves with a slip of the finger, not
// commands), 'p' a piece letter (no pawn: a pawn move has none), 'q' the letter of a promotion.
constexpr const char* moveShapes[] = {
    "fr",  "ff",   "ffr",  "frfr", "frq", "ffq", "ffrq", "frfrq",  // pawn moves and coordinates
    "pfr", "prfr", "pffr",                                         // piece moves
};

bool fitsShape(const char* word, const char* shape) {
    for (; *shape != 0; ++word, ++shape) {
        const char c = *word;
        bool fits = false;
        switch (*shape) {
            case 'f':
                fits = c >= 'a' && c <= 'h';
                break;
            case 'r':
                fits = c >= '0' && c <= '9';
                break;
            case 'p':
                fits = c != 0 && strchr("KQRBN", c) != nullptr;
                break;
            case 'q':
                fits = c != 0 && strchr("qrbnQRBN", c) != nullptr;
                break;
        }
        if (!fits) return false;
    }
    return *word == 0;
}

// Whether word has the form of a move in a notation the program reads (the signs of the
// printed notation left out), whether or not that move can be played here.
bool looksLikeMove(const char* word) {
    char bare[wordSize];
    normaliseMoveWord(word, bare, sizeof bare);
    for (const char* castling : {"o-o", "o-o-o", "O-O", "O-O-O"}) {
        if (strcmp(bare, castling) == 0) return true;
    }
    for (const char* shape : moveShapes) {
        if (fitsShape(bare, shape)) return true;
    }
    return false;
}

// The longest part of an unknown word that its message shows; a longer word is cut and
// ends in "...", so that the message stays within the status column.
constexpr size_t shownWordLength = 16;

// A word that is no move and no command word gets one line, so that a slip of the finger
// is not taken for a slow program: a word in the form of a move is one that cannot be
// played, anything else a command the program does not have.
void reportUnknownWord(const char* word) {
    if (looksLikeMove(word)) {
        putMessage("Illegal Move!!");
        return;
    }
    char shown[shownWordLength + 1];
    size_t length = 0;
    for (; word[length] != 0 && length < shownWordLength; ++length) {
        const unsigned char c = static_cast<unsigned char>(word[length]);
        shown[length] = c > ' ' && c < 0x7F ? char(c) : '?';
    }
    if (word[length] != 0)
        strcpy(shown + shownWordLength - 3, "...");
    else
        shown[length] = 0;
    char text[64];
    snprintf(text, sizeof text, "Unknown command: %s", shown);
    putMessage(text);
}

// The screen drawn again for a new size of the terminal while the human is to type: the
// prompt and what has been typed after it come back too.
void redrawAtPrompt() {
    redrawScreen();
    putMovePrompt();
    keepLettersAfterPrompt();
    showTypingLine();
}

// Thinks on the human's time about the position after the expected move, then
// takes that move back.
void ponder() {
    consoleFlush();
    clockStart = timeOfDay();
    moveText(moveWordFrom(hintMove), moveWordTo(hintMove), 0);
    char word[wordSize];
    snprintf(word, sizeof word, "%s", moveStrings[0]);
    const int16_t savedEnPassant = enPassantSquare;
    int16_t unused;
    if (playTypedMove(word, makeMode, unused) == 1) {
        putMovePrompt();
        // The human need not wait: what is typed now shows after the prompt, and a line
        // ends the pondering and is read below.
        typeAfterPrompt();
        typedLineEndsSearch = true;
        for (;;) {
            thinkAndMove(computer, ponderMode);
            playTypedMove(word, retractMode, unused);
            if (iterationDepth > 0) --iterationDepth;
            // A new size of the terminal stops the thinking too: the screen is drawn again
            // from the game's position, and the thinking goes on.
            if (!takeResize()) break;
            redrawAtPrompt();
            if (playTypedMove(word, makeMode, unused) != 1) break;
        }
        typedLineEndsSearch = false;
        closeTypingLine();
    }
    ponderTime = timeOfDay() - clockStart;
    enPassantSquare = savedEnPassant;
}

}  // namespace

void readCommand() {
    playFlags.quit = 0;
    turnEnded = 0;
    clockSide = opponent;
    putMoveNumber();
    ponderTime = 0;
    if (hintMove != 0 && playFlags.easy == 0 && bookLines == nullptr) ponder();
    installInterrupt(askAbort);
    char word[wordSize];
    while (turnEnded == 0 && playFlags.quit == 0) {
        putMovePrompt();
        setResizeHandler(redrawAtPrompt);
        const bool read = readWord(word, sizeof word);
        setResizeHandler(nullptr);
        // The end of the input ends the game as "quit" would.
        if (!read) {
            playFlags.quit = 1;
            break;
        }
        clockSide = opponent;
        int16_t typed = 0;
        turnEnded = int16_t(playTypedWord(word, typed));
        // The move parser has its own messages for a word that fits a move.
        const bool unknown =
            turnEnded == 0 && typedMoveMatches == 0 && word[0] != 0 && !isCommandWord(word);
        if (turnEnded && typed != hintMove) {
            iterationDepth = 0;
            ponderTime = 0;
        }
        runCommand(word);
        if (unknown) reportUnknownWord(word);
    }
    clearMessageLine();
    showCheckedClock(clockMoveEnd);
    if (playFlags.force) {
        computer = opponent;
        opponent = opposingSide[computer];
    }
    // An interrupt stops the computer's thinking that follows; when the human enters both
    // sides none follows, and the interrupt still asks "Abort?" at the next prompt.
    if (playFlags.force == 0) installInterrupt(interruptThinking);
}
