// Move text in and out: the four texts of a move, and the recognition of a typed
// move by comparing the word with the texts of every move of a side.
#include <cstring>

#include "board/board.h"

constinit thread_local char moveStrings[4][6];

namespace {

constexpr char pieceLetter[] = " PNBRQK";
constexpr char promotionLetter[] = " pnbrqk";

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
// of them is copied to match.
int countMatches(const char* text, MoveNode& match) {
    int count = 0;
    for (int i = plyFirstNode[2]; i < plyFirstNode[3]; ++i) {
        const MoveNode& node = moveTree[i];
        moveText(node.from, node.to, node.flags);
        for (const auto& form : moveStrings) {
            if (strcmp(text, form) == 0) {
                ++count;
                match = node;
                break;
            }
        }
    }
    return count;
}

}  // namespace

void moveText(int from, int to, int flags) {
    clearTexts();
    if (from == to || !onBoard(from) || !onBoard(to)) return;
    setText(moveStrings[0], fileLetter(from), rankDigit(from), fileLetter(to), rankDigit(to));
    const int kind = squarePiece[from];
    const char letter = (kind >= 0 && kind <= king) ? pieceLetter[kind] : ' ';
    if (letter == 'P') {
        if (fileLetter(from) == fileLetter(to)) {
            setText(moveStrings[1], fileLetter(to), rankDigit(to));
            setText(moveStrings[2], fileLetter(to), rankDigit(to));
        } else {
            setText(moveStrings[1], fileLetter(from), fileLetter(to));
            setText(moveStrings[2], fileLetter(from), fileLetter(to), rankDigit(to));
        }
        if (flags & promoteFlag) {
            const char promoted = promotionLetter[(flags & promoteKindMask) % 7];
            for (int i = 0; i < 3; ++i) appendLetter(moveStrings[i], promoted);
        }
        return;
    }
    setText(moveStrings[1], letter, fileLetter(to), rankDigit(to));
    setText(moveStrings[2], letter, rankDigit(from), fileLetter(to), rankDigit(to));
    setText(moveStrings[3], letter, fileLetter(from), fileLetter(to), rankDigit(to));
    if (flags & castleFlag) {
        strcpy(moveStrings[1], to > from ? "o-o" : "o-o-o");
        strcpy(moveStrings[2], to > from ? "O-O" : "O-O-O");
    }
}

TypedMove matchTypedMove(const char* text, int side) {
    TypedMove typed{};
    // An empty word would match the empty fourth text of every pawn move.
    if (text[0] == 0) return typed;
    MoveList(side, 2);
    typed.matches = int16_t(countMatches(text, typed.move));
    if (typed.matches == 0) return typed;
    if (typed.matches > 1) {
        typed.fault = TypedMoveFault::ambiguous;
    } else if (gameLogLength >= gameLogCapacity - 1) {
        // The log holds entries 1 .. gameLogCapacity - 1; a move beyond that has no room.
        typed.fault = TypedMoveFault::gameTooLong;
    } else if (squarePiece[typed.move.to] == king) {
        // A king is never taken: that only happens in a set-up position whose other side
        // is in check already, and the board cannot hold a side without its king.
        typed.fault = TypedMoveFault::illegal;
    } else if (leavesKingAttacked(side, typed.move)) {
        typed.fault = TypedMoveFault::illegal;
    } else {
        typed.fault = TypedMoveFault::none;
    }
    return typed;
}

void normaliseMoveWord(const char* word, char* out, size_t size) {
    if (size == 0) return;
    size_t length = 0;
    for (const char* c = word; *c != 0 && length + 1 < size; ++c) {
        if (strchr("x+#!?=", *c) == nullptr) out[length++] = *c;
    }
    out[length] = 0;
    if (strcmp(out, "0-0") == 0 || strcmp(out, "0-0-0") == 0) {
        for (size_t i = 0; i < length; i += 2) out[i] = 'o';
    }
    // e8Q, exd8N: the letter of the new piece after a pawn's last rank.
    if (length >= 3 && strchr("QRBN", out[length - 1]) != nullptr &&
        (out[length - 2] == '1' || out[length - 2] == '8')) {
        out[length - 1] = char(out[length - 1] - 'A' + 'a');
    }
}

namespace {

// The notation writer works at a ply no search line reaches, with its list in the
// spare room behind the move tree, so that the lists of every lower ply stay intact.
constexpr int notationPly = maxPly - 4;

// Everything that making and retracting moves may leave changed: the en passant
// capture rebuilds the rosters in square order, and each made move writes a log entry.
struct BoardRecord {
    int16_t piece[64], side[64], moves[64], slot[64], value[64];
    int16_t roster[2][16], rosterSize[2], pawns[2][8], material[2], pawnMaterial[2];
    int16_t knights[2], bishops[2], rooks[2], queens[2], castled[2];
    int16_t enPassant, lastTo, logLength, firstNode, endNode;
    uint32_t key, check;
    GameLogEntry log[2];
};

int logSlot(int index) {
    return index < gameLogCapacity ? index : gameLogCapacity - 1;
}

template <class T, size_t n>
void copyArray(T (&to)[n], const T (&from)[n]) {
    memcpy(to, from, sizeof to);
}

void recordBoard(BoardRecord& r) {
    copyArray(r.piece, squarePiece);
    copyArray(r.side, squareSide);
    copyArray(r.moves, squareMoves);
    copyArray(r.slot, rosterSlot);
    copyArray(r.value, squareValue);
    copyArray(r.roster, pieceRoster);
    copyArray(r.rosterSize, rosterSize);
    copyArray(r.pawns, pawnCount);
    copyArray(r.material, material);
    copyArray(r.pawnMaterial, pawnMaterial);
    copyArray(r.knights, knightCount);
    copyArray(r.bishops, bishopCount);
    copyArray(r.rooks, rookCount);
    copyArray(r.queens, queenCount);
    copyArray(r.castled, hasCastled);
    r.enPassant = enPassantSquare;
    r.lastTo = lastToSquare;
    r.logLength = gameLogLength;
    r.firstNode = plyFirstNode[notationPly];
    r.endNode = plyFirstNode[notationPly + 1];
    r.key = positionKey;
    r.check = positionCheck;
    r.log[0] = gameLog[logSlot(gameLogLength + 1)];
    r.log[1] = gameLog[logSlot(gameLogLength + 2)];
}

void restoreBoard(const BoardRecord& r) {
    copyArray(squarePiece, r.piece);
    copyArray(squareSide, r.side);
    copyArray(squareMoves, r.moves);
    copyArray(rosterSlot, r.slot);
    copyArray(squareValue, r.value);
    copyArray(pieceRoster, r.roster);
    copyArray(rosterSize, r.rosterSize);
    copyArray(pawnCount, r.pawns);
    copyArray(material, r.material);
    copyArray(pawnMaterial, r.pawnMaterial);
    copyArray(knightCount, r.knights);
    copyArray(bishopCount, r.bishops);
    copyArray(rookCount, r.rooks);
    copyArray(queenCount, r.queens);
    copyArray(hasCastled, r.castled);
    enPassantSquare = r.enPassant;
    lastToSquare = r.lastTo;
    gameLogLength = r.logLength;
    plyFirstNode[notationPly] = r.firstNode;
    plyFirstNode[notationPly + 1] = r.endNode;
    positionKey = r.key;
    positionCheck = r.check;
    // In this order, so that a log full to its end gets its own last entry back.
    gameLog[logSlot(gameLogLength + 2)] = r.log[1];
    gameLog[logSlot(gameLogLength + 1)] = r.log[0];
}

// The moves of side in the current position, generated behind the move tree.
void listMoves(int side) {
    plyFirstNode[notationPly] = moveTreeSize;
    MoveList(side, notationPly);
}

// Whether node, a move of side, leaves side's own king unattacked.
bool isLegal(int side, const MoveNode& node) {
    UndoValues undo;
    int16_t change;
    const int16_t enPassant = enPassantSquare;
    applyMove(side, node, undo, change);
    const bool legal = !squareAttacked(pieceRoster[side][0], opposingSide[side]);
    retractMove(side, node, undo);
    enPassantSquare = enPassant;
    return legal;
}

bool hasLegalMove(int side) {
    listMoves(side);
    for (int i = plyFirstNode[notationPly]; i < plyFirstNode[notationPly + 1]; ++i) {
        if (isLegal(side, moveTree[i])) return true;
    }
    return false;
}

void appendSquare(char* text, int square) {
    appendLetter(text, fileLetter(square));
    appendLetter(text, rankDigit(square));
}

// Whether the generated node is the move asked for: the same squares and, for a
// promotion, the same new piece.
bool isSameMove(const MoveNode& node, const MoveNode& move) {
    if (node.from != move.from || node.to != move.to) return false;
    if ((node.flags & promoteFlag) == 0) return true;
    return (move.flags & promoteFlag) != 0 &&
           (node.flags & promoteKindMask) == (move.flags & promoteKindMask);
}

// The file, rank or both of from that tell it apart from the other pieces of the same
// kind with a legal move to the same square; the generator's own flags of the move go
// to move when it finds it.
void appendDisambiguation(int side, MoveNode& move, char* text) {
    const int kind = squarePiece[move.from];
    bool rival = false, sameFile = false, sameRank = false;
    listMoves(side);
    for (int i = plyFirstNode[notationPly]; i < plyFirstNode[notationPly + 1]; ++i) {
        const MoveNode& node = moveTree[i];
        if (isSameMove(node, move)) {
            move.flags = node.flags;
            continue;
        }
        if (kind == pawn || node.to != move.to || squarePiece[node.from] != kind) continue;
        if ((node.flags & castleFlag) != 0 || !isLegal(side, node)) continue;
        rival = true;
        if ((node.from & 7) == (move.from & 7)) sameFile = true;
        if ((node.from >> 3) == (move.from >> 3)) sameRank = true;
    }
    if (!rival) return;
    if (!sameFile) {
        appendLetter(text, fileLetter(move.from));
    } else if (!sameRank) {
        appendLetter(text, rankDigit(move.from));
    } else {
        appendSquare(text, move.from);
    }
}

// "+" when move gives check, "#" when it also leaves no legal reply.
void appendCheckSign(int side, const MoveNode& move, char* text) {
    const int xside = opposingSide[side];
    UndoValues undo;
    int16_t change;
    applyMove(side, move, undo, change);
    if (squareAttacked(pieceRoster[xside][0], side))
        appendLetter(text, hasLegalMove(xside) ? '+' : '#');
    retractMove(side, move, undo);
}

}  // namespace

// The move is best given as the generator makes it; one with bare squares, as the game
// log keeps them, gets the generator's flags for castling and en passant (a promotion
// still needs its flag and piece).
void standardMoveText(int side, const MoveNode& move, char text[12]) {
    text[0] = 0;
    MoveNode played = move;  // a copy: move may lie in the list generated below
    if (!onBoard(played.from) || !onBoard(played.to) || played.from == played.to) return;
    if (side < 0 || side > 1 || squareSide[played.from] != side) return;
    BoardRecord record;
    recordBoard(record);
    const int kind = squarePiece[played.from];
    if (kind != pawn) appendLetter(text, pieceLetter[kind]);
    appendDisambiguation(side, played, text);
    if ((played.flags & castleFlag) != 0) {
        strcpy(text, played.to > played.from ? "O-O" : "O-O-O");
    } else if (kind == pawn) {
        if ((played.from & 7) != (played.to & 7)) {
            appendLetter(text, fileLetter(played.from));
            appendLetter(text, 'x');
        }
        appendSquare(text, played.to);
        if ((played.flags & promoteFlag) != 0) {
            appendLetter(text, '=');
            appendLetter(text, pieceLetter[(played.flags & promoteKindMask) % 7]);
        }
    } else {
        if (squareSide[played.to] != neutral) appendLetter(text, 'x');
        appendSquare(text, played.to);
    }
    appendCheckSign(side, played, text);
    restoreBoard(record);
}
