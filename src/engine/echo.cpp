// Peer text shown back in printable ASCII only.
#include "engine/echo.h"

namespace {

// The bytes a UTF-8 character takes from its lead byte on; 1 for a byte that leads
// none (ASCII, a stray continuation byte, a byte UTF-8 never uses).
size_t characterLength(unsigned char lead) {
    if (lead >= 0xc2 && lead <= 0xdf) return 2;
    if (lead >= 0xe0 && lead <= 0xef) return 3;
    if (lead >= 0xf0 && lead <= 0xf4) return 4;
    return 1;
}

bool continuationByte(unsigned char c) {
    return (c & 0xc0) == 0x80;
}

// The bytes of the character at text[at]: a multibyte character only when all of
// its continuation bytes follow.
size_t characterAt(std::string_view text, size_t at) {
    const size_t length = characterLength(static_cast<unsigned char>(text[at]));
    if (at + length > text.size()) return 1;
    for (size_t k = 1; k < length; ++k)
        if (!continuationByte(static_cast<unsigned char>(text[at + k]))) return 1;
    return length;
}

}  // namespace

std::string echoText(std::string_view text, size_t limit) {
    std::string shown;
    size_t at = 0;
    while (at < text.size() && shown.size() < limit) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        shown += c >= 0x20 && c < 0x7f ? char(c) : '?';
        at += characterAt(text, at);
    }
    if (at < text.size()) shown += "...";
    return shown;
}
