// The game record of the front end: the starting position, the moves since, the
// legal moves, and the end of the game by mate, stalemate, repetition, the fifty
// move rule or material that cannot mate.
#include <cstring>

#include "book/book.h"
#include "game/game.h"
#include "xboard/xboard.h"

namespace {

struct StartPosition {
    int16_t piece[64];
    int16_t side[64];
    int16_t moves[64];
    int16_t enPassant;
    int16_t sideToMove;
    int16_t halfmoveClock;
};

struct RecordedPly {
    MoveNode move;
    uint64_t signature;     // the position after the move
    int16_t halfmoveClock;  // plies since the last capture or pawn move, after the move
};

StartPosition start;
uint64_t startSignature;
RecordedPly plies[gameRecordCapacity];
int plyCount = 0;
int16_t currentSide = white;

// The list is made past the end of the search's move tree, so that the root list
// a pondering search leaves there stays intact, at a ply the search never reaches.
constexpr int scratchPly = maxPly - 2;

// The game log keeps the plies the search needs (from the last irreversible move
// on) and a few before them, so that it never runs past its 512 entries.
constexpr int logShiftThreshold = 320;
constexpr int logKeptBeforeIrreversible = 20;
constexpr int logKeptWithoutIrreversible = 150;

bool castlingRight(int side, int rookSquare) {
    int home = kingHome[side];
    return hasCastled[side] == 0 && squarePiece[home] == king && squareSide[home] == side &&
           squareMoves[home] == 0 && squarePiece[rookSquare] == rook &&
           squareSide[rookSquare] == side && squareMoves[rookSquare] == 0;
}

// The en passant square, when a pawn of the side to move stands beside the pawn
// that passed it; otherwise -1.
int enPassantTarget(int side) {
    if (enPassantSquare < 0) return -1;
    int passed = side == white ? enPassantSquare - 8 : enPassantSquare + 8;
    int file = passed & 7;
    for (int d = -1; d <= 1; d += 2) {
        if (file + d < 0 || file + d > 7) continue;
        int q = passed + d;
        if (squarePiece[q] == pawn && squareSide[q] == side) return enPassantSquare;
    }
    return -1;
}

// Identifies a position for repetitions: the pieces on their squares, the side to
// move, the castling rights and a possible en passant capture.
uint64_t positionSignature(int side) {
    uint64_t signature = (uint64_t(positionKey) << 32) | positionCheck;
    uint64_t rights = 0;
    if (castlingRight(white, kingHome[white] + 3)) rights |= 1;
    if (castlingRight(white, kingHome[white] - 4)) rights |= 2;
    if (castlingRight(black, kingHome[black] + 3)) rights |= 4;
    if (castlingRight(black, kingHome[black] - 4)) rights |= 8;
    uint64_t extra = uint64_t(side) | rights << 1 | uint64_t(enPassantTarget(side) + 1) << 5;
    return signature ^ (extra * 0x9E3779B97F4A7C15ull);
}

void placeStart() {
    for (int q = 0; q < 64; ++q) {
        squarePiece[q] = start.piece[q];
        squareSide[q] = start.side[q];
        squareMoves[q] = start.moves[q];
        squareValue[q] = 0;
    }
    rebuildBoardState();
    enPassantSquare = start.enPassant;
    hasCastled[white] = hasCastled[black] = 0;
    gameLogLength = 0;
    lastIrreversiblePly = 1;
    clearRepetitionCounts();
    currentSide = start.sideToMove;
}

void shiftGameLog() {
    if (gameLogLength <= logShiftThreshold) return;
    int keepFrom = lastIrreversiblePly;
    if (gameLogLength - keepFrom > logKeptWithoutIrreversible)
        keepFrom = gameLogLength - logKeptWithoutIrreversible;
    int shift = keepFrom - logKeptBeforeIrreversible;
    if (shift <= 0) return;
    std::memmove(&gameLog[1], &gameLog[1 + shift],
                 sizeof(GameLogEntry) * size_t(gameLogLength - shift));
    gameLogLength = int16_t(gameLogLength - shift);
    lastIrreversiblePly =
        int16_t(lastIrreversiblePly > keepFrom ? lastIrreversiblePly - shift : keepFrom - shift);
    // The log no longer begins with the game: no opening line can fit it.
    bookLines = nullptr;
}

// The bookkeeping of a move of the game once it stands on the board: its log entry,
// the start of repetition counting, the log's length.
void settleMove(const MoveNode& move, bool pawnMove) {
    if (pawnMove || (move.flags & (captureFlag | castleFlag))) {
        lastIrreversiblePly = gameLogLength;
        clearRepetitionCounts();
    }
    currentSide = opposingSide[currentSide];
    shiftGameLog();
}

void makeMove(const MoveNode& move) {
    bool pawnMove = squarePiece[move.from] == pawn;
    UndoValues undo;
    int16_t change;
    applyMove(currentSide, move, undo, change);
    GameLogEntry& entry = gameLog[gameLogLength];
    entry.score = 0;
    entry.depth = 0;
    entry.time = 0;
    entry.nodes = 0;
    settleMove(move, pawnMove);
}

void appendPly(const MoveNode& move, bool resetsClock) {
    int16_t before = plyCount > 0 ? plies[plyCount - 1].halfmoveClock : start.halfmoveClock;
    RecordedPly& ply = plies[plyCount++];
    ply.move = MoveNode{move.from, move.to, 0, 0, move.flags};
    ply.halfmoveClock = resetsClock ? int16_t(0) : int16_t(before < 30000 ? before + 1 : before);
    ply.signature = positionSignature(currentSide);
}

bool sameMove(const MoveNode& a, const MoveNode& b) {
    if (a.from != b.from || a.to != b.to) return false;
    if (!(a.flags & promoteFlag) && !(b.flags & promoteFlag)) return true;
    return (a.flags & promoteFlag) && (b.flags & promoteFlag) &&
           (a.flags & promoteKindMask) == (b.flags & promoteKindMask);
}

bool insufficientMaterial() {
    int minors = 0, knights = 0;
    bool lightBishop = false, darkBishop = false;
    for (int q = 0; q < 64; ++q) {
        switch (squarePiece[q]) {
            case pawn:
            case rook:
            case queen:
                return false;
            case knight:
                ++knights;
                ++minors;
                break;
            case bishop:
                ++minors;
                if (((q >> 3) + (q & 7)) % 2 == 0)
                    darkBishop = true;
                else
                    lightBishop = true;
                break;
            default:
                break;
        }
    }
    if (minors <= 1) return true;
    return knights == 0 && !(lightBishop && darkBishop);
}

int squareOfText(const char* text) {
    if (text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8') return -1;
    return (text[1] - '1') * 8 + (text[0] - 'a');
}

int promotionKind(char c) {
    switch (c | 0x20) {
        case 'q':
            return queen;
        case 'r':
            return rook;
        case 'b':
            return bishop;
        case 'n':
            return knight;
        default:
            return -1;
    }
}

}  // namespace

void startRecord(int side, int halfmoveClock) {
    for (int q = 0; q < 64; ++q) {
        start.piece[q] = squarePiece[q];
        start.side[q] = squareSide[q];
        start.moves[q] = squareMoves[q];
    }
    start.enPassant = enPassantSquare;
    start.sideToMove = int16_t(side);
    if (halfmoveClock < 0) halfmoveClock = 0;
    start.halfmoveClock = int16_t(halfmoveClock > 30000 ? 30000 : halfmoveClock);
    plyCount = 0;
    placeStart();
    startSignature = positionSignature(currentSide);
}

int recordLength() {
    return plyCount;
}

int sideToMove() {
    return currentSide;
}

const MoveNode& recordedMove(int index) {
    return plies[index].move;
}

int legalMoves(MoveNode* out) {
    const int16_t passant = enPassantSquare, lastTo = lastToSquare;
    const int16_t firstNode = plyFirstNode[scratchPly], endNode = plyFirstNode[scratchPly + 1];
    const int side = currentSide, other = opposingSide[side];
    plyFirstNode[scratchPly] = moveTreeSize;
    MoveList(side, scratchPly);
    int count = 0;
    for (int i = moveTreeSize; i < plyFirstNode[scratchPly + 1]; ++i) {
        MoveNode node = moveTree[i];
        UndoValues undo;
        int16_t change;
        applyMove(side, node, undo, change);
        bool legal = !squareAttacked(pieceRoster[side][0], other);
        retractMove(side, node, undo);
        enPassantSquare = passant;
        if (legal && count < maxMovesPerPosition) out[count++] = node;
    }
    plyFirstNode[scratchPly] = firstNode;
    plyFirstNode[scratchPly + 1] = endNode;
    lastToSquare = lastTo;
    return count;
}

bool findLegalMove(const char* text, MoveNode& move) {
    size_t length = std::strlen(text);
    int from = -1, to = -1, kind = 0;
    const int home = kingHome[currentSide];
    if (std::strcmp(text, "o-o") == 0 || std::strcmp(text, "O-O") == 0 ||
        std::strcmp(text, "0-0") == 0) {
        from = home;
        to = home + 2;
    } else if (std::strcmp(text, "o-o-o") == 0 || std::strcmp(text, "O-O-O") == 0 ||
               std::strcmp(text, "0-0-0") == 0) {
        from = home;
        to = home - 2;
    } else {
        if (length < 4 || length > 5) return false;
        from = squareOfText(text);
        to = squareOfText(text + 2);
        if (from < 0 || to < 0) return false;
        if (length == 5) {
            kind = promotionKind(text[4]);
            if (kind < 0) return false;
        }
    }
    MoveNode moves[maxMovesPerPosition];
    int count = legalMoves(moves);
    for (int i = 0; i < count; ++i) {
        const MoveNode& m = moves[i];
        if (m.from != from || m.to != to) continue;
        if (m.flags & promoteFlag) {
            // A promotion without a letter is taken as one to a queen.
            int wanted = kind == 0 ? queen : kind;
            if ((m.flags & promoteKindMask) != wanted) continue;
        } else if (kind != 0) {
            continue;
        }
        move = MoveNode{m.from, m.to, 0, 0, m.flags};
        return true;
    }
    return false;
}

bool isLegalMove(const MoveNode& move) {
    MoveNode moves[maxMovesPerPosition];
    int count = legalMoves(moves);
    for (int i = 0; i < count; ++i)
        if (sameMove(moves[i], move) && (moves[i].flags & castleFlag) == (move.flags & castleFlag))
            return true;
    return false;
}

bool playMove(const MoveNode& move) {
    if (plyCount >= gameRecordCapacity) return false;
    bool resetsClock = squarePiece[move.from] == pawn || (move.flags & captureFlag);
    makeMove(move);
    appendPly(move, resetsClock);
    return true;
}

void recordPlayedMove(const MoveNode& move) {
    // The driver has made the move and its log entry; what it counts as
    // irreversible differs only for a promotion without capture.
    const bool pawnMove = move.flags & promoteFlag;
    const bool resetsClock = pawnMove || squarePiece[move.to] == pawn || (move.flags & captureFlag);
    if (pawnMove && lastIrreversiblePly != gameLogLength) {
        lastIrreversiblePly = gameLogLength;
        clearRepetitionCounts();
    }
    currentSide = opposingSide[currentSide];
    shiftGameLog();
    appendPly(move, resetsClock);
}

bool dropPlies(int count) {
    if (count < 0 || count > plyCount) return false;
    plyCount -= count;
    restorePosition();
    return true;
}

void restorePosition() {
    placeStart();
    for (int i = 0; i < plyCount; ++i) makeMove(plies[i].move);
}

Outcome gameOutcome() {
    MoveNode moves[maxMovesPerPosition];
    const int side = currentSide;
    if (legalMoves(moves) == 0) {
        if (!squareAttacked(pieceRoster[side][0], opposingSide[side])) return Outcome::stalemate;
        return side == white ? Outcome::blackMates : Outcome::whiteMates;
    }
    const int16_t clock = plyCount > 0 ? plies[plyCount - 1].halfmoveClock : start.halfmoveClock;
    if (clock >= 100) return Outcome::fiftyMoves;
    // Positions before the last capture or pawn move cannot come back.
    const uint64_t now = plyCount > 0 ? plies[plyCount - 1].signature : startSignature;
    int occurrences = 1;
    for (int k = plyCount - 2; k >= 0 && plyCount - k <= clock; k -= 2) {
        uint64_t earlier = k > 0 ? plies[k - 1].signature : startSignature;
        if (earlier == now) ++occurrences;
    }
    if (occurrences >= 3) return Outcome::repetition;
    if (insufficientMaterial()) return Outcome::material;
    return Outcome::none;
}

const char* outcomeText(Outcome outcome) {
    switch (outcome) {
        case Outcome::whiteMates:
            return "1-0 {White mates}";
        case Outcome::blackMates:
            return "0-1 {Black mates}";
        case Outcome::stalemate:
            return "1/2-1/2 {Stalemate}";
        case Outcome::repetition:
            return "1/2-1/2 {Draw by repetition}";
        case Outcome::fiftyMoves:
            return "1/2-1/2 {Draw by fifty move rule}";
        case Outcome::material:
            return "1/2-1/2 {Insufficient material}";
        default:
            return "";
    }
}

void moveName(const MoveNode& move, char text[6]) {
    text[0] = char('a' + (move.from & 7));
    text[1] = char('1' + (move.from >> 3));
    text[2] = char('a' + (move.to & 7));
    text[3] = char('1' + (move.to >> 3));
    text[4] = 0;
    if (move.flags & promoteFlag) {
        text[4] = " pnbrqk"[move.flags & promoteKindMask];
        text[5] = 0;
    }
}

int movesMadeBy(int side) {
    int count = 0;
    for (int i = 0; i < plyCount; ++i)
        if (((start.sideToMove + i) & 1) == side) ++count;
    return count;
}
