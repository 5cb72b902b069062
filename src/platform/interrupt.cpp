// The console interrupt (SIGINT), the time of day and a steady clock.
#include <chrono>
#include <csignal>
#include <ctime>

#include "platform/platform.h"

namespace {

// Which handler is in force: 0 the interrupt is ignored, 1 a handler that only
// sets flags and runs in the signal itself, 2 a handler that needs the console
// and is left pending for normal code.
volatile sig_atomic_t inForce = 0;
volatile sig_atomic_t pending = 0;
volatile InterruptHandler signalHandler = nullptr;
InterruptHandler deferredHandler = nullptr;

void onInterrupt(int signal) {
    if (inForce == 1) {
        signalHandler(signal);
    } else if (inForce == 2) {
        inForce = 0;
        pending = 1;
    }
}

void catchInterrupt() {
    static bool caught = false;
    if (caught) return;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // Interrupted writes resume; the wait for input is a ppoll, which returns on
    // the interrupt so that its dialog can run.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    caught = true;
}

int32_t (*timeSource)() = nullptr;
int64_t (*millisecondSource)() = nullptr;

}  // namespace

void setConsoleHandler(InterruptHandler handler) {
    deferredHandler = handler;
}

void installInterrupt(InterruptHandler handler) {
    catchInterrupt();
    if (handler == deferredHandler) {
        inForce = 2;
    } else {
        inForce = 0;
        signalHandler = handler;
        inForce = 1;
    }
}

void ignoreInterrupt() {
    inForce = 0;
}

bool interruptPending() {
    return pending != 0;
}

bool serviceInterrupt() {
    if (!pending) return false;
    pending = 0;
    if (deferredHandler != nullptr) deferredHandler(SIGINT);
    return true;
}

int32_t timeOfDay() {
    return timeSource ? timeSource() : static_cast<int32_t>(std::time(nullptr));
}

void setTimeOfDaySource(int32_t (*source)()) {
    timeSource = source;
}

int64_t steadyMilliseconds() {
    if (millisecondSource) return millisecondSource();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void setMillisecondSource(int64_t (*source)()) {
    millisecondSource = source;
}
