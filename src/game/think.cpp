// The computer's move in the console program: its thinking time from the clocks,
// the search shown in the status column, and the chosen move played, shown,
// logged and charged to the computer's clock. It also thinks on the opponent's
// time.
#include <algorithm>

#include "book/book.h"
#include "display/display.h"
#include "game/game.h"
#include "platform/platform.h"
#include "search/search.h"

bool typedLineEndsSearch = false;

namespace {

constexpr int16_t lastPlyOfGame = 470;

// A response time beyond three years gains nothing, and the extra time granted
// on a failing search (ten times the budget) must stay a 32-bit number.
constexpr int64_t longestBudget = 100000000;

// Whether a line the human typed ends the search. A look at the terminal is a system
// call, dearer than a couple of nodes: taken at every eighth examination (400 nodes,
// a fraction of a millisecond) it costs the search almost nothing.
bool humanHasTyped() {
    static unsigned examinations = 0;
    return typedLineEndsSearch && ++examinations % 8 == 0 && typedLineWaiting();
}

// At every clock examination of a search: the interrupt dialog that a second
// interrupt asks for, and a line typed while the computer thinks on the human's time.
bool consoleStopRequested() {
    serviceInterrupt();
    return humanHasTyped();
}

void showProgress(const SearchReport& report) {
    switch (report.event) {
        case SearchEvent::searchStart:
            installInterrupt(interruptThinking);
            clearSearchFields();
            break;
        case SearchEvent::iterationStart:
            putDepth(' ');
            break;
        case SearchEvent::failLow:
            putDepth('-');
            break;
        case SearchEvent::failHigh:
            putDepth('+');
            break;
        case SearchEvent::newBest:
            putVariation(report.score, report.line, report.aboveWindow ? '+' : '&');
            break;
        case SearchEvent::iterationDone:
            putVariation(report.score, report.line, '.');
            break;
    }
}

void showRootMove(int index, const MoveNode& move) {
    if (playFlags.post) putSearchedMove(index, move.from, move.to);
}

// Plays, shows and logs the chosen move, and charges the clock.
void playRootMove(int side, const SearchResult& result) {
    const MoveNode& node = moveTree[0];
    const int16_t score = result.score;
    hintMove = result.reply;
    showCheckedClock(clockMoveEnd);
    bool played = false;
    if (score > -noLegalReplyScore && rootRepetitions <= 2 && gameLogLength < gameLogCapacity - 1) {
        UndoValues undo;
        int16_t change;
        recordGameMove(side, node, true);
        applyMove(side, node, undo, change);
        moveText(node.from, node.to, node.flags);
        played = true;
    } else {
        moveText(0, 0, 0);
    }
    putComputerMove();
    // No legal move, or the computer's move mates.
    if (score == -noLegalReplyScore || score == noLegalReplyScore - 1) playFlags.gameOver = 1;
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
        if (--gameClock.movesLeft[side] == 0) startShownClockPeriod();
    }
    if ((node.flags & drawFlag) && playFlags.playsBoth) playFlags.gameOver = 1;
    if (gameLogLength > lastPlyOfGame) playFlags.gameOver = 1;
}

}  // namespace

SearchCallbacks consoleCallbacks{consoleStopRequested, showProgress, showRootMove, showClock};

int32_t responseTime(int side, int mode) {
    int64_t budget;
    if (gameClock.enabled) {
        budget = clockShare(gameClock.secondsLeft[side], gameClock.movesLeft[side],
                            gameClock.movesPerControl, gameClock.operatorTime);
    } else {
        budget = gameClock.secondsPerMove;
    }
    if (mode == ponderMode) budget = 99999;
    budget = continuedBudget(budget, ponderTime);
    return int32_t(std::clamp<int64_t>(budget, -longestBudget, longestBudget));
}

void thinkAndMove(int side, int mode) {
    hideTyping();
    // In ponder mode the expected move is on the board already.
    gameLengthInSearch = int16_t(mode == ponderMode ? gameLogLength - 1 : gameLogLength);
    const int other = opposingSide[side];
    if (mode != ponderMode) clockSide = side;
    if (iterationDepth > 0 && !continuesPonderedSearch(side)) ponderTime = 0;
    SearchLimits limits;
    limits.unit = TimeUnit::seconds;
    limits.budget = responseTime(side, mode);
    limits.depth = depthLimit;
    limits.ponder = mode == ponderMode;
    putMoveNumber();
    const SearchResult result = chooseMove(side, limits, consoleCallbacks);
    gameLengthInSearch = -1;
    if (mode == ponderMode) return;
    playRootMove(side, result);
    clockSide = int16_t(other);
    iterationDepth = 0;
    discardTypedAhead();
}
