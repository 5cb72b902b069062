// What the protocol needs beyond the engine's game: the end of a game by mate,
// stalemate, repetition, the fifty move rule or material that cannot mate, with
// the result lines the GUI expects, and moves in the forms the protocol allows.
#include <cstring>

#include "engine/engine.h"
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

}  // namespace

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
