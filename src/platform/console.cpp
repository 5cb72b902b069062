// Console output: text on standard output, with the code page 437 frame
// characters written as UTF-8 where the terminal expects it.
#include <langinfo.h>
#include <strings.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"

bool consoleUtf8 = false;

namespace {

// Set when a write to standard output failed: nobody reads the screen any more.
bool outputLost = false;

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

}  // namespace

void initConsole() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    consoleUtf8 = codeset != nullptr &&
                  (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

void consolePut(char c) {
    if (consoleSilenced || outputLost) return;
    unsigned char u = static_cast<unsigned char>(c);
    int written = u >= 0x80 && consoleUtf8 ? std::fputs(utf8Of(u), stdout) : std::putc(c, stdout);
    if (written == EOF) outputLost = true;
}

void consoleWrite(const char* text) {
    if (consoleSilenced || outputLost) return;
    while (*text) consolePut(*text++);
}

void consolePrintf(const char* format, ...) {
    if (consoleSilenced || outputLost) return;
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
