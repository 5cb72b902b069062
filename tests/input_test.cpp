// Console input read from a pipe or a file: what a word or a number read leaves in the input
// for the reads after it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace {

// Checks how much input readWord, readShort and readKey consume, since the next read starts where
// the last one stopped. A test feeds text through setConsoleInput, makes its reads and drains what
// is left with rest. TearDown detaches the text again.
class ConsoleInput : public ::testing::Test {
   protected:
    void TearDown() override { setConsoleInput(nullptr); }
    static std::string word() {
        char buffer[80];
        return readWord(buffer, sizeof buffer) ? buffer : "<end>";
    }
    static std::string rest() {
        std::string text;
        for (int c; (c = readChar()) != -1;) text += char(c);
        return text;
    }
};

TEST_F(ConsoleInput, AWordLeavesTheBlankAfterItInTheInput) {
    struct Case {
        const char* typed;
        const char* word;
        const char* left;
    };
    const Case cases[] = {
        {"help\nhint\n", "help", "\nhint\n"},
        {"  save game", "save", " game"},
        {"\n\tget\tg1", "get", "\tg1"},
        {"last", "last", ""},
    };
    for (const Case& c : cases) {
        setConsoleInput(c.typed);
        EXPECT_EQ(word(), c.word) << c.typed;
        EXPECT_EQ(rest(), c.left) << c.typed;
    }
}

TEST_F(ConsoleInput, AKeyAfterAWordIsTheEndOfItsLine) {
    setConsoleInput("help\nhint\n");
    EXPECT_EQ(word(), "help");
    // The blank that ended the word is still unread, so a wait for a key right after a command is
    // satisfied by its newline.
    EXPECT_EQ(readKey(), '\n');
    EXPECT_EQ(word(), "hint");
}

TEST_F(ConsoleInput, ANumberLeavesWhatFollowsItAsTheNextWord) {
    struct Case {
        const char* typed;
        int result;
        int16_t value;
        const char* left;
    };
    // The result is 1 for a number, 0 for other text and -1 at the end of input. Without a number
    // value keeps its 99 and nothing is lost: even a lone minus sign is still there to read.
    const Case cases[] = {
        {"7\nhint", 1, 7, "\nhint"},
        {"-40 x", 1, -40, " x"},
        {"abc\nhint", 0, 99, "abc\nhint"},
        {"Bc\n4\n", 0, 99, "Bc\n4\n"},
        {"12abc\nhint", 1, 12, "abc\nhint"},
        {"-\nx", 0, 99, "-\nx"},
        {"", -1, 99, ""},
    };
    for (const Case& c : cases) {
        setConsoleInput(c.typed);
        int16_t value = 99;
        EXPECT_EQ(readShort(value), c.result) << c.typed;
        EXPECT_EQ(value, c.value) << c.typed;
        EXPECT_EQ(rest(), c.left) << c.typed;
    }
}

}  // namespace
