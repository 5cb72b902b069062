// placeholder until its owner lands
#include "board/board.h"
void editPosition() {}
