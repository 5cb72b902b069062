// Cursor control and the drawn board with its frame, labels and pieces.
#include <cstdio>

#include "board/board.h"
#include "display/display.h"
#include "platform/platform.h"
#include "search/search.h"

// The board is drawn by sending terminal escape sequences and characters to the console.
// refreshBoard either draws the frame and all squares or just the squares a move changed, and
// boardCovered, set by markBoardCovered, forces the full drawing once. playFlags.reverse turns
// squares, labels and coordinates around together. Numbers in cursor positions must lie between 0
// and 99, as at most two digits are written.
void putNumber(int n) {
    if (n >= 10) consolePut(char('0' + n / 10));
    consolePut(char('0' + n % 10));
}

// The sequence takes the row before the column, the reverse of the parameters.
void moveCursor(int column, int row) {
    consolePut(27);
    consolePut('[');
    putNumber(row);
    consolePut(';');
    putNumber(column);
    consolePut('H');
}

void clearScreen() {
    consoleWrite("\033[2J");
    consoleFlush();
}

void clearToLineEnd() {
    consoleWrite("\033[K");
    consoleFlush();
}

namespace {

// The size of the screen: the board and the status column beside it.
constexpr int screenColumns = 80, screenRows = 24;

// Whether evaluation numbers cover the board, so that a move's squares are not enough.
bool boardCovered = false;

// A cell is four columns and a bar wide. Square 28 (e4) lands on column 26, row 13, or reversed on
// column 21, row 11.
int squareColumn(int q) {
    return playFlags.reverse ? 5 * (7 - (q & 7)) + 6 : 5 * (q & 7) + 6;
}

int squareRow(int q) {
    return playFlags.reverse ? 2 * (q >> 3) + 5 : 2 * (7 - (q >> 3)) + 5;
}

// A frame line: the left corner or tee, seven times four bars and a joint, then
// four bars and the right corner or tee.
void putFrameLine(char left, char joint, char right) {
    consolePut(left);
    for (int i = 0; i < 7; ++i) {
        for (int j = 0; j < 4; ++j) consolePut(char(0xC4));
        consolePut(joint);
    }
    for (int j = 0; j < 4; ++j) consolePut(char(0xC4));
    consolePut(right);
}

// Started at column 1, this puts its first bar in column 3 and the rest five apart, in line with
// the joints of a frame line started at column 3.
void putRankRow(int rank) {
    consolePrintf("%d ", rank);
    consolePut(char(0xB3));
    for (int i = 0; i < 8; ++i) {
        consoleWrite("    ");
        consolePut(char(0xB3));
    }
}

}  // namespace

// Black pieces appear in reverse video, others in bold; an empty square prints a blank that wipes
// out the piece before it. The caller flushes.
void showSquare(int q) {
    char attribute = squareSide[q] == black ? '7' : '1';
    moveCursor(squareColumn(q), squareRow(q));
    consolePrintf("\033[%cm%c\033[0m", attribute, " PNBRQK"[squarePiece[q]]);
}

void showSideLabels() {
    moveCursor(5, playFlags.reverse ? 23 : 2);
    // "Human" is padded to the length of "Computer" so that it overwrites the longer word.
    consolePrintf("%s", computer == black ? "Computer" : "Human   ");
    moveCursor(5, playFlags.reverse ? 2 : 23);
    consolePrintf("%s", computer == white ? "Computer" : "Human   ");
}

void showBanner() {
    moveCursor(46, 2);
    consoleWrite("Pawnlore");
}

void markBoardCovered() {
    boardCovered = true;
}

void refreshBoard(int from, int to, int redraw, int flags) {
    if (redraw != 0 || boardCovered) {
        boardCovered = false;
        showBanner();
        showSideLabels();
        moveCursor(3, 4);
        putFrameLine(char(0xDA), char(0xC2), char(0xBF));
        for (int r = 5; r <= 19; r += 2) {
            moveCursor(1, r);
            putRankRow(playFlags.reverse ? r / 2 - 1 : 10 - r / 2);
            moveCursor(3, r + 1);
            // On the last pass only the cursor is set, to row 20, where the bottom edge is written
            // after the loop.
            if (r + 1 < 19) putFrameLine(char(0xC3), char(0xC5), char(0xB4));
        }
        putFrameLine(char(0xC0), char(0xC1), char(0xD9));
        moveCursor(3, 21);
        consoleWrite(playFlags.reverse ? "  h    g    f    e    d    c    b    a"
                                       : "  a    b    c    d    e    f    g    h");
        for (int q = 0; q < 64; ++q) showSquare(q);
        consoleFlush();
        return;
    }
    showSquare(from);
    showSquare(to);
    if (flags & castleFlag) {
        // The rook's two squares change too: for e1 to g1 (4 to 6) they are h1 (7) and f1 (5).
        if (to > from) {
            showSquare(from + 3);
            showSquare(to - 1);
        } else {
            showSquare(from - 4);
            showSquare(to + 1);
        }
    } else if (flags & enPassantFlag) {
        // The captured pawn stood a row behind or ahead of to, depending on the side; drawing both
        // squares avoids asking which.
        showSquare(to - 8);
        showSquare(to + 8);
    }
    consoleFlush();
}

namespace {

// The line that asks for a terminal of the screen's size when the terminal has fewer columns
// or rows, cut to end before its last column, where it would wrap onto the board; empty
// when the terminal is large enough or has no room for it.
void smallTerminalLine(int columns, int rows, char* text, size_t size) {
    text[0] = 0;
    if (columns >= screenColumns && rows >= screenRows) return;
    std::snprintf(text, size, "Please make the terminal %dx%d (it is %dx%d)", screenColumns,
                  screenRows, columns, rows);
    if (columns < 1) columns = 1;
    if (size_t(columns - 1) < size) text[columns - 1] = 0;
}

// A smaller terminal garbles the board and the status column: the top row, which the
// screen leaves blank, says so. Output that is no terminal has no size, and no such line.
void warnOfSmallTerminal() {
    int columns, rows;
    if (!terminalSize(columns, rows)) return;
    char text[80];
    smallTerminalLine(columns, rows, text, sizeof text);
    if (text[0] == 0) return;
    moveCursor(1, 1);
    consoleWrite(text);
}

}  // namespace

void redrawScreen() {
    clearScreen();
    warnOfSmallTerminal();
    refreshBoard(0, 0, 1, 0);
    showBothClocks();
    showStatusColumn();
    consoleFlush();
}
