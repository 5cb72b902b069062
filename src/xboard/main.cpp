// The xboard program: Pawnlore for graphical boards and engine tournaments.
#include <csignal>

#include "xboard/xboard.h"

int main() {
    // A GUI that has gone away makes a write fail rather than end the process at
    // once, so that the program can close the transposition file and end cleanly.
    std::signal(SIGPIPE, SIG_IGN);
    runXboard();
}
