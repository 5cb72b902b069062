// placeholder until its owner lands
#include "game/game.h"
void readCommand() { playFlags.quit = 1; }
void showHelp() {}
void speedTest(void (*)(int, int)) {}
