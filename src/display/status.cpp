// placeholder until its owner lands
#include "display/display.h"
void putDepth(char) {}
void putScore(int) {}
void putMessage(const char*) {}
void clearMessageLine() {}
void putSearchedMove(int, int, int) {}
void putMoveNumber() {}
void putMovePrompt() {}
void putNodes(int32_t, int32_t) {}
void putVariation(int, const int16_t*, char) {}
void putComputerMove() {}
