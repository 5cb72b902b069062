// The status column to the right of the board: depth, score, the message line,
// the move under search, the principal variation, the move number, the
// computer's move with the result of the game, the prompt and the statistics.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "display/display.h"
#include "platform/platform.h"
#include "search/search.h"

namespace {

constexpr int statusColumn = 46;
constexpr int depthRow = 4, scoreRow = 5, messageRow = 6, searchedMoveRow = 7;
constexpr int firstVariationRow = 8, lastVariationRow = 13;
constexpr int moveNumberRow = 14, computerMoveRow = 17, promptRow = 19;
constexpr int nodesRow = 21, treeRow = 22, resultRow = 24;
constexpr int variationMovesPerRow = 4;
constexpr int variationRows = lastVariationRow - firstVariationRow + 1;
constexpr int variationRoom = variationMovesPerRow * variationRows;

// What the fields of the last search and of the computer's last move show, kept so
// that a full redraw writes them again. An empty text is a blank field.
constexpr size_t fieldSize = 48;
struct ShownReport {
    char depth[fieldSize];
    char score[fieldSize];
    char searchedMove[fieldSize];
    char variation[variationRows][fieldSize];
    char computerMove[fieldSize];
    char result[fieldSize];
    char nodes[fieldSize];
    char tree[fieldSize];
};
ShownReport shown;

// Formats a field's text into its kept copy.
__attribute__((format(printf, 2, 3))) void keep(char* field, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(field, fieldSize, format, arguments);
    va_end(arguments);
}

// Writes a kept field at its row and clears the rest of the line; a blank field is
// left alone, as the screen under it has been cleared.
void showKept(int row, const char* field) {
    if (field[0] == 0) return;
    moveCursor(statusColumn, row);
    consoleWrite(field);
    clearToLineEnd();
}

void forgetSearchLines() {
    shown.depth[0] = shown.score[0] = shown.searchedMove[0] = 0;
    for (char* row : shown.variation) row[0] = 0;
}

// The result of the game as judged from the chosen root move, or nullptr.
const char* resultText(const MoveNode& chosen) {
    if (chosen.flags & drawFlag) return "Drawn game!";
    if (chosen.score == -noLegalReplyScore) return "Opponent mates!";
    if (chosen.score == noLegalReplyScore - 1) return "Computer mates!";
    if (chosen.score < -mateRange) return "Opponent will soon mate!";
    if (chosen.score > mateRange) return "Computer will soon mate!";
    return nullptr;
}

// The highest index of the move tree that holds a move, or -1.
int highestTreeIndex() {
    for (int t = moveTreeSize - 1; t >= 0; --t) {
        if (moveTree[t].from != 0 || moveTree[t].to != 0) return t;
    }
    return -1;
}

}  // namespace

void putDepth(char marker) {
    keep(shown.depth, "Depth= %d%c ", iterationDepth, marker);
    moveCursor(statusColumn, depthRow);
    consoleWrite(shown.depth);
    clearToLineEnd();
}

void putScore(int score) {
    keep(shown.score, "Score= %d", score);
    moveCursor(statusColumn, scoreRow);
    consoleWrite(shown.score);
    clearToLineEnd();
}

void putMessage(const char* text) {
    moveCursor(statusColumn, messageRow);
    consolePrintf("%s", text);
    clearToLineEnd();
}

void clearMessageLine() {
    moveCursor(statusColumn, messageRow);
    clearToLineEnd();
}

void putSearchedMove(int number, int from, int to) {
    moveText(from, to, 0);
    keep(shown.searchedMove, "(%2d) %4s", number, moveStrings[0]);
    moveCursor(statusColumn, searchedMoveRow);
    consoleWrite(shown.searchedMove);
    consoleFlush();
}

void putMoveNumber() {
    moveCursor(statusColumn, moveNumberRow);
    consolePrintf("%2d:   %s", gameLogLength / 2 + 1, sideName[clockSide == black ? black : white]);
    clearToLineEnd();
}

constexpr char promptText[] = "Your move is? ";

void putMovePrompt() {
    moveCursor(statusColumn, promptRow);
    consoleWrite(promptText);
    clearToLineEnd();
}

void typeAfterPrompt() {
    openTypingLine(statusColumn + int(sizeof promptText) - 1, promptRow);
}

void keepLettersAfterPrompt() {
    takeLettersSoFar(statusColumn + int(sizeof promptText) - 1, promptRow);
}

void putNodes(int32_t nodes, int32_t rate) {
    keep(shown.nodes, "Nodes= %8ld, Nodes/Sec= %5ld", long(nodes), long(rate));
    moveCursor(statusColumn, nodesRow);
    consoleWrite(shown.nodes);
    clearToLineEnd();
}

void putVariation(int score, const int16_t* variation, char marker) {
    if (!playFlags.post) return;
    putDepth(marker);
    putScore(score);
    int row = searchedMoveRow;
    // Element 0 is not part of the line; the rows hold at most variationRoom moves.
    for (int k = 1; k <= variationRoom && variation[k] != 0; ++k) {
        if (k % variationMovesPerRow == 1) {
            ++row;
            moveCursor(statusColumn, row);
            clearToLineEnd();
            shown.variation[row - firstVariationRow][0] = 0;
        }
        moveText(moveWordFrom(variation[k]), moveWordTo(variation[k]), 0);
        char* kept = shown.variation[row - firstVariationRow];
        const size_t length = std::strlen(kept);
        std::snprintf(kept + length, fieldSize - length, "%5s ", moveStrings[0]);
        consoleWrite(kept + length);
    }
    clearToLineEnd();
    while (row < lastVariationRow) {
        ++row;
        moveCursor(statusColumn, row);
        clearToLineEnd();
        shown.variation[row - firstVariationRow][0] = 0;
    }
}

void putComputerMove() {
    const MoveNode& chosen = moveTree[0];
    refreshBoard(chosen.from, chosen.to, 0, chosen.flags);
    keep(shown.computerMove, "My move is: %s", moveStrings[0]);
    moveCursor(statusColumn, computerMoveRow);
    consoleWrite(shown.computerMove);
    if (playFlags.beep) consolePut(7);
    clearToLineEnd();
    const char* result = resultText(chosen);
    keep(shown.result, "%s", result != nullptr ? result : "");
    moveCursor(statusColumn, resultRow);
    consoleWrite(shown.result);
    clearToLineEnd();
    if (!playFlags.post) return;
    putNodes(nodeCount, nodeRate);
    keep(shown.tree, "Max Tree= %5d", highestTreeIndex());
    moveCursor(statusColumn, treeRow);
    consoleWrite(shown.tree);
    clearToLineEnd();
}

void clearSearchFields() {
    for (int row = depthRow; row <= lastVariationRow; ++row) {
        moveCursor(statusColumn, row);
        clearToLineEnd();
    }
    forgetSearchLines();
}

void forgetMoveReports() {
    forgetSearchLines();
    shown.computerMove[0] = shown.result[0] = shown.nodes[0] = shown.tree[0] = 0;
    forgetMoveTimes();
}

void showStatusColumn() {
    showKept(depthRow, shown.depth);
    showKept(scoreRow, shown.score);
    showKept(searchedMoveRow, shown.searchedMove);
    for (int i = 0; i < variationRows; ++i) showKept(firstVariationRow + i, shown.variation[i]);
    putMoveNumber();
    showKept(computerMoveRow, shown.computerMove);
    showKept(nodesRow, shown.nodes);
    showKept(treeRow, shown.tree);
    showKept(resultRow, shown.result);
}
