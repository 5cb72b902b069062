// The position examination before each search: the stage of the game, the
// weights that follow it, and the square tables built from the root position.
#include "eval/eval.h"

// Rates the root position before a search and turns the result into weights and square tables that
// scoring can look up. prepareEvaluation is the entry: it builds both attack maps, derives the
// stage from the remaining material, counts pieces, notes development, then fills the tables
// square by square. The order matters, because the table builders read the attack maps, the stage
// weights and the piece counts. All results live in thread-local variables, so a thread sees only
// what it prepared itself. The stage starts at -1, outside the range 0 to 10, so that the first
// refresh sets the weights.
constinit thread_local int16_t gameStage = -1;
// Runs from 0 to 10 like gameStage but starts rising later, once the pieces of both sides total
// 3600 or less. It scales how strongly the kings are drawn to pawns, and is recomputed only when
// gameStage changes.
constinit thread_local int16_t kingPawnStage = -1;
// Set to 1 once a side's minors have left home and not cleared in this file, so a knight that
// later returns to its start square does not undo it.
constinit thread_local int16_t minorsDeveloped[2];
// Also a latch: updateDevelopment sets it and nothing here resets it, even when a king later
// changes wings.
constinit thread_local int16_t kingsOnOppositeWings;

constinit thread_local int16_t pawnShelterBonus;
constinit thread_local int16_t pawnStageBonus;
constinit thread_local int16_t knightProximityBonus;
constinit thread_local int16_t knightOutpostBonus;
constinit thread_local int16_t bishopOutpostBonus;
constinit thread_local int16_t bishopStageBonus;
constinit thread_local int16_t rookStageBonus;
constinit thread_local int16_t kingOpenFilePenalty;
constinit thread_local int16_t kingHalfOpenFilePenalty;
constinit thread_local int16_t castledBonus;
constinit thread_local int16_t kingMovedPenalty;
constinit thread_local int16_t kingZoneBonus;
constinit thread_local int16_t kingSafetyWeight;

// The first index is the side, the second the real board square; black's entries are already
// turned round, so a reader needs no 63 - square here.
constinit thread_local int16_t pawnTable[2][64];
constinit thread_local int16_t knightTable[2][64];
constinit thread_local int16_t bishopTable[2][64];
constinit thread_local int16_t kingTable[2][64];
// Indexed by the attacking side: kingZone[white] marks the squares next to the black king.
constinit thread_local int16_t kingZone[2][64];
// The same squares as the nonzero entries of kingZone, one bit per square, with bit 0 for square
// 0. Both masks are empty at stages 9 and 10, where kingZoneBonus is 0.
constinit thread_local uint64_t kingZoneSquares[2];
constinit thread_local int16_t kingZoneValue;

namespace {

// White's view; black reads it at 63 - square.
constexpr int16_t pawnProgress[64] = {0,  0,  0,  0,  0,  0,  0,  0,   //
                                      4,  4,  4,  0,  0,  4,  4,  4,   //
                                      6,  8,  2,  10, 10, 2,  8,  6,   //
                                      6,  8,  12, 16, 16, 12, 8,  6,   //
                                      8,  12, 16, 24, 24, 16, 12, 8,   //
                                      12, 16, 24, 32, 32, 24, 16, 12,  //
                                      12, 16, 24, 32, 32, 24, 16, 12,  //
                                      0,  0,  0,  0,  0,  0,  0,  0};

// The same read from either end of the board, so both sides copy it unchanged, unlike
// pawnProgress.
constexpr int16_t knightCentre[64] = {0,  4,  8,  10, 10, 8,  4,  0,   //
                                      4,  8,  16, 20, 20, 16, 8,  4,   //
                                      8,  16, 24, 28, 28, 24, 16, 8,   //
                                      10, 20, 28, 32, 32, 28, 20, 10,  //
                                      10, 20, 28, 32, 32, 28, 20, 10,  //
                                      8,  16, 24, 28, 28, 24, 16, 8,   //
                                      4,  8,  16, 20, 20, 16, 8,  4,   //
                                      0,  4,  8,  10, 10, 8,  4,  0};

constexpr int16_t bishopCentre[64] = {14, 14, 14, 14, 14, 14, 14, 14,  //
                                      14, 22, 18, 18, 18, 18, 22, 14,  //
                                      14, 18, 22, 22, 22, 22, 18, 14,  //
                                      14, 18, 22, 22, 22, 22, 18, 14,  //
                                      14, 18, 22, 22, 22, 22, 18, 14,  //
                                      14, 18, 22, 22, 22, 22, 18, 14,  //
                                      14, 22, 18, 18, 18, 18, 22, 14,  //
                                      14, 14, 14, 14, 14, 14, 14, 14};

// The opening half of the king's blend: the corners cost nothing and the centre costs 24.
constexpr int16_t kingSafeSquares[64] = {0,   0,   -4,  -10, -10, -4,  0,   0,    //
                                         -4,  -4,  -8,  -12, -12, -8,  -4,  -4,   //
                                         -12, -16, -20, -20, -20, -20, -16, -12,  //
                                         -16, -20, -24, -24, -24, -24, -20, -16,  //
                                         -16, -20, -24, -24, -24, -24, -20, -16,  //
                                         -12, -16, -20, -20, -20, -20, -16, -12,  //
                                         -4,  -4,  -8,  -12, -12, -8,  -4,  -4,   //
                                         0,   0,   -4,  -10, -10, -4,  0,   0};

// The ending half of the blend, with the centre worth 36 and the corners 0. It must keep the
// symmetry of the opening table, as one blend serves both sides.
constexpr int16_t kingActiveSquares[64] = {0,  6,  12, 18, 18, 12, 6,  0,   //
                                           6,  12, 18, 24, 24, 18, 12, 6,   //
                                           12, 18, 24, 30, 30, 24, 18, 12,  //
                                           18, 24, 30, 36, 36, 30, 24, 18,  //
                                           18, 24, 30, 36, 36, 30, 24, 18,  //
                                           12, 18, 24, 30, 30, 24, 18, 12,  //
                                           6,  12, 18, 24, 24, 18, 12, 6,   //
                                           0,  6,  12, 18, 18, 12, 6,  0};

// Takes a stage from 0 to 10. Shelter, castling and king-zone terms fade as s grows, while
// outposts and the bishop and rook terms grow. All divisions are of integers and truncate toward
// zero.
void setStageWeights(int s) {
    pawnShelterBonus = int16_t(10 - s);
    pawnStageBonus = int16_t(s);
    knightProximityBonus = int16_t((s + 2) / 3);
    knightOutpostBonus = int16_t((s + 6) / 2);
    bishopOutpostBonus = int16_t((s + 6) / 2);
    bishopStageBonus = int16_t(2 * s);
    rookStageBonus = int16_t(6 * s);
    // Zero or negative, so it is added rather than subtracted: -15 at stage 0, 0 at stage 10. The
    // half-open value derived from it is -7 at stage 0.
    kingOpenFilePenalty = int16_t((3 * s - 30) / 2);
    kingHalfOpenFilePenalty = int16_t(kingOpenFilePenalty / 2);
    castledBonus = int16_t(10 - s);
    // The + 1 keeps the divisor from being zero at stage 0. The result runs from -40 there to -3
    // at stage 10.
    kingMovedPenalty = int16_t(-40 / (s + 1));
    kingZoneBonus = int16_t((10 - s) / 2);
    // Falls from 16 at stage 0 to 2 at stage 7; the test holds it at 0 from stage 8 on instead of
    // letting it go negative.
    kingSafetyWeight = int16_t(s < 8 ? 16 - 2 * s : 0);
}

void countPieceKinds(int side) {
    int16_t counts[7] = {};
    // Slot 0 holds the king and is skipped. rosterSize is the last slot in use, not a count past
    // the end, hence the <=.
    for (int slot = 1; slot <= rosterSize[side]; ++slot)
        ++counts[squarePiece[pieceRoster[side][slot]]];
    knightCount[side] = counts[knight];
    bishopCount[side] = counts[bishop];
    rookCount[side] = counts[rook];
    queenCount[side] = counts[queen];
}

// Whether the minor pieces of side have all left their start squares; only the
// kind on each square is looked at, not its colour.
bool minorsLeftHome(int side) {
    // The back ranks begin at squares 0 and 56; offsets 1 and 6 are the knights' squares, 2 and 5
    // the bishops'.
    const int base = side == white ? 0 : 56;
    return squarePiece[base + 1] != knight && squarePiece[base + 2] != bishop &&
           squarePiece[base + 5] != bishop && squarePiece[base + 6] != knight;
}

void updateDevelopment() {
    for (int side = white; side <= black; ++side) {
        if (!minorsDeveloped[side] && minorsLeftHome(side)) minorsDeveloped[side] = 1;
    }
    // From stage 5 on no new opposite-wing position is recorded, though one noted earlier still
    // holds.
    if (!kingsOnOppositeWings && gameStage < 5) {
        const int whiteFile = pieceRoster[white][0] & 7, blackFile = pieceRoster[black][0] & 7;
        // Only files 0 to 2 and 5 to 7 count as wings, so a king on the d or e file never sets the
        // flag. Kings on c1 and g8, files 2 and 6, do.
        if ((whiteFile <= 2 && blackFile >= 5) || (whiteFile >= 5 && blackFile <= 2)) {
            kingsOnOppositeWings = 1;
        }
    }
}

// The edge tests come first so that file - 1 and file + 1 stay within 0 to 7. The file itself does
// not count: doubled pawns with no neighbours are still isolated.
bool hasPawnOnNeighbourFile(int side, int file) {
    return (file > 0 && pawnCount[side][file - 1] > 0) ||
           (file < 7 && pawnCount[side][file + 1] > 0);
}

// Whether a pawn of side may stand on square and every square ahead of it without
// being attacked by an enemy pawn.
bool safeFromPawns(int side, int square) {
    const int step = side == white ? 8 : -8;
    const int enemy = opposingSide[side];
    // Starts on the square itself, unlike pathIsFree, which starts one step ahead.
    for (int q = square; q >= 0 && q < 64; q += step) {
        // A map value above 0x4000 is taken as a pawn among the attackers. The enemy's map must
        // therefore have been built for the current board.
        if (attackMap[enemy][q] > 0x4000) return false;
    }
    return true;
}

// Writes both sides' pawn values for square q outright, so unlike the minor tables these need no
// starting copy. wk and bk are the kings' squares.
void buildPawnTables(int q, int wk, int bk) {
    const int f = q & 7, r = q >> 3;
    const int whiteScale = hasPawnOnNeighbourFile(white, f) ? pawnTableScale : isolatedFileScale;
    const int blackScale = hasPawnOnNeighbourFile(black, f) ? pawnTableScale : isolatedFileScale;
    // The scales count in tenths: 10 would leave the table value as it is. The stage bonus is
    // added after scaling, so an isolated pawn gets it in full.
    int whiteValue = pawnProgress[q] * whiteScale / 10 + pawnStageBonus;
    // 63 - q turns the board round, files included; pawnProgress is symmetric across the files, so
    // e2 (12) and d7 (51) read the same value.
    int blackValue = pawnProgress[63 - q] * blackScale / 10 + pawnStageBonus;
    const bool wing = f <= 1 || f >= 6;
    const bool centreFile = f == 3 || f == 4;

    // Shelter in front of the king: around a king that has moved, else on the wings.
    if (squareMoves[kingHome[white]] != 0) {
        // A distance below 3 means at most two king steps. The d and e files earn nothing, so
        // centre pawns are not rewarded for staying back.
        if (!centreFile && kingDistance[q][wk] < 3) whiteValue += pawnShelterBonus;
    } else if (r < 3 && wing) {
        // The king has not moved yet, so either wing may become its shelter; pawns on the first
        // three ranks there get half the bonus.
        whiteValue += pawnShelterBonus / 2;
    }
    if (squareMoves[kingHome[black]] != 0) {
        if (!centreFile && kingDistance[q][bk] < 3) blackValue += pawnShelterBonus;
    } else if (r > 4 && wing) {
        blackValue += pawnShelterBonus / 2;
    }

    // Storm on the wing away from the own king.
    if (kingsOnOppositeWings) {
        const int whiteKingFile = wk & 7, blackKingFile = bk & 7;
        // The king's present file is read again because the flag may be older than the king's last
        // move. The term is a penalty that shrinks with each advance: -18 on rank index 1, -3 on
        // index 6.
        if ((whiteKingFile < 4 && f > 4) || (whiteKingFile > 3 && f < 3)) whiteValue += 3 * r - 21;
        // The mirror of white's term: black's pawn pays 18 on its start rank, index 6, and 3 on
        // index 1.
        if ((blackKingFile < 4 && f > 4) || (blackKingFile > 3 && f < 3)) blackValue -= 3 * r;
    }
    pawnTable[white][q] = int16_t(whiteValue);
    pawnTable[black][q] = int16_t(blackValue);
}

// The number of pieces of side within two king steps of q.
int piecesNear(int side, int q) {
    int near = 0;
    // Starts at slot 0, so the king counts too, as do pawns, which share the roster.
    for (int slot = 0; slot <= rosterSize[side]; ++slot) {
        if (kingDistance[q][pieceRoster[side][slot]] < 3) ++near;
    }
    return near;
}

// Adds to values already in the tables, so prepareEvaluation must copy in the centre tables first;
// otherwise each search would pile its bonuses on the last one's.
void buildMinorTables(int q, int wk, int bk, bool whiteSafe, bool blackSafe) {
    // Nearness to either king counts alike and goes negative beyond five steps: two steps from
    // both gives 6, seven from both gives -4.
    const int kingsNear = (5 - kingDistance[q][wk]) + (5 - kingDistance[q][bk]);
    // A knight gains from standing near enemy pieces, and only from stage 1 on: the bonus is 0 at
    // stage 0 and 4 at stage 10, where three enemies near add 12.
    knightTable[white][q] =
        int16_t(knightTable[white][q] + kingsNear + knightProximityBonus * piecesNear(black, q));
    knightTable[black][q] =
        int16_t(knightTable[black][q] + kingsNear + knightProximityBonus * piecesNear(white, q));
    bishopTable[white][q] = int16_t(bishopTable[white][q] + bishopStageBonus);
    bishopTable[black][q] = int16_t(bishopTable[black][q] + bishopStageBonus);
    const bool safe[2] = {whiteSafe, blackSafe};
    for (int side = white; side <= black; ++side) {
        if (safe[side]) {
            knightTable[side][q] = int16_t(knightTable[side][q] + knightOutpostBonus);
            bishopTable[side][q] = int16_t(bishopTable[side][q] + bishopOutpostBonus);
        }
        // Exactly two earns the bonus; a third knight or bishop from a promotion loses it. It goes
        // on every square, so it does not affect where the piece prefers to stand.
        if (knightCount[side] == 2) knightTable[side][q] = int16_t(knightTable[side][q] + 5);
        if (bishopCount[side] == 2) bishopTable[side][q] = int16_t(bishopTable[side][q] + 8);
    }
}

// Whether nothing stops the pawn of side on square: no pawn on the squares ahead
// and no enemy pawn attacking them.
bool pathIsFree(int side, int square) {
    const int step = side == white ? 8 : -8;
    const int enemy = opposingSide[side];
    for (int q = square + step; q >= 0 && q < 64; q += step) {
        // A pawn of either colour blocks, so the rear one of doubled pawns is not free. Other
        // pieces on the path are ignored.
        if (attackMap[enemy][q] > 0x4000 || squarePiece[q] == pawn) return false;
    }
    return true;
}

// Where a king should head to meet the pawn on square: two squares ahead of it, or
// one from the seventh rank. A pawn left on its last rank is its own target.
int pawnTarget(int side, int square) {
    const int rank = square >> 3;
    // White's pawn on e2 (12) gives e4 (28). The cases for ranks 6 and 7 keep the target below 64,
    // as it later indexes manhattanDistance.
    if (side == white) return rank == 6 ? square + 8 : rank == 7 ? square : square + 16;
    return rank == 1 ? square - 8 : rank == 0 ? square : square - 16;
}

// The pawns' targets, each with its weight in the king's pull: 5 for a free pawn, else 1.
struct PawnPull {
    int16_t count;
    // Thirty-two is the full set of chessmen, more than the pawns of both sides can fill.
    int16_t target[32];
    int16_t weight[32];
};

void collectPawnTargets(PawnPull& pull) {
    pull.count = 0;
    for (int side = white; side <= black; ++side) {
        // The roster mixes pawns with pieces, so the whole of it is searched, king's slot
        // included.
        for (int slot = 0; slot <= rosterSize[side]; ++slot) {
            const int p = pieceRoster[side][slot];
            if (squarePiece[p] != pawn) continue;
            pull.target[pull.count] = int16_t(pawnTarget(side, p));
            pull.weight[pull.count] = int16_t(pathIsFree(side, p) ? 5 : 1);
            ++pull.count;
        }
    }
}

// The king's pull toward the pawns at q: the sum of the distances to their targets.
int pawnPullAt(const PawnPull& pull, int q) {
    // A free pawn three steps from its target's square adds 15, an ordinary one four steps away
    // adds 4. Without pawns the sum is 0.
    int sum = 0;
    for (int i = 0; i < pull.count; ++i)
        sum += pull.weight[i] * manhattanDistance[q][pull.target[i]];
    return sum;
}

}  // namespace

void refreshStageWeights() {
    for (int side = white; side <= black; ++side) {
        // Done before the early return below, so pieceMaterial is fresh after each call even if
        // the stage stays. The 1200 is the king's share of material.
        pieceMaterial[side] = int16_t(material[side] - pawnMaterial[side] - 1200);
    }
    const int total = pieceMaterial[white] + pieceMaterial[black];
    // Fewer pieces mean a higher stage: a total of 4000 gives 2600 / 520 = 5. At the limits 6600
    // and 1400 the division itself yields 0 and 10, so the cases join without a jump.
    const int stage = total > 6600 ? 0 : total < 1400 ? 10 : (6600 - total) / 520;
    if (stage == gameStage) return;
    gameStage = int16_t(stage);
    // A total of 2500 gives 1100 / 220 = 5 here while gameStage is already 7.
    kingPawnStage = int16_t(total > 3600 ? 0 : total < 1400 ? 10 : (3600 - total) / 220);
    setStageWeights(stage);
}

// Stage 0 gives the opening table, stage 10 the ending. A central king at -24 and 36 becomes (180
// - 120) / 10 = 6 at stage 5. gameStage must be set first, as its initial -1 would weigh the
// tables wrongly.
void blendTables(const int16_t opening[64], const int16_t ending[64], int16_t destination[64]) {
    for (int q = 0; q < 64; ++q) {
        destination[q] = int16_t((ending[q] * gameStage + opening[q] * (10 - gameStage)) / 10);
    }
}

void copyTable(const int16_t source[64], int16_t destination[64]) {
    for (int q = 0; q < 64; ++q) destination[q] = source[q];
}

void prepareEvaluation() {
    // Both maps come first, since the pawn safety and free path tests below read them.
    buildAttackMap(white, attackMap[white]);
    buildAttackMap(black, attackMap[black]);
    refreshStageWeights();
    countPieceKinds(white);
    countPieceKinds(black);
    updateDevelopment();

    for (int side = white; side <= black; ++side) {
        copyTable(knightCentre, knightTable[side]);
        copyTable(bishopCentre, bishopTable[side]);
        blendTables(kingSafeSquares, kingActiveSquares, kingTable[side]);
    }
    const int wk = pieceRoster[white][0], bk = pieceRoster[black][0];
    PawnPull pull;
    collectPawnTargets(pull);
    // The loop only adds bits, so the masks of the previous search must be cleared here.
    kingZoneSquares[white] = kingZoneSquares[black] = 0;
    kingZoneValue = kingZoneBonus;
    for (int q = 0; q < 64; ++q) {
        const bool whiteSafe = safeFromPawns(white, q);
        const bool blackSafe = safeFromPawns(black, q);
        buildPawnTables(q, wk, bk);
        buildMinorTables(q, wk, bk, whiteSafe, blackSafe);
        // Distance exactly 1 leaves out the king's own square.
        kingZone[white][q] = kingDistance[q][bk] == 1 ? kingZoneBonus : int16_t(0);
        kingZone[black][q] = kingDistance[q][wk] == 1 ? kingZoneBonus : int16_t(0);
        if (kingZone[white][q] != 0) kingZoneSquares[white] |= uint64_t(1) << q;
        if (kingZone[black][q] != 0) kingZoneSquares[black] |= uint64_t(1) << q;
        const int sum = pawnPullAt(pull, q);
        if (sum != 0) {
            // Farther squares lose more, which draws a king toward the pawns. With a sum of 19 and
            // kingPawnStage 5 the loss is 9; at kingPawnStage 0 it vanishes.
            const int16_t loss = int16_t(sum * kingPawnStage / 10);
            // Both kings take the same loss, as each is drawn to the pawns of both colours, to
            // support or to stop them.
            kingTable[white][q] = int16_t(kingTable[white][q] - loss);
            kingTable[black][q] = int16_t(kingTable[black][q] - loss);
        }
    }
}
