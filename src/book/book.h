// The opening book: lines of moves read from a text file, and the choice of a
// book move that fits the game.
#pragma once

#include <cstdint>
#include <cstdio>

// One opening line: its moves as moveWords, ended by 0.
struct BookLine {
    BookLine* next;
    int16_t* moves;
};
extern BookLine* bookLines;

void loadBook();
int readBookToken(FILE* file, int16_t& move, int side);
void chooseBookMove(int16_t& hint);
