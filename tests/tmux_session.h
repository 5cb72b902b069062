// Test support: the real program in a real terminal. tmux runs it, keys are typed with
// send-keys and the screen is read back with capture-pane.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

inline bool tmuxAvailable() {
    return std::system("tmux -V >/dev/null 2>&1") == 0;
}

inline std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline std::string shellOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    pclose(pipe);
    return out;
}

// The characters of a screen line, one UTF-8 sequence per cell.
inline std::vector<std::string> cellsOf(const std::string& line) {
    std::vector<std::string> cells;
    for (size_t i = 0; i < line.size();) {
        const unsigned char c = line[i];
        size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        cells.push_back(line.substr(i, length));
        i += length;
    }
    return cells;
}

// A tmux server of our own on a private socket, with one session running the program, in a
// terminal of 100 columns and 30 rows.
class TerminalSession {
   public:
    // The program started in home (also its HOME) with arguments, under the locale.
    TerminalSession(const std::string& home, const std::string& arguments,
                    const std::string& locale = "C.UTF-8")
        : TerminalSession(
              false, "cd " + quoted(home) + " && exec " + programLine(home, arguments, locale)) {}
    // Any shell command line.
    explicit TerminalSession(const std::string& command) : TerminalSession(false, command) {}
    // The program as above; afterExit is a shell command run in the same terminal once the
    // program has ended, so the program is then a child of the pane's shell.
    static TerminalSession followedBy(const std::string& home, const std::string& arguments,
                                      const std::string& afterExit) {
        return TerminalSession(true, "cd " + quoted(home) + " && (exec " +
                                         programLine(home, arguments) + "); " + afterExit);
    }
    // An interactive shell in home, whose prompt is "ready> ", where the test types the
    // command line of the program itself (see programLine).
    static TerminalSession shell(const std::string& home) {
        return TerminalSession(
            true, "cd " + quoted(home) + " && exec env PS1='ready> ' bash --norc --noprofile -i");
    }
    // The command line that starts the program with arguments, home as its home folder.
    static std::string programLine(const std::string& home, const std::string& arguments,
                                   const std::string& locale = "C.UTF-8") {
        return "env HOME=" + quoted(home) + " LC_ALL=" + quoted(locale) + " " +
               quoted(PAWNLORE_BINARY) + " " + arguments;
    }
    ~TerminalSession() { std::system((tmux() + " kill-server >/dev/null 2>&1").c_str()); }
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    bool started() const { return started_; }
    void typeLine(const std::string& word) {
        typeText(word);
        pressKey("Enter");
    }
    // Types text as it stands, without a line end.
    void typeText(const std::string& text) {
        std::system(
            (tmux() + " send-keys -t game -l " + quoted(text) + " >/dev/null 2>&1").c_str());
    }
    // Presses a key by its tmux name: "Enter", "C-c".
    void pressKey(const std::string& key) {
        std::system((tmux() + " send-keys -t game " + key + " >/dev/null 2>&1").c_str());
    }
    // Gives the terminal a new size; the program is told with SIGWINCH.
    void resize(int columns, int rows) {
        std::system((tmux() + " resize-window -t game -x " + std::to_string(columns) + " -y " +
                     std::to_string(rows) + " >/dev/null 2>&1")
                        .c_str());
    }
    // The terminal device of the pane, such as /dev/pts/3.
    std::string device() const {
        std::string text = shellOutput(tmux() + " display-message -p -t game '#{pane_tty}'");
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }
    // Whether the terminal echoes what is typed, as stty reports it; false when it cannot tell.
    bool echoes() const {
        const std::string settings = shellOutput("stty -a -F " + quoted(device()) + " 2>/dev/null");
        return settings.find(" -echo ") == std::string::npos &&
               settings.find(" echo ") != std::string::npos;
    }
    // Whether stty reports the echo off.
    bool echoHidden() const {
        return shellOutput("stty -a -F " + quoted(device()) + " 2>/dev/null").find(" -echo ") !=
               std::string::npos;
    }
    // Types a line at the prompt and waits, as a person does, until the program reads the
    // next one. The program echoes typing only while it waits for a line, so the echo is
    // taken away here first: its return shows the program at its next prompt. What this
    // line says is not echoed. False when the program did not come back to a prompt.
    bool typeLineAndAwaitPrompt(const std::string& word) {
        std::system(("stty -echo -F " + quoted(device()) + " >/dev/null 2>&1").c_str());
        typeLine(word);
        return waitUntil([&] { return echoes(); });
    }
    // The process id of the program, 0 when it is not running.
    int programId() const {
        const int pane = std::atoi(
            shellOutput(tmux() + " display-message -p -t game '#{pane_pid}' 2>/dev/null").c_str());
        if (pane <= 0 || !shellAround_) return pane;
        const std::string path =
            "/proc/" + std::to_string(pane) + "/task/" + std::to_string(pane) + "/children";
        return std::atoi(shellOutput("cat " + quoted(path) + " 2>/dev/null").c_str());
    }
    // The screen as rows of cells; row 1 is element 0.
    std::vector<std::vector<std::string>> screen(bool attributes = false) const {
        std::vector<std::vector<std::string>> rows;
        const std::string text =
            shellOutput(tmux() + " capture-pane -p " + (attributes ? "-e " : "") + "-t game");
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            rows.push_back(cellsOf(text.substr(start, end - start)));
        return rows;
    }
    // The text of length cells at column and row (1-based), blank beyond the line.
    std::string textAt(int column, int row, int length) const {
        return textIn(screen(), column, row, length);
    }
    // The same in a screen read once, so that several places are seen at the same moment.
    static std::string textIn(const std::vector<std::vector<std::string>>& rows, int column,
                              int row, int length) {
        std::string out;
        for (int c = column - 1; c < column - 1 + length; ++c) {
            const bool present = row - 1 < int(rows.size()) && c < int(rows[row - 1].size());
            out += present ? rows[row - 1][c] : " ";
        }
        return out;
    }
    bool waitUntil(const std::function<bool()>& condition, double seconds = 30) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    bool waitForText(int column, int row, const std::string& text) const {
        return waitUntil([&] { return textAt(column, row, int(cellsOf(text).size())) == text; });
    }
    // The cursor as column and row, 1-based.
    std::pair<int, int> cursor() const {
        int column = 0, row = 0;
        const std::string text =
            shellOutput(tmux() + " display-message -p -t game '#{cursor_x} #{cursor_y}'");
        if (std::sscanf(text.c_str(), "%d %d", &column, &row) != 2) return {0, 0};
        return {column + 1, row + 1};
    }
    bool running() const {
        return std::system((tmux() + " has-session -t game >/dev/null 2>&1").c_str()) == 0;
    }
    std::string dump() const {
        std::string out;
        for (const auto& row : screen()) {
            for (const auto& cell : row) out += cell;
            out += '\n';
        }
        return out;
    }

   private:
    // Each session has a server of its own, so that one shutting down is never asked to start
    // the next. shellAround: the program runs as a child of the pane's shell.
    TerminalSession(bool shellAround, const std::string& command)
        : socket_("pawnlore-test-" + std::to_string(getpid()) + "-" + std::to_string(++made_)),
          shellAround_(shellAround) {
        started_ = std::system((tmux() + " new-session -d -s game -x 100 -y 30 " + quoted(command) +
                                " >/dev/null 2>&1")
                                   .c_str()) == 0;
    }
    std::string tmux() const { return "tmux -L " + quoted(socket_); }
    static inline int made_ = 0;
    std::string socket_;
    bool started_ = false;
    bool shellAround_ = false;
};
