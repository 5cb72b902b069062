// The help screen with the current settings, and the move generators' speed test.
#include "board/board.h"
#include "display/display.h"
#include "game/game.h"
#include "platform/platform.h"
#include "search/search.h"

namespace {

// Prints the command summary and the current settings as one screen, waits for a key and then
// redraws the board. Apart from that, it times a move generator handed in by the caller and leaves
// the result in the shared nodeCount and nodeRate.
constexpr const char* helpLines[] = {
    "CHESS command summary\n",
    "g1f3     move from g1 to f3      quit      Exit Chess\n",
    "Nf3      move knight to f3       beep      on/off\n",
    "o-o      castle king side        easy      on/off\n",
    "o-o-o    castle queen side       hash      on/off\n",
    "bd       redraw board            reverse   board display\n",
    "list     game to chess.lst       book      on/off\n",
    "undo     undo last ply           remove    take back a move\n",
    "edit     edit board              force     enter game moves\n",
    "switch   sides with computer     both      computer match\n",
    "white    computer plays white    black     computer plays black\n",
    "depth    set search depth        level     select level\n",
    "post     principle variation     hint      suggest a move\n",
    "save     game to file            get       game from file\n",
    "random   randomize play          new       start new game\n",
    "rv       toggle reverse video    coords    toggle coords\n",
    "shade    toggle shade black      stars     toggle stars\n",
    "p        show coordinate values\n",
};

const char* onOff(bool on) {
    return on ? "ON" : "OFF";
}

const char* nameOf(int side) {
    // Anything but black gives White's name, which keeps the index inside the two entries of
    // sideName.
    return sideName[side == black ? black : white];
}

// Uses fixed rows 21 to 24, in columns 10 and 40. The 18 summary lines end at row 18, so more than
// two added lines would run into the settings.
void showSettings() {
    moveCursor(10, 21);
    consolePrintf("Computer: %s", nameOf(computer));
    moveCursor(10, 22);
    consolePrintf("Opponent: %s", nameOf(opponent));
    moveCursor(10, 23);
    consolePrintf("Level: %ld", long(gameClock.secondsPerMove));
    moveCursor(10, 24);
    consolePrintf("Easy mode: %s", onOff(playFlags.easy == 1));
    moveCursor(40, 21);
    consolePrintf("Depth: %d", depthLimit);
    moveCursor(40, 22);
    consolePrintf("Random: %s", onOff(randomness != 0));
    moveCursor(40, 23);
    consolePrintf("Transposition table: %s", onOff(playFlags.hash == 1));
    moveCursor(40, 24);
    // Written last so that the cursor waits behind the prompt.
    consoleWrite("Hit <RET> to return: ");
}

}  // namespace

void showHelp() {
    clearScreen();
    // Erasing the display leaves the cursor where it was; the summary starts at the top.
    moveCursor(1, 1);
    for (const char* line : helpLines) consoleWrite(line);
    showSettings();
    consoleFlush();
    // Keys typed before the screen appeared would otherwise dismiss it at once.
    discardTypedAhead();
    readKey();
    redrawScreen();
}

void speedTest(void (*generator)(int side, int ply)) {
    constexpr int32_t calls = 10000;
    const int32_t t0 = timeOfDay();
    for (int32_t i = 0; i < calls; ++i) generator(opponent, 2);
    const int32_t t1 = timeOfDay();
    // The last call's list, from plyFirstNode[2] up to plyFirstNode[3], stands for all calls: 20
    // moves count as 200000 nodes.
    nodeCount = int32_t(plyFirstNode[3] - plyFirstNode[2]) * calls;
    // Equal readings would divide by zero, so the rate is then 0; 200000 nodes over a difference
    // of 4 give 50000.
    nodeRate = t1 > t0 ? nodeCount / (t1 - t0) : 0;
    putNodes(nodeCount, nodeRate);
}
