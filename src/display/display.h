// The screen: cursor control, the board with its frame, and the status column.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------- primitives and board

void moveCursor(int column, int row);
void putNumber(int n);
void clearScreen();
void clearToLineEnd();
void showSquare(int square);
void showSideLabels();
void showBanner();
void refreshBoard(int from, int to, int redraw, int flags);

// ---------------------------------------------------------------- status column

void putDepth(char marker);
void putScore(int score);
void putMessage(const char* text);
void clearMessageLine();
void putSearchedMove(int number, int from, int to);
void putMoveNumber();
void putMovePrompt();
void putNodes(int32_t nodes, int32_t rate);
void putVariation(int score, const int16_t* variation, char marker);
void putComputerMove();
