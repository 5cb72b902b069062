/*
 * Starts a program as a child process, feeds it input and collects what it prints and how it ends.
 * Both public runners go through one polling loop, which sends the interrupt, writes the input and
 * drains the two output pipes in turn, so that neither side blocks the other for good. The loop
 * ends when both outputs are closed or the time is up, and only then is the child waited for and
 * its status taken.
 */
#include "e2e.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

long millisecondsNow() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Whole milliseconds on a clock that setting the system time does not move: 2 s and 345678901
    // ns give 2345.
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

}  // namespace

std::string makeTemporaryFolder() {
    char pattern[] = "/tmp/pawnlore-test-XXXXXX";
    char* made = mkdtemp(pattern);
    return made ? std::string(made) : std::string("/tmp");
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

// runProgram's work; with shown not empty the interrupt also waits for that text.
RunResult run(const std::string& program, const std::vector<std::string>& arguments,
              const std::string& input, const std::string& home, int timeoutSeconds,
              int interruptAfterMs, const std::string& shown, const std::string& workingDirectory) {
    int in[2], out[2], err[2];
    RunResult result;
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return result;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(in[1]);
        close(out[0]);
        close(err[0]);
        if (home.empty())
            unsetenv("HOME");
        else
            setenv("HOME", home.c_str(), 1);
        setenv("LC_ALL", "C", 1);
        // The folder changes before execv, so a relative program path is looked up from
        // workingDirectory. Status 126 means the change failed, 127 that the program could not be
        // started.
        if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The parent must drop its copies of the child's ends: while it held a write end, reading
    // would never reach end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Writing to a program that has already exited then fails with an error instead of ending the
    // test process.
    signal(SIGPIPE, SIG_IGN);
    // A full pipe gives EAGAIN, so the loop goes on to read output rather than stall in write.
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    bool inputClosed = false;
    long start = millisecondsNow();
    // With a negative delay no interrupt is due, and the input may flow at once.
    bool interrupted = interruptAfterMs < 0;
    int open = 2;
    while (open > 0) {
        long now = millisecondsNow();
        if (now - start > timeoutSeconds * 1000L) {
            kill(pid, SIGKILL);
            break;
        }
        // The search covers all standard output so far, so text split between two reads is still
        // found.
        if (!interrupted && now - start >= interruptAfterMs &&
            (shown.empty() || result.out.find(shown) != std::string::npos)) {
            kill(pid, SIGINT);
            interrupted = true;
        }
        if (!inputClosed && interrupted) {
            if (written < input.size()) {
                ssize_t n = write(in[1], input.data() + written, input.size() - written);
                if (n > 0) written += size_t(n);
                // Any other error gives up the rest of the input.
                if (n < 0 && errno != EAGAIN) written = input.size();
            }
            if (written >= input.size()) {
                close(in[1]);
                inputClosed = true;
            }
        }
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        // The 20 ms limit keeps the time checks running while the program is silent.
        poll(fds, 2, 20);
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[65536];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buffer, size_t(n));
            } else {
                close(i == 0 ? out[0] : err[0]);
                if (i == 0)
                    out[0] = -1;
                else
                    err[0] = -1;
                --open;
            }
        }
        if (out[0] < 0 && err[0] < 0) break;
    }
    if (!inputClosed) close(in[1]);
    if (out[0] >= 0) close(out[0]);
    if (err[0] >= 0) close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A program killed by a signal, as after the timeout, gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& input, const std::string& home, int timeoutSeconds,
                     int interruptAfterMs, const std::string& workingDirectory) {
    return run(program, arguments, input, home, timeoutSeconds, interruptAfterMs, "",
               workingDirectory);
}

RunResult runProgramInterruptedOnce(const std::string& program,
                                    const std::vector<std::string>& arguments,
                                    const std::string& input, const std::string& home,
                                    const std::string& shown, int timeoutSeconds,
                                    const std::string& workingDirectory) {
    // A delay of 0 leaves the shown text as the only condition.
    return run(program, arguments, input, home, timeoutSeconds, 0, shown, workingDirectory);
}
