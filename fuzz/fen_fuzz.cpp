// The FEN reader, as a GUI's setboard reaches it: any text is either refused, with the board
// as it was, or gives a position the game can hold, with the side not to move out of check.
// From an accepted position a shallow perft makes and takes back every move two plies deep and
// generates the moves of the third: after every move made and taken back the rosters, counts,
// material and hashes agree with the board, taking a move back restores the board, no move
// takes a king, and a castling is generated only while the record's right for it still holds.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "fuzz_support.h"
#include "game/game.h"

namespace {

constexpr int perftDepth = 2;

// Everything loadFen may change, and what it must leave alone when it refuses.
struct Board {
    int16_t piece[64], side[64], moves[64], value[64], castled[2];
    DerivedState derived;

    void capture() {
        std::memcpy(piece, squarePiece, sizeof piece);
        std::memcpy(side, squareSide, sizeof side);
        std::memcpy(moves, squareMoves, sizeof moves);
        std::memcpy(value, squareValue, sizeof value);
        std::memcpy(castled, hasCastled, sizeof castled);
        derived.capture();
    }
    void restore() const {
        std::memcpy(squarePiece, piece, sizeof piece);
        std::memcpy(squareSide, side, sizeof side);
        std::memcpy(squareMoves, moves, sizeof moves);
        std::memcpy(squareValue, value, sizeof value);
        std::memcpy(hasCastled, castled, sizeof castled);
        derived.restore();
    }
    // The squares, counts, material and hashes are the same; the rosters may list the men in
    // another order (they are checked against the board elsewhere).
    bool sameAs(const Board& other) const {
        const DerivedState& a = derived;
        const DerivedState& b = other.derived;
        return std::memcmp(piece, other.piece, sizeof piece) == 0 &&
               std::memcmp(side, other.side, sizeof side) == 0 &&
               std::memcmp(moves, other.moves, sizeof moves) == 0 &&
               std::memcmp(value, other.value, sizeof value) == 0 &&
               std::memcmp(castled, other.castled, sizeof castled) == 0 &&
               std::memcmp(a.rosterSize, b.rosterSize, sizeof a.rosterSize) == 0 &&
               std::memcmp(a.pawnCount, b.pawnCount, sizeof a.pawnCount) == 0 &&
               std::memcmp(a.material, b.material, sizeof a.material) == 0 &&
               std::memcmp(a.pawnMaterial, b.pawnMaterial, sizeof a.pawnMaterial) == 0 &&
               a.key == b.key && a.check == b.check;
    }
};

Board before;

// ---------------------------------------------------------------- castling rights

// One bit a right: White king side and queen side, then Black's.
constexpr int whiteShort = 1, whiteLong = 2, blackShort = 4, blackLong = 8;

// The rights the record grants, read here on their own: after the placement and the letter of
// the side to move, each with the blanks after it, the letters up to the next blank ("-" for
// none). A record that ends before them grants none.
int rightsOfRecord(const char* p) {
    while (*p == ' ') ++p;
    while (*p && *p != ' ') ++p;
    while (*p == ' ') ++p;
    if (*p) ++p;
    while (*p == ' ') ++p;
    int rights = 0;
    for (; *p && *p != ' ' && *p != '-'; ++p) {
        if (*p == 'K') rights |= whiteShort;
        if (*p == 'Q') rights |= whiteLong;
        if (*p == 'k') rights |= blackShort;
        if (*p == 'q') rights |= blackLong;
    }
    return rights;
}

// The rights left once a move left or arrived on a square: a king's home takes both of its
// side's, a rook's home the one of its corner.
int rightsAfter(int rights, int square) {
    switch (square) {
        case 4:
            return rights & ~(whiteShort | whiteLong);
        case 7:
            return rights & ~whiteShort;
        case 0:
            return rights & ~whiteLong;
        case 60:
            return rights & ~(blackShort | blackLong);
        case 63:
            return rights & ~blackShort;
        case 56:
            return rights & ~blackLong;
        default:
            return rights;
    }
}

int castlingRight(int side, const MoveNode& node) {
    const bool kingSide = node.to > node.from;
    if (side == white) return kingSide ? whiteShort : whiteLong;
    return kingSide ? blackShort : blackLong;
}

// ---------------------------------------------------------------- the perft

int perftPly = 0;

// Generates the moves of side, checks each, and below the last ply makes and takes back every
// one, searching the legal ones depth - 1 plies further.
void explore(int side, int depth, int rights) {
    const int ply = ++perftPly;
    const int xside = opposingSide[side];
    MoveList(side, ply);
    for (int i = plyFirstNode[ply]; i < plyFirstNode[ply + 1]; ++i) {
        const MoveNode& node = moveTree[i];
        require(squarePiece[node.to] != king, "a move takes a king");
        if (node.flags & castleFlag)
            require((rights & castlingRight(side, node)) != 0, "a castling without its right");
    }
    if (depth > 0) {
        const int16_t passant = enPassantSquare;
        Board made;
        made.capture();
        for (int i = plyFirstNode[ply]; i < plyFirstNode[ply + 1]; ++i) {
            const MoveNode node = moveTree[i];
            UndoValues undo;
            int16_t change;
            applyMove(side, node, undo, change);
            requireDerivedState("after a move of the perft");
            if (!squareAttacked(pieceRoster[side][0], xside)) {
                explore(xside, depth - 1, rightsAfter(rightsAfter(rights, node.from), node.to));
            }
            retractMove(side, node, undo);
            requireDerivedState("after a move of the perft was taken back");
            Board now;
            now.capture();
            require(now.sameAs(made), "taking a move back did not restore the board");
            enPassantSquare = passant;
        }
    }
    --perftPly;
}

// ---------------------------------------------------------------- the accepted position

bool pawnOnEdgeRank() {
    for (int q = 0; q < 64; ++q)
        if (squarePiece[q] == pawn && (q < 8 || q >= 56)) return true;
    return false;
}

// An en passant square lies behind a pawn of the side not to move that could have just made a
// double step, on an empty square.
bool enPassantSound(int side) {
    const int q = enPassantSquare;
    if (q == -1) return true;
    const int pusher = opposingSide[side];
    const int rank = pusher == white ? 2 : 5;
    const int pawnSquare = pusher == white ? q + 8 : q - 8;
    return q >= 0 && q < 64 && (q >> 3) == rank && squareSide[q] == neutral &&
           squarePiece[pawnSquare] == pawn && squareSide[pawnSquare] == pusher;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startProgram();
    // The position when a record comes: a game under way, its rosters out of their first
    // order by a capture, with an en passant square.
    const MoveNode moves[] = {{12, 28, 0, 0, 0},
                              {51, 35, 0, 0, 0},
                              {28, 35, 0, 0, captureFlag},
                              {62, 45, 0, 0, 0},
                              {10, 26, 0, 0, 0}};
    for (int i = 0; i < 5; ++i) {
        UndoValues undo;
        int16_t score;
        applyMove(i % 2, moves[i], undo, score);
    }
    gameLogLength = 0;
    before.capture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 512) return 0;
    char text[513];
    std::memcpy(text, data, size);
    text[size] = 0;
    before.restore();
    int side = -1;
    const char* error = nullptr;
    if (!loadFen(text, side, &error)) {
        require(error != nullptr, "a refusal without a reason");
        requireDerivedState("after a refused record");
        Board now;
        now.capture();
        require(now.sameAs(before) && enPassantSquare == before.derived.enPassant,
                "a refused record changed the board");
        return 0;
    }
    require(error == nullptr, "an accepted record with a reason for refusing it");
    require(side == white || side == black, "the side to move");
    requireDerivedState("after an accepted record");
    require(!pawnOnEdgeRank(), "a pawn on the first or last rank");
    require(!squareAttacked(pieceRoster[opposingSide[side]][0], side),
            "the side not to move is in check");
    require(hasCastled[white] == 0 && hasCastled[black] == 0, "castled before the first move");
    require(enPassantSound(side), "an en passant square without the pawn that passed it");

    gameLogLength = 0;
    plyFirstNode[1] = 0;
    perftPly = 0;
    explore(side, perftDepth, rightsOfRecord(text));
    gameLogLength = 0;
    return 0;
}
