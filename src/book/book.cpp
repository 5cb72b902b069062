// placeholder until its owner lands
#include "book/book.h"
BookLine* bookLines;
void loadBook() {}
int readBookToken(FILE*, int16_t& move, int) { move = 0; return -1; }
void chooseBookMove(int16_t& hint) { hint = 0; bookLines = nullptr; }
