// The evaluation entry: the cheap estimate carried from the parent node, the
// full evaluation with both attack maps, and the attack maps themselves.
#include <cassert>
#include <cstring>

#include "board/squaresets.h"
#include "eval/eval.h"
#include "eval/evaluate.h"

constinit thread_local int16_t attackMap[2][64];
constinit thread_local int16_t positionalScore[maxPly];
constinit thread_local int16_t checkRecord[maxPly];
constinit thread_local uint32_t evaluationCount;
constinit thread_local int16_t frontierShift;
constinit thread_local int16_t pieceMaterial[2];
constinit thread_local int16_t hungCount[2];

namespace {

// A map word gains one for each piece attacking its square, and once the class of
// each kind among them. The attacks are added kind by kind: every square a kind's
// pieces attack gains one attacker and the kind's class at once, and a square that
// several of them attack one more attacker for each piece after the first.

// Adds amount to the word of each square of attacked.
inline void addToSquares(int16_t map[64], uint64_t attacked, int amount) {
    for (; attacked != 0; attacked &= attacked - 1) map[std::countr_zero(attacked)] += amount;
}

// Adds one attacker to the squares of attacked that an earlier piece of the same
// kind (those of reached) attacks, and returns the squares the kind reaches now.
inline uint64_t addRepeatedAttacks(int16_t map[64], uint64_t reached, uint64_t attacked) {
    addToSquares(map, attacked & reached, 1);
    return reached | attacked;
}

// Adds the attackers beyond the first among side's bishops, rooks or queens (kind)
// to map and returns the squares they attack.
template <int kind>
[[gnu::always_inline]] inline uint64_t addSliderAttacks(int16_t map[64], int side,
                                                        uint64_t occupied) {
    uint64_t reached = 0;
    for (uint64_t pieces = pieceSquares[side][kind]; pieces != 0; pieces &= pieces - 1) {
        reached = addRepeatedAttacks(map, reached,
                                     slidingAttacks(kind, std::countr_zero(pieces), occupied));
    }
    return reached;
}

// The attack map of side: by square, the number of side's pieces attacking it
// and the classes of their kinds. In line in the full evaluation.
[[gnu::always_inline]] inline void fillAttackMap(int side, int16_t map[64]) {
    std::memset(map, 0, 64 * sizeof(int16_t));
    const uint64_t occupied = pieceSquares[white][0] | pieceSquares[black][0];
    // The pawns all at once: the squares they take on to the left and to the right.
    const uint64_t pawns = pieceSquares[side][pawn];
    const uint64_t west = pawnCapturesWest(side, pawns), east = pawnCapturesEast(side, pawns);
    addToSquares(map, west & east, 1);
    addToSquares(map, west | east, 1 + controlBit[pawn]);
    // The other pieces kind by kind: a knight or king reaches its squares whatever
    // stands there, a sliding piece along its lines up to the first piece on each.
    uint64_t knightReach = 0;
    for (uint64_t knights = pieceSquares[side][knight]; knights != 0; knights &= knights - 1) {
        knightReach = addRepeatedAttacks(map, knightReach,
                                         reachTable.squares[knight][std::countr_zero(knights)]);
    }
    addToSquares(map, knightReach, 1 + controlBit[knight]);
    // Knights and bishops share the minor class: where a knight attacks, a bishop
    // adds only its own bit.
    const uint64_t bishopReach = addSliderAttacks<bishop>(map, side, occupied);
    addToSquares(map, bishopReach & knightReach, 1 + (controlBit[bishop] & ~controlBit[knight]));
    addToSquares(map, bishopReach & ~knightReach, 1 + controlBit[bishop]);
    addToSquares(map, addSliderAttacks<rook>(map, side, occupied), 1 + controlBit[rook]);
    addToSquares(map, addSliderAttacks<queen>(map, side, occupied), 1 + controlBit[queen]);
    addToSquares(map, reachTable.squares[king][pieceRoster[side][0]], 1 + controlBit[king]);
}
}  // namespace

void buildAttackMap(int side, int16_t map[64]) {
    fillAttackMap(side, map);
}

// The evaluation with both attack maps and every piece scored.
int16_t fullEvaluation(int side, int ply, int16_t balance, int16_t estimate, int16_t& inCheck) {
    const int other = opposingSide[side];
    ++evaluationCount;
    // A move that left its king attacked is refused before any map is built: the
    // attack test answers what side's map would say at the other king's square.
    if (attackedBy(pieceRoster[other][0], side)) return int16_t(kingCaptureScore - ply);
    fillAttackMap(side, attackMap[side]);
    fillAttackMap(other, attackMap[other]);
    inCheck = attackMap[other][pieceRoster[side][0]] > 0 ? 1 : 0;
    int16_t score = estimate;
    scorePieces(side, score);
    return evaluation::recordScore(ply, score, balance, inCheck);
}

int16_t evaluatePosition(int side, int ply, int alpha, int beta, int incrementalScore,
                         int16_t& loneKing, int16_t& inCheck) {
    return evaluatePositionInLine(side, ply, alpha, beta, incrementalScore, loneKing, inCheck);
}
