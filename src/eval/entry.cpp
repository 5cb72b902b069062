// The evaluation entry: the cheap estimate carried from the parent node, the
// full evaluation with both attack maps, and the attack maps themselves.
#include <cassert>
#include <cstring>

#include "board/squaresets.h"
#include "eval/eval.h"
#include "eval/evaluate.h"
#include "game/game.h"
#include "search/search.h"

int16_t attackMap[2][64];
int16_t positionalScore[maxPly];
int16_t checkRecord[maxPly];
uint32_t evaluationCount;
int16_t frontierShift;
int16_t pieceMaterial[2];
int16_t hungCount[2];

namespace {

// Adds an attacker of class bit to each square of attacked.
inline void addAttacks(int16_t map[64], uint64_t attacked, int16_t bit) {
    for (; attacked != 0; attacked &= attacked - 1) {
        const int to = std::countr_zero(attacked);
        map[to] = int16_t((map[to] + 1) | bit);
    }
}

// Adds the attacks of side's bishops, rooks or queens (kind) to map.
template <int kind>
[[gnu::always_inline]] inline void addSliderAttacks(int16_t map[64], int side, uint64_t occupied) {
    for (uint64_t pieces = pieceSquares[side][kind]; pieces != 0; pieces &= pieces - 1) {
        addAttacks(map, slidingAttacks(kind, std::countr_zero(pieces), occupied), controlBit[kind]);
    }
}

// The attack map of side: by square, the number of side's pieces attacking it
// and the classes of their kinds. In line in the full evaluation.
[[gnu::always_inline]] inline void fillAttackMap(int side, int16_t map[64]) {
    std::memset(map, 0, 64 * sizeof(int16_t));
    const uint64_t occupied = pieceSquares[white][0] | pieceSquares[black][0];
    // The pawns all at once: the squares they take on to the left, then to the right.
    const uint64_t pawns = pieceSquares[side][pawn];
    addAttacks(map, pawnCapturesWest(side, pawns), controlBit[pawn]);
    addAttacks(map, pawnCapturesEast(side, pawns), controlBit[pawn]);
    // The other pieces kind by kind: a knight or king reaches its squares whatever
    // stands there, a sliding piece along its lines up to the first piece on each.
    for (uint64_t knights = pieceSquares[side][knight]; knights != 0; knights &= knights - 1) {
        addAttacks(map, reachTable.squares[knight][std::countr_zero(knights)], controlBit[knight]);
    }
    addSliderAttacks<bishop>(map, side, occupied);
    addSliderAttacks<rook>(map, side, occupied);
    addSliderAttacks<queen>(map, side, occupied);
    addAttacks(map, reachTable.squares[king][pieceRoster[side][0]], controlBit[king]);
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
