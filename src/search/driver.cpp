// The move selection driver: the thinking time, the root position, the book,
// iterative deepening inside aspiration windows, and playing, showing and
// logging the computer's move. It also thinks on the opponent's time.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "book/book.h"
#include "display/display.h"
#include "eval/eval.h"
#include "game/game.h"
#include "platform/platform.h"
#include "search/search.h"

int16_t iterationDepth;
int16_t principalVariation[maxPly];
int16_t hintMove;
int16_t averageScore;
int16_t scoreMargin;
int16_t rootRepetitions;

namespace {

// The root window, kept between calls so that a continued search goes on with it.
int16_t rootAlpha;
int16_t rootBeta;

// The position a ponder call searched. Only a call in that very position may
// continue the search; anywhere else the root list would not fit the board.
struct SearchedPosition {
    uint32_t key;
    uint32_t check;
    int16_t side;
    int16_t logLength;
};
SearchedPosition ponderedPosition;

// A response time beyond three years gains nothing, and the extra time granted
// on a failing search (ten times the budget) must stay a 32-bit number.
constexpr int64_t longestBudget = 100000000;
constexpr int16_t widestWindow = 15000;
constexpr int16_t firstWindow = 90;
constexpr int16_t lastPlyOfGame = 470;

int16_t windowBound(int value) {
    return int16_t(std::clamp<int>(value, -widestWindow, widestWindow));
}

bool inPonderedPosition(int side) {
    return ponderedPosition.key == positionKey && ponderedPosition.check == positionCheck &&
           ponderedPosition.side == side && ponderedPosition.logLength == gameLogLength;
}

// The score of the second root move; with a single root move, a lost one, so
// that the search stops as for a single legal move.
int16_t secondRootScore() {
    return plyFirstNode[2] > 1 ? moveTree[1].score : int16_t(-9999);
}

void lineToMateKillers() {
    for (int p = 1; p <= iterationDepth; ++p) mateKiller[p] = principalVariation[p];
}

void sortRootList(int from) {
    for (int i = from; i < plyFirstNode[2]; ++i) pickBestMove(i, plyFirstNode[2] - 1);
}

// A new search: a fresh root list, cleared ordering data and line, the first window
// around the static score, and the book.
void startNewSearch(int side, int mode, int16_t score) {
    installInterrupt(interruptThinking);
    clearSearchFields();
    std::memset(historyTable, 0, sizeof historyTable);
    lastToSquare = -1;
    preferredMove = 0;
    if (mode != ponderMode) hintMove = 0;
    for (int p = 0; p < maxPly; ++p) {
        mateKiller[p] = killer1[p] = killer2[p] = killer3[p] = 0;
        principalVariation[p] = 0;
    }
    rootAlpha = windowBound(score - firstWindow);
    rootBeta = windowBound(score + firstWindow);
    rootRepetitions = 0;
    plyFirstNode[1] = 0;
    MoveList(side, 1);
    sortRootList(plyFirstNode[1]);
    // No move at all (a king walled in by its own blocked men): no legal move.
    if (plyFirstNode[2] == plyFirstNode[1]) moveTree[0] = MoveNode{0, 0, -9999, 0, exactFlag};
    if (bookLines != nullptr) {
        chooseBookMove(hintMove);
        if (bookLines != nullptr) playFlags.timeUp = 1;
    }
    nodeCount = 0;
    nextClockCheck = 0;
    evaluationCount = 0;
    averageScore = 0;
    scoreMargin = 20;
}

// After each iteration: more time when the result falls short of what the
// earlier iterations promised, none beyond the budget when one move stands out.
void judgeIterationTime(int16_t score) {
    const int margin = scoreMargin;
    if (score > averageScore - margin && score > secondRootScore() + 250) {
        budgetAdjustment = 0;
    } else if (score > averageScore - 3 * margin) {
        budgetAdjustment = moveBudget;
    } else {
        budgetAdjustment = 3 * moveBudget;
    }
}

bool searchSettled() {
    return (moveTree[0].flags & exactFlag) != 0 || secondRootScore() < -9000 ||
           2 * int64_t(moveBudget) + budgetAdjustment < 4 * int64_t(secondsElapsed);
}

// Iterative deepening: one root search per depth, re-searched when it falls outside the
// window, until the time is up, the result is settled or the depth limit.
void deepen(int side) {
    const int limit = std::clamp<int>(depthLimit, 1, maxIterationDepth);
    while (!playFlags.timeUp && iterationDepth < limit) {
        ++iterationDepth;
        putDepth(' ');
        int16_t result = searchNode(side, 1, iterationDepth, rootAlpha, rootBeta,
                                    principalVariation, rootRepetitions);
        lineToMateKillers();
        if (result < rootAlpha) {
            putDepth('-');
            budgetAdjustment = 10 * moveBudget;
            result = searchNode(side, 1, iterationDepth, -9000, result, principalVariation,
                                rootRepetitions);
        }
        if (result > rootBeta && !(moveTree[0].flags & exactFlag)) {
            putDepth('+');
            budgetAdjustment = 0;
            result = searchNode(side, 1, iterationDepth, result, 9000, principalVariation,
                                rootRepetitions);
        }
        const int16_t score = moveTree[0].score;
        if (!playFlags.timeUp) sortRootList(plyFirstNode[1] + 1);
        putVariation(score, principalVariation, '.');
        lineToMateKillers();
        judgeIterationTime(score);
        if (searchSettled()) playFlags.timeUp = 1;
        if (!playFlags.timeUp) {
            moveScoreAtPly[0] = score;
            averageScore = averageScore == 0 ? score : int16_t((averageScore + score) / 2);
        }
        scoreMargin = int16_t(std::abs(averageScore / 12) + 20);
        rootBeta = windowBound(score + Bwindow);
        rootAlpha = windowBound(std::min(averageScore, score) - Awindow - scoreMargin);
        // Window settings that leave nothing between the bounds would refute every
        // root move unsearched: the widest window takes their place.
        if (rootAlpha >= rootBeta) {
            rootAlpha = -widestWindow;
            rootBeta = widestWindow;
        }
    }
}

// An interrupt that came before the first root move had a score leaves no move
// to play; a one-ply search, over in a moment, finds one.
void scoreSomeRootMove(int side) {
    if (moveTree[0].score >= -12000 || plyFirstNode[2] == plyFirstNode[1]) return;
    playFlags.timeUp = 0;
    iterationDepth = 1;
    searchNode(side, 1, 1, -widestWindow, widestWindow, principalVariation, rootRepetitions);
    playFlags.timeUp = 1;
}

// Plays, shows and logs the chosen move, and charges the clock.
void playRootMove(int side, int16_t score) {
    const MoveNode& node = moveTree[0];
    if (bookLines == nullptr) hintMove = principalVariation[2];
    checkClock(1);
    bool played = false;
    if (score > -9999 && rootRepetitions <= 2 && gameLogLength < gameLogCapacity - 1) {
        UndoValues undo;
        int16_t change;
        applyMove(side, node, undo, change);
        moveText(node.from, node.to, node.flags);
        played = true;
    } else {
        moveText(0, 0, 0);
    }
    putComputerMove();
    if (score == -9999 || score == 9998) playFlags.gameOver = 1;
    if (playFlags.gameOver) hintMove = 0;
    if (played && (squarePiece[node.to] == pawn || (node.flags & (captureFlag | castleFlag)))) {
        lastIrreversiblePly = gameLogLength;
        clearRepetitionCounts();
    }
    // The statistics go with the move played; without one, the last entry of the
    // log belongs to another move.
    if (played) {
        GameLogEntry& entry = gameLog[gameLogLength];
        entry.score = score;
        entry.nodes = nodeCount;
        entry.time = int16_t(secondsElapsed);
        entry.depth = iterationDepth;
    }
    if (gameClock.enabled) {
        gameClock.secondsLeft[side] -= secondsElapsed + gameClock.operatorTime;
        if (--gameClock.movesLeft[side] == 0) startClockPeriod();
    }
    if ((node.flags & drawFlag) && playFlags.playsBoth) playFlags.gameOver = 1;
    if (gameLogLength > lastPlyOfGame) playFlags.gameOver = 1;
}

}  // namespace

int32_t responseTime(int side, int mode) {
    int64_t budget;
    if (gameClock.enabled) {
        const int64_t movesLeft = gameClock.movesLeft[side];
        budget = movesLeft + 3 == 0
                     ? 0
                     : gameClock.secondsLeft[side] / (movesLeft + 3) - gameClock.operatorTime;
        budget += budget * movesLeft / (2 * gameClock.movesPerControl + 1);
    } else {
        budget = gameClock.secondsPerMove;
    }
    if (mode == ponderMode) budget = 99999;
    if (iterationDepth > 0 && moveTree[0].score > averageScore - scoreMargin) {
        budget -= ponderTime;
    } else if (budget < 1) {
        budget = 1;
    }
    return int32_t(std::clamp<int64_t>(budget, -longestBudget, longestBudget));
}

void thinkAndMove(int side, int mode) {
    hideTyping();
    // The thinking time, the evaluation tables and the static score of the root.
    playFlags.timeUp = 0;
    // In ponder mode the expected move is on the board already.
    gameLengthInSearch = int16_t(mode == ponderMode ? gameLogLength - 1 : gameLogLength);
    const int other = opposingSide[side];
    if (mode != ponderMode) clockSide = side;
    if (iterationDepth > 0 && !inPonderedPosition(side)) {
        iterationDepth = 0;
        ponderTime = 0;
    }
    moveBudget = responseTime(side, mode);
    budgetAdjustment = 0;
    prepareEvaluation();
    int16_t score;
    scorePieces(side, score);
    putMoveNumber();

    // A new search, unless a pondered one goes on.
    if (iterationDepth == 0) startNewSearch(side, mode, score);

    deepen(side);

    // The result.
    if (mode != ponderMode) scoreSomeRootMove(side);
    score = moveTree[0].score;
    if (rootRepetitions >= 2 || score < -12000) moveTree[0].flags |= drawFlag;
    // Every move illegal without being in check: stalemate, not mate.
    if (score == -9999 && !squareAttacked(pieceRoster[side][0], other)) {
        moveTree[0].flags |= drawFlag;
    }
    gameLengthInSearch = -1;
    if (mode == ponderMode) {
        ponderedPosition = {positionKey, positionCheck, int16_t(side), gameLogLength};
        return;
    }
    playRootMove(side, score);
    clockSide = int16_t(other);
    iterationDepth = 0;
    discardTypedAhead();
}
