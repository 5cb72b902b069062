// The record of the game in portable game notation, written beside the listing:
// where the game began, every move in standard algebraic notation as it was
// played, who played each side, and the result when the board decides it.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "board/board.h"
#include "game/game.h"
#include "platform/platform.h"
#include "search/search.h"

namespace {

struct RecordStart {
    bool standard = true;  // the standard start position: no SetUp tag
    char fen[100] = "";    // otherwise the position
    int16_t ply = 0;       // the log's length there: the record's moves follow it
    int16_t sideToMove = white;
    int32_t time = 0;  // about when the game began, for its date
};

struct RecordedMove {
    char text[12];    // standard algebraic notation, check sign included
    uint64_t before;  // the position it was made in (positionIdentity)
    int16_t side;
    bool byComputer;
    bool irreversible;  // a pawn move or a capture: no earlier position comes back
};

RecordStart start;
RecordedMove moves[gameLogCapacity];

// Lines of the move text stay within the 80 columns of the export format.
constexpr size_t lineWidth = 79;

bool isStandardStart(int sideToMove) {
    if (sideToMove != white || enPassantSquare != -1 || hasCastled[white] || hasCastled[black])
        return false;
    for (int q = 0; q < 64; ++q)
        if (squarePiece[q] != startPiece[q] || squareSide[q] != startSide[q] || squareMoves[q] != 0)
            return false;
    return true;
}

// The plies of the record, as the log holds them now.
int recordedPlies() {
    const int length = gameLengthInSearch >= 0 ? gameLengthInSearch : gameLogLength;
    return length > start.ply ? length - start.ply : 0;
}

// Who played side in the game: the computer, the human, both by turns, or, before any
// move of that side, whoever plays it now.
const char* playerOf(int side) {
    bool computerMoved = false, humanMoved = false;
    for (int i = 1; i <= recordedPlies(); ++i) {
        const RecordedMove& m = moves[start.ply + i];
        if (m.side != side) continue;
        (m.byComputer ? computerMoved : humanMoved) = true;
    }
    if (computerMoved && humanMoved) return "Pawnlore and Human";
    if (computerMoved) return "Pawnlore";
    if (humanMoved) return "Human";
    return side == computer ? "Pawnlore" : "Human";
}

bool insufficientMaterial() {
    int minors = 0, knights = 0;
    bool light = false, dark = false;
    for (int q = 0; q < 64; ++q) {
        const int kind = squarePiece[q];
        if (kind == pawn || kind == rook || kind == queen) return false;
        if (kind == knight) ++knights;
        if (kind == bishop) (((q >> 3) + (q & 7)) % 2 == 0 ? dark : light) = true;
        if (kind == knight || kind == bishop) ++minors;
    }
    return minors <= 1 || (knights == 0 && !(light && dark));
}

// How often the position on the board has stood in the record, this time included.
int occurrences(int sideToMove) {
    const uint64_t now = positionIdentity(sideToMove);
    int count = 1;
    for (int i = recordedPlies(); i >= 1; --i) {
        const RecordedMove& m = moves[start.ply + i];
        if (m.irreversible) break;
        if (m.before == now) ++count;
    }
    return count;
}

// The result the board shows: a mate, a stalemate, the third occurrence of the position,
// or material that cannot mate; "*" for a game that ended otherwise or goes on, and for
// one cut off in the middle of a search, whose line stands on the board.
const char* resultOfGame(int sideToMove) {
    if (gameLengthInSearch >= 0) return "*";
    if (countLegalMoves(sideToMove) == 0) {
        if (!squareAttacked(pieceRoster[sideToMove][0], opposingSide[sideToMove])) return "1/2-1/2";
        return sideToMove == white ? "0-1" : "1-0";
    }
    if (occurrences(sideToMove) >= 3 || insufficientMaterial()) return "1/2-1/2";
    return "*";
}

// Writes word to the move text, breaking the line before it when it would not fit.
bool putWord(FILE* file, const char* word, size_t& column) {
    const size_t length = std::strlen(word);
    bool ok = true;
    if (column > 0 && column + 1 + length > lineWidth) {
        ok = std::fputs("\n", file) >= 0;
        column = 0;
    } else if (column > 0) {
        ok = std::fputs(" ", file) >= 0;
        ++column;
    }
    column += length;
    return ok && std::fputs(word, file) >= 0;
}

}  // namespace

void startGameRecord(int sideToMove, int halfmoveClock, int moveNumber) {
    start.standard = isStandardStart(sideToMove);
    start.sideToMove = int16_t(sideToMove);
    start.ply = gameLogLength;
    // The clock last restarted with the game or just before: a date without another look
    // at the time of day.
    start.time = clockStart;
    writeFen(sideToMove, halfmoveClock, moveNumber, start.fen, sizeof start.fen);
}

void recordGameMove(int side, const MoveNode& move, bool byComputer) {
    const int ply = gameLogLength + 1;
    if (ply < 1 || ply >= gameLogCapacity) return;
    if (squarePiece[move.to] == king || leavesKingAttacked(side, move)) return;
    RecordedMove& m = moves[ply];
    standardMoveText(side, move, m.text);
    m.before = positionIdentity(side);
    m.side = int16_t(side);
    m.byComputer = byComputer;
    m.irreversible = squarePiece[move.from] == pawn || squareSide[move.to] != neutral;
}

void followTakeBack(int sideToMove) {
    if (gameLogLength < start.ply) startGameRecord(sideToMove);
}

bool writePgnText(FILE* file) {
    const int plies = recordedPlies();
    int sideToMove = start.sideToMove;
    if (plies > 0) sideToMove = opposingSide[moves[start.ply + plies].side];
    const char* result = resultOfGame(sideToMove);
    char date[40] = "????.??.??";
    const time_t when = start.time;
    tm local;
    if (localtime_r(&when, &local) != nullptr)
        std::snprintf(date, sizeof date, "%04d.%02d.%02d", (local.tm_year + 1900) % 10000,
                      local.tm_mon + 1, local.tm_mday);
    bool ok = std::fprintf(file,
                           "[Event \"Pawnlore game\"]\n[Site \"?\"]\n[Date \"%s\"]\n"
                           "[Round \"-\"]\n[White \"%s\"]\n[Black \"%s\"]\n[Result \"%s\"]\n",
                           date, playerOf(white), playerOf(black), result) > 0;
    if (!start.standard)
        ok = ok && std::fprintf(file, "[SetUp \"1\"]\n[FEN \"%s\"]\n", start.fen) > 0;
    ok = ok && std::fputs("\n", file) >= 0;
    size_t column = 0;
    int moveNumber = 1;
    for (int i = 1; ok && i <= plies; ++i) {
        const RecordedMove& m = moves[start.ply + i];
        char number[16];
        if (m.side == white) {
            std::snprintf(number, sizeof number, "%d.", moveNumber);
            ok = putWord(file, number, column);
        } else if (i == 1) {
            std::snprintf(number, sizeof number, "%d...", moveNumber);
            ok = putWord(file, number, column);
        }
        ok = ok && putWord(file, m.text, column);
        if (m.side == black) ++moveNumber;
    }
    ok = ok && putWord(file, result, column) && std::fputs("\n\n", file) >= 0;
    return ok && std::fflush(file) == 0 && !std::ferror(file);
}
