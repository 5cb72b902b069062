// placeholder until its owner lands
#include "game/game.h"
void takeBack() {}
