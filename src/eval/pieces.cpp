// Piece scoring: every piece of both sides scored where it stands, from the
// square tables of the root, the two attack maps and a few rules per kind.
#include <bit>

#include "board/squaresets.h"
#include "eval/eval.h"

constinit thread_local int scoringSide;

namespace {

// The opponent of the side being scored.
inline int enemySide() {
    return scoringSide ^ 1;
}

constexpr int16_t passedPawnBonus[4][8] = {{0, 60, 80, 120, 200, 360, 600, 800},
                                           {0, 30, 40, 60, 100, 180, 300, 800},
                                           {0, 15, 25, 35, 50, 90, 140, 800},
                                           {0, 5, 10, 15, 20, 30, 140, 800}};
constexpr int16_t isolatedPawnPenalty[8] = {-12, -16, -20, -24, -24, -20, -16, -12};
// By the number of enemy attackers; counts beyond the table read its last entry.
constexpr int16_t weakPawnPenalty[16] = {-6,  -10, -15, -21, -28, -28, -28, -28,
                                         -28, -28, -28, -28, -28, -28, -28, -28};
constexpr int16_t bishopMobility[14] = {-2, 0, 2, 4, 6, 8, 10, 12, 13, 14, 15, 16, 16, 16};
constexpr int16_t rookMobility[15] = {0, 2, 4, 6, 8, 10, 11, 12, 13, 14, 14, 14, 14, 14, 14};
constexpr int16_t kingThreatPenalty[36] = {
    0,   -8,  -20, -36, -52, -68, -80, -80, -80, -80, -80, -80, -80, -80, -80, -80, -80, -80,
    -80, -80, -80, -80, -80, -80, -80, -80, -80, -80, -80, -80, -80, -80, -80, -80, -80, -80};

template <int N>
int16_t lookUp(const int16_t (&table)[N], int index) {
    return table[index < N ? index : N - 1];
}

// The files besides its own that are examined for open lines in front of a king.
constexpr int8_t kingNeighbourFiles[8][3] = {{1, -1}, {0, -1},    {0, 1, -1}, {2, -1},
                                             {5, -1}, {7, 6, -1}, {7, -1},    {6, -1}};

inline int ownWord(int q) {
    return attackMap[scoringSide][q];
}
inline int enemyWord(int q) {
    return attackMap[enemySide()][q];
}

// The penalties of a piece of kind that the enemy attacks on q: hung when it is
// undefended or attacked by a cheaper class, else attacked.
void addThreatTerms(int q, int kind, int16_t& score) {
    const int e = enemyWord(q) & classMask;
    if (e == 0) return;
    const int o = ownWord(q) & classMask;
    const int v = controlBit[kind] & classMask;
    if (o == 0 || e > v + 1) {
        score = int16_t(score + hungPenalty);
        ++hungCount[scoringSide];
        if (kind != king && isTrapped(q)) ++hungCount[scoringSide];
        return;
    }
    bool attacked;
    if (kind == pawn) {
        attacked = e > o;
    } else if (kind == king) {
        attacked = true;
    } else {
        attacked = e >= v || o < 0x4000;
    }
    if (attacked) score = int16_t(score + attackedPenalty);
}

bool pawnHasSafeStep(int q) {
    const int type = moveTypeOf[scoringSide][pawn];
    const uint8_t* steps = nextSquare[type][q];
    const int u = steps[q];
    if (u == q || squarePiece[u] != noPiece) return false;
    if (ownWord(u) >= enemyWord(u)) return true;
    if (enemyWord(u) >= 0x4000) return false;
    const int u2 = steps[u];
    return u2 != q && squarePiece[u2] == noPiece && ownWord(u2) >= enemyWord(u2);
}

bool pawnCanCapture(int q) {
    const uint8_t* captures = nextDirection[moveTypeOf[scoringSide][pawn]][q];
    for (int c = captures[q]; c != q; c = captures[c]) {
        if (squareSide[c] == enemySide()) return true;
    }
    return false;
}

bool isIsolated(int side, int file) {
    return (file == 0 || pawnCount[side][file - 1] == 0) &&
           (file == 7 || pawnCount[side][file + 1] == 0);
}

// The passed-pawn bonus of the pawn of side own (the scoring side) on q, with no
// enemy pawn on its file.
template <int own>
int passedPawnValue(int q, int sideToMove) {
    constexpr int enemy = own ^ 1;
    const int r = q >> 3;
    const int enemyKing = pieceRoster[enemy][0];
    const int kingRank = enemyKing >> 3;
    bool inSquare;
    if (own == white) {
        const int e = sideToMove == black ? r - 1 : r;
        inSquare = kingRank >= e && kingDistance[q][enemyKing] < 8 - e;
    } else {
        const int e = sideToMove == white ? r + 1 : r;
        inSquare = kingRank <= e && kingDistance[q][enemyKing] < e + 1;
    }
    const int16_t* enemyWords = attackMap[enemy];
    int path = (enemyWords[q] & classMask) != 0 && sideToMove != own ? 1 : 0;
    constexpr int step = own == white ? 8 : -8;
    for (int u = q + step; u >= 0 && u < 64; u += step) {
        if (enemyWords[u] >= 0x4000) {
            path = 2;
            break;
        }
        if (enemyWords[u] != 0 || squarePiece[u] != noPiece) path = 1;
    }
    const int n = own == white ? r : 7 - r;
    if (path == 2) return passedPawnBonus[3][n] * gameStage / 10;
    if (inSquare || path == 1) return passedPawnBonus[2][n] * gameStage / 10;
    if (pieceMaterial[enemy] != 0) return passedPawnBonus[1][n] * gameStage / 10;
    return passedPawnBonus[0][n];
}

// Squares around the king attacked by enemy sliders or knights: for each square
// that a piece of kind on q reaches (along a slider's lines up to and with the
// first piece) and the enemy reaches with one of the bits, a weak square when
// undefended or attacked twice, else a small penalty. Enemy pieces' squares do not count.
int countWeakSquares(int q, int kind, int bits, int16_t& score) {
    const uint64_t occupied = pieceSquares[white][0] | pieceSquares[black][0];
    const uint64_t reached =
        kind == knight ? reachTable.squares[knight][q] : slidingAttacks(kind, q, occupied);
    int weak = 0;
    for (uint64_t squares = reached & ~pieceSquares[enemySide()][0]; squares != 0;
         squares &= squares - 1) {
        const int u = std::countr_zero(squares);
        if ((enemyWord(u) & bits) == 0) continue;
        if (ownWord(u) == 0 || (enemyWord(u) & 0xFF) > 1) {
            ++weak;
        } else {
            score = int16_t(score - 3);
        }
    }
    return weak;
}

// The bonus of a slider whose line holds first and then second: a pin of an
// enemy piece (counted as hung when undefended or defended by less than its
// own class), or an x-ray through an own piece, when second is an enemy piece
// worth more than the slider or undefended; else nothing.
int pinOrXray(int first, int second, int kind) {
    if (squareSide[second] != enemySide()) return 0;
    if (squarePiece[second] <= kind && enemyWord(second) != 0) return 0;
    if (squareSide[first] != enemySide()) return xrayBonus;
    if (enemyWord(first) == 0 || ownWord(first) > controlBit[squarePiece[first]] + 1) {
        ++hungCount[enemySide()];
    }
    return pinBonus;
}

}  // namespace

int isTrapped(int q) {
    const int kind = squarePiece[q];
    if (kind == pawn) return pawnHasSafeStep(q) || pawnCanCapture(q) ? 0 : 1;
    const int type = moveTypeOf[scoringSide][kind];
    const uint8_t* along = nextSquare[type][q];
    const uint8_t* past = nextDirection[type][q];
    int u = along[q];
    while (u != q) {
        const int side = squareSide[u];
        if (side == scoringSide) {
            u = past[u];
            continue;
        }
        if (enemyWord(u) == 0) return 0;
        if (side == enemySide() && squarePiece[u] >= kind) return 0;
        u = side == neutral ? along[u] : past[u];
    }
    return 1;
}

// The score of the pawn of side own (the scoring side) on q. The side is a
// constant of each of the two copies, so that its tables and attack map are
// addressed directly; kept in line in the pawn loop below, where the call
// itself would cost a sixth of a pawn's score.
template <int own>
[[gnu::always_inline]] inline int16_t pawnScore(int q, int sideToMove) {
    constexpr int enemy = own ^ 1;
    const int16_t* ownWords = attackMap[own];
    const int16_t* enemyWords = attackMap[enemy];
    const int f = q & 7;
    const int front = q + (own == white ? 8 : -8);
    const bool hasFront = front >= 0 && front < 64;
    int16_t score = pawnTable[own][q];

    constexpr int blockedFrom = own == white ? 11 : 51;  // d2, d7; e2 and e7 follow
    if ((q == blockedFrom || q == blockedFrom + 1) && squarePiece[front] != noPiece) {
        score = int16_t(score + blockedCentrePawnPenalty);
    }
    if (isIsolated(own, f)) {
        score = int16_t(score + isolatedPawnPenalty[f]);
    } else if (pawnCount[own][f] > 1) {
        score = int16_t(score + doubledPawnPenalty);
    }
    // A pawn that no pawn defends and that cannot be defended by advancing.
    const int e = enemyWords[q] & classMask;
    if ((ownWords[q] & classMask) < 0x4000 && (!hasFront || ownWords[front] < 0x4000)) {
        score = int16_t(score + lookUp(weakPawnPenalty, e & 0xFF));
        if (pawnCount[enemy][f] == 0) score = int16_t(score + weakPawnOpenFilePenalty);
        if (hasFront && squarePiece[front] != noPiece) {
            score = int16_t(score + weakPawnBlockedPenalty);
        }
    }
    if (pawnCount[enemy][f] == 0) {
        score = int16_t(score + passedPawnValue<own>(q, sideToMove));
    }
    addThreatTerms(q, pawn, score);
    return score;
}

int16_t scorePawn(int q, int sideToMove) {
    return scoringSide == white ? pawnScore<white>(q, sideToMove) : pawnScore<black>(q, sideToMove);
}

[[gnu::always_inline]] static inline int16_t knightScore(int q) {
    int16_t score = knightTable[scoringSide][q];
    addThreatTerms(q, knight, score);
    return score;
}

// The slider's lines are scanned from the square sets, all at once. On each
// line the scan runs over the empty squares to the first piece; past a pawn or
// a king it stops there, past any other piece it goes on to the second piece
// (a pin or an x-ray when that is an enemy piece worth more than the slider or
// undefended). So the squares reached are the slider's attacks with the first
// pieces that are neither pawns nor kings taken off the board. Every square it
// reaches adds its king-zone value, every empty one counts as a move.
// The scan for a slider of kind, its lines known when compiled; kept in line in
// each piece's score, where the call would cost a tenth of the scan.
template <int kind>
[[gnu::always_inline]] static inline void scanLines(int q, int16_t& score, int16_t& mobility) {
    const uint64_t occupied = pieceSquares[white][0] | pieceSquares[black][0];
    const uint64_t stoppers = pieceSquares[white][pawn] | pieceSquares[black][pawn] |
                              pieceSquares[white][king] | pieceSquares[black][king];
    const uint64_t firstMet = slidingAttacks(kind, q, occupied) & occupied;
    const uint64_t reached = slidingAttacks(kind, q, occupied & ~(firstMet & ~stoppers));
    int sum = score;
    // The second pieces that are the enemy's, each with the first piece before it.
    for (uint64_t seconds = reached & ~firstMet & pieceSquares[enemySide()][0]; seconds != 0;
         seconds &= seconds - 1) {
        const int second = std::countr_zero(seconds);
        const int first = std::countr_zero(squaresBetween(q, second) & occupied);
        sum += pinOrXray(first, second, kind);
    }
    for (uint64_t zone = reached & kingZoneSquares[scoringSide]; zone != 0; zone &= zone - 1) {
        sum += kingZoneValue;
    }
    score = int16_t(sum);
    mobility = int16_t(std::popcount(reached & ~occupied));
}

void scanSlider(int q, int16_t& score, int16_t& mobility) {
    switch (squarePiece[q]) {
        case bishop:
            scanLines<bishop>(q, score, mobility);
            break;
        case rook:
            scanLines<rook>(q, score, mobility);
            break;
        default:
            scanLines<queen>(q, score, mobility);
            break;
    }
}

[[gnu::always_inline]] static inline int16_t bishopScore(int q) {
    int16_t score = bishopTable[scoringSide][q];
    int16_t mobility;
    scanLines<bishop>(q, score, mobility);
    score = int16_t(score + lookUp(bishopMobility, mobility));
    addThreatTerms(q, bishop, score);
    return score;
}

[[gnu::always_inline]] static inline int16_t rookScore(int q) {
    const int f = q & 7;
    const int enemyKing = pieceRoster[enemySide()][0];
    int16_t score = rookStageBonus;
    int16_t mobility;
    scanLines<rook>(q, score, mobility);
    score = int16_t(score + lookUp(rookMobility, mobility));
    if (pawnCount[scoringSide][f] == 0) score = int16_t(score + rookHalfOpenFileBonus);
    if (pawnCount[enemySide()][f] == 0) score = int16_t(score + rookOpenFileBonus);
    if (pawnMaterial[enemySide()] > 100 && (q >> 3) == seventhRow[scoringSide]) {
        score = int16_t(score + 10);
    }
    if (gameStage > 2) score = int16_t(score + 14 - manhattanDistance[q][enemyKing]);
    addThreatTerms(q, rook, score);
    return score;
}

[[gnu::always_inline]] static inline int16_t queenScore(int q) {
    const int enemyKing = pieceRoster[enemySide()][0];
    int16_t score = kingDistance[q][enemyKing] < 3 ? 12 : 0;
    if (gameStage > 2) score = int16_t(score + 14 - manhattanDistance[q][enemyKing]);
    addThreatTerms(q, queen, score);
    return score;
}

[[gnu::always_inline]] static inline void kingSafetyScan(int q, int16_t& score) {
    const int w = kingSafetyWeight;
    int weak = 0;
    if (bishopCount[enemySide()] || queenCount[enemySide()]) {
        weak += countWeakSquares(q, bishop, 0x1000 | 0x0200, score);
    }
    if (rookCount[enemySide()] || queenCount[enemySide()]) {
        weak += countWeakSquares(q, rook, 0x0400 | 0x0200, score);
    }
    if (knightCount[enemySide()]) weak += countWeakSquares(q, knight, 0x2000, score);
    int sum = score + lookUp(kingThreatPenalty, weak * w / 16);

    // The squares next to the king: a pawn shield, and squares the enemy holds.
    const uint8_t* around = nextDirection[king][q];
    int held = 0;
    bool shield = false;
    for (int u = around[q]; u != q; u = around[u]) {
        if (squarePiece[u] == pawn) shield = true;
        const int own = ownWord(u), enemy = enemyWord(u);
        if (enemy > own) {
            ++held;
            if ((enemy & 0x0200) && enemy > 0x0201 && own < 0x0200) sum -= 4 * w;
        }
    }
    if (!shield) sum -= w;
    if (held > 1) sum -= w;
    score = int16_t(sum);
}

void scanKingSafety(int q, int16_t& score) {
    kingSafetyScan(q, score);
}

[[gnu::always_inline]] static inline int16_t kingScore(int q) {
    int16_t score = kingTable[scoringSide][q];
    if (kingSafetyWeight > 0 && (minorsDeveloped[enemySide()] || gameStage > 0)) {
        kingSafetyScan(q, score);
    }
    if (hasCastled[scoringSide]) {
        score = int16_t(score + castledBonus);
    } else if (squareMoves[kingHome[scoringSide]] != 0) {
        score = int16_t(score + kingMovedPenalty);
    }
    const int f = q & 7;
    auto examineFile = [&score](int file) {
        if (pawnCount[scoringSide][file] == 0) score = int16_t(score + kingOpenFilePenalty);
        if (pawnCount[enemySide()][file] == 0) score = int16_t(score + kingHalfOpenFilePenalty);
    };
    examineFile(f);
    for (const int8_t* file = kingNeighbourFiles[f]; *file >= 0; ++file) examineFile(*file);
    addThreatTerms(q, king, score);
    return score;
}

// The scores of the pieces but the pawns; the search's evaluation has them in line.
int16_t scoreKnight(int q) {
    return knightScore(q);
}

int16_t scoreBishop(int q) {
    return bishopScore(q);
}

int16_t scoreRook(int q) {
    return rookScore(q);
}

int16_t scoreQueen(int q) {
    return queenScore(q);
}

int16_t scoreKing(int q) {
    return kingScore(q);
}

int16_t scorePiece(int q, int sideToMove) {
    switch (squarePiece[q]) {
        case pawn:
            return scorePawn(q, sideToMove);
        case knight:
            return scoreKnight(q);
        case bishop:
            return scoreBishop(q);
        case rook:
            return scoreRook(q);
        case queen:
            return scoreQueen(q);
        case king:
            return scoreKing(q);
        default:
            return 0;
    }
}

// Scores each piece on the squares with scorer, keeps its value in squareValue and
// returns the sum. The pieces of one side are scored kind by kind: the sum does
// not depend on the order.
template <typename Scorer>
[[gnu::always_inline]] static inline int16_t scoreEach(uint64_t squares, Scorer scorer) {
    int16_t sum = 0;
    for (; squares != 0; squares &= squares - 1) {
        const int q = std::countr_zero(squares);
        const int16_t value = scorer(q);
        sum = int16_t(sum + value);
        squareValue[q] = value;
    }
    return sum;
}

// The sum of the scores of the pieces of side own, with side to move.
template <int own>
[[gnu::always_inline]] static inline int16_t scoreSide(int side) {
    scoringSide = own;
    const uint64_t* pieces = pieceSquares[own];
    return int16_t(scoreEach(pieces[pawn], [side](int q) { return pawnScore<own>(q, side); }) +
                   scoreEach(pieces[knight], knightScore) + scoreEach(pieces[bishop], bishopScore) +
                   scoreEach(pieces[rook], rookScore) + scoreEach(pieces[queen], queenScore) +
                   scoreEach(pieces[king], kingScore));
}

// Pulls a lead without pawns toward zero: a minor piece cannot win, and a small
// lead with pieces only is worth half.
static int16_t drawishLead(int16_t lead, int side) {
    if (pieceMaterial[side] < 550) return 0;
    if (engineEndings && onlyBishopsOfOneColour(side)) return 0;
    return lead < 550 ? int16_t(lead / 2) : lead;
}

// The scoring of both sides in line, built once for each processor class below.
[[gnu::always_inline]] static inline void scoreBothSides(int side, int16_t& score) {
    const int other = opposingSide[side];
    refreshStageWeights();
    int16_t sum[2] = {0, 0};
    sum[white] = scoreSide<white>(side);
    sum[black] = scoreSide<black>(side);
    if (hungCount[side] > 1) sum[side] = int16_t(sum[side] + multipleHungPenalty);
    if (hungCount[other] > 1) sum[other] = int16_t(sum[other] + multipleHungPenalty);

    int16_t result = int16_t(sum[side] - sum[other] + material[side] - material[other] + 10);
    if (randomness != 0) result = int16_t(result + int(nextRandom()) % randomness);
    if (result > 0 && pawnMaterial[side] == 0) result = drawishLead(result, side);
    if (result < 0 && pawnMaterial[other] == 0)
        result = int16_t(-drawishLead(int16_t(-result), other));
    if (material[other] == 1200 && pieceMaterial[side] > 355) result = int16_t(result + 200);
    if (material[side] == 1200 && pieceMaterial[other] > 355) result = int16_t(result - 200);
    if (engineEndings && (material[white] == 1200 || material[black] == 1200))
        result = heldRookPawnScore(result);
    score = result;
}

// The slider scans count their moves with a population count: built once for
// processors with the population-count instruction and once for every
// processor, the one for the running processor chosen when the program starts
// (as the move generator's lead pass does).
static void scorePiecesPortable(int side, int16_t& score) {
    scoreBothSides(side, score);
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("popcnt")]] static void scorePiecesCountingInOne(int side, int16_t& score) {
    scoreBothSides(side, score);
}

static void (*const scorePiecesHere)(int, int16_t&) = hasPopulationCount()
                                                          ? scorePiecesCountingInOne
                                                          : scorePiecesPortable;
#else
static void (*const scorePiecesHere)(int, int16_t&) = scorePiecesPortable;
#endif

void scorePieces(int side, int16_t& score) {
    scorePiecesHere(side, score);
}
