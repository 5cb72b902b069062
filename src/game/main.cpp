// The console program.
#include "game/game.h"

int main(int argc, char** argv) {
    return runProgram(argc, argv);
}
