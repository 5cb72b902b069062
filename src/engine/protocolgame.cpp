// The game of the protocol front ends: the starting position and every move
// since. The board, the game log and the repetition counts are always this game
// played out, so that a position can be set from scratch, a refused one leaves
// the game as it was, and moves can be taken back by playing the game again.

#include <cstdio>
#include <cstring>

#include "engine/engine.h"

namespace {

struct StartPosition {
    int16_t piece[64];
    int16_t side[64];
    int16_t moves[64];
    int16_t enPassant;
    int16_t sideToMove;
    int16_t halfmoveClock;
    bool standard;  // the standard start position, in which the book applies
};

struct RecordedPly {
    MoveNode move;
    uint64_t signature;     // the position after the move
    int16_t halfmoveClock;  // plies since the last capture or pawn move, after the move
};

struct Game {
    StartPosition start;
    uint64_t startSignature;
    RecordedPly plies[gameRecordCapacity];
    int plyCount;
};

Game game;
Game saved;  // the game before a setEngineGame, put back when it is refused
int16_t currentSide = white;
bool bookInUse = false;

// The list is made past the end of the search's move tree, so that the root list
// a pondering search leaves there stays intact, at a ply the search never reaches.
constexpr int scratchPly = maxPly - 2;

// The game log keeps the plies the search needs (from the last irreversible move
// on) and a few before them, so that it never runs past its 512 entries.
constexpr int logShiftThreshold = 320;
constexpr int logKeptBeforeIrreversible = 20;
constexpr int logKeptWithoutIrreversible = 150;
constexpr int16_t halfmoveClockLimit = 30000;
constexpr const char* standardStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

void placeStart() {
    const StartPosition& start = game.start;
    for (int q = 0; q < 64; ++q) {
        squarePiece[q] = start.piece[q];
        squareSide[q] = start.side[q];
        squareMoves[q] = start.moves[q];
        squareValue[q] = 0;
    }
    rebuildBoardState();
    enPassantSquare = start.enPassant;
    hasCastled[white] = hasCastled[black] = 0;
    // The repetition walk goes back to the starting position itself.
    gameLogLength = 0;
    lastIrreversiblePly = 0;
    clearRepetitionCounts();
    currentSide = start.sideToMove;
}

void shiftGameLog() {
    if (gameLogLength <= logShiftThreshold) return;
    int keepFrom = lastIrreversiblePly;
    if (gameLogLength - keepFrom > logKeptWithoutIrreversible)
        keepFrom = gameLogLength - logKeptWithoutIrreversible;
    const int shift = keepFrom - logKeptBeforeIrreversible;
    if (shift <= 0) return;
    std::memmove(&gameLog[1], &gameLog[1 + shift],
                 sizeof(GameLogEntry) * size_t(gameLogLength - shift));
    gameLogLength = int16_t(gameLogLength - shift);
    lastIrreversiblePly =
        int16_t(lastIrreversiblePly > keepFrom ? lastIrreversiblePly - shift : keepFrom - shift);
    // The log no longer begins with the game: no opening line can fit it.
    bookLines = nullptr;
}

// Makes a move of the game on the board with its log entry, and starts counting
// repetitions afresh after an irreversible one.
void makeMove(const MoveNode& move) {
    const bool pawnMove = squarePiece[move.from] == pawn;
    UndoValues undo;
    int16_t change;
    applyMove(currentSide, move, undo, change);
    GameLogEntry& entry = gameLog[gameLogLength];
    entry.score = 0;
    entry.depth = 0;
    entry.time = 0;
    entry.nodes = 0;
    if (pawnMove || (move.flags & (captureFlag | castleFlag))) {
        lastIrreversiblePly = gameLogLength;
        clearRepetitionCounts();
    }
    currentSide = opposingSide[currentSide];
    shiftGameLog();
}

// Sets the board to the game played out. The book stays out of use if it was.
void restorePosition() {
    BookLine* const book = bookLines;
    placeStart();
    bookLines = book;
    for (int i = 0; i < game.plyCount; ++i) makeMove(game.plies[i].move);
}

int16_t halfmoveClockNow() {
    return game.plyCount > 0 ? game.plies[game.plyCount - 1].halfmoveClock
                             : game.start.halfmoveClock;
}

bool isStandardStart(int side) {
    if (side != white || enPassantSquare != -1) return false;
    for (int q = 0; q < 64; ++q)
        if (squarePiece[q] != startPiece[q] || squareSide[q] != startSide[q] || squareMoves[q] != 0)
            return false;
    return true;
}

// Starts the game from the board as it stands.
void startFromBoard(int side, int halfmoveClock) {
    StartPosition& start = game.start;
    for (int q = 0; q < 64; ++q) {
        start.piece[q] = squarePiece[q];
        start.side[q] = squareSide[q];
        start.moves[q] = squareMoves[q];
    }
    start.enPassant = enPassantSquare;
    start.sideToMove = int16_t(side);
    if (halfmoveClock < 0) halfmoveClock = 0;
    start.halfmoveClock =
        int16_t(halfmoveClock > halfmoveClockLimit ? halfmoveClockLimit : halfmoveClock);
    start.standard = isStandardStart(side);
    game.plyCount = 0;
    placeStart();
    bookLines = bookInUse && start.standard ? loadedBook() : nullptr;
    game.startSignature = positionIdentity(currentSide);
}

// The halfmove clock, the fifth field of a FEN record, when it is there.
int halfmoveField(const char* fen) {
    const char* p = fen;
    for (int field = 0; field < 5; ++field) {
        while (*p == ' ' || *p == '\t') ++p;
        if (field == 4) break;
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
    int value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value < halfmoveClockLimit) value = value * 10 + (*p - '0');
    return value;
}

int promotionKind(char c) {
    switch (c) {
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

// Plays the blank-separated coordinate moves of text; false, with the reason, at the
// first that is no legal move.
bool playMoveList(const char* text, Refusal& refusal) {
    int number = 0;
    const char* p = text == nullptr ? "" : text;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == 0) return true;
        char word[16];
        size_t n = 0;
        while (p[n] && p[n] != ' ' && p[n] != '\t') {
            if (n + 1 < sizeof word) word[n] = p[n];
            ++n;
        }
        word[n < sizeof word ? n : sizeof word - 1] = 0;
        const bool cut = n >= sizeof word;
        p += n;
        ++number;
        MoveNode move;
        if (cut || !findGameMove(word, move)) {
            std::snprintf(refusal.text, sizeof refusal.text, "move %d (%s%s) is not legal here",
                          number, word, cut ? "..." : "");
            return false;
        }
        if (!playGameMove(move)) {
            std::snprintf(refusal.text, sizeof refusal.text, "the game is longer than %d plies",
                          gameRecordCapacity);
            return false;
        }
    }
}

}  // namespace

void newEngineGame(bool useBook) {
    resetGameState();
    bookInUse = useBook;
    startFromBoard(white, 0);
}

bool setEngineGame(const char* fen, const char* moves, bool useBook, Refusal& refusal) {
    refusal.text[0] = 0;
    saved = game;
    const bool savedBook = bookInUse;
    BookLine* const savedLines = bookLines;
    bookInUse = useBook;
    int side = white;
    const char* problem = nullptr;
    bool good = loadFen(fen == nullptr ? standardStartFen : fen, side, &problem);
    if (good) {
        startFromBoard(side, fen == nullptr ? 0 : halfmoveField(fen));
    } else {
        std::snprintf(refusal.text, sizeof refusal.text, "the position is not valid: %s",
                      problem ? problem : "unreadable");
    }
    if (good) good = playMoveList(moves, refusal);
    if (!good) {
        game = saved;
        bookInUse = savedBook;
        bookLines = savedLines;
        restorePosition();
    }
    return good;
}

bool gameWithBook() {
    return bookInUse;
}

int gameSideToMove() {
    return currentSide;
}

int gamePlies() {
    return game.plyCount;
}

const MoveNode& gameMove(int index) {
    return game.plies[index].move;
}

int gameLegalMoves(MoveNode* out) {
    const int16_t passant = enPassantSquare, lastTo = lastToSquare;
    const int16_t firstNode = plyFirstNode[scratchPly], endNode = plyFirstNode[scratchPly + 1];
    const int side = currentSide, other = opposingSide[side];
    plyFirstNode[scratchPly] = moveTreeSize;
    MoveList(side, scratchPly);
    int count = 0;
    for (int i = moveTreeSize; i < plyFirstNode[scratchPly + 1]; ++i) {
        const MoveNode node = moveTree[i];
        // A king is never taken; such a move only exists when the side not to move
        // is in check, which a game never reaches.
        if (squarePiece[node.to] == king) continue;
        UndoValues undo;
        int16_t change;
        applyMove(side, node, undo, change);
        const bool legal = !squareAttacked(pieceRoster[side][0], other);
        retractMove(side, node, undo);
        enPassantSquare = passant;
        if (legal && count < maxMovesPerPosition)
            out[count++] = MoveNode{node.from, node.to, 0, 0, node.flags};
    }
    plyFirstNode[scratchPly] = firstNode;
    plyFirstNode[scratchPly + 1] = endNode;
    lastToSquare = lastTo;
    return count;
}

bool findGameMove(const char* text, MoveNode& move) {
    const size_t length = std::strlen(text);
    if (length < 4 || length > 5) return false;
    const int from = squareNamed(text[0], text[1]), to = squareNamed(text[2], text[3]);
    if (from < 0 || to < 0) return false;
    const int kind = length == 5 ? promotionKind(text[4]) : 0;
    if (kind < 0) return false;
    MoveNode moves[maxMovesPerPosition];
    const int count = gameLegalMoves(moves);
    for (int i = 0; i < count; ++i) {
        const MoveNode& m = moves[i];
        if (m.from != from || m.to != to) continue;
        if (m.flags & promoteFlag) {
            if ((m.flags & promoteKindMask) != (kind == 0 ? queen : kind)) continue;
        } else if (kind != 0) {
            continue;
        }
        move = m;
        return true;
    }
    return false;
}

bool playGameMove(const MoveNode& move) {
    if (game.plyCount >= gameRecordCapacity) return false;
    const int16_t before = halfmoveClockNow();
    const bool resetsClock = squarePiece[move.from] == pawn || (move.flags & captureFlag);
    makeMove(move);
    RecordedPly& ply = game.plies[game.plyCount++];
    ply.move = MoveNode{move.from, move.to, 0, 0, move.flags};
    ply.halfmoveClock =
        resetsClock ? int16_t(0)
                    : int16_t(before < halfmoveClockLimit ? before + 1 : halfmoveClockLimit);
    ply.signature = positionIdentity(currentSide);
    return true;
}

bool takeBackGameMoves(int plies) {
    if (plies < 0 || plies > game.plyCount) return false;
    game.plyCount -= plies;
    restorePosition();
    return true;
}

int gameOccurrences() {
    // Positions before the last capture or pawn move cannot come back.
    const int clock = halfmoveClockNow();
    const int count = game.plyCount;
    const uint64_t now = count > 0 ? game.plies[count - 1].signature : game.startSignature;
    int occurrences = 1;
    for (int k = count - 2; k >= 0 && count - k <= clock; k -= 2) {
        const uint64_t earlier = k > 0 ? game.plies[k - 1].signature : game.startSignature;
        if (earlier == now) ++occurrences;
    }
    return occurrences;
}

int gameHalfmoveClock() {
    return halfmoveClockNow();
}

int gameMovesBy(int side) {
    int count = 0;
    for (int i = 0; i < game.plyCount; ++i)
        if (((game.start.sideToMove + i) & 1) == side) ++count;
    return count;
}

void coordinateText(const MoveNode& move, char text[6]) {
    text[0] = fileLetter(move.from);
    text[1] = rankDigit(move.from);
    text[2] = fileLetter(move.to);
    text[3] = rankDigit(move.to);
    text[4] = 0;
    if (move.flags & promoteFlag) {
        text[4] = " pnbrqk"[(move.flags & promoteKindMask) % 7];
        text[5] = 0;
    }
}
