// The status column to the right of the board: depth, score, the message line,
// the move under search, the principal variation, the move number, the
// computer's move with the result of the game, the prompt and the statistics.
#include "board/board.h"
#include "display/display.h"
#include "game/game.h"
#include "platform/platform.h"
#include "search/search.h"

namespace {

constexpr int statusColumn = 46;
constexpr int depthRow = 4, scoreRow = 5, messageRow = 6, searchedMoveRow = 7;
constexpr int firstVariationRow = 8, lastVariationRow = 13;
constexpr int moveNumberRow = 14, computerMoveRow = 17, promptRow = 19;
constexpr int nodesRow = 21, treeRow = 22, resultRow = 24;
constexpr int variationMovesPerRow = 4;
constexpr int variationRoom = variationMovesPerRow * (lastVariationRow - firstVariationRow + 1);

// The result of the game as judged from the chosen root move, or nullptr.
const char* resultText(const MoveNode& chosen) {
    if (chosen.flags & drawFlag) return "Drawn game!";
    if (chosen.score == -9999) return "Opponent mates!";
    if (chosen.score == 9998) return "Computer mates!";
    if (chosen.score < -9000) return "Opponent will soon mate!";
    if (chosen.score > 9000) return "Computer will soon mate!";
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
    moveCursor(statusColumn, depthRow);
    consolePrintf("Depth= %d%c ", iterationDepth, marker);
    clearToLineEnd();
}

void putScore(int score) {
    moveCursor(statusColumn, scoreRow);
    consolePrintf("Score= %d", score);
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
    moveCursor(statusColumn, searchedMoveRow);
    consolePrintf("(%2d) %4s", number, moveStrings[0]);
    consoleFlush();
}

void putMoveNumber() {
    moveCursor(statusColumn, moveNumberRow);
    consolePrintf("%2d:   %s", gameLogLength / 2 + 1, sideName[clockSide == black ? black : white]);
    clearToLineEnd();
}

void putMovePrompt() {
    moveCursor(statusColumn, promptRow);
    consoleWrite("Your move is? ");
    clearToLineEnd();
}

void putNodes(int32_t nodes, int32_t rate) {
    moveCursor(statusColumn, nodesRow);
    consolePrintf("Nodes= %8ld, Nodes/Sec= %5ld", long(nodes), long(rate));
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
        }
        moveText(moveWordFrom(variation[k]), moveWordTo(variation[k]), 0);
        consolePrintf("%5s ", moveStrings[0]);
    }
    clearToLineEnd();
    while (row < lastVariationRow) {
        ++row;
        moveCursor(statusColumn, row);
        clearToLineEnd();
    }
}

void putComputerMove() {
    const MoveNode& chosen = moveTree[0];
    refreshBoard(chosen.from, chosen.to, 0, chosen.flags);
    moveCursor(statusColumn, computerMoveRow);
    consolePrintf("My move is: %s", moveStrings[0]);
    if (playFlags.beep) consolePut(7);
    clearToLineEnd();
    moveCursor(statusColumn, resultRow);
    if (const char* result = resultText(chosen)) consoleWrite(result);
    clearToLineEnd();
    if (!playFlags.post) return;
    putNodes(nodeCount, nodeRate);
    moveCursor(statusColumn, treeRow);
    consolePrintf("Max Tree= %5d", highestTreeIndex());
    clearToLineEnd();
}
