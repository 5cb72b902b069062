// What the protocol needs beyond the engine's game: the end of a game by mate,
// stalemate, repetition, the fifty move rule or material that cannot mate, with
// the result lines the GUI expects, and moves in the forms the protocol allows.
#include <algorithm>
#include <cstring>

#include "engine/engine.h"
#include "board/board.h"
#include "book/book.h"
#include "book/polyglot.h"
#include "xboard/xboard.h"

namespace {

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

// Whether an opening line begins with exactly the moves of the game so far.
bool lineFitsGame(const BookLine* line) {
    for (int i = 1; i <= gameLogLength; ++i) {
        const int16_t move = line->moves[i - 1];
        if (move == 0 || move != gameLog[i].move) return false;
    }
    return true;
}

// The legal move whose moveWord a book line holds; a promotion is to a queen.
bool legalBookMove(int16_t word, const MoveNode* moves, int count, MoveNode& found) {
    for (int i = 0; i < count; ++i) {
        const MoveNode& m = moves[i];
        if (moveWordOf(m.from, m.to) != word) continue;
        if ((m.flags & promoteFlag) && (m.flags & promoteKindMask) != queen) continue;
        found = m;
        return true;
    }
    return false;
}

}  // namespace

int bookChoices(BookChoice* out, int capacity) {
    if (!gameInBook() || capacity <= 0) return 0;
    MoveNode moves[maxMovesPerPosition];
    const int legal = gameLegalMoves(moves);
    // The book holds its lines last first: of moves with as many lines, the one
    // whose first line comes first in the file is listed first.
    struct Found {
        BookChoice choice;
        int lastSeen;
    };
    Found found[maxMovesPerPosition];
    int count = 0;
    int index = 0;
    for (const BookLine* line = bookLines; line != nullptr; line = line->next, ++index) {
        if (!lineFitsGame(line)) continue;
        MoveNode move;
        if (!legalBookMove(line->moves[gameLogLength], moves, legal, move)) continue;
        int i = 0;
        while (i < count &&
               (found[i].choice.move.from != move.from || found[i].choice.move.to != move.to))
            ++i;
        if (i == count) found[count++] = Found{BookChoice{move, 0}, 0};
        ++found[i].choice.lines;
        found[i].lastSeen = index;
    }
    std::sort(found, found + count, [](const Found& a, const Found& b) {
        if (a.choice.lines != b.choice.lines) return a.choice.lines > b.choice.lines;
        return a.lastSeen > b.lastSeen;
    });
    count = std::min(count, capacity);
    for (int i = 0; i < count; ++i) out[i] = found[i].choice;
    return count;
}

// The moves of the Polyglot book in the position, each with its share of the weights
// of the moves listed; false when no such book is in use.
bool showPolyglotMoves() {
    if (!polyglotBookSet() || !gameWithBook()) return false;
    MoveNode legal[maxMovesPerPosition];
    const int legalCount = gameLegalMoves(legal);
    PolyglotChoice choices[maxMovesPerPosition];
    const int count =
        polyglotBookChoices(gameSideToMove(), legal, legalCount, choices, maxMovesPerPosition);
    uint64_t total = 0;
    for (int i = 0; i < count; ++i) total += choices[i].weight;
    for (int i = 0; i < count; ++i) {
        char name[6];
        coordinateText(choices[i].move, name);
        const uint64_t share = total == 0 ? 0 : (choices[i].weight * 100 + total / 2) / total;
        sendLine(" %s %u%% (weight %u of %u)", name, unsigned(share), unsigned(choices[i].weight),
                 unsigned(total));
    }
    if (count == 0) sendLine(" no book moves");
    sendLine("%s", "");
    return true;
}

bool findProtocolMove(const char* text, MoveNode& move) {
    // Castling may also be written as o-o, O-O or 0-0 (and o-o-o for the long one).
    const int home = kingHome[gameSideToMove()];
    int to = -1;
    if (std::strcmp(text, "o-o") == 0 || std::strcmp(text, "O-O") == 0 ||
        std::strcmp(text, "0-0") == 0) {
        to = home + 2;
    } else if (std::strcmp(text, "o-o-o") == 0 || std::strcmp(text, "O-O-O") == 0 ||
               std::strcmp(text, "0-0-0") == 0) {
        to = home - 2;
    }
    if (to < 0) return findGameMove(text, move);
    char coordinates[6];
    coordinateText(MoveNode{int16_t(home), int16_t(to), 0, 0, 0}, coordinates);
    return findGameMove(coordinates, move);
}

Outcome gameOutcome() {
    MoveNode moves[maxMovesPerPosition];
    const int side = gameSideToMove();
    if (gameLegalMoves(moves) == 0) {
        if (!squareAttacked(pieceRoster[side][0], opposingSide[side])) return Outcome::stalemate;
        return side == white ? Outcome::blackMates : Outcome::whiteMates;
    }
    if (gameHalfmoveClock() >= 100) return Outcome::fiftyMoves;
    if (gameOccurrences() >= 3) return Outcome::repetition;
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
