// The protocol engine's principal variation search: iterative deepening inside
// aspiration windows, a negamax full-width search with its pruning rules, and a
// capture search below it. Everything it writes but the board and the shared
// table lives in one SearchThread.
#include "search/pvs.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "board/makemove.h"
#include "board/squaresets.h"
#include "book/book.h"
#include "eval/eval.h"
#include "eval/evaluate.h"
#include "eval/nnue.h"
#include "platform/platform.h"
#include "search/boardstate.h"

namespace pvs {

namespace {

constexpr int noScore = -infiniteScore - 1;

// ---------------------------------------------------------------- the thread's state

struct PlyState {
    MoveNode moves[maxMovesPerPosition];
    int32_t order[maxMovesPerPosition];
    int16_t exchange[maxMovesPerPosition];  // the static exchange of each capture
    int count;
    uint16_t killers[2];
    int staticEval;  // noScore in check
    // The move made from this ply: its piece (after the move) and its target; a pass
    // has neither.
    int movedPiece;
    int movedTo;
    bool passed;
    int16_t pv[maxPly + 1];  // moveWords of the best line from here
    int pvLength;
};

// What a thread found in its deepest completed iteration.
struct Completed {
    int depth;  // 0: none completed
    int score;
    MoveNode move;
    int16_t line[maxPly + 2];  // as rootLine
};

struct SearchThread {
    int index;  // 0: the thread that runs the search, reports and keeps the clock
    PlyState stack[maxPly + 2];
    int16_t history[2][64][64];
    uint16_t counterMove[7][64];
    int16_t continuation[7][64][7][64];
    uint64_t nodes;
    // The nodes as the main thread reads them while the thread searches: brought up to
    // date every 1024 nodes and when the thread ends its search.
    std::atomic<uint64_t> sharedNodes;
    Completed completed;
    int selectiveDepth;
    int rootSide;
    int rootLogLength;
    int rootDepth;
    int nullBarrierPly;  // no pass below this ply while a pass is being verified
    bool stopped;
    SearchCallbacks callbacks;
    MoveNode rootMoves[maxMovesPerPosition];
    int rootScores[maxMovesPerPosition];
    int rootCount;
    int16_t rootLine[maxPly + 2];  // line[1..] as the reports give it, ended by 0
    int16_t shownLine[maxPly + 2];
    // The learnt evaluation, when the search scores with it, and its accumulators of the
    // position at each ply of the line.
    const Net* net;
    Accumulator accumulators[maxPly + 2];
    // The last pondered search, which a search of the same position may go on from:
    // the position's key, the game's length then, its head and score.
    uint64_t ponderedKey;
    int ponderedLogLength;
    uint16_t ponderedMove;
    int ponderedScore;
};

SearchThread& mainThread() {
    static const std::unique_ptr<SearchThread> thread = std::make_unique<SearchThread>();
    return *thread;
}

// ---------------------------------------------------------------- read-only tables

// Late move reductions by depth and move number: the product of their logarithms.
struct ReductionTable {
    int8_t plies[64][64];
};

ReductionTable makeReductionTable() {
    ReductionTable table{};
    for (int d = 1; d < 64; ++d)
        for (int m = 1; m < 64; ++m)
            table.plies[d][m] = int8_t(0.5 + std::log(double(d)) * std::log(double(m)) / 2.2);
    return table;
}

const ReductionTable& reductions() {
    static const ReductionTable table = makeReductionTable();
    return table;
}

// Exchange values, the king above everything that could take it.
constexpr int exchangeValue[7] = {0, 100, 325, 330, 500, 975, 20000};

// ---------------------------------------------------------------- the helper threads

// The threads beside the main one: each searches the same root with its own state
// and its own copy of the position, sharing only the table, from the main thread's
// start to its stop. They are made when the count of threads is set and wait
// between searches.
struct Helpers {
    std::mutex mutex;
    std::condition_variable wake;     // a search to join, or the end
    std::condition_variable settled;  // the last helper has left the search
    std::vector<std::unique_ptr<SearchThread>> threads;
    std::vector<std::thread> workers;
    uint64_t searchNumber = 0;  // counts the searches handed out
    int running = 0;            // helpers still in the current search
    bool quitting = false;
    std::atomic<bool> stop{false};
    // A helper has completed the deepest iteration asked for: the search is done.
    std::atomic<bool> limitReached{false};
    // The threads at each depth of their iterative deepening.
    std::atomic<int> onDepth[maxPly + 2];
    // The search: the main thread's position, and what it made of the root.
    BoardStateHolder board = makeBoardState();
    const Net* net = nullptr;
    int side = white;
    int limit = 1;
    MoveNode rootMoves[maxMovesPerPosition];
    int rootCount = 0;

    ~Helpers() { release(); }
    // Ends the helper threads and frees their states.
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quitting = true;
        }
        stop = true;
        wake.notify_all();
        for (std::thread& worker : workers) worker.join();
        workers.clear();
        threads.clear();
        quitting = false;
        limitReached = false;
    }
};

Helpers& helpers() {
    // What the helpers read is made first, so that it outlives them when the program
    // ends in the middle of a search.
    sharedTable();
    reductions();
    static Helpers all;
    return all;
}

uint64_t totalNodes(const SearchThread& t) {
    uint64_t sum = t.nodes;
    for (const auto& helper : helpers().threads)
        sum += helper->sharedNodes.load(std::memory_order_relaxed);
    return sum;
}

// ---------------------------------------------------------------- positions

int drawScore(int side) {
    const int worth = std::clamp<int>(contempt, -8000, 8000);
    return side == computer ? worth : -worth;
}

// Neither side has the material to mate: bare kings, or one knight or bishop beside them.
bool deadMaterial() {
    if (pawnMaterial[white] + pawnMaterial[black] != 0) return false;
    return material[white] + material[black] - 2 * pieceValue[king] <= pieceValue[bishop];
}

bool hasPieces(int side) {
    return knightCount[side] + bishopCount[side] + rookCount[side] + queenCount[side] > 0;
}

// Whether a side has its king alone. Against a bare king the mate needs quiet king
// moves and waiting moves, which the pruning rules would cut or reduce: there every
// move is searched to its full depth.
bool bareKingOnBoard() {
    return (!hasPieces(white) && pawnMaterial[white] == 0) ||
           (!hasPieces(black) && pawnMaterial[black] == 0);
}

// A position that stood before on the line from the root is drawn, as the line could
// go round again; one that stood only before the root is drawn at its third occurrence.
bool repeated(const SearchThread& t, int side) {
    if (repetitionCount[side][positionKey & 0xFF] == 0) return false;
    int16_t count, onLine;
    countRepetitions(count, onLine, t.rootLogLength);
    return onLine > 0 || count >= 2;
}

bool fiftyMovesPlayed() {
    return gameLogLength - fiftyMoveStart >= 100;
}

int toTable(int score, int ply) {
    if (score > mateRange) return score + ply;
    if (score < -mateRange) return score - ply;
    return score;
}

int fromTable(int score, int ply) {
    if (score > mateRange) return score - ply;
    if (score < -mateRange) return score + ply;
    return score;
}

// Where the counts of the line start: a capture or pawn move starts the fifty-move
// count again, and no position before it or a castling can stand again.
struct LineCounts {
    int16_t irreversible;
    int16_t fiftyStart;
};

LineCounts restartCounts(const MoveNode& move) {
    const LineCounts before{lastIrreversiblePly, fiftyMoveStart};
    if ((move.flags & (captureFlag | promoteFlag)) != 0 || squarePiece[move.to] == pawn) {
        fiftyMoveStart = gameLogLength;
        lastIrreversiblePly = gameLogLength;
    } else if (move.flags & castleFlag) {
        lastIrreversiblePly = gameLogLength;
    }
    return before;
}

void restoreCounts(const LineCounts& counts) {
    lastIrreversiblePly = counts.irreversible;
    fiftyMoveStart = counts.fiftyStart;
}

// What taking a move back does not restore: the en passant square and the last
// arrival square, which the position's key and the move lists read.
struct BoardExtras {
    int16_t enPassant;
    int16_t lastTo;
};

BoardExtras keepExtras() {
    return BoardExtras{enPassantSquare, lastToSquare};
}

void restoreExtras(const BoardExtras& extras) {
    enPassantSquare = extras.enPassant;
    lastToSquare = extras.lastTo;
}

bool isQuiet(const MoveNode& move) {
    return (move.flags & (captureFlag | promoteFlag)) == 0;
}

int victimKind(const MoveNode& move) {
    return (move.flags & enPassantFlag) ? int(pawn) : int(squarePiece[move.to]);
}

// ---------------------------------------------------------------- the clock

void poll(SearchThread& t) {
    t.sharedNodes.store(t.nodes, std::memory_order_relaxed);
    if (t.index != 0) {
        if (helpers().stop.load(std::memory_order_relaxed)) t.stopped = true;
        return;
    }
    if (helpers().limitReached.load(std::memory_order_relaxed)) t.stopped = true;
    nodeCount = uint32_t(totalNodes(t));
    iterationDepth = int16_t(t.rootDepth);
    examineClock();
    if (playFlags.timeUp) t.stopped = true;
}

void countNode(SearchThread& t, int ply) {
    ++t.nodes;
    if ((t.nodes & 1023) == 0) poll(t);
    if (ply > t.selectiveDepth) t.selectiveDepth = ply;
}

// ---------------------------------------------------------------- move lists

// The generator's list of the position, pseudo-legal, copied out of the shared move tree.
void generate(PlyState& node, int side, bool capturesOnly) {
    plyFirstNode[2] = 1;
    if (capturesOnly)
        CaptureList(side, 2);
    else
        MoveList(side, 2);
    node.count = plyFirstNode[3] - 1;
    std::copy_n(moveTree + 1, node.count, node.moves);
}

void pickNext(PlyState& node, int i) {
    int best = i;
    for (int j = i + 1; j < node.count; ++j)
        if (node.order[j] > node.order[best]) best = j;
    if (best != i) {
        std::swap(node.moves[i], node.moves[best]);
        std::swap(node.order[i], node.order[best]);
        std::swap(node.exchange[i], node.exchange[best]);
    }
}

constexpr int32_t tableMoveOrder = 1 << 30;
constexpr int32_t goodCaptureOrder = 1 << 28;
constexpr int32_t killerOrder = 1 << 27;
constexpr int32_t counterOrder = 1 << 26;
constexpr int32_t badCaptureOrder = -(1 << 26);

int32_t captureOrder(const MoveNode& move, int exchange) {
    const int mvvLva = 16 * exchangeValue[victimKind(move)] / 100 - squarePiece[move.from];
    const int promotion =
        (move.flags & promoteFlag) ? exchangeValue[move.flags & promoteKindMask] : 0;
    return (exchange >= 0 ? goodCaptureOrder : badCaptureOrder) + 64 * mvvLva + promotion;
}

int quietHistory(const SearchThread& t, int side, int ply, const MoveNode& move) {
    const PlyState& previous = t.stack[ply - 1];
    int value = t.history[side][move.from][move.to];
    if (ply > 1 && !previous.passed)
        value +=
            t.continuation[previous.movedPiece][previous.movedTo][squarePiece[move.from]][move.to];
    return value;
}

void orderMoves(SearchThread& t, int side, int ply, uint16_t tableMove) {
    PlyState& node = t.stack[ply];
    const PlyState& previous = t.stack[ply - 1];
    const uint16_t counter =
        ply > 1 && !previous.passed ? t.counterMove[previous.movedPiece][previous.movedTo] : 0;
    for (int i = 0; i < node.count; ++i) {
        const MoveNode& move = node.moves[i];
        const uint16_t packed = packedMove(move);
        node.exchange[i] = 0;
        if (packed == tableMove) {
            node.order[i] = tableMoveOrder;
        } else if (!isQuiet(move)) {
            node.exchange[i] = int16_t(staticExchange(move));
            node.order[i] = captureOrder(move, node.exchange[i]);
        } else if (packed == node.killers[0]) {
            node.order[i] = killerOrder + 2;
        } else if (packed == node.killers[1]) {
            node.order[i] = killerOrder + 1;
        } else if (packed == counter) {
            node.order[i] = counterOrder;
        } else {
            node.order[i] = quietHistory(t, side, ply, move);
        }
    }
}

// ---------------------------------------------------------------- ordering updates

void adjust(int16_t& cell, int bonus) {
    cell = int16_t(cell + bonus - cell * std::abs(bonus) / 16384);
}

void rewardQuiet(SearchThread& t, int side, int ply, int depth, const MoveNode& best,
                 const MoveNode* tried, int triedCount) {
    PlyState& node = t.stack[ply];
    const PlyState& previous = t.stack[ply - 1];
    const uint16_t packed = packedMove(best);
    if (node.killers[0] != packed) {
        node.killers[1] = node.killers[0];
        node.killers[0] = packed;
    }
    const bool followsMove = ply > 1 && !previous.passed;
    if (followsMove) t.counterMove[previous.movedPiece][previous.movedTo] = packed;
    const int bonus = std::min(16 * depth * depth + 32 * depth, 1600);
    auto update = [&](const MoveNode& move, int amount) {
        adjust(t.history[side][move.from][move.to], amount);
        if (followsMove)
            adjust(t.continuation[previous.movedPiece][previous.movedTo][squarePiece[move.from]]
                                 [move.to],
                   amount);
    };
    update(best, bonus);
    for (int i = 0; i < triedCount; ++i) update(tried[i], -bonus);
}

// ---------------------------------------------------------------- the capture search

// The net's score of the node, from side's view. A lone king's endings are scored by
// the rules that drive it to the edge and know the draws, which the net has seen too
// seldom to learn.
int netScore(const SearchThread& t, int side, int ply) {
    if (evaluation::isLoneKingEnding()) {
        int16_t score = 0;
        scoreBareKing(side, score);
        return score;
    }
    int score = std::clamp(evaluateNet(*t.net, t.accumulators[ply], side), -8000, 8000);
    if (randomness != 0) score += int(nextRandom()) % randomness;
    return knownDrawScore(side, int16_t(score));
}

int evaluateNode(const SearchThread& t, int side, int ply, int alpha, int beta, int incremental) {
    if (t.net != nullptr) return std::clamp(netScore(t, side, ply), -mateRange + 1, mateRange - 1);
    int16_t loneKing, inCheck;
    const int score =
        evaluatePositionInLine(side, ply, alpha, beta, incremental, loneKing, inCheck);
    return std::clamp(score, -mateRange + 1, mateRange - 1);
}

// Makes side's move when it leaves side's own king safe, fetches the table's slot of
// the position after it and notes the piece that moved; false, with the board as it
// was, when the move is illegal.
// The accumulators of the position after side's move at ply, from those before it.
void followMove(SearchThread& t, int side, int ply, const MoveNode& move, const UndoValues& undo) {
    if (t.net != nullptr)
        updateAccumulator(*t.net, t.accumulators[ply], t.accumulators[ply + 1],
                          netMoveAfterApply(side, move, undo));
}

[[gnu::always_inline]] inline bool makeLegalMove(SearchThread& t, int ply, int side,
                                                 const MoveNode& move, UndoValues& undo,
                                                 int16_t& change, const BoardExtras& extras) {
    PlyState& node = t.stack[ply];
    const int other = opposingSide[side];
    applyMoveInLine(side, move, undo, change);
    if (attackedBy(pieceRoster[side][0], other)) {
        retractMoveInLine(side, move, undo);
        restoreExtras(extras);
        return false;
    }
    sharedTable().prefetch(positionHash(other));
    followMove(t, side, ply, move, undo);
    node.movedPiece = squarePiece[move.to];
    node.movedTo = move.to;
    node.passed = false;
    return true;
}

int quiesce(SearchThread& t, int side, int ply, int alpha, int beta, int incremental) {
    PlyState& node = t.stack[ply];
    node.pvLength = 0;
    countNode(t, ply);
    if (t.stopped) return 0;
    if (deadMaterial()) return drawScore(side);
    const int other = opposingSide[side];
    const bool inCheck = attackedBy(pieceRoster[side][0], other);
    if (fiftyMovesPlayed())
        return inCheck && countLegalMoves(side) == 0 ? ply - mateScore : drawScore(side);
    const int eval = evaluateNode(t, side, ply, alpha, beta, incremental);
    node.staticEval = inCheck ? noScore : eval;
    if (ply >= deepestPly || gameLogLength >= gameLogCapacity - 1) return eval;

    const uint64_t key = positionHash(side);
    TableEntry entry;
    const bool hit = sharedTable().probe(key, entry);
    const bool pvNode = beta - alpha > 1;
    if (hit && !pvNode) {
        const int score = fromTable(entry.score, ply);
        const uint8_t bound = entry.boundAge & 3;
        if ((bound & boundLower && score >= beta) || (bound & boundUpper && score <= alpha))
            return score;
    }

    int best = noScore;
    if (!inCheck) {
        if (eval >= beta) return eval;
        best = eval;
        alpha = std::max(alpha, eval);
    }
    generate(node, side, !inCheck);
    orderMoves(t, side, ply, hit ? entry.move : 0);
    int legal = 0;
    MoveNode bestMove{};
    for (int i = 0; i < node.count; ++i) {
        pickNext(node, i);
        const MoveNode& move = node.moves[i];
        if (!inCheck) {
            // Losing captures, and those that cannot lift the score to alpha, are not tried.
            if (node.exchange[i] < 0) continue;
            if (!(move.flags & promoteFlag) &&
                eval + exchangeValue[victimKind(move)] + 200 <= alpha)
                continue;
        }
        UndoValues undo;
        int16_t change;
        const BoardExtras extras = keepExtras();
        if (!makeLegalMove(t, ply, side, move, undo, change, extras)) continue;
        ++legal;
        const LineCounts counts = restartCounts(move);
        const int v = -quiesce(t, other, ply + 1, -beta, -alpha, change);
        restoreCounts(counts);
        retractMoveInLine(side, move, undo);
        restoreExtras(extras);
        if (t.stopped) return 0;
        if (v > best) {
            best = v;
            if (v > alpha) {
                bestMove = move;
                alpha = v;
                if (v >= beta) break;
            }
        }
    }
    if (inCheck && legal == 0) return ply - mateScore;
    const uint8_t bound = best >= beta ? boundLower : boundUpper;
    sharedTable().store(key, bestMove.from == bestMove.to ? 0 : packedMove(bestMove),
                        toTable(best, ply), eval, 0, bound);
    return best;
}

// ---------------------------------------------------------------- the full-width search

void copyLine(PlyState& node, const MoveNode& move, const PlyState& child) {
    node.pv[0] = moveWordOf(move.from, move.to);
    const int length = std::min(child.pvLength, maxPly - 1);
    std::copy_n(child.pv, length, node.pv + 1);
    node.pvLength = length + 1;
}

int search(SearchThread& t, int side, int ply, int depth, int alpha, int beta, int incremental);

// A check is searched a ply deeper, unless the checking piece is lost to the
// exchange on its square, the line is already twice the iteration's depth long, or
// the defender has a bare king: checks there cost nothing, and extended they would
// crowd out the king's approach the mate needs.
bool extendsCheck(const SearchThread& t, int ply, int defender, int exchange) {
    if (ply >= 2 * t.rootDepth) return false;
    if (!hasPieces(defender) && pawnMaterial[defender] == 0) return false;
    return exchange >= 0;
}

// The static exchange of a checking move, looked at before it is made.
int exchangeOfCheck(int side, const MoveNode& move, UndoValues& undo, int16_t& change) {
    retractMoveInLine(side, move, undo);
    const int exchange = staticExchange(move);
    applyMoveInLine(side, move, undo, change);
    return exchange;
}

int nullMoveScore(SearchThread& t, int side, int ply, int depth, int beta, int eval) {
    PlyState& node = t.stack[ply];
    const int reduction = 3 + depth / 4 + std::min((eval - beta) / 200, 3);
    const int16_t savedEnPassant = enPassantSquare;
    const int16_t savedLastTo = lastToSquare;
    const int16_t savedIrreversible = lastIrreversiblePly;
    // Nothing before the pass repeats after it.
    enPassantSquare = -1;
    lastToSquare = -1;
    lastIrreversiblePly = gameLogLength;
    node.passed = true;
    if (t.net != nullptr) copyAccumulator(*t.net, t.accumulators[ply], t.accumulators[ply + 1]);
    const int v =
        -search(t, opposingSide[side], ply + 1, depth - 1 - reduction, -beta, -beta + 1, 0);
    node.passed = false;
    enPassantSquare = savedEnPassant;
    lastToSquare = savedLastTo;
    lastIrreversiblePly = savedIrreversible;
    if (t.stopped || v < beta) return noScore;
    // A pass proves no mate.
    const int score = v > mateRange ? beta : v;
    if (depth < 12 || t.nullBarrierPly > 0) return score;
    // Deep down, the pass is verified by a search without passes.
    t.nullBarrierPly = ply + 3 * (depth - reduction) / 4;
    const int verified = search(t, side, ply, depth - reduction, beta - 1, beta, 0);
    t.nullBarrierPly = 0;
    return verified >= beta ? score : noScore;
}

int search(SearchThread& t, int side, int ply, int depth, int alpha, int beta, int incremental) {
    if (depth <= 0) return quiesce(t, side, ply, alpha, beta, incremental);
    PlyState& node = t.stack[ply];
    node.pvLength = 0;
    countNode(t, ply);
    if (t.stopped) return 0;
    const int other = opposingSide[side];
    if (repeated(t, side) || deadMaterial()) return drawScore(side);
    const bool inCheck = attackedBy(pieceRoster[side][0], other);
    if (fiftyMovesPlayed())
        return inCheck && countLegalMoves(side) == 0 ? ply - mateScore : drawScore(side);
    // No line from here can end in a quicker mate than one already found.
    alpha = std::max(alpha, ply - mateScore);
    beta = std::min(beta, mateScore - ply - 1);
    if (alpha >= beta) return alpha;

    // The evaluation of every node: the children's lazy evaluation starts from it.
    const int eval = evaluateNode(t, side, ply, alpha, beta, incremental);
    if (ply >= deepestPly || gameLogLength >= gameLogCapacity - 1) return eval;
    const bool pvNode = beta - alpha > 1;

    const uint64_t key = positionHash(side);
    TableEntry entry;
    const bool hit = sharedTable().probe(key, entry);
    const uint16_t tableMove = hit ? entry.move : 0;
    if (hit && !pvNode && entry.depth - 1 >= depth) {
        const int score = fromTable(entry.score, ply);
        const uint8_t bound = entry.boundAge & 3;
        if ((bound == boundExact) || (bound == boundLower && score >= beta) ||
            (bound == boundUpper && score <= alpha))
            return score;
    }

    node.staticEval = inCheck ? noScore : eval;
    const bool improving = !inCheck && ply > 2 && t.stack[ply - 2].staticEval != noScore &&
                           eval > t.stack[ply - 2].staticEval;
    const bool quietWindow = beta < mateRange && beta > -mateRange;
    const bool selective = !bareKingOnBoard();
    if (!pvNode && !inCheck && quietWindow && selective) {
        // Reverse futility: far above beta a few plies from the frontier.
        if (depth <= 7 && eval - 80 * (depth - improving) >= beta) return eval;
        if (depth >= 3 && eval >= beta && !t.stack[ply - 1].passed && ply >= t.nullBarrierPly &&
            hasPieces(side)) {
            const int v = nullMoveScore(t, side, ply, depth, beta, eval);
            if (t.stopped) return 0;
            if (v != noScore) return v;
        }
    }
    // Without a move from the table, a deep node is searched a ply shallower.
    if (depth >= 4 && tableMove == 0 && selective) --depth;

    generate(node, side, false);
    orderMoves(t, side, ply, tableMove);
    t.stack[ply + 1].killers[0] = t.stack[ply + 1].killers[1] = 0;
    const int alphaAtEntry = alpha;
    int best = noScore;
    MoveNode bestMove{};
    MoveNode quietsTried[maxMovesPerPosition];
    int quietCount = 0;
    int legal = 0;
    for (int i = 0; i < node.count; ++i) {
        pickNext(node, i);
        const MoveNode move = node.moves[i];
        const bool quiet = isQuiet(move);
        const bool losingCapture = !quiet && node.exchange[i] < 0;
        if (legal > 0 && best > -mateRange && !inCheck && selective) {
            // Late quiet moves and those that cannot reach alpha are not searched.
            if (quiet && depth <= 7 && quietCount >= (3 + depth * depth) / (improving ? 1 : 2))
                continue;
            if (quiet && depth <= 6 && node.order[i] < counterOrder &&
                eval + 100 + 90 * depth <= alpha)
                continue;
            if (losingCapture && depth <= 6 && node.exchange[i] < -100 * depth) continue;
        }
        UndoValues undo;
        int16_t change;
        const BoardExtras extras = keepExtras();
        if (!makeLegalMove(t, ply, side, move, undo, change, extras)) continue;
        ++legal;
        const LineCounts counts = restartCounts(move);
        const bool givesCheck = attackedBy(pieceRoster[other][0], side);
        int newDepth = depth - 1;
        if (givesCheck) {
            const int exchange =
                quiet ? exchangeOfCheck(side, move, undo, change) : node.exchange[i];
            if (extendsCheck(t, ply, other, exchange)) ++newDepth;
        }
        int v;
        if (legal == 1) {
            v = -search(t, other, ply + 1, newDepth, -beta, -alpha, change);
        } else {
            int reduction = 0;
            if (depth >= 3 && legal > 1 + 2 * pvNode && (quiet || losingCapture) && selective) {
                reduction = reductions().plies[std::min(depth, 63)][std::min(legal, 63)];
                reduction += !improving - pvNode - givesCheck;
                if (quiet) reduction -= quietHistory(t, side, ply, move) / 8000;
                if (node.order[i] >= counterOrder) --reduction;
                reduction = std::clamp(reduction, 0, std::max(newDepth - 1, 0));
            }
            v = -search(t, other, ply + 1, newDepth - reduction, -alpha - 1, -alpha, change);
            if (v > alpha && reduction > 0)
                v = -search(t, other, ply + 1, newDepth, -alpha - 1, -alpha, change);
            if (v > alpha && v < beta)
                v = -search(t, other, ply + 1, newDepth, -beta, -alpha, change);
        }
        restoreCounts(counts);
        retractMoveInLine(side, move, undo);
        restoreExtras(extras);
        if (t.stopped) return 0;
        if (v > best) {
            best = v;
            if (v > alpha) {
                bestMove = move;
                copyLine(node, move, t.stack[ply + 1]);
                alpha = v;
                if (v >= beta) break;
            }
        }
        if (quiet && quietCount < maxMovesPerPosition) quietsTried[quietCount++] = move;
    }
    if (legal == 0) return inCheck ? ply - mateScore : drawScore(side);

    const bool found = bestMove.from != bestMove.to;
    if (best >= beta && isQuiet(bestMove))
        rewardQuiet(t, side, ply, depth, bestMove, quietsTried, quietCount);
    const uint8_t bound =
        best >= beta ? boundLower : (found && best > alphaAtEntry ? boundExact : boundUpper);
    sharedTable().store(key, found ? packedMove(bestMove) : tableMove, toTable(best, ply), eval,
                        depth, bound);
    return best;
}

// ---------------------------------------------------------------- the root

void report(SearchThread& t, SearchEvent event, int score = 0, bool aboveWindow = false) {
    if (t.callbacks.report == nullptr) return;
    int length = 0;
    while (length < maxPly && t.rootLine[length + 1] != 0) ++length;
    const int kept = legalLineLength(t.rootSide, t.rootLine + 1, length);
    t.shownLine[0] = 0;
    std::copy_n(t.rootLine + 1, kept, t.shownLine + 1);
    t.shownLine[kept + 1] = 0;
    SearchReport r;
    r.event = event;
    r.depth = t.rootDepth;
    r.selectiveDepth = t.selectiveDepth;
    r.score = score;
    r.aboveWindow = aboveWindow;
    r.cutShort = t.stopped;
    r.nodes = uint32_t(totalNodes(t));
    r.milliseconds = searchTimeUsed();
    r.line = t.shownLine;
    t.callbacks.report(r);
}

// The root's moves become best one after another; the best stands first.
void promoteRootMove(SearchThread& t, int index, int score) {
    const MoveNode move = t.rootMoves[index];
    std::copy_backward(t.rootMoves, t.rootMoves + index, t.rootMoves + index + 1);
    std::copy_backward(t.rootScores, t.rootScores + index, t.rootScores + index + 1);
    t.rootMoves[0] = move;
    t.rootScores[0] = score;
    const PlyState& child = t.stack[2];
    t.rootLine[1] = moveWordOf(move.from, move.to);
    const int length = std::min(child.pvLength, maxPly - 1);
    for (int p = 0; p < length; ++p) t.rootLine[2 + p] = child.pv[p];
    t.rootLine[2 + length] = 0;
}

int searchRoot(SearchThread& t, int side, int depth, int alpha, int beta) {
    countNode(t, 1);
    PlyState& node = t.stack[1];
    node.pvLength = 0;
    const int other = opposingSide[side];
    const bool inCheck = attackedBy(pieceRoster[side][0], other);
    const int eval = evaluateNode(t, side, 1, alpha, beta, 0);
    node.staticEval = inCheck ? noScore : eval;
    t.stack[2].killers[0] = t.stack[2].killers[1] = 0;
    int best = noScore;
    for (int i = 0; i < t.rootCount; ++i) {
        const MoveNode move = t.rootMoves[i];
        if (t.callbacks.rootMove != nullptr) t.callbacks.rootMove(i, move);
        UndoValues undo;
        int16_t change;
        const BoardExtras extras = keepExtras();
        applyMoveInLine(side, move, undo, change);
        followMove(t, side, 1, move, undo);
        node.movedPiece = squarePiece[move.to];
        node.movedTo = move.to;
        node.passed = false;
        const LineCounts counts = restartCounts(move);
        const bool givesCheck = attackedBy(pieceRoster[other][0], side);
        int newDepth = depth - 1;
        if (givesCheck) {
            const int exchange = exchangeOfCheck(side, move, undo, change);
            if (extendsCheck(t, 1, other, exchange)) ++newDepth;
        }
        int v;
        if (i == 0) {
            v = -search(t, other, 2, newDepth, -beta, -alpha, change);
        } else {
            const int reduction =
                depth >= 3 && i >= 4 && isQuiet(move) && !givesCheck && !bareKingOnBoard() ? 1 : 0;
            v = -search(t, other, 2, newDepth - reduction, -alpha - 1, -alpha, change);
            if (v > alpha && reduction > 0)
                v = -search(t, other, 2, newDepth, -alpha - 1, -alpha, change);
            if (v > alpha && v < beta) v = -search(t, other, 2, newDepth, -beta, -alpha, change);
        }
        restoreCounts(counts);
        retractMoveInLine(side, move, undo);
        restoreExtras(extras);
        if (t.stopped) break;
        if (i == 0 || v > alpha) {
            best = std::max(best, v);
            promoteRootMove(t, i, v);
            if (depth > 2 && i > 0) report(t, SearchEvent::newBest, v, v >= beta);
            if (v > alpha) alpha = v;
            if (v >= beta) break;
        } else {
            t.rootScores[i] = v;
        }
    }
    return best;
}

// The plies to the mate a score means, either way; 0 outside the mate range.
int matePlies(int score) {
    if (score > mateRange) return mateScore - score;
    if (score < -mateRange) return mateScore + score;
    return 0;
}

bool sameMove(const MoveNode& a, const MoveNode& b) {
    const int16_t promotion = promoteFlag | promoteKindMask;
    return a.from == b.from && a.to == b.to && (a.flags & promotion) == (b.flags & promotion);
}

bool asked(const MoveNode& move, const SearchLimits& limits) {
    for (int k = 0; k < limits.searchMoveCount; ++k)
        if (sameMove(move, limits.searchMoves[k])) return true;
    return false;
}

// The legal moves of the root; only those the front end asked for, when it asked for
// any of them.
void collectRootMoves(SearchThread& t, int side, const SearchLimits& limits) {
    PlyState& node = t.stack[1];
    generate(node, side, false);
    t.rootCount = 0;
    int askedCount = 0;
    for (int i = 0; i < node.count; ++i) {
        const MoveNode& move = node.moves[i];
        if (leavesKingAttacked(side, move)) continue;
        t.rootMoves[t.rootCount++] = move;
        askedCount += asked(move, limits);
    }
    if (askedCount > 0) {
        int kept = 0;
        for (int i = 0; i < t.rootCount; ++i)
            if (asked(t.rootMoves[i], limits)) t.rootMoves[kept++] = t.rootMoves[i];
        t.rootCount = kept;
    }
    // Captures by their exchange first, then the rest in the generator's order.
    for (int i = 0; i < t.rootCount; ++i) {
        t.rootScores[i] = isQuiet(t.rootMoves[i])
                              ? 0
                              : captureOrder(t.rootMoves[i], staticExchange(t.rootMoves[i]));
    }
    for (int i = 0; i < t.rootCount; ++i) {
        const int best =
            int(std::max_element(t.rootScores + i, t.rootScores + t.rootCount) - t.rootScores);
        std::swap(t.rootMoves[i], t.rootMoves[best]);
        std::swap(t.rootScores[i], t.rootScores[best]);
    }
}

// The root move that packs to move goes to the head of the list.
void putFirst(SearchThread& t, uint16_t move) {
    for (int i = 0; i < t.rootCount; ++i) {
        if (packedMove(t.rootMoves[i]) != move) continue;
        std::rotate(t.rootMoves, t.rootMoves + i, t.rootMoves + i + 1);
        return;
    }
}

void clearThread(SearchThread& t) {
    std::memset(t.history, 0, sizeof t.history);
    std::memset(t.counterMove, 0, sizeof t.counterMove);
    std::memset(t.continuation, 0, sizeof t.continuation);
    for (PlyState& ply : t.stack) {
        ply.killers[0] = ply.killers[1] = 0;
        ply.passed = false;
        ply.movedPiece = ply.movedTo = 0;
        ply.staticEval = noScore;
        ply.pvLength = 0;
    }
    t.nodes = 0;
    t.sharedNodes.store(0, std::memory_order_relaxed);
    t.completed.depth = 0;
    t.selectiveDepth = 0;
    t.nullBarrierPly = 0;
    t.stopped = false;
    std::fill(std::begin(t.rootLine), std::end(t.rootLine), int16_t(0));
}

void keepCompleted(SearchThread& t, int depth, int score) {
    t.completed.depth = depth;
    t.completed.score = score;
    t.completed.move = t.rootMoves[0];
    std::copy(std::begin(t.rootLine), std::end(t.rootLine), t.completed.line);
}

// After a completed iteration: whether another would be in vain.
bool settled(const SearchThread& t, int score, int depth) {
    const int plies = matePlies(score);
    if (plies != 0 && plies <= depth) return true;
    if (t.rootCount == 1 && !searchUntimed()) return true;
    return !searchUntimed() && 2 * int64_t(moveBudget) + budgetAdjustment < 4 * searchTimeUsed();
}

// Iterative deepening inside aspiration windows from firstDepth on, around score;
// returns the score of the head: that of the last completed iteration.
// The threads at a depth while a thread searches it.
class DepthClaim {
   public:
    explicit DepthClaim(int depth) {
        Helpers& h = helpers();
        if (h.threads.empty()) return;
        cell = &h.onDepth[depth];
        cell->fetch_add(1, std::memory_order_relaxed);
    }
    ~DepthClaim() {
        if (cell != nullptr) cell->fetch_sub(1, std::memory_order_relaxed);
    }
    DepthClaim(const DepthClaim&) = delete;
    DepthClaim& operator=(const DepthClaim&) = delete;

   private:
    std::atomic<int>* cell = nullptr;
};

// A helper's next depth: one that fewer than half the threads are searching, so that
// the threads spread over the depths ahead.
int freeDepth(int depth, int limit) {
    const Helpers& h = helpers();
    const int threads = int(h.threads.size()) + 1;
    while (depth < limit && 2 * h.onDepth[depth].load(std::memory_order_relaxed) >= threads)
        ++depth;
    return depth;
}

int deepen(SearchThread& t, int side, int firstDepth, int score, int limit, uint64_t nodeLimit) {
    const bool leads = t.index == 0;
    for (int depth = firstDepth; depth <= limit && !t.stopped; ++depth) {
        if (!leads) depth = freeDepth(depth, limit);
        const DepthClaim claim(depth);
        t.rootDepth = depth;
        iterationDepth = int16_t(depth);
        t.selectiveDepth = 0;
        report(t, SearchEvent::iterationStart);
        int delta = 25;
        int alpha = -infiniteScore, beta = infiniteScore;
        if (depth >= 4 && std::abs(score) < mateRange) {
            alpha = score - delta;
            beta = score + delta;
        }
        for (;;) {
            const int v = searchRoot(t, side, depth, alpha, beta);
            if (t.stopped) break;
            if (v <= alpha) {
                report(t, SearchEvent::failLow, v);
                beta = (alpha + beta) / 2;
                alpha = std::max(v - delta, -infiniteScore);
                if (leads) budgetAdjustment = moveBudget;
            } else if (v >= beta) {
                report(t, SearchEvent::failHigh, v);
                beta = std::min(v + delta, infiniteScore);
            } else {
                break;
            }
            delta += delta / 2;
            if (delta > 600) alpha = -infiniteScore, beta = infiniteScore;
        }
        if (t.stopped) {
            report(t, SearchEvent::iterationDone, score);
            break;
        }
        score = t.rootScores[0];
        keepCompleted(t, depth, score);
        if (!leads) {
            if (depth >= limit) helpers().limitReached = true;
            continue;
        }
        budgetAdjustment = 0;
        // The engine reads the head of the root list for the budget after a ponder hit.
        moveTree[0] = t.rootMoves[0];
        moveTree[0].score = int16_t(score);
        averageScore = int16_t(score);
        scoreMargin = int16_t(std::abs(score / 12) + 20);
        report(t, SearchEvent::iterationDone, score);
        if (nodeLimit > 0 && totalNodes(t) >= nodeLimit) break;
        if (settled(t, score, depth)) break;
    }
    return score;
}

// ---------------------------------------------------------------- the helpers' search

// A helper's part of one search: the main thread's position and root moves, then
// iterative deepening until the main thread stops it. Odd helpers start a ply
// deeper, and every helper passes over depths that half the threads are on, so
// that the threads do not all search the same depth at once.
void helpSearch(SearchThread& t) {
    Helpers& h = helpers();
    applyBoardState(*h.board);
    clearThread(t);
    t.net = h.net;
    if (t.net != nullptr) refreshAccumulator(*t.net, t.accumulators[1]);
    t.callbacks = SearchCallbacks{};
    t.rootSide = h.side;
    t.rootLogLength = gameLogLength;
    std::copy_n(h.rootMoves, h.rootCount, t.rootMoves);
    std::fill_n(t.rootScores, h.rootCount, 0);
    t.rootCount = h.rootCount;
    t.rootDepth = 0;
    const int firstDepth = std::min(1 + (t.index & 1), h.limit);
    deepen(t, h.side, firstDepth, 0, h.limit, 0);
    t.sharedNodes.store(t.nodes, std::memory_order_relaxed);
}

void helperLoop(SearchThread& t) {
    Helpers& h = helpers();
    uint64_t joined = 0;
    std::unique_lock<std::mutex> lock(h.mutex);
    for (;;) {
        h.wake.wait(lock, [&] { return h.quitting || h.searchNumber != joined; });
        if (h.quitting) return;
        joined = h.searchNumber;
        lock.unlock();
        helpSearch(t);
        lock.lock();
        if (--h.running == 0) h.settled.notify_all();
    }
}

// Hands the position on the board, as the main thread has prepared it, and its root
// moves to the helpers and starts them.
void startHelpers(const SearchThread& t, int side, int limit) {
    Helpers& h = helpers();
    if (h.threads.empty()) return;
    keepBoardState(*h.board);
    h.net = t.net;
    h.side = side;
    h.limit = limit;
    std::copy_n(t.rootMoves, t.rootCount, h.rootMoves);
    h.rootCount = t.rootCount;
    h.stop = false;
    h.limitReached = false;
    for (std::atomic<int>& count : h.onDepth) count.store(0, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        h.running = int(h.threads.size());
        ++h.searchNumber;
    }
    h.wake.notify_all();
}

// Stops the helpers and waits until every one has left the search.
void stopHelpers() {
    Helpers& h = helpers();
    if (h.threads.empty()) return;
    h.stop = true;
    std::unique_lock<std::mutex> lock(h.mutex);
    h.settled.wait(lock, [&] { return h.running == 0; });
    h.limitReached = false;
}

// The helper whose result is played instead of the main thread's: one that completed
// a deeper iteration than the main thread, the better score between helpers as deep;
// none when no helper is deeper, since the main thread's last iteration, even cut
// short, may have found a better move than it completed.
const SearchThread* deepestHelper(const SearchThread& t) {
    const SearchThread* chosen = nullptr;
    int depth = t.completed.depth;
    int score = t.completed.score;
    for (const auto& helper : helpers().threads) {
        const Completed& c = helper->completed;
        if (c.depth == 0) continue;
        if (c.depth > depth || (c.depth == depth && c.score > score && chosen != nullptr)) {
            chosen = helper.get();
            depth = c.depth;
            score = c.score;
        }
    }
    return chosen;
}

// The main thread takes over a deeper helper's result: its move at the head of the
// root list, its score and its line.
int takeHelperResult(SearchThread& t, const SearchThread& helper) {
    putFirst(t, packedMove(helper.completed.move));
    std::copy(std::begin(helper.completed.line), std::end(helper.completed.line), t.rootLine);
    t.rootDepth = helper.completed.depth;
    return helper.completed.score;
}

}  // namespace

// ---------------------------------------------------------------- the threads

int searchThreads() {
    return int(helpers().threads.size()) + 1;
}

namespace {

// Replaces the helpers by count new ones; false, with none, when their memory or
// threads cannot be had.
bool makeHelpers(int count) {
    Helpers& h = helpers();
    h.release();
    try {
        for (int i = 1; i <= count; ++i) {
            h.threads.push_back(std::make_unique<SearchThread>());
            h.threads.back()->index = i;
        }
        for (const auto& helper : h.threads) h.workers.emplace_back(helperLoop, std::ref(*helper));
    } catch (const std::exception&) {
        h.release();
        return false;
    }
    return true;
}

}  // namespace

bool setSearchThreads(int count) {
    if (count < 1 || count > maxSearchThreads) return false;
    const int before = searchThreads();
    if (count == before) return true;
    if (makeHelpers(count - 1)) return true;
    makeHelpers(before - 1);
    return false;
}

// ---------------------------------------------------------------- static exchange

namespace {

uint64_t attackersOf(int square, uint64_t occupied) {
    const uint64_t* w = pieceSquares[white];
    const uint64_t* b = pieceSquares[black];
    const uint64_t diagonal = (w[bishop] | w[queen] | b[bishop] | b[queen]);
    const uint64_t straight = (w[rook] | w[queen] | b[rook] | b[queen]);
    const uint64_t attackers = (reachTable.squares[moveTypeOf[black][pawn]][square] & w[pawn]) |
                               (reachTable.squares[moveTypeOf[white][pawn]][square] & b[pawn]) |
                               (reachTable.squares[knight][square] & (w[knight] | b[knight])) |
                               (reachTable.squares[king][square] & (w[king] | b[king])) |
                               (slidingAttacks(bishop, square, occupied) & diagonal) |
                               (slidingAttacks(rook, square, occupied) & straight);
    return attackers & occupied;
}

// The least valuable attacker of side among attackers: its square, its kind in kind.
int leastAttacker(int side, uint64_t attackers, int& kind) {
    for (kind = pawn; kind <= king; ++kind) {
        const uint64_t own = attackers & pieceSquares[side][kind];
        if (own != 0) return std::countr_zero(own);
    }
    return -1;
}

}  // namespace

int staticExchange(const MoveNode& move) {
    if (move.flags & castleFlag) return 0;
    const int from = move.from, to = move.to;
    const int side = squareSide[from];
    int gain[40];
    int depth = 0;
    uint64_t occupied = pieceSquares[white][0] | pieceSquares[black][0];
    int onSquare = squarePiece[from];  // the piece that will stand on the target
    gain[0] = exchangeValue[victimKind(move)];
    if (move.flags & enPassantFlag) occupied ^= uint64_t(1) << (to + (side == white ? -8 : 8));
    if (move.flags & promoteFlag) {
        onSquare = move.flags & promoteKindMask;
        gain[0] += exchangeValue[onSquare] - exchangeValue[pawn];
    }
    occupied ^= uint64_t(1) << from;
    int mover = opposingSide[side];
    uint64_t attackers = attackersOf(to, occupied);
    while (depth < 38) {
        int kind;
        const int square = leastAttacker(mover, attackers & occupied, kind);
        if (square < 0) break;
        ++depth;
        gain[depth] = exchangeValue[onSquare] - gain[depth - 1];
        // Neither side goes on with an exchange that loses whatever the other does.
        if (std::max(-gain[depth - 1], gain[depth]) < 0) break;
        onSquare = kind;
        if (kind == pawn && (to < 8 || to >= 56)) {
            onSquare = queen;
            gain[depth] += exchangeValue[queen] - exchangeValue[pawn];
        }
        occupied ^= uint64_t(1) << square;
        attackers = attackersOf(to, occupied);
        mover = opposingSide[mover];
        // A king does not take into an attack.
        if (kind == king && (attackers & pieceSquares[mover][0] & occupied) != 0) {
            --depth;
            break;
        }
    }
    while (depth > 0) {
        gain[depth - 1] = -std::max(-gain[depth - 1], gain[depth]);
        --depth;
    }
    return gain[0];
}

uint64_t positionHash(int side) {
    const uint64_t pieces = (uint64_t(positionKey) << 32) | positionCheck;
    const uint64_t extra = uint64_t(side) | uint64_t(enPassantSquare + 1) << 1;
    return pieces ^ ((extra + 1) * 0x9E3779B97F4A7C15ull);
}

// ---------------------------------------------------------------- one search

namespace {

SearchResult searchWith(const Net* net, int side, const SearchLimits& limits,
                        const SearchCallbacks& callbacks);

}  // namespace

SearchResult chooseMove(const SearchContext& context) {
    const SearchSettings before = putSettingsInForce(context.settings);
    const SearchResult result =
        searchWith(context.net, context.side, context.limits, context.callbacks);
    putSettingsInForce(before);
    return result;
}

SearchResult chooseMove(int side, const SearchLimits& limits, const SearchCallbacks& callbacks,
                        const Net* net) {
    return searchWith(net, side, limits, callbacks);
}

namespace {

// A move of the book's lines that fit the game, when one of them is a root move: the
// result holds it with the line's next move as the reply. Once no line fits, the
// book is left for the rest of the game.
bool playBookMove(const SearchThread& t, SearchResult& result) {
    int16_t reply = 0;
    const int16_t choice = drawBookMove(reply);
    for (int i = 0; choice != 0 && i < t.rootCount; ++i) {
        const MoveNode& move = t.rootMoves[i];
        if (moveWordOf(move.from, move.to) != choice) continue;
        result.best = move;
        result.best.score = 0;
        result.best.reply = reply;
        result.reply = reply;
        result.score = 0;
        result.depth = 0;
        result.nodes = 0;
        result.fromBook = true;
        return true;
    }
    bookLines = nullptr;
    return false;
}

SearchResult searchWith(const Net* net, int side, const SearchLimits& limits,
                        const SearchCallbacks& callbacks) {
    SearchThread& t = mainThread();
    // The depth a pondered search of this position completed, when it is gone on with.
    const int ponderedDepth = iterationDepth;
    clearThread(t);
    t.net = net;
    if (net != nullptr) refreshAccumulator(*net, t.accumulators[1]);
    t.callbacks = callbacks;
    t.rootSide = side;
    t.rootLogLength = gameLogLength;
    startSearchClock(side, limits, callbacks);
    fiftyMoveStart =
        int16_t(gameLogLength - (limits.halfmoveClock >= 0 ? std::min(limits.halfmoveClock, 30000)
                                                           : gameLogLength - lastIrreversiblePly));
    sharedTable().ensureSized();
    sharedTable().age();
    prepareEvaluation();
    int16_t rootScore;
    scorePieces(side, rootScore);
    frontierShift = 0;
    report(t, SearchEvent::searchStart);
    collectRootMoves(t, side, limits);

    SearchResult result{};
    result.fromBook = false;
    const int other = opposingSide[side];
    if (t.rootCount == 0) {
        const bool mated = attackedBy(pieceRoster[side][0], other);
        result.best = MoveNode{0, 0, int16_t(-noLegalReplyScore), 0,
                               int16_t(exactFlag | (mated ? 0 : drawFlag))};
        result.score = result.best.score;
        endSearchClock();
        return result;
    }
    if (bookLines != nullptr && playBookMove(t, result)) {
        endSearchClock();
        return result;
    }
    const int limit =
        std::clamp<int>(limits.depth > 0 ? limits.depth : depthLimit, 1, maxIterationDepth);
    // A pondered search that is gone on with starts at the depth after the one it had
    // completed, with the head and the score it had then.
    const bool goesOn = ponderedDepth > 0 && t.ponderedMove != 0 &&
                        t.ponderedKey == positionHash(side) && t.ponderedLogLength == gameLogLength;
    if (goesOn) putFirst(t, t.ponderedMove);
    const int firstDepth = goesOn ? std::min(ponderedDepth + 1, limit) : 1;
    startHelpers(t, side, limit);
    int score = deepen(t, side, firstDepth, goesOn ? t.ponderedScore : 0, limit, limits.nodes);
    stopHelpers();
    if (const SearchThread* helper = deepestHelper(t)) score = takeHelperResult(t, *helper);
    endSearchClock();
    if (limits.ponder) notePonderedPosition(side);
    t.ponderedKey = limits.ponder ? positionHash(side) : 0;
    t.ponderedLogLength = gameLogLength;
    t.ponderedMove = limits.ponder ? packedMove(t.rootMoves[0]) : 0;
    t.ponderedScore = score;
    t.sharedNodes.store(t.nodes, std::memory_order_relaxed);
    nodeCount = uint32_t(totalNodes(t));
    selectiveDepth = int16_t(t.selectiveDepth);

    result.best = t.rootMoves[0];
    result.best.score = int16_t(score);
    result.best.reply = t.rootLine[1] != 0 ? t.rootLine[2] : 0;
    int16_t repetitions;
    countRepetitions(repetitions);
    if (repetitions >= 2) result.best.flags |= drawFlag;
    result.reply = legalLineLength(side, t.rootLine + 1, t.rootLine[2] != 0 ? 2 : 1) >= 2
                       ? t.rootLine[2]
                       : int16_t(0);
    result.score = int16_t(score);
    result.depth = int16_t(t.rootDepth);
    result.nodes = uint32_t(totalNodes(t));
    return result;
}

}  // namespace

}  // namespace pvs
