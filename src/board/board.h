// The board: position arrays, piece rosters, precomputed move tables, move
// generation, making and retracting moves, move notation and the game log.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- codes

// Square: 0..63, a1 = 0, h1 = 7, a8 = 56, h8 = 63. -1 is no square.
// PieceKind: 0 none, 1 pawn, 2 knight, 3 bishop, 4 rook, 5 queen, 6 king.
constexpr int16_t noPiece = 0, pawn = 1, knight = 2, bishop = 3, rook = 4, queen = 5, king = 6;
// Side: 0 white, 1 black, 2 neutral (the side of an empty square).
constexpr int16_t white = 0, black = 1, neutral = 2;

// MoveFlags: promotion kind in bits 0..2 and the bits below.
constexpr int16_t promoteKindMask = 0x0007;
constexpr int16_t promoteFlag = 0x0008;
constexpr int16_t castleFlag = 0x0010;
constexpr int16_t enPassantFlag = 0x0020;
constexpr int16_t exactFlag = 0x0040;
constexpr int16_t pawnThreatFlag = 0x0080;
constexpr int16_t captureFlag = 0x0200;
constexpr int16_t drawFlag = 0x0400;

// One move of the move tree. For castling, from and to are the king's squares.
struct MoveNode {
    int16_t from;
    int16_t to;
    int16_t score;  // ordering priority - orderingOffset when generated, the search result after
    int16_t reply;  // moveWord of the best reply found, 0 when generated
    int16_t flags;  // MoveFlags
};

// moveWord: from * 256 + to; 0 is no move.
constexpr int16_t moveWordOf(int from, int to) {
    return int16_t(from * 256 + to);
}
constexpr int moveWordFrom(int16_t word) {
    return (uint16_t(word) >> 8) & 0xFF;
}
constexpr int moveWordTo(int16_t word) {
    return word & 0xFF;
}

// ---------------------------------------------------------------- scores with a fixed meaning

// Signed 16-bit, from the side to move's point of view.
// Minus the ply: the side to move can take the opposing king, so the move before was illegal.
constexpr int16_t kingCaptureScore = 10001;
// Minus the ply: a move after which the opponent has no legal move. At the root, 9998 is
// the computer's mating move and -9999 the side to move without a legal move.
constexpr int16_t noLegalReplyScore = 9999;
// Beyond it, either way, a score announces a mate.
constexpr int16_t mateRange = 9000;
// A full-width node's best score before its first move is searched.
constexpr int16_t noMoveYet = -12000;
// The beta that a transposition probe leaves on an exact hit. Generated moves carry their
// ordering priority less its size, so that every searched move scores above them.
constexpr int16_t exactHitBeta = -20000;
constexpr int16_t orderingOffset = 20000;

// ---------------------------------------------------------------- square names

constexpr int fileOf(int square) {
    return square & 7;
}
constexpr int rankOf(int square) {
    return (square >> 3) & 7;
}
constexpr int squareAt(int file, int rank) {
    return rank * 8 + file;
}
// The letter of a square's file ('a'..'h') and the digit of its rank ('1'..'8').
constexpr char fileLetter(int square) {
    return char('a' + fileOf(square));
}
constexpr char rankDigit(int square) {
    return char('1' + rankOf(square));
}
// The square a file letter and a rank digit name ('e', '4'), or -1 when they name none.
constexpr int squareNamed(char file, char rank) {
    return file >= 'a' && file <= 'h' && rank >= '1' && rank <= '8'
               ? squareAt(file - 'a', rank - '1')
               : -1;
}

// ---------------------------------------------------------------- sizes

constexpr int moveTreeSize = 2000;
// The most moves one position can have (218 is the known maximum) with margin.
constexpr int maxMovesPerPosition = 256;
// Entries of every per-ply array; the search never indexes beyond maxPly - 1.
constexpr int maxPly = 64;

// ---------------------------------------------------------------- board state

extern constinit thread_local int16_t squarePiece[64];
extern constinit thread_local int16_t squareSide[64];
extern constinit thread_local int16_t squareMoves[64];
extern constinit thread_local int16_t pieceRoster[2][16];
extern constinit thread_local int16_t rosterSize[2];
extern constinit thread_local int16_t rosterSlot[64];
extern constinit thread_local int16_t pawnCount[2][8];
extern constinit thread_local int16_t material[2];
extern constinit thread_local int16_t pawnMaterial[2];
extern constinit thread_local int16_t knightCount[2];
extern constinit thread_local int16_t bishopCount[2];
extern constinit thread_local int16_t rookCount[2];
extern constinit thread_local int16_t queenCount[2];
extern constinit thread_local int16_t enPassantSquare;
extern constinit thread_local int16_t hasCastled[2];
extern constinit thread_local int16_t squareValue[64];
// The squares of each side's pieces by kind, bit q for square q; kind 0 holds
// all of the side's pieces. Kept with the squares by making and retracting
// moves, and rebuilt with the rest of the board state.
extern constinit thread_local uint64_t pieceSquares[2][7];

// ---------------------------------------------------------------- constant tables

constexpr int16_t startPiece[64] = {
    4, 2, 3, 5, 6, 3, 2, 4, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 4, 2, 3, 5, 6, 3, 2, 4};
constexpr int16_t startSide[64] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2,
                                   2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
                                   2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr int16_t opposingSide[3] = {1, 0, 2};
constexpr int16_t pieceValue[7] = {0, 100, 350, 355, 550, 1100, 1200};
constexpr int16_t kingHome[2] = {4, 60};
constexpr int16_t seventhRow[2] = {6, 1};
constexpr int16_t slides[7] = {0, 0, 0, 1, 1, 1, 0};
// MoveType by side and kind: 1 white pawn, 2..6 the pieces, 7 black pawn.
constexpr int16_t moveTypeOf[2][8] = {{0, 1, 2, 3, 4, 5, 6, 0}, {0, 7, 2, 3, 4, 5, 6, 0}};
constexpr int16_t rayOffset[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},           {10, 9, 11, 0, 0, 0, 0, 0},
    {8, -8, 12, -12, 19, -19, 21, -21}, {9, 11, -9, -11, 0, 0, 0, 0},
    {1, 10, -1, -10, 0, 0, 0, 0},       {1, 10, -1, -10, 9, 11, -9, -11},
    {1, 10, -1, -10, 9, 11, -9, -11},   {-10, -9, -11, 0, 0, 0, 0, 0}};
constexpr int16_t rayLength[8] = {0, 2, 1, 7, 7, 7, 1, 2};

// The 10 x 12 mailbox: a two-row and one-column margin of -1 around the board.
constexpr int mailboxIndex(int r, int c) {
    return 10 * r + c;
}
struct Mailbox {
    int16_t square[120];
};
constexpr Mailbox makeMailbox() {
    Mailbox box{};
    for (int m = 0; m < 120; ++m) {
        int r = m / 10, c = m % 10;
        box.square[m] =
            (r >= 2 && r <= 9 && c >= 1 && c <= 8) ? int16_t(8 * (r - 2) + (c - 1)) : -1;
    }
    return box;
}
constexpr Mailbox mailboxSquare = makeMailbox();

// ---------------------------------------------------------------- precomputed tables

extern int16_t kingDistance[64][64];
extern int16_t manhattanDistance[64][64];
extern uint8_t nextSquare[8][64][64];
extern uint8_t nextDirection[8][64][64];

void buildDistanceTables();
void buildMoveTables();
void rebuildBoardState();
// Whether everything derived from the squares (rosters, pawn counts, material, the square
// sets, the two hashes, the en passant square) agrees with them, each side with one king.
// On false, fault names what does not.
bool boardIsConsistent(const char** fault = nullptr);

// ---------------------------------------------------------------- move generation

extern constinit thread_local MoveNode moveTree[moveTreeSize + maxMovesPerPosition];
extern constinit thread_local int16_t plyFirstNode[maxPly + 2];

// Brings the first of the highest-scored moves of moveTree[first..last] to first.
inline void pickBestMove(int first, int last) {
    // The scan keeps its running best with selects rather than jumps: which move
    // leads is too random to predict.
    int best = first;
    int top = moveTree[first].score;
    for (int j = first + 1; j <= last; ++j) {
        const int score = moveTree[j].score;
        const bool higher = score > top;
        top = higher ? score : top;
        best = higher ? j : best;
    }
    if (best != first) {
        const MoveNode leader = moveTree[first];
        moveTree[first] = moveTree[best];
        moveTree[best] = leader;
    }
}
extern constinit thread_local int16_t preferredMove;
extern constinit thread_local int16_t mateKiller[maxPly];
extern constinit thread_local int16_t killer1[maxPly];
extern constinit thread_local int16_t killer2[maxPly];
extern constinit thread_local int16_t killer3[maxPly];
extern constinit thread_local uint8_t historyTable[2][64][64];
extern constinit thread_local int16_t lastToSquare;

// The mode of the operations that test, make and retract with one entry: castlingMove
// (test, make, retract), enPassantCapture (make, retract) and playTypedMove (play as the
// human's move, make only, retract the move made only).
constexpr int testMode = 0;
constexpr int playMode = 0;
constexpr int makeMode = 1;
constexpr int retractMode = 2;
// The mode of updateRoster.
constexpr int rosterRemove = 1;
constexpr int rosterAppend = 2;

void MoveList(int side, int ply);
void CaptureList(int side, int ply);

// No quiet move of a full-width list without a preferred move or mate killer scores
// above this: its history counter (a byte) and the first killer's bonus.
constexpr int quietScoreCeiling = 255 + 60;
// The move MoveList's list would put first (its first pick), found without the
// list: the first of the highest-scored captures, promotions and pawn moves to the
// row before the last, taken only when there is no preferred move or mate killer and
// it scores above the quiet ceiling, so that no other move could come first. Then
// it is written where the list would start, as the list would hold it, the list's
// end is set where the whole list would end, and the result is true.
bool placeLeadMove(int side, int ply);
// What a full-width list of side reads, besides the squares, the castling state,
// the killers and the history counters, that searching one of its moves may leave
// changed: the order of the roster (taking a capture back puts the piece taken
// last, an en passant capture renumbers the roster), the last arrival square and
// the en passant square (taking a move back restores neither) and the preferred
// move (each reply's search sets it).
struct ListInputs {
    int16_t roster[16];
    int16_t rosterTop;
    int16_t preferred;
    int16_t lastTo;
    int16_t enPassant;
};
void keepListInputs(int side, ListInputs& inputs);
// MoveList as it would have been when the inputs were kept.
void MoveListFrom(int side, int ply, const ListInputs& inputs);
int castlingMove(int side, int kingFrom, int kingTo, int mode);
int squareAttacked(int square, int side);
// The number of legal moves of side: the generator's moves that do not leave its
// king attacked, counted from the pins and checks without making them (castling
// and en passant excepted, which are made to be sure).
int countLegalMoves(int side);
// Whether the move leaves side's own king attacked, found by making and retracting it;
// everything making it touches (the en passant square, the last arrival square, the log
// entry) is put back.
bool leavesKingAttacked(int side, const MoveNode& move);
// Whether the move a moveWord names (from the table or a line, which keep only its
// squares) is one the move list of side could hold: side's piece, moving as its kind
// does, castling as the list allows it. move gets the move with its flags (a
// promotion is to a queen). The king's safety is not looked at.
bool moveFitsBoard(int side, int16_t word, MoveNode& move);
// The same, and the move does not leave side's king attacked.
bool legalMoveWord(int side, int16_t word, MoveNode& move);
// How many moves of a line of moveWords, from side to move on, are legal one after
// the other; the board is as it was afterwards.
int legalLineLength(int side, const int16_t* line, int length);

// ---------------------------------------------------------------- making and retracting

struct PositionCode {
    uint32_t key;
    uint32_t check;
};
extern PositionCode positionCodes[2][7][64];
extern constinit thread_local uint32_t positionKey;
extern constinit thread_local uint32_t positionCheck;
extern constinit thread_local int16_t repetitionCount[2][256];

// The values a made move needs to be retracted: the piece taken, the two
// squares' values and the two hashes before the move.
struct UndoValues {
    int16_t capturedKind;
    int16_t capturedSide;
    int16_t fromSquareValue;
    int16_t toSquareValue;
    uint32_t key;
    uint32_t check;
};

// incrementalScore: the move's score change from the mover's view, for the evaluation.
void applyMove(int side, const MoveNode& node, UndoValues& undo, int16_t& incrementalScore);
void retractMove(int side, const MoveNode& node, const UndoValues& undo);
void updateRoster(int side, int square, int mode);
void enPassantCapture(int capturedSide, int from, int to, int mode);
void fillPositionCodes();

// ---------------------------------------------------------------- positions from text

// Sets up the position of a FEN record (pieces, side to move, castling rights as
// squareMoves, en passant square) and rebuilds the board state. Returns false and
// leaves the board unchanged, with a reason in error, when the record is not valid.
// The side to move is stored in sideToMove.
bool loadFen(const char* fen, int& sideToMove, const char** error = nullptr);
// The FEN record of the position on the board with sideToMove to move: castling rights
// where king and rook stand unmoved at home, the en passant square after a double step.
// Cut to fit size (100 bytes always do).
void writeFen(int sideToMove, int halfmoveClock, int moveNumber, char* text, size_t size);
// The en passant square when a pawn of sideToMove can take the pawn that passed it; else -1.
int enPassantTarget(int sideToMove);
// Identifies the position for the repetition rule: the pieces on their squares, the side
// to move, the castling rights and a possible en passant capture.
uint64_t positionIdentity(int sideToMove);

// ---------------------------------------------------------------- the game log

// One ply of the game, written when the move is made: the move, and what the search
// that chose it reported (score, depth, time, nodes), and what it took.
struct GameLogEntry {
    int16_t move;
    int16_t score;
    int16_t depth;
    int16_t time;
    int16_t capturedPiece;
    int16_t capturedSide;
    int32_t nodes;
};
constexpr int gameLogCapacity = 512;
extern constinit thread_local GameLogEntry gameLog[gameLogCapacity];
extern constinit thread_local int16_t gameLogLength;
// The plies of the game itself while a search has moves of its line on the
// board (the listing stops there if the program ends meanwhile); else -1.
extern constinit thread_local int16_t gameLengthInSearch;
// The ply of the last capture or pawn move: repetitions are looked for after it.
extern constinit thread_local int16_t lastIrreversiblePly;
extern const char* const sideName[2];
void clearRepetitionCounts();

// ---------------------------------------------------------------- random numbers

// The program's random generator: 32-bit linear congruential, the upper 16 bits returned.
extern constinit thread_local uint32_t randomSeed;
uint16_t nextRandom();
void seedRandom(uint16_t value);

// ---------------------------------------------------------------- move notation

// The four texts of the last move converted: coordinate form and three short forms.
extern constinit thread_local char moveStrings[4][6];
void moveText(int from, int to, int flags);
// Why a typed word is no move that can be played: it names none, it names several, the
// game has no room for another ply, or the move takes a king or leaves its own in check.
enum class TypedMoveFault : uint8_t { noMatch, ambiguous, gameTooLong, illegal, none };
struct TypedMove {
    MoveNode move;                                // the move named, when exactly one is
    TypedMoveFault fault = TypedMoveFault::noMatch;
    int16_t matches = 0;                          // the moves that have the word among their texts
};
// The move of side that text names among the four texts of each of its moves (generated
// at ply 2), tried on the board and taken back: the board is left as it was.
TypedMove matchTypedMove(const char* text, int side);
// Rewrites a move as books, game files and websites print it in the program's own short
// forms, into out (size bytes, cut to fit): the capture sign x, the check and mate signs
// + and #, the comments ! and ?, and the = of a promotion are left out, 0-0 and 0-0-0
// become o-o and o-o-o, and an upper-case promotion letter after the first or last rank
// becomes lower case (Nxd4 gives Nd4, exd5 ed5, e8=Q e8q, O-O+ O-O).
void normaliseMoveWord(const char* word, char* out, size_t size);
// The standard algebraic notation of move for side in the current position (before the
// move is made): piece letter, the file or rank or square that tells it apart from a
// second piece of the same kind reaching the same square, x for a capture, the promotion
// as =Q, O-O and O-O-O, and + or # when it gives check or mate. The board is left as it was.
void standardMoveText(int side, const MoveNode& move, char text[12]);
