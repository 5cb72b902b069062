// Games in a real GUI: XBoard runs headless on a virtual display of its own and
// plays engines against each other, saving the games as PGN. The test ends XBoard
// (and the engines it started) itself once the games it needs are in the file: it
// never waits for XBoard to leave by itself.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"
#include "xboard_engine.h"

// The program's path in PATH, /usr/games or /usr/bin; "" when it is in none.
inline std::string findTool(const std::string& name) {
    std::vector<std::string> folders;
    if (const char* path = std::getenv("PATH")) {
        std::string all = path;
        for (size_t at = 0; at <= all.size();) {
            const size_t end = all.find(':', at);
            folders.push_back(all.substr(at, end == std::string::npos ? end : end - at));
            if (end == std::string::npos) break;
            at = end + 1;
        }
    }
    folders.push_back("/usr/games");
    folders.push_back("/usr/bin");
    for (const std::string& folder : folders) {
        const std::string candidate = folder + "/" + name;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// Whether any process of the group is still alive (a zombie is not).
inline bool groupAlive(pid_t group) {
    if (kill(-group, 0) != 0 && errno == ESRCH) return false;
    DIR* processes = opendir("/proc");
    if (processes == nullptr) return true;
    bool alive = false;
    while (dirent* entry = readdir(processes)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const std::string stat = readFile(std::string("/proc/") + entry->d_name + "/stat");
        // "pid (name) state ppid pgrp ...": the name may hold spaces and brackets, so
        // the fields are read after the last ')'.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 1));
        char state = 0;
        long parent = 0, pgrp = 0;
        fields >> state >> parent >> pgrp;
        if (pgrp == group && state != 'Z') alive = true;
    }
    closedir(processes);
    return alive;
}

// Ends every process of the group: SIGTERM, then SIGKILL to whatever is left after
// graceMs. The leader, a child of ours, is reaped unless it already was. Whether
// the group was gone before the SIGKILL.
inline bool endGroup(pid_t group, long long graceMs, bool leaderReaped = false) {
    killpg(group, SIGTERM);
    const long long end = testClockMs() + graceMs;
    for (;;) {
        if (!leaderReaped && waitpid(group, nullptr, WNOHANG) == group) leaderReaped = true;
        if (leaderReaped && !groupAlive(group)) return true;
        if (testClockMs() > end) break;
        usleep(20000);
    }
    // A killed process takes a moment to go; even so the wait has a deadline.
    killpg(group, SIGKILL);
    if (!leaderReaped) waitpid(group, nullptr, 0);
    const long long killedBy = testClockMs() + 10000;
    while (groupAlive(group) && testClockMs() < killedBy) usleep(20000);
    return false;
}

// A virtual X display (Xvfb) that picks a free display number itself, so that
// several can start at once; it ends with the object.
class VirtualDisplay {
   public:
    VirtualDisplay(const std::string& xvfb, const std::string& log) {
        int numberPipe[2];
        if (pipe(numberPipe) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            close(numberPipe[0]);
            FILE* out = std::fopen(log.c_str(), "w");
            if (out != nullptr) {
                dup2(fileno(out), 1);
                dup2(fileno(out), 2);
            }
            const std::string fd = std::to_string(numberPipe[1]);
            execl(xvfb.c_str(), xvfb.c_str(), "-displayfd", fd.c_str(), "-nolisten", "tcp",
                  "-screen", "0", "1024x768x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(numberPipe[1]);
        if (pid_ < 0) {
            close(numberPipe[0]);
            return;
        }
        setpgid(pid_, pid_);
        // Xvfb writes the number once it accepts connections.
        const long long end = testClockMs() + 60000;
        std::string text;
        while (text.find('\n') == std::string::npos && testClockMs() < end) {
            pollfd fd{numberPipe[0], POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0) continue;
            char buffer[32];
            const ssize_t n = read(numberPipe[0], buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, size_t(n));
        }
        close(numberPipe[0]);
        if (text.find('\n') != std::string::npos) display_ = ":" + text.substr(0, text.find('\n'));
    }
    ~VirtualDisplay() {
        if (pid_ > 0) endGroup(pid_, 10000);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", or "" when the server did not start.
    const std::string& display() const { return display_; }

   private:
    pid_t pid_ = -1;
    std::string display_;
};

// A game of the PGN file as XBoard writes it: the players, the result, the comment
// before the result that says how the game ended, the move text, and player's
// lowest clock in whole seconds among the "{score/depth clock}" comments of its
// moves (XBoard writes the clock left after each move with -pgnTimeLeft true).
struct GuiGame {
    std::string white, black, result, ending, moves;
    int lowestSeconds = 1 << 30;
};

// The complete games of a PGN file: those whose move text already ends with their
// result (XBoard writes a game's tags first, its result last).
inline std::vector<GuiGame> guiGames(const std::string& pgn, const std::string& player) {
    std::vector<GuiGame> games;
    const std::regex tag(R"re(\[(\w+) "([^"]*)"\])re");
    // With -pgnTimeLeft the seconds are the clock left, "12.3" or "1:02.3".
    const std::regex moveComment(R"(\{[-+][0-9.]+/\d+ \+?(?:(\d+):)?(\d+)(?:\.\d+)?\})");
    const std::regex token(R"(\{[^}]*\}|[^\s{]+)");
    const std::regex moveNumber(R"(\d+\.+)");
    auto finish = [&] {
        if (games.empty()) return;
        GuiGame& g = games.back();
        const bool playerWhite = g.white.rfind(player, 0) == 0;
        int plies = 0;
        std::string last;
        for (std::sregex_iterator it(g.moves.begin(), g.moves.end(), token), end; it != end; ++it) {
            const std::string word = it->str();
            last = word;
            std::smatch m;
            if (word[0] == '{') {
                g.ending = word;
                // Each "{score/depth seconds-left}" comment follows the move it belongs to.
                const bool playerMoved = (plies % 2 == 1) == playerWhite;
                if (plies > 0 && playerMoved && std::regex_match(word, m, moveComment))
                    g.lowestSeconds =
                        std::min(g.lowestSeconds,
                                 (m[1].matched ? 60 * std::stoi(m[1]) : 0) + std::stoi(m[2]));
            } else if (!std::regex_match(word, moveNumber) && word != g.result) {
                ++plies;
            }
        }
        if (g.result.empty() || last != g.result) games.pop_back();
    };
    std::istringstream in(pgn);
    bool inTags = false;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, tag)) {
            if (m[1] == "Event" || !inTags) {
                finish();
                games.emplace_back();
            }
            inTags = true;
            if (m[1] == "White") games.back().white = m[2];
            if (m[1] == "Black") games.back().black = m[2];
            if (m[1] == "Result") games.back().result = m[2];
        } else if (!games.empty()) {
            inTags = false;
            games.back().moves += line + " ";
        }
    }
    finish();
    return games;
}

struct GuiRun {
    std::vector<GuiGame> games;  // the complete games when XBoard was ended
    bool inTime = false;         // whether they were all there before the deadline
    bool endedCleanly = false;   // whether XBoard and its engines left on SIGTERM
};

// Runs XBoard with arguments on display in a process group of its own, with HOME
// and the working folder set to folder and its output in folder/xboard.out, until
// pgn holds gamesNeeded complete games (or XBoard leaves, or timeoutSeconds pass);
// then ends XBoard and every engine it started, those that outstay a SIGTERM by
// graceMs with a SIGKILL.
inline GuiRun runXboard(const std::string& xboard, const std::vector<std::string>& arguments,
                        const std::string& display, const std::string& folder,
                        const std::string& pgn, const std::string& player, size_t gamesNeeded,
                        int timeoutSeconds, long long graceMs = 20000) {
    GuiRun run;
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (chdir(folder.c_str()) != 0) _exit(126);
        setenv("HOME", folder.c_str(), 1);
        setenv("DISPLAY", display.c_str(), 1);
        FILE* out = std::fopen((folder + "/xboard.out").c_str(), "w");
        if (out != nullptr) {
            dup2(fileno(out), 1);
            dup2(fileno(out), 2);
        }
        std::vector<char*> argv{const_cast<char*>(xboard.c_str())};
        for (const std::string& word : arguments) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) return run;
    setpgid(pid, pid);
    const long long end = testClockMs() + timeoutSeconds * 1000LL;
    bool exited = false;
    for (;;) {
        run.games = guiGames(readFile(pgn), player);
        if (run.games.size() >= gamesNeeded) {
            run.inTime = true;
            break;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            exited = true;
            run.games = guiGames(readFile(pgn), player);
            run.inTime = run.games.size() >= gamesNeeded;
            break;
        }
        if (testClockMs() > end) break;
        usleep(100000);
    }
    run.endedCleanly = endGroup(pid, graceMs, exited);
    return run;
}

// What was wrong with the way the game ended, or "" when nothing was: it must end
// on the board (mate, a draw, an adjudication), never by an illegal move, a false
// claim or an engine that broke or stopped answering, and player never loses on time.
inline std::string endingFault(const GuiGame& game, const std::string& player) {
    if (game.result != "1-0" && game.result != "0-1" && game.result != "1/2-1/2")
        return "no result: " + game.result + " " + game.ending;
    const std::regex broken("illegal|false|crash|disconnect|stall|forfeit|exit", std::regex::icase);
    if (std::regex_search(game.ending, broken)) return "ended by " + game.ending;
    const bool playerWhite = game.white.rfind(player, 0) == 0;
    const bool playerLost = game.result == (playerWhite ? "0-1" : "1-0");
    const std::regex onTime("time|flag", std::regex::icase);
    if (playerLost && std::regex_search(game.ending, onTime)) return "lost on time: " + game.ending;
    return "";
}

// The last lines of a file, for a failure's message.
inline std::string tailOf(const std::string& path, size_t bytes = 3000) {
    const std::string text = readFile(path);
    return text.size() <= bytes ? text : text.substr(text.size() - bytes);
}
