// Running the real programs with scripted standard input and a private HOME.
#pragma once

#include <string>
#include <vector>

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 when the program did not exit normally
};

// Runs program with arguments, feeding input on standard input, with HOME set
// to home (unset when home is empty and unsetHome is true). Kills it after
// timeoutSeconds. interruptAfterMs >= 0 sends SIGINT that long after the start
// and delays the input until then.
RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& input, const std::string& home, int timeoutSeconds = 60,
                     int interruptAfterMs = -1, const std::string& workingDirectory = "");

// The same, with SIGINT sent as soon as the output holds shown (a prompt, a line of
// the thinking), which tells that the program is where the interrupt is meant to
// find it, and the input held back until then.
RunResult runProgramInterruptedOnce(const std::string& program,
                                    const std::vector<std::string>& arguments,
                                    const std::string& input, const std::string& home,
                                    const std::string& shown, int timeoutSeconds = 60,
                                    const std::string& workingDirectory = "");

// A fresh empty folder under the system's temporary folder.
std::string makeTemporaryFolder();
std::string readFile(const std::string& path);
