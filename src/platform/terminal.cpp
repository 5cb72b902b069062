// The echo of the terminal the console program is typed at: on only while a line is
// awaited at a prompt, and as it was found whenever the program goes away; and its line
// editing, left out while the program takes the keys one by one.
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <initializer_list>

#include "platform/platform.h"

namespace {

// The echo bits of the terminal as the program found them, with its line editing and the
// settings of a read that does without it.
constexpr tcflag_t echoBits = ECHO | ECHONL;
tcflag_t foundEcho = 0;
tcflag_t foundLineEditing = ICANON;
cc_t foundMinimum = 1, foundWait = 0;
bool inCharge = false;
volatile sig_atomic_t hidden = 0;
// Keys are read one at a time as they come, without the terminal's line editing, while the
// echo is off (see readKeysOneByOne).
volatile sig_atomic_t keyByKey = 0;

// Sets the echo bits of standard input's terminal, with its line editing on or off; safe in
// a signal handler.
void setModes(tcflag_t bits, bool lineEditing) {
    termios settings;
    if (tcgetattr(0, &settings) != 0) return;
    settings.c_lflag =
        (settings.c_lflag & ~(echoBits | ICANON)) | bits | (lineEditing ? foundLineEditing : 0);
    settings.c_cc[VMIN] = lineEditing ? foundMinimum : 1;
    settings.c_cc[VTIME] = lineEditing ? foundWait : 0;
    // TCSANOW: what has been typed stays in the input.
    tcsetattr(0, TCSANOW, &settings);
}

// The echo off, and the line editing too while keys are read one by one.
void setHidden() {
    setModes(0, keyByKey == 0);
}

void restoreEcho() {
    if (hidden) setModes(foundEcho, true);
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
    if (hidden && tcgetpgrp(0) == getpgrp()) setHidden();
}

}  // namespace

void takeChargeOfEcho() {
    termios settings;
    if (inCharge || !isatty(0) || tcgetattr(0, &settings) != 0) return;
    foundEcho = settings.c_lflag & echoBits;
    foundLineEditing = settings.c_lflag & ICANON;
    foundMinimum = settings.c_cc[VMIN];
    foundWait = settings.c_cc[VTIME];
    inCharge = true;
    std::atexit(restoreEcho);
    for (int signal : {SIGTERM, SIGHUP, SIGQUIT}) catchSignal(signal, onEndingSignal);
    catchSignal(SIGTSTP, onStop);
    catchSignal(SIGCONT, onContinue);
}

void hideTyping() {
    if (!inCharge || hidden) return;
    hidden = 1;
    setHidden();
}

void showTyping() {
    if (!hidden) return;
    setModes(foundEcho, true);
    hidden = 0;
}

void readKeysOneByOne(bool on) {
    if (keyByKey == (on ? 1 : 0)) return;
    keyByKey = on ? 1 : 0;
    if (inCharge && hidden) setHidden();
}
