// The evaluation's entry in line: the cheap estimate carried from the parent
// node, taken by most nodes, and the choice of the full evaluation. The search
// takes it into its own code, so that it pays no call's saving and restoring of
// registers at every node; evaluatePosition is the same for everyone else.
#pragma once

#include <cassert>

#include "board/squaresets.h"
#include "eval/eval.h"

// The full evaluation of a node whose estimate is balance (the material) plus the
// parent's positional score: both attack maps built and every piece scored.
int16_t fullEvaluation(int side, int ply, int16_t balance, int16_t estimate, int16_t& inCheck);

namespace evaluation {

// Whether the estimate is close enough to the window, or the node shallow enough,
// to be worth the full evaluation.
inline bool wantsFullEvaluation(int ply, int alpha, int beta, int estimate) {
    const int depth = iterationDepth;
    ply += frontierShift;  // where the node would stand on its line searched in full
    // Most nodes lie more than two plies past the depth and are tested first; the
    // depth is never below zero, so such a node's ply is not the first.
    assert(depth >= 0);
    if (ply > depth + 2) return alpha - 25 <= estimate && estimate <= beta + 25;
    if (ply == 1 || ply < depth) return true;
    if (ply > depth) return alpha - xwndw < estimate && estimate < beta + xwndw;
    return false;
}

inline bool isLoneKingEnding() {
    return (material[white] == 1200 && (pawnMaterial[black] == 0 || pieceMaterial[black] == 0)) ||
           (material[black] == 1200 && (pawnMaterial[white] == 0 || pieceMaterial[white] == 0));
}

// Keeps what the children of the node read of its evaluation and returns the
// score: the positional part of the score and which piece gives check. The
// checking piece is the one that just moved; before the first move of a search
// there is no such square, and the record reads like a king's check.
inline int16_t recordScore(int ply, int16_t score, int16_t balance, int16_t inCheck) {
    positionalScore[ply] = int16_t(score - balance);
    checkRecord[ply] = (inCheck && lastToSquare >= 0) ? rosterSlot[lastToSquare] : int16_t(0);
    return score;
}

}  // namespace evaluation

// evaluatePosition in line.
[[gnu::always_inline]] inline int16_t evaluatePositionInLine(int side, int ply, int alpha, int beta,
                                                             int incrementalScore,
                                                             int16_t& loneKing, int16_t& inCheck) {
    assert(ply >= 1 && ply < maxPly);
    const int other = opposingSide[side];
    const int16_t balance = int16_t(material[side] - material[other]);
    const int16_t estimate = int16_t(balance - positionalScore[ply - 1] - incrementalScore);
    hungCount[white] = 0;
    hungCount[black] = 0;
    loneKing = evaluation::isLoneKingEnding() ? 1 : 0;
    if (!loneKing && evaluation::wantsFullEvaluation(ply, alpha, beta, estimate)) {
        return fullEvaluation(side, ply, balance, estimate, inCheck);
    }
    if (attackedBy(pieceRoster[other][0], side)) return int16_t(kingCaptureScore - ply);
    inCheck = attackedBy(pieceRoster[side][0], other) ? 1 : 0;
    int16_t score = estimate;
    if (loneKing) scoreBareKing(side, score);
    return evaluation::recordScore(ply, score, balance, inCheck);
}
