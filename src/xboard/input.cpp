// The reader of standard input. It runs on a thread of its own so that commands
// reach a running search at once: it only queues lines and raises atomic stop
// bits, which the search's clock examination reads with one load.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "xboard/xboard.h"

namespace {

struct QueuedLine {
    char text[commandLineCapacity];
    bool tooLong;
};

// A ring of waiting lines; the reader waits when it is full and asks the search
// to give way, so that the lines are taken.
constexpr int queueCapacity = 128;
QueuedLine queue[queueCapacity];
int queueFirst = 0;
int queueCount = 0;
// Lines are numbered as they arrive; the number of the line that dropped the
// running search, 0 for none, and how many lines have been taken.
uint64_t linesPushed = 0;
uint64_t linesTaken = 0;
uint64_t abandonLine = 0;
bool inputFinished = false;
SearchState state = SearchState::idle;
std::mutex queueMutex;
std::condition_variable lineArrived;
std::condition_variable lineTaken;

std::atomic<uint32_t> stops{0};

// The first word of a line, at most size - 1 characters.
void firstWord(const char* line, char* word, size_t size) {
    while (*line == ' ' || *line == '\t') ++line;
    size_t n = 0;
    while (line[n] && line[n] != ' ' && line[n] != '\t' && n + 1 < size) {
        word[n] = line[n];
        ++n;
    }
    word[n] = 0;
}

bool wordIn(const char* word, const char* const* list) {
    for (; *list; ++list)
        if (std::strcmp(word, *list) == 0) return true;
    return false;
}

bool isPing(const char* line) {
    char word[8];
    firstWord(line, word, sizeof word);
    return std::strcmp(word, "ping") == 0;
}

// The stop requests of a line that arrives while a search runs. A ping before it
// waits for the engine's move, so a command that would drop the move only asks
// for it at once; the move then comes before the pong.
uint32_t stopsOfLine(const char* line, bool pingAhead, uint64_t number) {
    uint32_t bits = stopsFor(line, state);
    if ((bits & stopAbandon) && pingAhead && state == SearchState::thinking)
        bits = (bits & ~stopAbandon) | stopMoveNow;
    if ((bits & stopAbandon) && abandonLine == 0) abandonLine = number;
    return bits;
}

bool pingWaiting() {
    for (int i = 0; i < queueCount; ++i)
        if (isPing(queue[(queueFirst + i) % queueCapacity].text)) return true;
    return false;
}

// A full queue makes the search give way so that the lines are taken; while
// thinking with a ping waiting, by playing the move the ping waits for.
uint32_t fullQueueStops() {
    if (state == SearchState::thinking && pingWaiting()) return stopMoveNow;
    if (abandonLine == 0) abandonLine = linesPushed;
    return stopAbandon | stopMoveNow;
}

// Puts a line behind the others; called with queueMutex held.
void pushLine(std::unique_lock<std::mutex>& lock, const char* text, size_t length, bool tooLong) {
    while (queueCount == queueCapacity) {
        if (state != SearchState::idle) stops.fetch_or(fullQueueStops());
        lineTaken.wait(lock);
    }
    QueuedLine& slot = queue[(queueFirst + queueCount) % queueCapacity];
    if (length >= commandLineCapacity) length = commandLineCapacity - 1;
    // Blanks at the end are no part of a command or its move.
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t')) --length;
    // A NUL inside a line would cut it short: it stands for a byte no command has,
    // so the line is refused as a whole.
    for (size_t i = 0; i < length; ++i) slot.text[i] = text[i] == 0 ? '\x1a' : text[i];
    slot.text[length] = 0;
    slot.tooLong = tooLong;
    const bool pingAhead = state == SearchState::thinking && pingWaiting();
    ++queueCount;
    ++linesPushed;
    if (state != SearchState::idle) stops.fetch_or(stopsOfLine(slot.text, pingAhead, linesPushed));
    lineArrived.notify_one();
}

void readStandardInput() {
    static char line[commandLineCapacity];
    size_t length = 0;
    bool tooLong = false;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            char c = buffer[i];
            if (c == '\n') {
                std::unique_lock<std::mutex> lock(queueMutex);
                pushLine(lock, line, length, tooLong);
                length = 0;
                tooLong = false;
            } else if (c == '\r') {
                continue;
            } else if (length + 1 < commandLineCapacity) {
                line[length++] = c;
            } else {
                tooLong = true;
            }
        }
    }
    // The end of input ends the program as "quit" does, after the lines before it.
    std::unique_lock<std::mutex> lock(queueMutex);
    if (length > 0) pushLine(lock, line, length, tooLong);
    pushLine(lock, "quit", 4, false);
    inputFinished = true;
}

}  // namespace

uint32_t stopsFor(const char* line, SearchState searchState) {
    // Commands that leave the engine's own thinking alone wait for its move; these
    // end it. While pondering only the clock commands and those that change nothing
    // it shows let it go on; post and nopost must take effect at once.
    static const char* const abandonThinking[] = {"force",    "new",  "quit",   "result",
                                                  "setboard", "undo", "remove", "playother",
                                                  "edit",     "exit", nullptr};
    static const char* const passiveWhilePondering[] = {"time",     "otim",   "hard",   "computer",
                                                        "name",     "rating", "ics",    "accepted",
                                                        "rejected", "random", "xboard", nullptr};
    // An analysis answers the status request, the hint and ping as it goes on, and
    // takes the settings that leave the position alone; the rest make it give way.
    static const char* const servedWhileAnalyzing[] = {
        "",     ".",        "hint",     "ping",   "post",   "nopost", "time",    "otim",     "hard",
        "easy", "level",    "st",       "sd",     "nps",    "draw",   "?",       "computer", "name",
        "ics",  "accepted", "rejected", "random", "xboard", "rating", "egtpath", nullptr};
    char word[32];
    firstWord(line, word, sizeof word);
    if (searchState == SearchState::analyzing)
        return wordIn(word, servedWhileAnalyzing) ? lineToServe : stopAbandon;
    if (searchState == SearchState::thinking) {
        if (std::strcmp(word, "?") == 0) return stopMoveNow;
        return wordIn(word, abandonThinking) ? stopAbandon : 0;
    }
    if (searchState == SearchState::pondering) {
        if (word[0] == 0) return 0;
        return wordIn(word, passiveWhilePondering) ? 0 : stopAbandon;
    }
    return 0;
}

void startInput() {
    std::thread(readStandardInput).detach();
}

void takeLine(char* buffer, bool& tooLong) {
    std::unique_lock<std::mutex> lock(queueMutex);
    while (queueCount == 0) lineArrived.wait(lock);
    QueuedLine& slot = queue[queueFirst];
    std::memcpy(buffer, slot.text, commandLineCapacity);
    tooLong = slot.tooLong;
    queueFirst = (queueFirst + 1) % queueCapacity;
    --queueCount;
    ++linesTaken;
    lineTaken.notify_one();
}

bool takeServedLine(char* buffer, bool& tooLong) {
    std::unique_lock<std::mutex> lock(queueMutex);
    if (queueCount == 0 ||
        stopsFor(queue[queueFirst].text, SearchState::analyzing) != lineToServe) {
        // Under the lock: a line that arrives later raises the request again.
        stops.fetch_and(~lineToServe);
        return false;
    }
    lock.unlock();
    takeLine(buffer, tooLong);
    return true;
}

bool abandonUnhandled() {
    std::lock_guard<std::mutex> lock(queueMutex);
    return linesTaken < abandonLine;
}

bool linesWaiting() {
    std::lock_guard<std::mutex> lock(queueMutex);
    return queueCount > 0;
}

void beginSearch(SearchState searchState) {
    std::lock_guard<std::mutex> lock(queueMutex);
    state = searchState;
    abandonLine = 0;
    uint32_t bits = 0;
    bool pingAhead = false;
    for (int i = 0; i < queueCount; ++i) {
        const char* text = queue[(queueFirst + i) % queueCapacity].text;
        bits |= stopsOfLine(text, pingAhead, linesTaken + uint64_t(i) + 1);
        pingAhead = pingAhead || isPing(text);
    }
    if (queueCount == queueCapacity) bits |= fullQueueStops();
    stops.store(bits);
}

uint32_t endSearch() {
    std::lock_guard<std::mutex> lock(queueMutex);
    state = SearchState::idle;
    return stops.exchange(0);
}

uint32_t stopRequests() {
    return stops.load(std::memory_order_relaxed);
}
