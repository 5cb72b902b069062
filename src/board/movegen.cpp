// Move generation with ordering scores, the castling test and the attack test.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "board/board.h"
#include "board/squaresets.h"

constinit thread_local MoveNode moveTree[moveTreeSize + maxMovesPerPosition] = {};
constinit thread_local int16_t plyFirstNode[maxPly + 2];
constinit thread_local int16_t preferredMove;
constinit thread_local int16_t mateKiller[maxPly];
constinit thread_local int16_t killer1[maxPly];
constinit thread_local int16_t killer2[maxPly];
constinit thread_local int16_t killer3[maxPly];
constinit thread_local uint8_t historyTable[2][64][64];
constinit thread_local int16_t lastToSquare;

namespace {

// The ordering bonus of a move that matches one of the five comparison moves of
// its ply, the first match counting: the preferred move (or the mate killer),
// the three killers of the ply and the first killer two plies up.
constexpr int16_t hintBonus[5] = {2000, 60, 50, 40, 30};

// By side: the row of a square passed over by a double step of the other side's pawn, the only
// en passant square that side may take on.
constexpr int enPassantRow[2] = {5, 2};

static_assert(quietScoreCeiling == UINT8_MAX + hintBonus[1]);

// The bonuses of a pawn's move to the last row, one move per promotion kind in
// the list's order, and of its move to the row before it.
constexpr int16_t promotionKind[4] = {queen, knight, rook, bishop};
constexpr int16_t promotionBonus[4] = {800, 600, 550, 500};
constexpr int pawnThreatBonus = 600;

// One move list as it is generated: where the next move goes and what orders
// the moves. Kept in locals so that the generation loops hold it in registers.
struct ListBuilder {
    MoveNode* next;
    int16_t hint[5];
    // The squares the comparison moves go to: a move to any other square
    // matches none of them.
    uint64_t hintTargets;
    const uint8_t (*history)[64];  // the mover's history counters by from, to
    int16_t lastTo;                // where the last move went: retaking there is first
    int16_t enPassant;             // the en passant square
};

ListBuilder startList(int side, int ply, int16_t preferred = preferredMove,
                      int16_t lastTo = lastToSquare, int16_t enPassant = enPassantSquare) {
    ListBuilder list;
    list.next = moveTree + plyFirstNode[ply];
    list.lastTo = lastTo;
    list.enPassant = enPassant;
    list.hint[0] = preferred != 0 ? preferred : mateKiller[ply];
    list.hint[1] = killer1[ply];
    list.hint[2] = killer2[ply];
    list.hint[3] = killer3[ply];
    list.hint[4] = ply > 2 ? killer1[ply - 2] : 0;
    list.hintTargets = 0;
    for (const int16_t word : list.hint) list.hintTargets |= uint64_t(1) << (word & 63);
    list.history = historyTable[side];
    return list;
}

void finishList(const ListBuilder& list, int ply) {
    plyFirstNode[ply + 1] = int16_t(list.next - moveTree);
}

inline void writeNode(MoveNode* node, int from, int to, int score, int flags) {
    *node = MoveNode{int16_t(from), int16_t(to), int16_t(score), 0, int16_t(flags)};
}

inline void appendNode(ListBuilder& list, int from, int to, int score, int flags) {
    writeNode(list.next++, from, to, score, flags);
}

// The ordering score every move starts from: its comparison-move bonus and its
// history count.
inline int baseScore(const ListBuilder& list, int from, int to) {
    int score = list.history[from][to];
    if (list.hintTargets & (uint64_t(1) << to)) {
        const int16_t word = moveWordOf(from, to);
        for (int i = 0; i < 5; ++i) {
            if (word == list.hint[i]) return score + hintBonus[i];
        }
    }
    return score;
}

// The ordering bonus of taking the piece on to with a piece of kind: the taken
// piece's value less the taker's kind, and more for retaking on the square
// the last move went to.
inline int captureBonus(const ListBuilder& list, int to, int kind) {
    return (to == list.lastTo ? 500 : 0) + pieceValue[squarePiece[to]] - kind;
}

// A move of a piece other than a pawn; a capture when the target is occupied.
inline void addPieceMove(ListBuilder& list, int from, int to, int kind, int flags) {
    int score = baseScore(list, from, to);
    if (squareSide[to] != neutral) score += captureBonus(list, to, kind);
    appendNode(list, from, to, score - orderingOffset, flags);
}

// A pawn move: four promotions on the last row, a threat on the row before it.
[[gnu::always_inline]] inline void addPawnMove(ListBuilder& list, int from, int to, int flags) {
    int score = baseScore(list, from, to);
    if (squareSide[to] != neutral) score += captureBonus(list, to, pawn);
    const int row = to >> 3;
    if (row == 0 || row == 7) {
        for (int n = 0; n < 4; ++n) {
            appendNode(list, from, to, score + promotionBonus[n] - orderingOffset,
                       flags | promoteFlag | promotionKind[n]);
        }
        return;
    }
    if (row == 1 || row == 6) {
        flags |= pawnThreatFlag;
        score += pawnThreatBonus;
    }
    appendNode(list, from, to, score - orderingOffset, flags);
}

// The moves of a bishop, rook or queen on q: each line in the order of the
// piece's rays, its empty squares nearest first, then the first piece on it when
// that is an enemy's.
template <int kind>
void addSlidingMoves(ListBuilder& list, int q, uint64_t own, uint64_t enemy) {
    const uint64_t occupied = own | enemy;
#pragma GCC unroll 8
    for (int d = firstLineOf(kind); d <= lastLineOf(kind); ++d) {
        const uint64_t reached = lineAttacks(d, q, occupied);
        for (uint64_t empty = reached & ~occupied; empty != 0;) {
            const int c = nearestSquare(d, empty);
            empty &= ~(uint64_t(1) << c);
            appendNode(list, q, c, baseScore(list, q, c) - orderingOffset, 0);
        }
        if (const uint64_t taken = reached & enemy; taken != 0) {
            const int c = std::countr_zero(taken);
            appendNode(list, q, c,
                       baseScore(list, q, c) + captureBonus(list, c, kind) - orderingOffset,
                       captureFlag);
        }
    }
}

void addMoves(ListBuilder& list, int q, int side, int xside) {
    const int k = squarePiece[q];
    const int t = moveTypeOf[side][k];
    if (k == pawn) {
        int c = nextSquare[t][q][q];
        if (squareSide[c] == neutral) {
            addPawnMove(list, q, c, 0);
            c = nextSquare[t][q][c];
            if (squareSide[c] == neutral) addPawnMove(list, q, c, 0);
        }
        c = nextDirection[t][q][q];
        for (int n = 0; n < 2; ++n) {
            if (squareSide[c] == xside)
                addPawnMove(list, q, c, captureFlag);
            else if (c == list.enPassant && (c >> 3) == enPassantRow[side])
                addPawnMove(list, q, c, captureFlag | enPassantFlag);
            c = nextDirection[t][q][c];
        }
        return;
    }
    const uint64_t enemy = pieceSquares[xside][0];
    if (!slides[k]) {
        // A knight's or king's squares: an empty one a move, an enemy's a capture.
        const uint8_t* direction = nextDirection[t][q];
        int c = direction[q];
        do {
            const int occupant = squareSide[c];
            if (occupant == neutral) {
                appendNode(list, q, c, baseScore(list, q, c) - orderingOffset, 0);
            } else if (occupant == xside) {
                appendNode(list, q, c,
                           baseScore(list, q, c) + captureBonus(list, c, k) - orderingOffset,
                           captureFlag);
            }
            c = direction[c];
        } while (c != q);
        return;
    }
    if (k == bishop)
        addSlidingMoves<bishop>(list, q, pieceSquares[side][0], enemy);
    else if (k == rook)
        addSlidingMoves<rook>(list, q, pieceSquares[side][0], enemy);
    else
        addSlidingMoves<queen>(list, q, pieceSquares[side][0], enemy);
}

// The capture of the piece on to by a piece of kind from from, scored by the
// victim's value and the value it has on its square, less the taker's kind.
inline MoveNode* addCapture(MoveNode* next, int from, int to, int kind) {
    writeNode(next, from, to, pieceValue[squarePiece[to]] + squareValue[to] - kind, captureFlag);
    return next + 1;
}

// A pawn of side on the row before the last: its captures, then its step
// forward, each made a queen.
MoveNode* addPromotions(MoveNode* next, int side, int q) {
    const int t = moveTypeOf[side][pawn];
    const int xside = opposingSide[side];
    int c = nextDirection[t][q][q];
    for (int n = 0; n < 2; ++n) {
        if (squareSide[c] == xside)
            writeNode(next++, q, c, 1100, captureFlag | promoteFlag | queen);
        c = nextDirection[t][q][c];
    }
    c = nextSquare[t][q][q];
    if (squareSide[c] == neutral) writeNode(next++, q, c, 1100, promoteFlag | queen);
    return next;
}

// The captures of the piece of kind on q of the squares in targets, in the
// order of the piece's rays: a line at a time for a sliding piece (one capture
// a line), along its move table's chain for the others.
MoveNode* addCaptures(MoveNode* next, int q, int kind, int type, uint64_t targets) {
    if ((targets & (targets - 1)) == 0) return addCapture(next, q, std::countr_zero(targets), kind);
    if (slides[kind]) {
        for (int d = firstLineOf(kind); d <= lastLineOf(kind); ++d) {
            const uint64_t onLine = targets & lineTable.ray[d][q];
            if (onLine != 0) next = addCapture(next, q, std::countr_zero(onLine), kind);
        }
        return next;
    }
    const uint8_t* direction = nextDirection[type][q];
    for (int c = direction[q]; c != q; c = direction[c]) {
        if (targets & (uint64_t(1) << c)) next = addCapture(next, q, c, kind);
    }
    return next;
}

// The pieces of one side with a capture, and the pawns about to promote (they
// may step forward), with what each may take, by roster slot.
struct Takers {
    uint64_t targets[16];         // the enemy pieces the piece in each slot may take
    uint32_t slots = 0;           // the slots of all these pieces
    uint32_t promotionSlots = 0;  // the slots of the pawns about to promote

    void keep(int q, uint64_t taken) {
        const int slot = rosterSlot[q];
        targets[slot] = taken;
        slots |= uint32_t(1) << slot;
    }
};

// The pieces a bishop, rook or queen of kind on each square of pieces may take:
// the first piece on each of its lines, when it is an enemy's. The lines on an
// empty board are asked first, as most pieces have no enemy piece on them.
template <int kind>
inline void keepSlidingTargets(Takers& takers, uint64_t pieces, uint64_t occupied, uint64_t enemy) {
    for (; pieces != 0; pieces &= pieces - 1) {
        const int q = std::countr_zero(pieces);
        if ((reachTable.squares[kind][q] & enemy) == 0) continue;
        if (const uint64_t taken = slidingAttacks(kind, q, occupied) & enemy; taken != 0)
            takers.keep(q, taken);
    }
}

// The takers of side, found a kind at a time.
inline void findTakers(Takers& takers, int side) {
    const int xside = opposingSide[side];
    const uint64_t* own = pieceSquares[side];
    const uint64_t enemy = pieceSquares[xside][0];
    const uint64_t occupied = own[0] | enemy;
    const uint64_t promoting = own[pawn] & (uint64_t(0xFF) << (8 * seventhRow[side]));
    for (uint64_t set = promoting; set != 0; set &= set - 1)
        takers.promotionSlots |= uint32_t(1) << rosterSlot[std::countr_zero(set)];
    takers.slots = takers.promotionSlots;
    // A pawn of side takes on a square from where a pawn of the other side there would take.
    const int pawnType = moveTypeOf[side][pawn];
    for (uint64_t set = own[pawn] & ~promoting &
                        (pawnCapturesWest(xside, enemy) | pawnCapturesEast(xside, enemy));
         set != 0; set &= set - 1) {
        const int q = std::countr_zero(set);
        takers.keep(q, reachTable.squares[pawnType][q] & enemy);
    }
    for (uint64_t set = own[knight]; set != 0; set &= set - 1) {
        const int q = std::countr_zero(set);
        if (const uint64_t taken = reachTable.squares[knight][q] & enemy; taken != 0)
            takers.keep(q, taken);
    }
    keepSlidingTargets<bishop>(takers, own[bishop], occupied, enemy);
    keepSlidingTargets<rook>(takers, own[rook], occupied, enemy);
    keepSlidingTargets<queen>(takers, own[queen], occupied, enemy);
    const int kingSquare = pieceRoster[side][0];
    if (const uint64_t taken = reachTable.squares[king][kingSquare] & enemy; taken != 0)
        takers.keep(kingSquare, taken);
}

}  // namespace

namespace {

// Whether castling of side's king from kf to kt passes what the board shows
// without an attack test: the king at home, the rook on its corner and the
// squares between them empty. castlingMove's test asks it again and more; these
// are asked first because they fail most often and cost least.
inline bool castlingPathClear(int side, int kf, int kt) {
    if (kf != kingHome[side]) return false;
    const int rf = kt > kf ? kf + 3 : kf - 4;
    const uint64_t occupied = pieceSquares[white][0] | pieceSquares[black][0];
    return (pieceSquares[side][rook] >> rf & 1) != 0 && (squaresBetween(kf, rf) & occupied) == 0;
}

// Whether side's king on kf may castle to kt, as castlingMove tests it.
inline bool mayCastle(int side, int kf, int kt) {
    return castlingPathClear(side, kf, kt) && castlingAllowed(side, kf, kt);
}

// The full-width list of side from its roster (slot 0 the king) taken from the
// last slot down: each piece's moves in addMoves' order, castling last.
void generateList(ListBuilder& list, int side, const int16_t* roster, int rosterTop) {
    const int xside = opposingSide[side];
    for (int i = rosterTop; i >= 0; --i) addMoves(list, roster[i], side, xside);
    if (hasCastled[side] == 0) {
        const int kf = roster[0];
        if (mayCastle(side, kf, kf + 2)) addPieceMove(list, kf, kf + 2, king, castleFlag);
        if (mayCastle(side, kf, kf - 2)) addPieceMove(list, kf, kf - 2, king, castleFlag);
    }
}

// The index of each knight and king step in its rays' order (the order of its
// moves in the list), by the step's square difference.
struct StepOrder {
    int8_t index[2][35];  // knight, king; square difference + 17
};

constexpr StepOrder makeStepOrder() {
    StepOrder order{};
    const int centre = mailboxIndex(5, 4);
    for (int d = 0; d < 8; ++d) {
        for (int piece = 0; piece < 2; ++piece) {
            const int offset = rayOffset[piece == 0 ? knight : king][d];
            const int step = mailboxSquare.square[centre + offset] - mailboxSquare.square[centre];
            order.index[piece][step + 17] = int8_t(d);
        }
    }
    return order;
}
constexpr StepOrder stepOrder = makeStepOrder();

constexpr uint64_t rowSquares(int row) {
    return uint64_t(0xFF) << (8 * row);
}
constexpr uint64_t fileA = 0x0101010101010101, fileH = fileA << 7;
// A pawn move to one of them promotes, or threatens to.
constexpr uint64_t lastRows = rowSquares(0) | rowSquares(7);
constexpr uint64_t loudRows = lastRows | rowSquares(1) | rowSquares(6);

// The best loud move met so far. Its key orders the moves as the list's first pick
// does: the higher score first, and of equal scores the one generated first (the
// higher roster slot, then the earlier of the piece's moves).
struct LeadCandidate {
    int key;
    int from;
    int to;
    int flags;
};

// index: the place of the move among its piece's moves.
inline void consider(LeadCandidate& lead, int from, int to, int score, int flags, int index) {
    const int key = score << 8 | rosterSlot[from] << 4 | (15 - index);
    if (key > lead.key) lead = LeadCandidate{key, from, to, flags};
}

// Whether a move with this bonus over its base score (history and killer bonus,
// at most the quiet ceiling) may outscore the best so far, or tie with it.
inline bool mayLead(const LeadCandidate& lead, int bonus) {
    return bonus + quietScoreCeiling >= lead.key >> 8;
}

// A pawn move scored as addPawnMove scores it; of a promotion only the queen's,
// which outscores the three after it.
inline void considerPawnMove(const ListBuilder& list, LeadCandidate& lead, int from, int to,
                             int flags, int index) {
    int bonus = squareSide[to] != neutral ? captureBonus(list, to, pawn) : 0;
    const uint64_t bit = uint64_t(1) << to;
    if (bit & lastRows) {
        bonus += promotionBonus[0];
        flags |= promoteFlag | promotionKind[0];
    } else if (bit & loudRows) {
        bonus += pawnThreatBonus;
        flags |= pawnThreatFlag;
    }
    if (mayLead(lead, bonus))
        consider(lead, from, to, baseScore(list, from, to) + bonus, flags, index);
}

// The pawns' loud moves: promotions, moves to the row before the last, captures.
// Their moves counted as the list has them: a promotion four times.
int considerPawnMoves(const ListBuilder& list, LeadCandidate& lead, int side, uint64_t enemy,
                      uint64_t empty) {
    const uint64_t pawns = pieceSquares[side][pawn];
    // By the place of the move among the pawn's: its step, its double step, its
    // capture along its first capturing ray, then along the second.
    uint64_t steps, doubleSteps, firstTakes, secondTakes;
    int stepFrom, firstFrom, secondFrom;  // from the square reached to the pawn's
    if (side == white) {
        steps = (pawns << 8) & empty;
        doubleSteps = ((steps & rowSquares(2)) << 8) & empty;
        firstTakes = ((pawns & ~fileA) << 7) & enemy;
        secondTakes = ((pawns & ~fileH) << 9) & enemy;
        stepFrom = -8, firstFrom = -7, secondFrom = -9;
    } else {
        steps = (pawns >> 8) & empty;
        doubleSteps = ((steps & rowSquares(5)) >> 8) & empty;
        firstTakes = ((pawns & ~fileH) >> 7) & enemy;
        secondTakes = ((pawns & ~fileA) >> 9) & enemy;
        stepFrom = 8, firstFrom = 7, secondFrom = 9;
    }
    for (uint64_t set = steps & loudRows; set != 0; set &= set - 1) {
        const int to = std::countr_zero(set);
        considerPawnMove(list, lead, to + stepFrom, to, 0, 0);
    }
    for (uint64_t set = firstTakes; set != 0; set &= set - 1) {
        const int to = std::countr_zero(set);
        considerPawnMove(list, lead, to + firstFrom, to, captureFlag, 2);
    }
    for (uint64_t set = secondTakes; set != 0; set &= set - 1) {
        const int to = std::countr_zero(set);
        considerPawnMove(list, lead, to + secondFrom, to, captureFlag, 3);
    }
    int count = std::popcount(steps) + std::popcount(doubleSteps) + std::popcount(firstTakes) +
                std::popcount(secondTakes);
    if ((steps | firstTakes | secondTakes) & lastRows) {
        count += 3 * (std::popcount(steps & lastRows) + std::popcount(firstTakes & lastRows) +
                      std::popcount(secondTakes & lastRows));
    }
    // The en passant capture, on an empty square: no capture bonus.
    const int ep = list.enPassant;
    if ((ep >> 3) == enPassantRow[side] && squareSide[ep] != opposingSide[side]) {
        const uint64_t takers =
            reachTable.squares[moveTypeOf[opposingSide[side]][pawn]][ep] & pawns;
        count += std::popcount(takers);
        for (uint64_t set = takers; set != 0; set &= set - 1) {
            const int from = std::countr_zero(set);
            const int index = ep + secondFrom == from ? 3 : 2;
            considerPawnMove(list, lead, from, ep, captureFlag | enPassantFlag, index);
        }
    }
    return count;
}

// The captures of the knights or the king of side, with their moves counted.
template <int kind>
int considerStepCaptures(const ListBuilder& list, LeadCandidate& lead, int side, uint64_t enemy) {
    const uint64_t own = pieceSquares[side][0];
    const int8_t* order = stepOrder.index[kind == knight ? 0 : 1] + 17;
    int count = 0;
    for (uint64_t pieces = pieceSquares[side][kind]; pieces != 0; pieces &= pieces - 1) {
        const int q = std::countr_zero(pieces);
        const uint64_t reach = reachTable.squares[kind][q];
        count += std::popcount(reach & ~own);
        for (uint64_t set = reach & enemy; set != 0; set &= set - 1) {
            const int c = std::countr_zero(set);
            const int bonus = captureBonus(list, c, kind);
            if (mayLead(lead, bonus))
                consider(lead, q, c, baseScore(list, q, c) + bonus, captureFlag, order[c - q]);
        }
    }
    return count;
}

// The captures of the bishops, rooks or queens of side, with their moves counted.
template <int kind>
int considerSlidingCaptures(const ListBuilder& list, LeadCandidate& lead, int side,
                            uint64_t enemy) {
    const uint64_t own = pieceSquares[side][0];
    int count = 0;
    for (uint64_t pieces = pieceSquares[side][kind]; pieces != 0; pieces &= pieces - 1) {
        const int q = std::countr_zero(pieces);
        const uint64_t attacks = slidingAttacks(kind, q, own | enemy);
        count += std::popcount(attacks & ~own);
        for (uint64_t set = attacks & enemy; set != 0; set &= set - 1) {
            const int c = std::countr_zero(set);
            const int bonus = captureBonus(list, c, kind);
            if (mayLead(lead, bonus))
                consider(lead, q, c, baseScore(list, q, c) + bonus, captureFlag,
                         lineTable.direction[q][c]);
        }
    }
    return count;
}

}  // namespace

void MoveList(int side, int ply) {
    ListBuilder list = startList(side, ply);
    generateList(list, side, pieceRoster[side], rosterSize[side]);
    finishList(list, ply);
}

namespace {

[[gnu::always_inline]] inline bool placeLead(int side, int ply) {
    if (preferredMove != 0 || mateKiller[ply] != 0) return false;
    const ListBuilder list = startList(side, ply);
    const uint64_t enemy = pieceSquares[opposingSide[side]][0];
    const uint64_t empty = ~(pieceSquares[side][0] | enemy);
    // Only a move above the quiet ceiling is taken.
    LeadCandidate lead{((quietScoreCeiling + 1) << 8) - 1, 0, 0, 0};
    int count = considerPawnMoves(list, lead, side, enemy, empty);
    count += considerStepCaptures<knight>(list, lead, side, enemy);
    count += considerSlidingCaptures<bishop>(list, lead, side, enemy);
    count += considerSlidingCaptures<rook>(list, lead, side, enemy);
    count += considerSlidingCaptures<queen>(list, lead, side, enemy);
    count += considerStepCaptures<king>(list, lead, side, enemy);
    if (lead.key < (quietScoreCeiling + 1) << 8) return false;
    // Castling as the list tests it; a king that has left its home or moved may not.
    const int kf = pieceRoster[side][0];
    if (hasCastled[side] == 0 && kf == kingHome[side] && squareMoves[kf] == 0) {
        count += castlingCount(side, kf);
    }
    const int first = plyFirstNode[ply];
    writeNode(moveTree + first, lead.from, lead.to, (lead.key >> 8) - orderingOffset, lead.flags);
    plyFirstNode[ply + 1] = int16_t(first + count);
    return true;
}

// placeLead counts the moves a dozen times a call: built once for processors with
// the population-count instruction, which counts a square set in one instruction,
// and once for every processor; the one for the running processor is chosen when
// the program starts, so that the program stays portable. Other processors than
// the x86 ones take the one version their compiler builds.
bool placeLeadPortable(int side, int ply) {
    return placeLead(side, ply);
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("popcnt")]] bool placeLeadCountingInOne(int side, int ply) {
    return placeLead(side, ply);
}

bool (*const placeLeadHere)(int, int) = hasPopulationCount() ? placeLeadCountingInOne
                                                             : placeLeadPortable;
#else
bool (*const placeLeadHere)(int, int) = placeLeadPortable;
#endif

}  // namespace

bool placeLeadMove(int side, int ply) {
    return placeLeadHere(side, ply);
}

void keepListInputs(int side, ListInputs& inputs) {
    std::copy_n(pieceRoster[side], 16, inputs.roster);
    inputs.rosterTop = rosterSize[side];
    inputs.preferred = preferredMove;
    inputs.lastTo = lastToSquare;
    inputs.enPassant = enPassantSquare;
}

void MoveListFrom(int side, int ply, const ListInputs& inputs) {
    ListBuilder list = startList(side, ply, inputs.preferred, inputs.lastTo, inputs.enPassant);
    generateList(list, side, inputs.roster, inputs.rosterTop);
    finishList(list, ply);
}

void CaptureList(int side, int ply) {
    Takers takers;
    findTakers(takers, side);
    // Written in roster order.
    MoveNode* next = moveTree + plyFirstNode[ply];
    for (uint32_t slots = takers.slots; slots != 0; slots &= slots - 1) {
        const int slot = std::countr_zero(slots);
        const int q = pieceRoster[side][slot];
        if (takers.promotionSlots >> slot & 1) {
            next = addPromotions(next, side, q);
            continue;
        }
        const int k = squarePiece[q];
        next = addCaptures(next, q, k, moveTypeOf[side][k], takers.targets[slot]);
    }
    plyFirstNode[ply + 1] = int16_t(next - moveTree);
}

int squareAttacked(int q, int side) {
    return attackedBy(q, side) ? 1 : 0;
}
