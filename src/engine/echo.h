// Text of the GUI's shown back to it (an unknown command, a move refused): made
// safe to print whatever bytes came in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The longest piece of a peer's text an answer shows back.
constexpr size_t echoLimit = 80;

// The text as printable ASCII: every other byte becomes '?', and so does each whole
// UTF-8 character, so that the answer is valid UTF-8 whatever came in and no
// character is cut in half. At most limit characters are kept; a longer text ends
// with "..." after them.
std::string echoText(std::string_view text, size_t limit = echoLimit);
