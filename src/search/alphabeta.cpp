// The alpha-beta search: one negamax routine for the full-width plies and the
// capture search below them, with the depth extensions, repetition and
// fifty-move draws, the transposition lookups and the move-ordering updates.
#include <algorithm>
#include <climits>
#include <cstring>

#include "board/makemove.h"
#include "eval/eval.h"
#include "eval/evaluate.h"
#include "platform/platform.h"
#include "search/search.h"

constinit thread_local uint32_t nodeCount;
bool modernSearch;
bool leadBeforeList = true;
constinit thread_local int16_t captureAtPly[maxPly];
constinit thread_local int16_t pawnThreatAtPly[maxPly];
constinit thread_local int16_t moveScoreAtPly[maxPly];
constinit thread_local int16_t fiftyMoveStart;

namespace {

// By ply: how many plies shallower than its length the line to the node is
// searched, by late-move reductions and passes (the modern search only). Where
// the classic rules place the frontier by the ply (the full evaluation, futility
// in the capture search, the frontier extensions), a node counts as deep as it
// would stand on its line searched in full.
int16_t reducedPlies[maxPly];

// The score change of the move just made, left by applyMove for the evaluation
// of the reply node.
int16_t incrementalScore;

// A draw is worth the contempt to the computer, but never a mate: its score stays
// clear of the mate range and of what the depth bonuses add on the way to the root.
constexpr int16_t drawScoreLimit = 8000;

int16_t drawScore(int side) {
    const int16_t worth = std::clamp<int16_t>(contempt, -drawScoreLimit, drawScoreLimit);
    return side == computer ? worth : int16_t(-worth);
}

// By ply: whether the position is drawn by repetition. One that stood before on the
// line from the root (the root included) is, as the line could go round again; one
// that stood only before the root is at its third occurrence.
bool repeatedAtPly[maxPly];

// Whether neither side has the material to mate: bare kings, or a single knight or
// bishop beside them (no two pieces are worth as little as one bishop).
bool mateImpossible() {
    if (pawnMaterial[white] + pawnMaterial[black] != 0) return false;
    return material[white] + material[black] - 2 * pieceValue[king] <= pieceValue[bishop];
}

// Whether side's move has mated: the opponent is in check and has no legal move.
bool hasMated(int side) {
    const int other = opposingSide[side];
    return squareAttacked(pieceRoster[other][0], side) && countLegalMoves(other) == 0;
}

// What a move of the line changes in where the counts of the line start: after a
// capture or a pawn move the fifty-move count starts again, and no position before
// it (nor before a castling) can stand on the board again.
struct LineCounts {
    int16_t irreversible;
    int16_t fiftyStart;
};

void restartLineCounts(const MoveNode& node) {
    if ((node.flags & (captureFlag | promoteFlag)) != 0 || squarePiece[node.to] == pawn) {
        fiftyMoveStart = gameLogLength;
        lastIrreversiblePly = gameLogLength;
    } else if (node.flags & castleFlag) {
        lastIrreversiblePly = gameLogLength;
    }
}

// Whether the modern search extends every check by a ply. Against a bare king
// it does not: there the queen or rook has a check on almost every move, and
// lines of checks that cost no depth would crowd out the king's approach that
// the mate needs.
bool extendsEveryCheck(int loneKing) {
    return modernSearch && loneKing == 0;
}

// Remaining depth after the extensions: checks, a pawn reaching the seventh
// rank, recaptures inside the window; at the capture frontier also hanging
// pieces and a run of checks by different pieces. The classic search answers a
// check at least two plies deep; the modern one, whose reductions leave many
// lines short, searches every check a ply deeper, except against a bare king.
int extendedDepth(int side, int ply, int depth, int alpha, int beta, int score, int inCheck,
                  int loneKing) {
    const int shapePly = ply + reducedPlies[ply];
    if (depth > 0) {
        if (inCheck) return extendsEveryCheck(loneKing) ? depth + 1 : std::max(depth, 2);
        if (pawnThreatAtPly[ply - 1] != 0) return depth + 1;
        if (playFlags.recaptureExtension && alpha < score && score < beta && ply > 2 &&
            captureAtPly[ply - 1] != 0 && captureAtPly[ply - 2] != 0) {
            return depth + 1;
        }
        return depth;
    }
    if (score >= alpha && (inCheck || pawnThreatAtPly[ply - 1] != 0 ||
                           (hungCount[side] > 1 && shapePly == iterationDepth + 1))) {
        return 1;
    }
    if (score <= beta && shapePly < iterationDepth + 4 && ply > 4 && checkRecord[ply - 1] != 0 &&
        checkRecord[ply - 3] != 0 && checkRecord[ply - 1] != checkRecord[ply - 3]) {
        return 1;
    }
    return depth;
}

// Before each root move but the first: more time while the search is failing
// low or the best score falls short of the expectation, less when the best
// move leads this one by far.
void judgeRootTime(int index, int best, int alpha, const MoveNode& node) {
    reportRootMove(index, node);
    if (index == plyFirstNode[1]) return;
    const int margin = scoreMargin;
    const int32_t budget = moveBudget;
    const int d1 = best - averageScore;
    const int d2 = best - node.score;
    if (best < alpha) {
        budgetAdjustment = 10 * budget;
    } else if (d1 > -margin && d2 > 4 * margin) {
        budgetAdjustment = -budget / 3;
    } else if (d1 > -margin) {
        budgetAdjustment = 0;
    } else if (d1 > -3 * margin) {
        budgetAdjustment = budget;
    } else if (d1 > -9 * margin) {
        budgetAdjustment = 3 * budget;
    } else {
        budgetAdjustment = 5 * budget;
    }
}

// Whether the side to move passed at a ply of the current line.
bool nullMoveAtPly[maxPly];

// The score of the move on the board from the reply searched within the window,
// reduction plies shallower than the line's length gives.
int16_t replyScore(int side, int ply, int depth, int alpha, int beta, int16_t* nextLine,
                   int16_t& repetitions, int reduction = 0) {
    reducedPlies[ply + 1] = int16_t(reducedPlies[ply] + reduction);
    return int16_t(-searchNode(opposingSide[side], ply + 1, depth, int16_t(-beta), int16_t(-alpha),
                               nextLine, repetitions));
}

// How many plies less a late quiet move is searched first: none when it gives
// check, one, two for the very late moves of a deep node.
int lateMoveReduction(int side, int depth, int moveNumber) {
    if (squareAttacked(pieceRoster[opposingSide[side]][0], side)) return 0;
    return depth >= 6 && moveNumber >= 8 ? 2 : 1;
}

// The reply's score in the modern search. A scouted move is searched with the
// window closed one point above alpha (a late quiet move also shallower), which
// tells without doubt whether it beats alpha: a result above alpha is a lower
// bound, one at or below it an upper bound. Only a move that beats alpha inside
// an open window is searched again, at full depth and then with the whole window.
int16_t scoutedReplyScore(int side, int ply, int depth, int alpha, int beta, bool lateQuiet,
                          int moveNumber, int16_t* nextLine, int16_t& repetitions) {
    const int reduction = lateQuiet ? lateMoveReduction(side, depth, moveNumber) : 0;
    const int scout = alpha + 1;
    int16_t v =
        replyScore(side, ply, depth - reduction, scout, scout, nextLine, repetitions, reduction);
    if (playFlags.timeUp) return v;
    if (reduction > 0 && v > alpha) {
        v = replyScore(side, ply, depth, scout, scout, nextLine, repetitions);
        if (playFlags.timeUp) return v;
    }
    if (v > alpha && v <= beta && alpha < beta) {
        v = replyScore(side, ply, depth, alpha, beta, nextLine, repetitions);
    }
    return v;
}

// Whether the move just made, whose reply search scored v, draws: an opponent left
// without a legal move while not in check (stalemate), a repetition, the hundredth
// ply without a capture or a pawn move, or material that cannot mate. A move that
// leaves the mover's king to be taken draws nothing. The check is looked at on the
// board: a king move that uncovers a check, or a castling, leaves no record of it.
// The classic search scores a position met once before on the line as a draw, but
// settles only the move to a third occurrence, and leaves the endings without
// mating material to its evaluation.
bool movesToADraw(int side, int ply, int v, int childRepetitions, bool fiftyMoves) {
    if (v == noLegalReplyScore - ply)
        return !squareAttacked(pieceRoster[opposingSide[side]][0], side);
    if (v == ply - 10000) return false;
    const bool repeated = repeatedAtPly[ply + 1] && (modernSearch || childRepetitions >= 2);
    return repeated || fiftyMoves || (modernSearch && mateImpossible());
}

// Whether a score stays as it is on its way to the root: in the modern search a
// draw's worth gets no bonus for the depth, whatever line it came from.
bool keepsDrawWorth(int side, int score) {
    return modernSearch && score == drawScore(side);
}

// How a move is searched: with the node's window (the classic search and the
// first move of the modern one), or scouted first.
struct MoveSearch {
    bool scout;
    bool lateQuiet;
    int moveNumber;
};
constexpr MoveSearch fullWindow{false, false, 0};

// Makes the move, searches the reply and stores the result in the node: its
// score, its settled and draw flags and the reply found.
void searchMove(int side, int ply, int depth, int alpha, int beta, MoveNode& node,
                int16_t* nextLine, MoveSearch how = fullWindow) {
    UndoValues undo;
    const LineCounts counts{lastIrreversiblePly, fiftyMoveStart};
    applyMoveInLine(side, node, undo, incrementalScore);
    restartLineCounts(node);
    captureAtPly[ply] = node.flags & captureFlag;
    pawnThreatAtPly[ply] = node.flags & pawnThreatFlag;
    moveScoreAtPly[ply] = node.score;
    preferredMove = node.reply;
    int16_t childRepetitions;
    const int childDepth = depth > 0 ? depth - 1 : 0;
    int16_t v = how.scout
                    ? scoutedReplyScore(side, ply, childDepth, alpha, beta, how.lateQuiet,
                                        how.moveNumber, nextLine, childRepetitions)
                    : replyScore(side, ply, childDepth, alpha, beta, nextLine, childRepetitions);
    // A mate stands even on the hundredth ply, where a reply searched for captures
    // only would not have shown it.
    const bool fiftyMoves = gameLogLength - fiftyMoveStart > 99;
    if (fiftyMoves && v != ply - 10000 && v != noLegalReplyScore - ply && hasMated(side))
        v = int16_t(noLegalReplyScore - ply);
    node.score = v;
    if (v > mateRange || v < -mateRange) node.flags |= exactFlag;
    if (movesToADraw(side, ply, v, childRepetitions, fiftyMoves)) {
        node.flags |= drawFlag | exactFlag;
        node.score = drawScore(side);
    }
    node.reply = nextLine[ply + 1];
    retractMoveInLine(side, node, undo);
    lastIrreversiblePly = counts.irreversible;
    fiftyMoveStart = counts.fiftyStart;
}

// In the modern search, how the move at index i of a node is searched: the first
// move of an open window with that window, every other move scouted. A node whose
// window is closed scouts all its moves; the capture search scouts only there.
// Against a bare king no move is reduced: the mating side's king moves are quiet
// and late in the list, and the mate cannot do without them.
MoveSearch modernMoveSearch(int ply, int depth, int alpha, int beta, int i, int first, int inCheck,
                            int loneKing, const MoveNode& node) {
    const int moveNumber = i - first;
    if (alpha < beta && (moveNumber == 0 || depth <= 0)) return fullWindow;
    const int16_t move = moveWordOf(node.from, node.to);
    const bool quiet = (node.flags & (captureFlag | promoteFlag | pawnThreatFlag)) == 0;
    const bool lateQuiet = depth >= 3 && ply > 1 && !inCheck && loneKing == 0 && moveNumber >= 3 &&
                           quiet && move != killer1[ply] && move != killer2[ply];
    return MoveSearch{true, lateQuiet, moveNumber};
}

// Null-move pruning: the side to move passes, and when the opponent, searched
// shallower, still cannot bring the score down to beta, the node fails high
// without searching its moves. Only where the window is closed (away from the
// principal variation), never in check, never twice in a row, and only with a
// piece besides the pawns: in pawn endings passing is often the best move
// (zugzwang).
bool mayPass(int side, int ply, int depth, int alpha, int beta, int score, int inCheck) {
    return depth >= 2 && ply > 1 && alpha == beta && !inCheck && score >= beta &&
           beta < mateRange && beta > -mateRange && !nullMoveAtPly[ply - 1] &&
           knightCount[side] + bishopCount[side] + rookCount[side] + queenCount[side] > 0;
}

// Reverse futility: a few plies above the frontier, where the window is closed,
// a static score so far above beta that the remaining plies can hardly bring it
// down fails high without a search. Never in check, never near a mate.
constexpr int staticCutDepth = 3;
constexpr int staticCutMargin = 120;

bool staticScoreCuts(int ply, int depth, int alpha, int beta, int score, int inCheck) {
    return depth > 0 && depth <= staticCutDepth && ply > 1 && alpha == beta && !inCheck &&
           beta < mateRange && beta > -mateRange && score - staticCutMargin * depth > beta;
}

// The score to fail high with after a pass, or noMoveYet when the pass fails.
int16_t nullMoveScore(int side, int ply, int depth, int beta) {
    const int16_t savedEnPassant = enPassantSquare;
    const int16_t savedLastTo = lastToSquare;
    const int16_t savedIrreversible = lastIrreversiblePly;
    // Nothing before the pass repeats after it: the repetition walk starts here.
    enPassantSquare = -1;
    lastToSquare = -1;
    lastIrreversiblePly = gameLogLength;
    incrementalScore = 0;
    captureAtPly[ply] = 0;
    pawnThreatAtPly[ply] = 0;
    moveScoreAtPly[ply] = 0;
    preferredMove = 0;
    nullMoveAtPly[ply] = true;
    // The pass has no list of its own: the reply's list starts where this ply's would.
    plyFirstNode[ply + 1] = plyFirstNode[ply];
    const int reduction = depth > 6 ? 3 : 2;
    int16_t nextLine[maxPly];
    nextLine[ply + 1] = 0;
    int16_t repetitions;
    // Closed one point above beta: a result above beta proves the fail-high.
    const int16_t v = replyScore(side, ply, std::max(depth - 1 - reduction, 0), beta + 1, beta + 1,
                                 nextLine, repetitions, reduction);
    nullMoveAtPly[ply] = false;
    enPassantSquare = savedEnPassant;
    lastToSquare = savedLastTo;
    lastIrreversiblePly = savedIrreversible;
    if (playFlags.timeUp || v <= beta) return noMoveYet;
    // A pass proves no mate: the bound stays outside the mate range.
    return v > mateRange ? int16_t(beta + 1) : v;
}

// Whether a root move of the modern search scored only an upper bound, at or below
// the window, after the head was searched: the head failed low too, and which of
// two bounds is higher says nothing of which move is better (they come from
// passes and scouts). The head keeps its place and its line: after a fail-high
// that a re-search could not confirm, the move that failed high is the one played,
// not the move with the highest bound.
bool onlyABoundAtTheRoot(int ply, int i, int first, int score, int windowAlpha) {
    return modernSearch && ply == 1 && i > first && score <= windowAlpha;
}

// A full-width node whose first move was placed alone, its list not generated yet.
struct LeadAlone {
    bool waiting;
    ListInputs inputs;  // what its list reads, as at the node's entry
    int journalMark;    // the history journal at the lead's search
};

// The list of a node whose lead was searched alone, generated as it would have
// been at the node's entry: with the history counters of then, put forward again
// after. Its first pick is the lead, which takes the lead's searched node.
void generateBehindLead(int side, int ply, LeadAlone& lead) {
    const int first = plyFirstNode[ply];
    const MoveNode searched = moveTree[first];
    historyBackTo(lead.journalMark);
    MoveListFrom(side, ply, lead.inputs);
    historyForwardFrom(lead.journalMark);
    pickBestMove(first, plyFirstNode[ply + 1] - 1);
    moveTree[first] = searched;
    lead.waiting = false;
}

// The moves of a full-width list not searched yet, from its second pick on (most
// lists end with their first move), each as one number that orders them as
// pickBestMove does: the score in the high half and, in the low half, the higher
// the earlier the move stands. The highest of these keys is the pick, found four
// keys at a time; the keys past the list's end are set below every key.
//
// The keys of a list at ply stand 4 * ply places after the list's own place, so
// that the lists of the plies below, which start after its end, never reach the
// keys set past its end: those are set once, with the others.
int32_t pickKeys[moveTreeSize + maxMovesPerPosition + 8 + 4 * maxPly];

int32_t pickKey(int16_t score, int index) {
    return int32_t(score) * 65536 + (65535 - index);
}

using FourKeys = int32_t __attribute__((vector_size(16)));

int32_t* pickKeysOfPly(int ply) {
    return pickKeys + 4 * ply;
}

// Sets the keys of the moves from first to last, four at a time, and those past
// last below every key. Each four are stored at once, where the first pick reads
// them back at once.
void setPickKeys(int32_t* keys, int first, int last) {
    int j = first;
    for (; j <= last; j += 4) {
        FourKeys four;
        for (int k = 0; k < 4; ++k)
            four[k] = j + k <= last ? pickKey(moveTree[j + k].score, j + k) : INT32_MIN;
        std::memcpy(keys + j, &four, sizeof four);
    }
    const FourKeys none = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    std::memcpy(keys + j, &none, sizeof none);
}

// pickBestMove over the keys.
void pickBestKey(int32_t* keys, int i, int last) {
    FourKeys top;
    std::memcpy(&top, keys + i, sizeof top);
    for (int j = i + 4; j <= last; j += 4) {
        FourKeys four;
        std::memcpy(&four, keys + j, sizeof four);
        const FourKeys higher = four > top;
        top = (four & higher) | (top & ~higher);
    }
    const int32_t key = std::max(std::max(top[0], top[1]), std::max(top[2], top[3]));
    const int best = 65535 - (key & 65535);
    if (best != i) {
        const MoveNode displaced = moveTree[i];
        moveTree[i] = moveTree[best];
        moveTree[best] = displaced;
        keys[best] = pickKey(displaced.score, best);
    }
}

// Puts the next move to search at index i of a list: the best of those left.
void takeNextMove(int side, int ply, int depth, int i, LeadAlone& lead) {
    const int first = plyFirstNode[ply];
    const int last = plyFirstNode[ply + 1] - 1;
    if (lead.waiting) {
        if (i == first) return;
        generateBehindLead(side, ply, lead);
    }
    if (depth <= 0 || i == first) {
        pickBestMove(i, last);
        return;
    }
    int32_t* keys = pickKeysOfPly(ply);
    if (i == first + 1) setPickKeys(keys, i, last);
    pickBestKey(keys, i, last);
}

// The root keeps its best move at the head of the list: the entries before it
// move up one place.
void moveToHead(int index) {
    const MoveNode node = moveTree[index];
    std::copy_backward(moveTree, moveTree + index, moveTree + index + 1);
    moveTree[0] = node;
}

// The best move of a full-width node feeds the ordering of later nodes: its
// history counter, the killers of the ply (recaptures excepted) and the mate
// killer.
void rememberBestMove(int side, int ply, int depth, int best, int beta, const MoveNode& node) {
    raiseHistory(side, node.from, node.to, depth);
    const int16_t move = moveWordOf(node.from, node.to);
    if (node.to != moveWordTo(gameLog[gameLogLength].move)) {
        if (best > beta) {
            if (move != killer1[ply]) {
                killer2[ply] = killer1[ply];
                killer1[ply] = move;
            }
        } else {
            killer3[ply] = move;
        }
    }
    mateKiller[ply] = best > mateRange ? move : 0;
}

// One change of a history counter: its cell (side, from, to) and its values.
struct HistoryChange {
    uint16_t cell;
    uint8_t before;
    uint8_t after;
};

// A counter rises by at least 2 and only while below 150, and the table is cleared
// only between searches: no cell changes more than 75 times while a list waits.
constexpr int historyJournalSize = 2 * 64 * 64 * 75;
HistoryChange historyJournal[historyJournalSize];
int historyJournalLength;
// The lists waiting for their first move's search.
int waitingLists;

uint8_t& historyCell(int cell) {
    return (&historyTable[0][0][0])[cell];
}

}  // namespace

int openHistoryJournal() {
    if (waitingLists++ == 0) historyJournalLength = 0;
    return historyJournalLength;
}

void closeHistoryJournal() {
    --waitingLists;
}

void raiseHistory(int side, int from, int to, int depth) {
    uint8_t& history = historyTable[side][from][to];
    if (history >= 150) return;
    const uint8_t raised = uint8_t(history + 2 * depth);
    if (waitingLists > 0 && historyJournalLength < historyJournalSize) {
        historyJournal[historyJournalLength++] =
            HistoryChange{uint16_t((side * 64 + from) * 64 + to), history, raised};
    }
    history = raised;
}

void historyBackTo(int mark) {
    for (int j = historyJournalLength - 1; j >= mark; --j) {
        historyCell(historyJournal[j].cell) = historyJournal[j].before;
    }
}

void historyForwardFrom(int mark) {
    for (int j = mark; j < historyJournalLength; ++j) {
        historyCell(historyJournal[j].cell) = historyJournal[j].after;
    }
}

// Walks the game log back to the last irreversible move, counting per square
// the pieces that came back and left; wherever no square differs any more, an
// even number of plies back (the same side to move), the position stood on the
// board before.
void countRepetitions(int16_t& count, int16_t& onLine, int rootLength) {
    count = 0;
    onLine = 0;
    const int start = lastIrreversiblePly;
    const int end = gameLogLength;
    if (start + 3 >= end) return;
    int16_t changed[64] = {};
    int differing = 0;
    for (int i = end; i > start && i > 0; --i) {
        const int from = moveWordFrom(gameLog[i].move) & 63;
        const int to = moveWordTo(gameLog[i].move) & 63;
        differing += ++changed[from] == 0 ? -1 : 1;
        differing += --changed[to] == 0 ? -1 : 1;
        // With the move of log entry i undone, the board is as it was at length i - 1.
        if (differing == 0 && ((end - i) & 1) != 0) {
            ++count;
            if (i - 1 >= rootLength) ++onLine;
        }
    }
}

void countRepetitions(int16_t& count) {
    int16_t onLine;
    countRepetitions(count, onLine, gameLogLength + 1);
}

int16_t searchNode(int side, int ply, int depth, int16_t alpha, int16_t beta, int16_t* line,
                   int16_t& repetitions) {
    // Every call counts as a node.
    ++nodeCount;
    if (ply > selectiveDepth) selectiveDepth = int16_t(ply);
    // A window closed on one score (the modern search's scouting) only tells
    // whether the score is above it (a lower bound) or not (an upper bound).
    const bool closedWindow = modernSearch && alpha == beta;

    // Repetitions near the root. The root is searched whatever it repeats; the log
    // holds a move for every ply of the line but a pass, which ends the walk.
    repetitions = 0;
    bool repeated = false;
    if (ply <= iterationDepth + 3 && repetitionCount[side][positionKey & 0xFF] > 0) {
        int16_t onLine;
        countRepetitions(repetitions, onLine, gameLogLength - (ply - 1));
        repeated = ply > 1 && (onLine > 0 || repetitions >= 2);
    }
    repeatedAtPly[ply] = repeated;
    if (repeated) return drawScore(side);

    // Static score; the previous move may have left its king en prise.
    int16_t loneKing, inCheck;
    frontierShift = reducedPlies[ply];
    int16_t score =
        evaluatePositionInLine(side, ply, alpha, beta, incrementalScore, loneKing, inCheck);
    if (score > mateRange) {
        line[ply] = 0;
        return score;
    }

    // Depth extensions, before anything else uses the depth.
    depth = extendedDepth(side, ply, depth, alpha, beta, score, inCheck, loneKing);

    // Transposition lookups.
    if (depth > 0 && playFlags.hash && ply > 1) {
        const int found = probeTable(side, ply, depth, alpha, beta, score);
        if (!found && transpositionFile != nullptr && depth > 5 && gameLogLength < 12) {
            probeFile(side, ply, depth, alpha, beta, score);
        }
        line[ply] = preferredMove;
        line[ply + 1] = 0;
        if (beta == exactHitBeta) return score;
        if (alpha > beta) return alpha;
    }

    // Ply limit; also where the game log has no room for another move.
    const int extra = iterationDepth == 1 ? 7 : 11;
    if (ply > iterationDepth + extra || gameLogLength >= gameLogCapacity - 1) return score;

    // Stand pat in the capture search.
    if (depth <= 0 && score > beta) return score;

    // The modern search fails high on a static score far above beta, or may pass instead.
    if (modernSearch && staticScoreCuts(ply, depth, alpha, beta, score, inCheck)) {
        line[ply] = 0;
        return int16_t(score - staticCutMargin * depth);
    }
    if (modernSearch && mayPass(side, ply, depth, alpha, beta, score, inCheck)) {
        const int16_t v = nullMoveScore(side, ply, depth, beta);
        if (playFlags.timeUp) return int16_t(-moveScoreAtPly[ply - 1]);
        if (v != noMoveYet) {
            line[ply] = 0;
            return v;
        }
    }

    // The moves of this ply (the root's list is the driver's). A list
    // that would start past the move tree's room is searched as a leaf.
    // At a full-width node the most promising capture is tried before the
    // other moves are generated: most nodes end with it.
    LeadAlone lead;
    lead.waiting = false;
    if (ply > 1) {
        if (plyFirstNode[ply] >= moveTreeSize) return score;
        if (depth > 0) {
            lead.waiting = leadBeforeList && placeLeadMove(side, ply);
            if (lead.waiting)
                keepListInputs(side, lead.inputs);
            else
                MoveList(side, ply);
        } else {
            CaptureList(side, ply);
        }
    }
    const int first = plyFirstNode[ply];
    if (first == plyFirstNode[ply + 1]) return score;

    // Futility in the capture search, away from checks and bare kings.
    const bool cut = depth <= 0 && ply + reducedPlies[ply] > iterationDepth + 1 &&
                     checkRecord[ply - 1] == 0 && loneKing == 0;

    // The capture search may always stand pat.
    int16_t best = depth > 0 ? noMoveYet : score;
    if (best > alpha) alpha = best;
    int bestIndex = first;
    const int16_t windowAlpha = alpha;
    int16_t nextLine[maxPly];

    // The moves, best first, until one refutes the window.
    for (int i = first; i < plyFirstNode[ply + 1] && best <= beta; ++i) {
        if (ply > 1) takeNextMove(side, ply, depth, i, lead);
        MoveNode& node = moveTree[i];
        const int16_t move = moveWordOf(node.from, node.to);
        nextLine[ply + 1] = 0;
        if (cut && node.score + score < alpha) break;
        if (ply == 1) judgeRootTime(i, best, alpha, node);
        if (!(node.flags & exactFlag)) {
            // The history changes below a lead searched alone are journaled.
            if (lead.waiting) lead.journalMark = openHistoryJournal();
            if (modernSearch) {
                searchMove(
                    side, ply, depth, alpha, beta, node, nextLine,
                    modernMoveSearch(ply, depth, alpha, beta, i, first, inCheck, loneKing, node));
            } else {
                searchMove(side, ply, depth, alpha, beta, node, nextLine);
            }
            if (lead.waiting) closeHistoryJournal();
        }

        if (node.score > best && !playFlags.timeUp) {
            if (depth > 0 && node.score > alpha && !(node.flags & exactFlag) &&
                !keepsDrawWorth(side, node.score)) {
                node.score = int16_t(node.score + depth);
            }
            best = node.score;
            if (best > alpha) alpha = best;
            if (!onlyABoundAtTheRoot(ply, i, first, best, windowAlpha)) {
                bestIndex = i;
                int j = ply + 1;
                for (; j < maxPly - 1 && nextLine[j] != 0; ++j) line[j] = nextLine[j];
                line[j] = 0;
                line[ply] = move;
                if (ply == 1) {
                    if (moveTree[0].score < best) {
                        moveToHead(i);
                        bestIndex = 0;
                    }
                    if (iterationDepth > 2) reportNewBest(best, best > beta);
                }
            }
        }

        if (nodeCount > nextClockCheck) examineClock();
        // Under a time-out the parent's move keeps the score it had before.
        if (playFlags.timeUp) return int16_t(-moveScoreAtPly[ply - 1]);
    }

    // Store the result of a node that did not fail low (a closed window's only
    // when it failed high); the modern search keeps a fail-low as an upper bound.
    const MoveNode& bestNode = moveTree[bestIndex];
    if (playFlags.hash && ply <= iterationDepth && repetitions == 0) {
        if (best == alpha && !(closedWindow && best <= beta)) {
            storeInTable(side, ply, best, depth, alpha, beta,
                         moveWordOf(bestNode.from, bestNode.to));
            if (transpositionFile != nullptr && depth > 5 && gameLogLength < 12) {
                storeInFile(side, ply, best, depth, alpha, beta, bestNode.from, bestNode.to);
            }
        } else if (modernSearch && depth > 0 && best >= -mateRange && best <= mateRange) {
            storeUpperBound(side, ply, best, depth);
        }
    }

    // Ordering hints from full-width nodes.
    if (depth <= 0) return best;
    rememberBestMove(side, ply, depth, best, beta, bestNode);
    return best;
}
