// The echo of the terminal the console program is typed at: on only while a line is
// awaited at a prompt, and as it was found whenever the program goes away.
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <initializer_list>

#include "platform/platform.h"

namespace {

// The echo bits of the terminal as the program found them.
constexpr tcflag_t echoBits = ECHO | ECHONL;
tcflag_t foundEcho = 0;
bool inCharge = false;
volatile sig_atomic_t hidden = 0;

// Sets the echo bits of standard input's terminal; safe in a signal handler.
void setEcho(tcflag_t bits) {
    termios settings;
    if (tcgetattr(0, &settings) != 0) return;
    settings.c_lflag = (settings.c_lflag & ~echoBits) | bits;
    // TCSANOW: what has been typed stays in the input.
    tcsetattr(0, TCSANOW, &settings);
}

void restoreEcho() {
    if (hidden) setEcho(foundEcho);
}

// A signal that ends the program: the echo comes back first, then the signal does
// what it would have done.
void onEndingSignal(int signal) {
    restoreEcho();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Ctrl-Z: the shell gets its terminal with the echo it expects; on return the echo is
// hidden again if the computer was thinking.
void onStop(int) {
    restoreEcho();
    std::signal(SIGTSTP, SIG_DFL);
    std::raise(SIGTSTP);
}

// Installs handler for signal unless the signal is ignored (as SIGHUP under nohup).
void catchSignal(int signal, void (*handler)(int)) {
    struct sigaction before = {};
    if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) return;
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

void onContinue(int) {
    catchSignal(SIGTSTP, onStop);
    // In the background the terminal is not ours to change.
    if (hidden && tcgetpgrp(0) == getpgrp()) setEcho(0);
}

}  // namespace

void takeChargeOfEcho() {
    termios settings;
    if (inCharge || !isatty(0) || tcgetattr(0, &settings) != 0) return;
    foundEcho = settings.c_lflag & echoBits;
    inCharge = true;
    std::atexit(restoreEcho);
    for (int signal : {SIGTERM, SIGHUP, SIGQUIT}) catchSignal(signal, onEndingSignal);
    catchSignal(SIGTSTP, onStop);
    catchSignal(SIGCONT, onContinue);
}

void hideTyping() {
    if (!inCharge || hidden) return;
    hidden = 1;
    setEcho(0);
}

void showTyping() {
    if (!hidden) return;
    setEcho(foundEcho);
    hidden = 0;
}
