// Move text in and out: the four texts of a move, and the recognition of a typed
// move by comparing the word with the texts of every move of the human's side.
#include <cstring>

#include "board/board.h"
#include "display/display.h"
#include "game/game.h"
#include "search/search.h"

char moveStrings[4][6];

namespace {

constexpr char fileLetter[] = "abcdefgh";
constexpr char rankDigit[] = "12345678";
constexpr char pieceLetter[] = " PNBRQK";
constexpr char promotionLetter[] = " pnbrqk";

// The move that the last make-only call played, kept so that it can be taken back.
MoveNode keptNode;
UndoValues keptUndo;
int16_t keptScore;
bool keptMoveMade = false;

char fileOf(int square) {
    return fileLetter[square & 7];
}
char rankOf(int square) {
    return rankDigit[square >> 3];
}

void setText(char* text, char a, char b, char c = 0, char d = 0) {
    text[0] = a;
    text[1] = b;
    text[2] = c;
    text[3] = d;
    text[4] = 0;
}

void appendLetter(char* text, char letter) {
    size_t length = strlen(text);
    text[length] = letter;
    text[length + 1] = 0;
}

void clearTexts() {
    for (auto& text : moveStrings) text[0] = 0;
}

bool onBoard(int square) {
    return square >= 0 && square < 64;
}

// The number of generated moves that have text among their four texts; the last
// of them is copied to keptNode.
int countMatches(const char* text) {
    int count = 0;
    for (int i = plyFirstNode[2]; i < plyFirstNode[3]; ++i) {
        const MoveNode& node = moveTree[i];
        moveText(node.from, node.to, node.flags);
        for (const auto& form : moveStrings) {
            if (strcmp(text, form) == 0) {
                ++count;
                keptNode = node;
                break;
            }
        }
    }
    return count;
}

// Completes a move of the game typed by the human: display, irreversible-move
// bookkeeping, the log entry and the human's clock.
void recordTypedMove() {
    const int from = keptNode.from, to = keptNode.to;
    refreshBoard(from, to, 0, keptNode.flags);
    if (squarePiece[to] == pawn || (keptNode.flags & (captureFlag | castleFlag)) != 0) {
        lastIrreversiblePly = gameLogLength;
        clearRepetitionCounts();
    }
    GameLogEntry& entry = gameLog[gameLogLength];
    entry.score = 0;
    entry.depth = 0;
    entry.nodes = 0;
    checkClock(1);
    entry.time = int16_t(secondsElapsed);
    gameClock.secondsLeft[opponent] -= secondsElapsed;
    gameClock.movesLeft[opponent] -= 1;
}

}  // namespace

void moveText(int from, int to, int flags) {
    clearTexts();
    if (from == to || !onBoard(from) || !onBoard(to)) return;
    setText(moveStrings[0], fileOf(from), rankOf(from), fileOf(to), rankOf(to));
    const int kind = squarePiece[from];
    const char letter = (kind >= 0 && kind <= king) ? pieceLetter[kind] : ' ';
    if (letter == 'P') {
        if (fileOf(from) == fileOf(to)) {
            setText(moveStrings[1], fileOf(to), rankOf(to));
            setText(moveStrings[2], fileOf(to), rankOf(to));
        } else {
            setText(moveStrings[1], fileOf(from), fileOf(to));
            setText(moveStrings[2], fileOf(from), fileOf(to), rankOf(to));
        }
        if (flags & promoteFlag) {
            const char promoted = promotionLetter[(flags & promoteKindMask) % 7];
            for (int i = 0; i < 3; ++i) appendLetter(moveStrings[i], promoted);
        }
        return;
    }
    setText(moveStrings[1], letter, fileOf(to), rankOf(to));
    setText(moveStrings[2], letter, rankOf(from), fileOf(to), rankOf(to));
    setText(moveStrings[3], letter, fileOf(from), fileOf(to), rankOf(to));
    if (flags & castleFlag) {
        strcpy(moveStrings[1], to > from ? "o-o" : "o-o-o");
        strcpy(moveStrings[2], to > from ? "O-O" : "O-O-O");
    }
}

int parseTypedMove(const char* text, int mode, int16_t& word) {
    word = 0;
    if (mode == 2) {
        // Nothing to take back unless a make-only call left its move on the board.
        if (keptMoveMade) retractMove(opponent, keptNode, keptUndo);
        keptMoveMade = false;
        return 0;
    }
    // An empty word would match the empty fourth text of every pawn move.
    if (text[0] == 0) return 0;
    MoveList(opponent, 2);
    const int count = countMatches(text);
    if (count > 1) putMessage("Ambiguous Move!");
    if (count != 1) return 0;
    // The log holds entries 1 .. gameLogCapacity - 1; a move beyond that has no room.
    if (gameLogLength >= gameLogCapacity - 1) {
        putMessage("Game too long");
        return 0;
    }
    // A king is never taken: that only happens in a set-up position whose other side
    // is in check already, and the board cannot hold a side without its king.
    if (squarePiece[keptNode.to] == king) {
        putMessage("Illegal Move!!");
        return 0;
    }
    const int16_t enPassantBefore = enPassantSquare;
    applyMove(opponent, keptNode, keptUndo, keptScore);
    if (squareAttacked(pieceRoster[opponent][0], computer)) {
        retractMove(opponent, keptNode, keptUndo);
        // The refused move leaves the position as it was, its en passant square included.
        enPassantSquare = enPassantBefore;
        putMessage("Illegal Move!!");
        return 0;
    }
    if (mode == 1) {
        keptMoveMade = true;
        return 1;
    }
    recordTypedMove();
    word = moveWordOf(keptNode.from, keptNode.to);
    moveText(keptNode.from, keptNode.to, 0);
    return 1;
}
