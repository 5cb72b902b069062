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
// The evaluation numbers of "p" and "debug" now cover the squares: the next update
// after a move draws the whole board instead of the move's squares.
void markBoardCovered();
// The whole screen drawn again from the game as it stands: a clean screen, the board
// with the side labels, both clocks and the status column; at a terminal smaller than the
// screen, first a line that asks for a larger one.
void redrawScreen();

// ---------------------------------------------------------------- clocks

// The running side's clock, and the node count and rate when the search is posted.
void showClock();
// Examines the clock (checkClock) and shows it when it has moved on.
void showCheckedClock(int mode);
// Starts a period of the time control and shows the clock.
void startShownClockPeriod();
// Both clocks from the state of the game, for a full redraw: with a control each
// side's time left, the running side's less its time on the current move; with none
// the running side's time on its current move and the other side's clock as it was
// last shown.
void showBothClocks();
// The times last shown with no control belong to moves no longer on the board: the
// clock of the side not running shows 0 at the next full redraw.
void forgetMoveTimes();

// ---------------------------------------------------------------- status column

void putDepth(char marker);
void putScore(int score);
void putMessage(const char* text);
void clearMessageLine();
void putSearchedMove(int number, int from, int to);
void putMoveNumber();
void putMovePrompt();
// The human types after the prompt while the computer thinks (openTypingLine).
void typeAfterPrompt();
// What the human has typed after the prompt so far is kept to be shown again
// (takeLettersSoFar).
void keepLettersAfterPrompt();
void putNodes(int32_t nodes, int32_t rate);
void putVariation(int score, const int16_t* variation, char marker);
void putComputerMove();
// Clears the rows of the search (depth to the last row of the variation) for a new
// search; a redraw leaves them blank until the search writes them again.
void clearSearchFields();
// The position was replaced other than by a move of the game (new game, take-back,
// loading, editing): the report of the last search and move, and the times of the
// last moves, no longer apply and the next redraw leaves them out.
void forgetMoveReports();
// On a cleared screen: the fields of the last search and move that still apply, and
// the move number with the running side.
void showStatusColumn();
