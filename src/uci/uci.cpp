// The UCI protocol: the handshake and the options, positions, "go" with its
// limits, and the commands a running search answers at once. Lines that are no
// command or do not read are ignored, as the protocol wants, with an "info
// string" that says why.
#include "uci/uci.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "book/polyglot.h"
#include "engine/echo.h"
#include "search/pvs.h"
#include "search/search.h"

namespace {

// Turns standard input into engine calls: runUci assembles lines from raw reads, and handleUciLine
// splits each into words and picks the handler. The handlers run on the reading thread and share
// the options, which later "position" and "go" commands pass to the engine. A search runs on its
// own thread, so a command that may touch the engine first stops and joins it. Both threads print
// through sendLine, where this mutex keeps their lines from mixing.
std::mutex outputMutex;

struct Options {
    int64_t hashMegabytes = 0;
    bool ponder = false;
    bool ownBook = true;
    int contempt = 0;
    bool classic = false;   // the console program's search instead of the modern one
    bool newSearch = true;  // the engine's own principal variation search
    bool netEval = true;    // which scores its leaves with the learnt net
};
Options options;
// Set by runUci before the first command is read, so that identify can report a book problem after
// "uciok".
BookStatus bookStatus = BookStatus::missing;

constexpr int64_t maxHashMegabytes = 4096;
constexpr int maxContempt = 1000;
// A "position" line with the longest game the engine keeps fits comfortably.
constexpr size_t lineCapacity = 1 << 20;

// ---------------------------------------------------------------- words of a line

std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        // Blanks at the end of a line leave end equal to i, so no empty word is added; a blank
        // line gives no words at all.
        if (end > i) words.push_back(line.substr(i, end - i));
        i = end;
    }
    return words;
}

// The words from index first on, joined by single blanks.
std::string joined(const std::vector<std::string>& words, size_t first, size_t end) {
    std::string text;
    // first may lie past the last word, which gives an empty text. setOption and setPosition rely
    // on this when "value" or "moves" is absent and they pass words.size() + 1.
    for (size_t i = first; i < end && i < words.size(); ++i) {
        if (!text.empty()) text += ' ';
        text += words[i];
    }
    return text;
}

// Ignores case, for option names and switch values; command words and the words of "go" are
// compared exactly.
bool sameWord(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// A signed decimal number within [low, high]; false for anything else.
bool readNumber(const std::string& text, int64_t low, int64_t high, int64_t& value) {
    if (text.empty() || text.size() > 19) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // A number too large for 64 bits shows in errno, cleared above because success does not reset
    // it. The end pointer catches trailing text, as in "12x" or "12 3". On failure value keeps its
    // old content.
    if (errno != 0 || *end != 0 || end == text.c_str() || v < low || v > high) return false;
    value = v;
    return true;
}

// ---------------------------------------------------------------- the handshake and options

void identify() {
    sendLine("id name Pawnlore");
    sendLine("id author the Pawnlore authors");
    sendLine("option name Hash type spin default 0 min 0 max %lld", (long long)maxHashMegabytes);
    sendLine("option name Threads type spin default 1 min 1 max %d", pvs::maxSearchThreads);
    sendLine("option name Ponder type check default false");
    sendLine("option name OwnBook type check default true");
    sendLine("option name BookFile type string default <empty>");
    sendLine("option name BookBest type check default false");
    sendLine("option name Contempt type spin default 0 min %d max %d", -maxContempt, maxContempt);
    sendLine("option name Clear Hash type button");
    sendLine("option name Classic type check default false");
    sendLine("option name NewSearch type check default true");
    sendLine("option name NetEval type check default true");
    sendLine("option name EvalFile type string default <built-in>");
    sendLine("uciok");
    if (options.ownBook && bookStatus == BookStatus::missing)
        tellUser("no opening book (pawnlore.boo or pawnlore.book) in the working folder");
    if (bookStatus == BookStatus::outOfMemory) tellUser("the opening book does not fit in memory");
}

// Any other word leaves on as it was, so a mistyped value does not change the option.
bool readSwitch(const std::string& value, bool& on) {
    if (sameWord(value, "true")) {
        on = true;
    } else if (sameWord(value, "false")) {
        on = false;
    } else {
        return false;
    }
    return true;
}

// A Polyglot book in place of the engine's own one; no file name (or "<empty>") gives
// the own book back. A file that cannot be used leaves the book as it was.
void setBookFile(const std::string& value) {
    const std::string path = value == "<empty>" ? std::string() : value;
    std::string why;
    if (!setPolyglotBook(path.c_str(), why))
        tellUser("BookFile %s is not used, %s; the book stays as it was", echoText(path).c_str(),
                 why.c_str());
}

void setOption(const std::vector<std::string>& words) {
    // setoption name NAME [value VALUE]; a name may have blanks in it.
    size_t valueAt = words.size();
    for (size_t i = 2; i < words.size(); ++i) {
        if (sameWord(words[i], "value")) {
            valueAt = i;
            break;
        }
    }
    if (words.size() < 3 || !sameWord(words[1], "name") || valueAt == 2) {
        tellUser("setoption wants: setoption name NAME [value VALUE]");
        return;
    }
    const std::string name = joined(words, 2, valueAt);
    const std::string value = joined(words, valueAt + 1, words.size());
    int64_t number = 0;
    if (sameWord(name, "Hash")) {
        if (!readNumber(value, 0, maxHashMegabytes, number)) {
            tellUser("Hash takes megabytes from 0 to %lld", (long long)maxHashMegabytes);
        } else if (!setTableMegabytes(number)) {
            tellUser("no memory for a table of %lld MB; the table stays as it was",
                     (long long)number);
        } else {
            options.hashMegabytes = number;
        }
    } else if (sameWord(name, "Threads")) {
        if (!readNumber(value, 1, pvs::maxSearchThreads, number))
            tellUser("Threads takes a count from 1 to %d", pvs::maxSearchThreads);
        else if (!pvs::setSearchThreads(int(number)))
            tellUser("no memory or threads for %lld threads; the search keeps %d",
                     (long long)number, pvs::searchThreads());
    } else if (sameWord(name, "Ponder")) {
        if (!readSwitch(value, options.ponder)) tellUser("Ponder is true or false");
    } else if (sameWord(name, "OwnBook")) {
        if (!readSwitch(value, options.ownBook)) tellUser("OwnBook is true or false");
    } else if (sameWord(name, "BookFile")) {
        setBookFile(value);
    } else if (sameWord(name, "BookBest")) {
        if (!readSwitch(value, polyglotBest)) tellUser("BookBest is true or false");
    } else if (sameWord(name, "Contempt")) {
        if (readNumber(value, -maxContempt, maxContempt, number))
            options.contempt = int(number);
        else
            tellUser("Contempt takes centipawns from %d to %d", -maxContempt, maxContempt);
    } else if (sameWord(name, "Classic")) {
        if (!readSwitch(value, options.classic)) tellUser("Classic is true or false");
    } else if (sameWord(name, "NewSearch")) {
        if (!readSwitch(value, options.newSearch)) tellUser("NewSearch is true or false");
    } else if (sameWord(name, "NetEval")) {
        if (!readSwitch(value, options.netEval)) tellUser("NetEval is true or false");
    } else if (sameWord(name, "EvalFile")) {
        const char* why = nullptr;
        if (!loadEvalFile(value == "<built-in>" ? "" : value.c_str(), why))
            tellUser("EvalFile %s: %s; the net stays as it was", echoText(value).c_str(), why);
    } else if (sameWord(name, "Clear Hash")) {
        clearTable();
    } else {
        tellUser("no option named %s", echoText(name).c_str());
    }
}

// ---------------------------------------------------------------- positions

void setPosition(const std::vector<std::string>& words) {
    size_t movesAt = words.size();
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "moves") {
            movesAt = i;
            break;
        }
    }
    std::string fen;
    bool start = false;
    if (words.size() >= 2 && words[1] == "startpos" && (movesAt == 2 || movesAt == words.size())) {
        start = words.size() == 2 || movesAt == 2;
    } else if (words.size() >= 3 && words[1] == "fen" && movesAt > 2) {
        fen = joined(words, 2, movesAt);
    } else {
        tellUser("position wants: position startpos|fen FEN [moves MOVE...]; nothing changed");
        return;
    }
    const std::string moves = joined(words, movesAt + 1, words.size());
    Refusal refusal;
    if (!setEngineGame(start ? nullptr : fen.c_str(), moves.c_str(), options.ownBook, refusal))
        tellUser("position refused, %s; the position stays as it was",
                 echoText(refusal.text, sizeof refusal.text).c_str());
}

// ---------------------------------------------------------------- go

// The limits of "go" that take a number, in the order go reads them.
constexpr const char* numberedLimits[] = {"wtime",    "btime", "winc",  "binc", "movestogo",
                                          "movetime", "depth", "nodes", "mate"};

// The index of a numbered limit in numberedLimits; -1 for any other word.
int limitNumber(const std::string& word) {
    for (size_t k = 0; k < std::size(numberedLimits); ++k)
        if (word == numberedLimits[k]) return int(k);
    return -1;
}

bool goKeyword(const std::string& word) {
    return limitNumber(word) >= 0 || word == "infinite" || word == "ponder" ||
           word == "searchmoves";
}

// The moves after "searchmoves" from words[first] up to the next word of "go": the
// legal ones restrict the search, the others are named in an "info string". Returns
// the index of the last word read.
size_t readSearchMoves(const std::vector<std::string>& words, size_t first, GoCommand& command) {
    SearchRequest& request = command.request;
    std::string dropped;
    size_t i = first;
    for (; i < words.size() && !goKeyword(words[i]); ++i) {
        MoveNode move;
        if (!findGameMove(words[i].c_str(), move)) {
            if (!dropped.empty()) dropped += ' ';
            dropped += words[i];
        } else if (request.searchMoveCount < maxMovesPerPosition) {
            command.searchMoves[request.searchMoveCount++] = move;
        }
    }
    if (!dropped.empty()) {
        tellUser("searchmoves: %s %s", echoText(dropped).c_str(),
                 request.searchMoveCount > 0 ? "left out, not legal here"
                                             : "not legal here; every move is searched");
    }
    return i - 1;
}

void go(const std::vector<std::string>& words) {
    GoCommand command;
    SearchRequest& request = command.request;
    const int side = gameSideToMove();
    int64_t clock[2] = {-1, -1}, increment[2] = {0, 0};
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "infinite") {
            command.infinite = true;
            continue;
        }
        if (word == "ponder") {
            command.ponder = true;
            continue;
        }
        if (word == "searchmoves") {
            i = readSearchMoves(words, i + 1, command);
            continue;
        }
        const int which = limitNumber(word);
        int64_t value = 0;
        if (which < 0 || i + 1 >= words.size() ||
            !readNumber(words[i + 1], INT64_MIN / 4, INT64_MAX / 4, value)) {
            tellUser("go: %s %s is ignored", echoText(word).c_str(),
                     which < 0 ? "is no limit and" : "without a number");
            continue;
        }
        ++i;
        switch (which) {
            case 0:
            case 1:
                clock[which] = value < 0 ? 0 : value;
                break;
            case 2:
            case 3:
                increment[which - 2] = value < 0 ? 0 : value;
                break;
            case 4:
                request.movesToGo = int(value < 0 ? 0 : value > 10000 ? 10000 : value);
                break;
            case 5:
                request.moveTimeMs = value < 1 ? 1 : value;
                break;
            case 6:
                request.depth = int(value < 1                   ? 1
                                    : value > maxIterationDepth ? maxIterationDepth
                                                                : value);
                break;
            case 7:
                request.nodes = uint64_t(value < 1 ? 1 : value);
                break;
            default:
                tellUser("go mate is searched as a normal search");
                break;
        }
    }
    request.timeLeftMs = clock[side];
    request.incrementMs = increment[side];
    if (request.depth == 0) request.depth = maxIterationDepth;
    // UCI's contempt is how much worse than equal a draw is for the engine; the
    // engine's own setting is what a draw is worth to it.
    request.contempt = -options.contempt;
    request.modern = !options.classic;
    request.newSearch = options.newSearch && !options.classic;
    request.netEval = options.netEval;
    MoveNode moves[maxMovesPerPosition];
    if (gameLegalMoves(moves) == 0) {
        // Mate or stalemate on the board: nothing to search. After "infinite" or
        // "ponder" the answer still waits for "stop" (or "ponderhit").
        const bool inCheck = squareAttacked(pieceRoster[side][0], opposingSide[side]);
        sendLine("info depth 0 score %s", inCheck ? "mate 0" : "cp 0");
        if (!command.infinite && !command.ponder) {
            sendLine("bestmove 0000");
            return;
        }
    }
    startSearch(command);
}

// ---------------------------------------------------------------- commands

// The commands that a running search lets pass; all others wait for its end.
bool passesSearch(const std::string& word) {
    // These leave the game alone: they print, do nothing, or raise the atomic ponder-hit request.
    return word == "isready" || word == "uci" || word == "debug" || word == "ponderhit" ||
           word == "register";
}

// The commands of the protocol; any other first word makes a line that is ignored.
bool knownCommand(const std::string& word) {
    constexpr const char* commands[] = {"uci", "isready",   "ponderhit", "ucinewgame", "position",
                                        "go",  "setoption", "debug",     "register"};
    for (const char* c : commands)
        if (word == c) return true;
    return false;
}

}  // namespace

void sendLine(const char* format, ...) {
    char text[4096];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text - 1, format, arguments);
    va_end(arguments);
    for (char* c = text; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || static_cast<unsigned char>(*c) >= 0x7f)
            *c = '?';
    std::strcat(text, "\n");
    std::lock_guard<std::mutex> lock(outputMutex);
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void tellUser(const char* format, ...) {
    char text[3000];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // Passed as an argument, so a percent sign in echoed input is not read as a format. At most
    // 2999 characters plus the prefix fit in sendLine's buffer.
    sendLine("info string %s", text);
}

bool handleUciLine(const std::string& line) {
    const std::vector<std::string> words = wordsOf(line);
    if (words.empty()) return true;
    const std::string& command = words[0];
    if (command == "quit") {
        stopSearch();
        return false;
    }
    if (command == "stop") {
        stopSearch();
        return true;
    }
    // A line that is no command is ignored, and leaves a running search alone.
    if (!knownCommand(command)) {
        tellUser("unknown command %s, ignored", echoText(command).c_str());
        return true;
    }
    if (searchRunning() && !passesSearch(command)) stopSearch();
    if (command == "uci") {
        identify();
    } else if (command == "isready") {
        sendLine("readyok");
    } else if (command == "ponderhit") {
        ponderHitSearch();
    } else if (command == "ucinewgame") {
        newEngineGame(options.ownBook);
    } else if (command == "position") {
        setPosition(words);
    } else if (command == "go") {
        go(words);
    } else if (command == "setoption") {
        setOption(words);
    }
    // "debug" and "register": nothing to register, and no debugging output beyond the
    // info lines.
    return true;
}

int runUci() {
    bookStatus = startEngine(EngineFiles::workingFolder).book;
    // Sets up a game at once, so that "go" has one even without a "position" before it.
    newEngineGame(options.ownBook);
    std::string line;
    bool tooLong = false;
    char buffer[4096];
    for (;;) {
        // A read may end in the middle of a line or hold several, so line and tooLong live outside
        // the loop.
        const ssize_t n = read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (c == '\r') continue;
            if (c != '\n') {
                // Beyond the capacity characters are dropped but the flag stays set until the
                // newline, so the shortened line is reported and not carried out.
                if (line.size() < lineCapacity)
                    line += c;
                else
                    tooLong = true;
                continue;
            }
            if (tooLong) {
                tellUser("a line longer than %zu bytes is ignored", lineCapacity);
            } else if (line.find('\0') != std::string::npos) {
                tellUser("a line with a NUL byte in it is ignored");
            } else if (!handleUciLine(line)) {
                closeEngineFiles();
                return 0;
            }
            line.clear();
            tooLong = false;
        }
    }
    // The end of the input ends the program as "quit" does, after a last line.
    if (!line.empty() && !tooLong) handleUciLine(line);
    // The thread must be joined before the engine's files are closed and before exit, where
    // destroying a joinable std::thread would terminate the program.
    stopSearch();
    closeEngineFiles();
    return 0;
}
