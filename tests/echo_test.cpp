// Text of the GUI's shown back to it: printable ASCII only, so that an answer is valid
// UTF-8 whatever bytes came in, in the UCI and in the xboard program alike.
#include "engine/echo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"
#include "xboard_engine.h"

namespace {

// n copies of a text.
std::string times(const std::string& text, int n) {
    std::string all;
    for (int i = 0; i < n; ++i) all += text;
    return all;
}

const std::string eAcute = "\xc3\xa9";         // two bytes
const std::string euro = "\xe2\x82\xac";       // three bytes
const std::string smile = "\xf0\x9f\x98\x80";  // four bytes

TEST(Echo, KeepsPrintableAsciiAndMarksEveryOtherCharacterOnce) {
    const struct {
        std::string text;
        size_t limit;
        std::string shown;
    } cases[] = {
        {"e2e4 Nf3 {a comment}", 80, "e2e4 Nf3 {a comment}"},
        {"caf" + eAcute, 80, "caf?"},
        {euro + "5 " + smile + "!", 80, "?5 ?!"},
        {"\x1b[31mred\x7f", 80, "?[31mred?"},
        // Bytes that begin or continue no whole character count one each.
        {"\xff\xfe", 80, "??"},
        {"ab\xc3", 80, "ab?"},
        {"\xe2\x82x", 80, "??x"},
        {"\xa9\xa9", 80, "??"},
        {"\xc0\xaf", 80, "??"},
        // The limit counts characters shown; what is left out is marked.
        {times("a", 81), 80, times("a", 80) + "..."},
        {times("a", 80), 80, times("a", 80)},
        {times(eAcute, 50), 40, times("?", 40) + "..."},
        {"", 80, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(echoText(c.text, c.limit), c.shown) << c.text;
}

// Whether every byte of a text is printable ASCII.
bool printableAscii(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            return false;
    return true;
}

// The lines before "readyok" after the commands.
std::vector<std::string> uciAnswers(EngineProcess& engine,
                                    const std::vector<std::string>& commands) {
    for (const std::string& c : commands) engine.send(c);
    engine.send("isready");
    std::vector<std::string> lines;
    if (!engine.waitFor("readyok", 30000, &lines)) lines.push_back("<no readyok>");
    return lines;
}

TEST(Echo, TheUciProgramShowsTheGuisTextInAscii) {
    const std::string folder = makeTemporaryFolder();
    EngineProcess engine(folder, PAWNLORE_UCI);
    uciAnswers(engine, {"uci", "setoption name OwnBook value false"});
    const struct {
        std::string command;
        std::string answer;
    } cases[] = {
        {"xyz" + times(eAcute, 100),
         "info string unknown command xyz" + times("?", 77) + "..., ignored"},
        {"setoption name Caf" + eAcute + " value 1", "info string no option named Caf?"},
        {"go depth 1 " + eAcute + "t" + eAcute, "info string go: ?t? is no limit and is ignored"},
        // The refused move is cut to a few bytes, in the middle of a character.
        {"position startpos moves e2e4 " + times(eAcute, 8),
         "info string position refused, move 2 (????????...) is not legal here; the position "
         "stays as it was"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        if (c.command.rfind("go ", 0) == 0) {
            engine.send(c.command);
            ASSERT_TRUE(engine.waitFor("bestmove ", 30000, &lines));
        } else {
            lines = uciAnswers(engine, {c.command});
        }
        ASSERT_FALSE(lines.empty()) << c.command;
        EXPECT_EQ(lines[0], c.answer);
    }
    for (size_t at = 0, end; at < engine.transcript().size(); at = end + 1) {
        end = engine.transcript().find('\n', at);
        EXPECT_TRUE(printableAscii(engine.transcript().substr(at, end - at)));
    }
}

TEST(Echo, TheXboardProgramShowsTheGuisTextInAscii) {
    const std::string folder = makeTemporaryFolder();
    XboardEngine engine(folder);
    engine.exchange({"xboard", "new", "force"});
    const struct {
        std::string command;
        std::string answer;
    } cases[] = {
        {"x" + times(eAcute, 30), "Error (unknown command): x" + times("?", 30)},
        {"x" + times(eAcute, 50), "Error (unknown command): x" + times("?", 39) + "..."},
        {"usermove e2" + euro + "4", "Illegal move: e2?4"},
        {"level 40 " + eAcute + " 0", "Error (bad time control): level 40 ? 0"},
        {"option Caf" + eAcute + "=1", "Error (unknown option): option Caf?=1"},
        {"ping " + smile, "Error (bad ping): ping ?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine.exchange({c.command}), std::vector<std::string>{c.answer}) << c.command;
    }
    for (size_t at = 0, end; at < engine.transcript().size(); at = end + 1) {
        end = engine.transcript().find('\n', at);
        EXPECT_TRUE(printableAscii(engine.transcript().substr(at, end - at)));
    }
}

}  // namespace
