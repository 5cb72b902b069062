// Positions from FEN records and back, for tests, tools, the protocol front ends and
// game records.
#include <cstdio>
#include <cstring>

#include "board/board.h"

namespace {

// Reading works in two stages: the text is parsed into a separate FenBoard, and the thread's own
// board is overwritten once the parse has succeeded. The readers share one cursor that each moves
// past its field, and return null or a message. Their order matters, since castling rights are
// checked against the placed pieces and the en passant square also against the side to move.
// Writing and the position identity go straight from the board and share one test of castling
// rights. A letter's index plus one is its piece kind.
constexpr const char* pieceLetters = "pnbrqk";
// The home squares of the kings and rooks: a1, e1, h1, a8, e8, h8.
constexpr int homeSquares[6] = {0, 4, 7, 56, 60, 63};

// A position under construction, laid out like the board's arrays with a1 as 0 and h8 as 63. An
// enPassant of -1 means none.
struct FenBoard {
    int16_t piece[64];
    int16_t side[64];
    int16_t moves[64];
    int16_t enPassant;
    int sideToMove;
};

const char* readPlacement(const char*& p, FenBoard& board) {
    int row = 7, column = 0;
    while (*p && *p != ' ') {
        char c = *p++;
        if (c == '/') {
            // A rank must be exactly full before the slash, and none may follow the last one, so
            // row stays within 0 to 7.
            if (column != 8 || row == 0) return "bad rank layout";
            row -= 1;
            column = 0;
        } else if (c >= '1' && c <= '8') {
            // Skipped squares keep the empty state parseFen gave them. In "3p4" the pawn lands on
            // column 3 and the 4 brings column from 4 to 8.
            column += c - '0';
            if (column > 8) return "too many squares in a rank";
        } else {
            char lower = char(c | 0x20);
            const char* found = std::strchr(pieceLetters, lower);
            if (found == nullptr || lower == 0) return "unknown piece letter";
            // Tested before the index is formed: a ninth piece would otherwise fall on the next
            // higher row, or past square 63 from the top one.
            if (column > 7) return "too many squares in a rank";
            int q = row * 8 + column;
            board.piece[q] = int16_t(found - pieceLetters + 1);
            board.side[q] = (c >= 'a') ? black : white;
            column += 1;
        }
    }
    // This also catches an empty field, where row is still 7.
    if (row != 0 || column != 8) return "incomplete board";
    return nullptr;
}

// Must pass before placeBoard, as the rosters keep one king in slot 0 and have 16 slots a side.
const char* checkPieces(const FenBoard& board) {
    for (int s = 0; s < 2; ++s) {
        int kings = 0, pieces = 0;
        for (int q = 0; q < 64; ++q) {
            if (board.side[q] != s) continue;
            pieces += 1;
            if (board.piece[q] == king) kings += 1;
            if (board.piece[q] == pawn && ((q >> 3) == 0 || (q >> 3) == 7))
                return "pawn on the first or last rank";
        }
        if (kings != 1) return "each side needs exactly one king";
        if (pieces > 16) return "more than 16 pieces of one side";
    }
    return nullptr;
}

// Castling rights: every king and rook square and every home square of a king or
// rook starts as moved, so that a piece arriving on an empty home square cannot
// castle; a right clears the count of the king's and the rook's home squares.
const char* readCastling(const char*& p, FenBoard& board) {
    for (int q = 0; q < 64; ++q)
        if (board.piece[q] == king || board.piece[q] == rook) board.moves[q] = 1;
    for (int home : homeSquares) board.moves[home] = 1;
    if (*p == '-') {
        ++p;
        return nullptr;
    }
    while (*p && *p != ' ') {
        char c = *p++;
        int s = (c >= 'a') ? black : white;
        int home = kingHome[s];
        int rookSquare;
        // From a king home on e1, square 4, the rook is expected on 4 + 3 = 7 (h1) or 4 - 4 = 0
        // (a1).
        switch (c | 0x20) {
            case 'k':
                rookSquare = home + 3;
                break;
            case 'q':
                rookSquare = home - 4;
                break;
            default:
                return "bad castling field";
        }
        if (board.piece[home] != king || board.side[home] != s || board.piece[rookSquare] != rook ||
            board.side[rookSquare] != s)
            return "castling right without king and rook at home";
        // The king's count serves both wings, so the rook's count tells them apart: after "K"
        // alone the rook on a1 still counts as moved. A repeated letter changes nothing.
        board.moves[home] = 0;
        board.moves[rookSquare] = 0;
    }
    return nullptr;
}

const char* readEnPassant(const char*& p, FenBoard& board) {
    board.enPassant = -1;
    if (*p == '-') {
        ++p;
        return nullptr;
    }
    if (p[0] < 'a' || p[0] > 'h' || (p[1] != '3' && p[1] != '6')) return "bad en passant square";
    int q = squareNamed(p[0], p[1]);
    p += 2;
    // The pawn belongs to the side that has just moved. For e3, square 20, with black to move, the
    // white pawn must stand on 28 (e4) and have come from 12 (e2).
    int pusher = board.sideToMove == white ? black : white;
    int pawnSquare = pusher == white ? q + 8 : q - 8;
    if ((q >> 3) != (pusher == white ? 2 : 5) || board.piece[pawnSquare] != pawn ||
        board.side[pawnSquare] != pusher || board.side[q] != neutral)
        return "en passant square without the pawn that passed it";
    // The pawn came from the square behind the one it passed, which it left empty.
    int startSquare = pusher == white ? q - 8 : q + 8;
    if (board.side[startSquare] != neutral)
        return "en passant square whose pawn cannot have come from its start square";
    // Kept even when no pawn can take there; enPassantTarget makes that distinction.
    board.enPassant = int16_t(q);
    return nullptr;
}

// Fills board from the text and returns null, or the first problem found. Reading ends with the en
// passant field, so the move counters after it are ignored.
const char* parseFen(const char* p, FenBoard& board) {
    for (int q = 0; q < 64; ++q) {
        board.piece[q] = noPiece;
        board.side[q] = neutral;
        board.moves[q] = 0;
    }
    while (*p == ' ') ++p;
    if (const char* e = readPlacement(p, board)) return e;
    if (const char* e = checkPieces(board)) return e;
    while (*p == ' ') ++p;
    if (*p == 'w' || *p == 'b') {
        board.sideToMove = *p == 'w' ? white : black;
        ++p;
    } else {
        return "bad side to move";
    }
    while (*p == ' ') ++p;
    if (*p == 0) {
        // No castling or en passant fields: no castling rights.
        const char* noRights = "-";
        // The call is still needed without a castling field: it marks the kings, the rooks and the
        // home squares as moved. The cursor is taken by reference, hence the named pointer.
        readCastling(noRights, board);
        board.enPassant = -1;
        return nullptr;
    }
    if (const char* e = readCastling(p, board)) return e;
    while (*p == ' ') ++p;
    if (*p == 0) {
        board.enPassant = -1;
        return nullptr;
    }
    return readEnPassant(p, board);
}

// Copies the squares first and then rebuilds what is derived from them. The en passant square is
// stored last, so that the given value is the one that stands.
void placeBoard(const FenBoard& board) {
    for (int q = 0; q < 64; ++q) {
        squarePiece[q] = board.piece[q];
        squareSide[q] = board.side[q];
        squareMoves[q] = board.moves[q];
        squareValue[q] = 0;
    }
    rebuildBoardState();
    enPassantSquare = board.enPassant;
}

}  // namespace

// On failure sideToMove and hasCastled are left as they were. The error pointer may be null;
// otherwise it receives the message, or null on success.
bool loadFen(const char* fen, int& sideToMove, const char** error) {
    FenBoard board;
    const char* problem = fen == nullptr ? "no position" : parseFen(fen, board);
    if (problem == nullptr) {
        // The check test reads the board itself, so the new position has to be placed first and
        // the old one saved for putting back.
        FenBoard before;
        for (int q = 0; q < 64; ++q) {
            before.piece[q] = squarePiece[q];
            before.side[q] = squareSide[q];
            before.moves[q] = squareMoves[q];
        }
        before.enPassant = enPassantSquare;
        int16_t valuesBefore[64];
        for (int q = 0; q < 64; ++q) valuesBefore[q] = squareValue[q];
        placeBoard(board);
        int other = opposingSide[board.sideToMove];
        // Slot 0 holds the king. If the side to move already attacks it, the king could be taken
        // at once.
        if (squareAttacked(pieceRoster[other][0], board.sideToMove)) {
            problem = "the side not to move is in check";
            placeBoard(before);
            // placeBoard sets the square values to zero, so the saved ones go back after it.
            for (int q = 0; q < 64; ++q) squareValue[q] = valuesBefore[q];
        }
    }
    if (error) *error = problem;
    if (problem) return false;
    // With both flags cleared, the move counts set by readCastling alone decide the rights.
    hasCastled[white] = 0;
    hasCastled[black] = 0;
    sideToMove = board.sideToMove;
    return true;
}

namespace {

// Whether side may still castle with the rook on rookSquare: king and rook unmoved at home.
bool castlingRight(int side, int rookSquare) {
    const int home = kingHome[side];
    // This is the right and not the move: pieces in between and attacked squares play no part.
    return hasCastled[side] == 0 && squarePiece[home] == king && squareSide[home] == side &&
           squareMoves[home] == 0 && squarePiece[rookSquare] == rook &&
           squareSide[rookSquare] == side && squareMoves[rookSquare] == 0;
}

}  // namespace

// Gives the en passant square only if a pawn of sideToMove stands beside the pawn that passed it,
// otherwise -1. Whether the capture would expose the king is not tested.
int enPassantTarget(int sideToMove) {
    // The range turns away -1 and keeps the square eight away on the board.
    if (enPassantSquare < 16 || enPassantSquare >= 48) return -1;
    const int passed = sideToMove == white ? enPassantSquare - 8 : enPassantSquare + 8;
    const int file = passed & 7;
    for (int d = -1; d <= 1; d += 2) {
        // Without this, a step left from the a file would wrap to the h file of the row below.
        if (file + d < 0 || file + d > 7) continue;
        const int q = passed + d;
        if (squarePiece[q] == pawn && squareSide[q] == sideToMove) return enPassantSquare;
    }
    return -1;
}

// The two running hashes cover which piece stands where; side to move, castling rights and a
// usable en passant square are mixed in here.
uint64_t positionIdentity(int sideToMove) {
    const uint64_t pieces = (uint64_t(positionKey) << 32) | positionCheck;
    uint64_t rights = 0;
    if (castlingRight(white, kingHome[white] + 3)) rights |= 1;
    if (castlingRight(white, kingHome[white] - 4)) rights |= 2;
    if (castlingRight(black, kingHome[black] + 3)) rights |= 4;
    if (castlingRight(black, kingHome[black] - 4)) rights |= 8;
    // Bit 0 is the side, bits 1 to 4 the rights, and the target plus one starts at bit 5, with 0
    // for none. Black to move with only white's king-side right gives 1 | 1 << 1 = 3.
    const uint64_t extra =
        uint64_t(sideToMove) | rights << 1 | uint64_t(enPassantTarget(sideToMove) + 1) << 5;
    // Multiplying by an odd number modulo 2^64 is one to one, so different extras stay different
    // while spreading over the high bits.
    return pieces ^ (extra * 0x9E3779B97F4A7C15ull);
}

void writeFen(int sideToMove, int halfmoveClock, int moveNumber, char* text, size_t size) {
    // The longest text needs 64 squares, 7 slashes, 3 spaces, the side, 4 rights, 2 for en passant
    // and the final null: 82 characters.
    char fen[100];
    size_t n = 0;
    for (int row = 7; row >= 0; --row) {
        int empty = 0;
        for (int column = 0; column < 8; ++column) {
            const int q = row * 8 + column;
            const int kind = squarePiece[q];
            if (kind == noPiece || kind > king || squareSide[q] > black) {
                ++empty;
                continue;
            }
            // The run of empty squares goes out before the piece that ends it: a lone white king
            // on the e file gives "4K3".
            if (empty > 0) fen[n++] = char('0' + empty);
            empty = 0;
            const char letter = pieceLetters[kind - 1];
            fen[n++] = squareSide[q] == white ? char(letter - 'a' + 'A') : letter;
        }
        if (empty > 0) fen[n++] = char('0' + empty);
        if (row > 0) fen[n++] = '/';
    }
    fen[n++] = ' ';
    fen[n++] = sideToMove == black ? 'b' : 'w';
    fen[n++] = ' ';
    const size_t rights = n;
    if (castlingRight(white, kingHome[white] + 3)) fen[n++] = 'K';
    if (castlingRight(white, kingHome[white] - 4)) fen[n++] = 'Q';
    if (castlingRight(black, kingHome[black] + 3)) fen[n++] = 'k';
    if (castlingRight(black, kingHome[black] - 4)) fen[n++] = 'q';
    if (n == rights) fen[n++] = '-';
    fen[n++] = ' ';
    // The square is written after any double step, even where enPassantTarget would give -1.
    if (enPassantSquare >= 16 && enPassantSquare < 48) {
        fen[n++] = fileLetter(enPassantSquare);
        fen[n++] = rankDigit(enPassantSquare);
    } else {
        fen[n++] = '-';
    }
    fen[n] = 0;
    // A text longer than size is cut short, and out-of-range counters are raised to 0 and 1.
    std::snprintf(text, size, "%s %d %d", fen, halfmoveClock < 0 ? 0 : halfmoveClock,
                  moveNumber < 1 ? 1 : moveNumber);
}
