// Console input: bounded words, numbers that leave a non-number in the input,
// single characters, and dropping typed-ahead input at a terminal.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "platform/platform.h"

namespace {

char inputBuffer[4096];
int inputStart = 0;
int inputEnd = 0;
bool endOfInput = false;
const char* scriptedInput = nullptr;  // replaces standard input in tests

// Characters put back by a number read that met no number, read before the buffer.
char pushedBack[130];
int pushedCount = 0;

// Waits until standard input can be read. Returns false when an interrupt or a change of
// the terminal's size came first; a pending interrupt, and a change of size while a
// redraw is named for it, are serviced here, before the wait, or after it.
bool waitForInput() {
    sigset_t signals, before;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGWINCH);
    sigprocmask(SIG_BLOCK, &signals, &before);
    if (interruptPending() || serviceResize()) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        serviceInterrupt();
        return false;
    }
    sigset_t whileWaiting = before;
    sigdelset(&whileWaiting, SIGINT);
    sigdelset(&whileWaiting, SIGWINCH);
    pollfd input{0, POLLIN, 0};
    int ready = ppoll(&input, 1, nullptr, &whileWaiting);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (ready < 0 && errno == EINTR) {
        serviceInterrupt();
        serviceResize();
        return false;
    }
    return true;
}

// Whether the input is typed at a terminal (not a pipe, a file or a test's text).
bool atTerminal() {
    static const bool terminal = isatty(0) != 0;
    return terminal && scriptedInput == nullptr;
}

// ---------------------------------------------------------------- the typing line

constexpr int typingRoom = 80;

struct TypingLine {
    bool open = false;      // keys are taken as they come
    bool complete = false;  // Enter came: the line is in the input buffer
    int column = 0, row = 0;
    char text[typingRoom] = {};
    int length = 0;
};
TypingLine typing;

// How many letters fit between the line's column and the last column of the terminal,
// which stays free: a letter there would take the cursor to the next row. Letters beyond
// are kept, unseen, until the terminal grows.
int typingSpace() {
    int columns = 80, rows = 24;
    terminalSize(columns, rows);
    return columns > typing.column ? columns - typing.column : 0;
}

void putTypingCursor(int offset) {
    consolePrintf("\033[%d;%dH", typing.row, typing.column + offset);
}

// The cursor goes after the last letter shown.
void placeTypingCursorHome() {
    const int space = typingSpace();
    setCursorHome(typing.column + (typing.length < space ? typing.length : space), typing.row);
}

// The line as typed so far, as much as fits, then the rest of the row cleared.
void writeTypingLine() {
    putTypingCursor(0);
    const int space = typingSpace();
    for (int i = 0; i < typing.length && i < space; ++i) consolePut(typing.text[i]);
    consoleWrite("\033[K");
    placeTypingCursorHome();
    returnCursor();
}

// The finished line, with its line end, goes behind what the input buffer holds.
void enterTypedLine() {
    if (inputStart >= inputEnd) inputStart = inputEnd = 0;
    if (inputEnd + typing.length + 1 > int(sizeof inputBuffer)) {
        std::memmove(inputBuffer, inputBuffer + inputStart, size_t(inputEnd - inputStart));
        inputEnd -= inputStart;
        inputStart = 0;
    }
    // A buffer full of unread input keeps that and as much of the line as fits.
    const int room = int(sizeof inputBuffer) - inputEnd - 1;
    const int length = typing.length < room ? typing.length : room;
    if (length >= 0) {
        std::memcpy(inputBuffer + inputEnd, typing.text, size_t(length));
        inputEnd += length;
        inputBuffer[inputEnd++] = '\n';
    }
    typing.length = 0;
    typing.text[0] = 0;
    typing.complete = true;
}

constexpr char eraseKey = 0x7F, backspaceKey = '\b', killKey = 0x15, endKey = 0x04;

// Takes one key into the line, as the terminal's own line editing would: Enter ends the
// line, Backspace takes the last letter back, Ctrl-U the whole line, Ctrl-D on an empty
// line ends the input. Other control keys, and bytes beyond ASCII, are left out.
void takeKey(char key) {
    if (key == '\n' || key == '\r') {
        enterTypedLine();
    } else if (key == endKey && typing.length == 0) {
        endOfInput = true;
        typing.complete = true;
    } else if (key == eraseKey || key == backspaceKey) {
        if (typing.length == 0) return;
        typing.text[--typing.length] = 0;
        if (typing.length < typingSpace()) {
            putTypingCursor(typing.length);
            consolePut(' ');
        }
        placeTypingCursorHome();
    } else if (key == killKey) {
        typing.length = 0;
        typing.text[0] = 0;
        writeTypingLine();
    } else {
        if (key == '\t') key = ' ';
        if (key < ' ' || key > '~' || typing.length >= typingRoom - 1) return;
        if (typing.length < typingSpace()) {
            putTypingCursor(typing.length);
            consolePut(key);
        }
        typing.text[typing.length++] = key;
        typing.text[typing.length] = 0;
        placeTypingCursorHome();
    }
}

// Takes the keys that have come, one read each so that what follows Enter stays in the
// terminal for the reads after the line. Returns whether the line is complete.
bool takeWaitingKeys() {
    while (!typing.complete) {
        pollfd input{0, POLLIN, 0};
        if (poll(&input, 1, 0) <= 0) break;
        char key;
        const ssize_t n = read(0, &key, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
        if (n <= 0) {  // the terminal has gone
            endOfInput = true;
            typing.complete = true;
            break;
        }
        takeKey(key);
    }
    returnCursor();
    return typing.complete;
}

// Letters typed while the computer thought, with no Enter yet: shown again after the
// prompt, and keys are taken until Enter, as while it thought.
bool carryingTypedLetters = false;

void finishCarriedLine() {
    carryingTypedLetters = true;
    readKeysOneByOne(true);
    hideTyping();
    writeTypingLine();
    while (!typing.complete && !consoleLost()) {
        if (!waitForInput()) {
            // An interrupt's dialog or a redraw wrote over the screen and may have read a
            // line of its own.
            hideTyping();
            writeTypingLine();
            continue;
        }
        takeWaitingKeys();
    }
    typing.complete = false;
    setCursorHome(0, 0);
    readKeysOneByOne(false);
    carryingTypedLetters = false;
}

bool fillBuffer() {
    while (inputStart >= inputEnd && pushedCount == 0) {
        if (endOfInput) return false;
        if (scriptedInput != nullptr) {
            size_t n = std::strlen(scriptedInput);
            if (n == 0) {
                endOfInput = true;
                return false;
            }
            if (n > sizeof inputBuffer) n = sizeof inputBuffer;
            std::memcpy(inputBuffer, scriptedInput, n);
            scriptedInput += n;
            inputStart = 0;
            inputEnd = int(n);
            return true;
        }
        if (typing.length > 0 && !typing.open && !carryingTypedLetters && atTerminal()) {
            finishCarriedLine();
            continue;
        }
        // Typing is echoed only while a line is awaited: the prompt stands where it goes
        // then, and what is typed ahead while the program draws or thinks is kept unseen
        // rather than drawn wherever the cursor happens to be.
        showTyping();
        const bool ready = waitForInput();
        if (!ready) continue;
        ssize_t n = read(0, inputBuffer, sizeof inputBuffer);
        hideTyping();
        if (n > 0) {
            inputStart = 0;
            inputEnd = int(n);
            // An interrupt that came with the input still asks its question
            // first; its answer is read from what just arrived.
            serviceInterrupt();
        } else if (n < 0 && errno == EINTR) {
            // The interrupt's dialog may read from the console itself.
            serviceInterrupt();
        } else {
            endOfInput = true;
            return false;
        }
    }
    return true;
}

int nextChar() {
    // Once nobody sees the screen, nothing more is read: the session is over.
    if (consoleLost()) return -1;
    if (pushedCount == 0 && !fillBuffer()) return -1;
    // The wait for input may have run the interrupt's dialog, whose answer leaves the blank
    // after it here; that blank comes before what arrived with it.
    if (pushedCount > 0) return static_cast<unsigned char>(pushedBack[--pushedCount]);
    return static_cast<unsigned char>(inputBuffer[inputStart++]);
}

void pushBack(const char* text, size_t length) {
    for (size_t i = length; i > 0 && pushedCount < int(sizeof pushedBack); --i)
        pushedBack[pushedCount++] = text[i - 1];
}

bool isBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Leaves the blank c that ended a word in the input, as a formatted read leaves it. At a
// terminal the line end is used up with the word, or the next read would take it for an
// empty line.
void keepBlank(int c) {
    if (c == -1 || (c == '\n' && atTerminal())) return;
    char blank = char(c);
    pushBack(&blank, 1);
}

// Reads a number in the manner of scanf's integer conversions.
int readNumber(long& value) {
    int c;
    do c = nextChar();
    while (c != -1 && isBlank(c));
    if (c == -1) return -1;
    char word[128];
    size_t length = 0;
    while (c != -1 && !isBlank(c)) {
        if (length < sizeof word) word[length++] = char(c);
        c = nextChar();
    }
    size_t i = 0;
    bool negative = false;
    if (i < length && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
    size_t digitsStart = i;
    long number = 0;
    while (i < length && word[i] >= '0' && word[i] <= '9') {
        if (number < LONG_MAX / 10) number = number * 10 + (word[i] - '0');
        ++i;
    }
    // What is no part of the number (the whole word when it is none) stays in the input as
    // the next word, with the blank after it, so that it is read on its own.
    const size_t kept = i == digitsStart ? 0 : i;
    if (kept < length) {
        if (c != -1) {
            char blank = char(c);
            pushBack(&blank, 1);
        }
        pushBack(word + kept, length - kept);
    } else {
        keepBlank(c);
    }
    if (i == digitsStart) return 0;
    value = negative ? -number : number;
    return 1;
}

}  // namespace

bool readWord(char* buffer, size_t size) {
    int c;
    do {
        c = nextChar();
        // At a terminal an empty line is an empty word, so that the caller can show
        // its prompt again instead of waiting below it.
        if (c == '\n' && atTerminal()) {
            if (size > 0) buffer[0] = 0;
            return true;
        }
    } while (c != -1 && isBlank(c));
    size_t length = 0;
    while (c != -1 && !isBlank(c)) {
        if (length + 1 < size) buffer[length++] = char(c);
        c = nextChar();
    }
    if (size > 0) buffer[length] = 0;
    keepBlank(c);
    return length > 0 || c != -1;
}

int readShort(int16_t& value) {
    long number = 0;
    int result = readNumber(number);
    if (result == 1) value = static_cast<int16_t>(number);
    return result;
}

int readLong(int32_t& value) {
    long number = 0;
    int result = readNumber(number);
    if (result == 1) value = static_cast<int32_t>(number);
    return result;
}

int readChar() {
    return nextChar();
}

int readKey() {
    int c = nextChar();
    discardTypedAhead();
    return c;
}

void discardTypedAhead() {
    if (scriptedInput != nullptr || !isatty(0)) return;
    tcflush(0, TCIFLUSH);
    inputStart = inputEnd = 0;
    pushedCount = 0;
    typing.length = 0;
    typing.text[0] = 0;
}

bool inputEnded() {
    return consoleLost() || (endOfInput && inputStart >= inputEnd && pushedCount == 0);
}

void setConsoleInput(const char* text) {
    scriptedInput = text;
    inputStart = inputEnd = 0;
    pushedCount = 0;
    endOfInput = false;
}

bool typedLineWaiting() {
    if (!atTerminal()) return false;
    for (int i = 0; i < pushedCount; ++i)
        if (!isBlank(static_cast<unsigned char>(pushedBack[i]))) return true;
    for (int i = inputStart; i < inputEnd; ++i)
        if (!isBlank(static_cast<unsigned char>(inputBuffer[i]))) return true;
    if (typing.open) return takeWaitingKeys() || resizeWaiting();
    // A terminal reads line by line: it is readable once a line is complete.
    pollfd input{0, POLLIN, 0};
    return poll(&input, 1, 0) > 0;
}

void openTypingLine(int column, int row) {
    if (!atTerminal()) return;
    typing.open = true;
    typing.complete = false;
    typing.column = column;
    typing.row = row;
    typing.length = 0;
    typing.text[0] = 0;
    readKeysOneByOne(true);
    setCursorHome(column, row);
    returnCursor();
}

void closeTypingLine() {
    if (!typing.open) return;
    typing.open = false;
    typing.complete = false;
    setCursorHome(0, 0);
    readKeysOneByOne(false);
}

void takeLettersSoFar(int column, int row) {
    if (!atTerminal() || typing.open || typing.length > 0) return;
    // Without its line editing the terminal hands over the letters of the line it holds.
    hideTyping();
    openTypingLine(column, row);
    takeWaitingKeys();
    closeTypingLine();
}

void showTypingLine() {
    if (typing.open || typing.length > 0) writeTypingLine();
}
