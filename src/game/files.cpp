// placeholder until its owner lands
#include "game/game.h"
void writeSaveFile() {}
void readSaveFile() {}
void writeListing() {}
