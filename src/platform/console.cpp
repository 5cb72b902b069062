// Console output: text on standard output, with the code page 437 frame
// characters written in the form the terminal's character set can show.
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/platform.h"

FrameCharacters consoleFrame = FrameCharacters::cp437;

namespace {

// Set when a write to standard output failed: nobody reads the screen any more.
bool outputLost = false;

// Where the cursor belongs (column 0: nowhere in particular), and whether output has been
// written since it was last put there.
int homeColumn = 0, homeRow = 0;
bool movedFromHome = false;

// A change of the terminal's size waits to be taken; the handler run for it at a wait.
volatile sig_atomic_t resized = 0;
ResizeHandler resizeHandler = nullptr;

void onResize(int) {
    resized = 1;
}

// Notes every change of the size of standard output's terminal.
void catchResize() {
    if (!isatty(1)) return;
    struct sigaction action = {};
    action.sa_handler = onResize;
    sigemptyset(&action.sa_mask);
    // Reads and writes go on; the wait for input, a ppoll, returns for the redraw.
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
}

// The UTF-8 forms of the code page 437 box-drawing characters the board uses.
const char* utf8Of(unsigned char c) {
    switch (c) {
        case 0xB3:
            return "\u2502";
        case 0xB4:
            return "\u2524";
        case 0xBF:
            return "\u2510";
        case 0xC0:
            return "\u2514";
        case 0xC1:
            return "\u2534";
        case 0xC2:
            return "\u252C";
        case 0xC3:
            return "\u251C";
        case 0xC4:
            return "\u2500";
        case 0xC5:
            return "\u253C";
        case 0xD9:
            return "\u2518";
        case 0xDA:
            return "\u250C";
        default:
            return "?";
    }
}

// The ASCII stand-ins: bars for the lines, a plus for every corner, tee and crossing.
char asciiOf(unsigned char c) {
    switch (c) {
        case 0xB3:
            return '|';
        case 0xC4:
            return '-';
        case 0xB4:
        case 0xBF:
        case 0xC0:
        case 0xC1:
        case 0xC2:
        case 0xC3:
        case 0xC5:
        case 0xD9:
        case 0xDA:
            return '+';
        default:
            return '?';
    }
}

// A character set name in lower case without separators: "UTF-8" and "utf8" both
// become "utf8", "IBM-437" becomes "ibm437".
void squeezeName(const char* name, char* out, size_t size) {
    size_t n = 0;
    for (; *name != 0 && n + 1 < size; ++name) {
        const unsigned char c = static_cast<unsigned char>(*name);
        if (std::isalnum(c)) out[n++] = char(std::tolower(c));
    }
    out[n] = 0;
}

// The character set part of a locale name such as "en_US.UTF-8@euro", or "".
void codesetOfLocaleName(const char* name, char* out, size_t size) {
    out[0] = 0;
    const char* dot = name != nullptr ? std::strchr(name, '.') : nullptr;
    if (dot == nullptr) return;
    size_t n = 0;
    for (const char* c = dot + 1; *c != 0 && *c != '@' && n + 1 < size; ++c) out[n++] = *c;
    out[n] = 0;
}

// The locale the environment names for character handling, in the order of precedence.
const char* environmentLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != 0) return value;
    }
    return nullptr;
}

}  // namespace

FrameCharacters frameCharactersFor(const char* codeset) {
    if (codeset == nullptr) return FrameCharacters::ascii;
    char name[40];
    squeezeName(codeset, name, sizeof name);
    if (std::strcmp(name, "utf8") == 0) return FrameCharacters::utf8;
    for (const char* cp437 : {"cp437", "ibm437", "437", "cspc8codepage437"}) {
        if (std::strcmp(name, cp437) == 0) return FrameCharacters::cp437;
    }
    return FrameCharacters::ascii;
}

void initConsole() {
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        consoleFrame = frameCharactersFor(nl_langinfo(CODESET));
    } else {
        // A locale that is named but not installed still tells what the terminal expects.
        char codeset[40];
        codesetOfLocaleName(environmentLocaleName(), codeset, sizeof codeset);
        consoleFrame = frameCharactersFor(codeset);
    }
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    catchResize();
}

void consolePut(char c) {
    if (outputLost) return;
    const unsigned char u = static_cast<unsigned char>(c);
    int written;
    movedFromHome = true;
    if (u < 0x80 || consoleFrame == FrameCharacters::cp437)
        written = std::putc(c, stdout);
    else if (consoleFrame == FrameCharacters::utf8)
        written = std::fputs(utf8Of(u), stdout);
    else
        written = std::putc(asciiOf(u), stdout);
    if (written == EOF) outputLost = true;
}

void consoleWrite(const char* text) {
    if (outputLost) return;
    while (*text) consolePut(*text++);
}

void consolePrintf(const char* format, ...) {
    if (outputLost) return;
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    consoleWrite(text);
}

void consoleFlush() {
    if (std::fflush(stdout) != 0) outputLost = true;
}

bool consoleLost() {
    return outputLost;
}

void setCursorHome(int column, int row) {
    homeColumn = column;
    homeRow = row;
    movedFromHome = column > 0;
}

void returnCursor() {
    if (homeColumn <= 0 || !movedFromHome || outputLost) return;
    if (std::fprintf(stdout, "\033[%d;%dH", homeRow, homeColumn) < 0) outputLost = true;
    consoleFlush();
    movedFromHome = false;
}

bool terminalSize(int& columns, int& rows) {
    winsize size = {};
    if (ioctl(1, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
    columns = size.ws_col;
    rows = size.ws_row;
    return true;
}

bool resizeWaiting() {
    return resized != 0;
}

bool takeResize() {
    if (resized == 0) return false;
    resized = 0;
    return true;
}

ResizeHandler setResizeHandler(ResizeHandler handler) {
    const ResizeHandler before = resizeHandler;
    resizeHandler = handler;
    return before;
}

bool serviceResize() {
    if (resizeHandler == nullptr || !takeResize()) return false;
    resizeHandler();
    return true;
}
