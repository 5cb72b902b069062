// The UCI program: Pawnlore for chess GUIs, match managers and bots.
#include <csignal>

#include "uci/uci.h"

int main() {
    // A GUI that has gone away makes a write fail rather than end the process at
    // once: the program goes on to the end of its input and closes the
    // transposition file, so that what the search wrote reaches the disk.
    std::signal(SIGPIPE, SIG_IGN);
    return runUci();
}
