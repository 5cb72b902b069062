// Test support: the real program run as a child process with its standard
// input and output on pipes, in a temporary home folder.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// A temporary folder, removed with everything in it at the end of the test.
class TemporaryHome {
   public:
    TemporaryHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pawnlore-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TemporaryHome() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;
    const std::string& path() const { return path_; }

   private:
    std::string path_;
};

// The program running with pipes for standard input and output.
class ConsoleSession {
   public:
    // Starts the program in home (also its working folder) with the given arguments.
    ConsoleSession(const std::string& home, const std::vector<std::string>& arguments) {
        signal(SIGPIPE, SIG_IGN);
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 2);
            close(toChild[1]);
            close(fromChild[0]);
            if (chdir(home.c_str()) != 0) _exit(126);
            setenv("HOME", home.c_str(), 1);
            setenv("LC_ALL", "C", 1);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(PAWNLORE_BINARY));
            for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(PAWNLORE_BINARY, argv.data());
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        input_ = toChild[1];
        output_ = fromChild[0];
    }
    ~ConsoleSession() {
        if (input_ >= 0) close(input_);
        if (output_ >= 0) close(output_);
        if (pid_ > 0 && status_ == -1) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

    bool started() const { return pid_ > 0 && input_ >= 0; }
    void type(const std::string& text) {
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = write(input_, text.data() + done, text.size() - done);
            if (n <= 0) return;
            done += size_t(n);
        }
    }
    void interrupt() { kill(pid_, SIGINT); }
    // Reads output until it holds text at least count times after position from,
    // or the time runs out. Returns whether it does.
    bool waitFor(const std::string& text, int count = 1, double seconds = 10) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (occurrences(text) < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readSome(int(left.count()))) return false;
        }
        return true;
    }
    // Ends the input, reads everything up to the program's end and returns its exit
    // status (-1 when it had to be killed after the time ran out).
    int finish(double seconds = 20) {
        if (input_ >= 0) close(input_);
        input_ = -1;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                status_ = -2;
                return -1;
            }
            if (!readSome(int(left.count()))) break;
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
    }
    const std::string& output() const { return output_text_; }

   private:
    int occurrences(const std::string& text) const {
        int count = 0;
        for (size_t i = output_text_.find(text); i != std::string::npos;
             i = output_text_.find(text, i + 1))
            ++count;
        return count;
    }
    // Waits up to the given milliseconds for output; false at its end or on time-out.
    bool readSome(int milliseconds) {
        pollfd p{output_, POLLIN, 0};
        if (poll(&p, 1, milliseconds) <= 0) return false;
        char chunk[65536];
        ssize_t n = read(output_, chunk, sizeof chunk);
        if (n <= 0) return false;
        output_text_.append(chunk, size_t(n));
        return true;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int status_ = -1;
    std::string output_text_;
};

struct RunResult {
    std::string output;
    int status;
};

// Runs the program with all of input on its standard input (a pipe).
inline RunResult runConsole(const std::vector<std::string>& arguments, const std::string& input) {
    TemporaryHome home;
    ConsoleSession session(home.path(), arguments);
    session.type(input);
    const int status = session.finish();
    return {session.output(), status};
}
