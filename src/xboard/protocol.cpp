// The protocol: the command loop, the engine's moves and its thinking on the
// opponent's time, and the callbacks through which a running search sees waiting
// commands and shows its iterations.
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "book/polyglot.h"
#include "engine/echo.h"
#include "engine/engine.h"
#include "platform/platform.h"
#include "search/pvs.h"
#include "xboard/xboard.h"

namespace {

// ---------------------------------------------------------------- the state of the session

// The random part of the evaluation that the Random option turns on, as the console's "random"
// command does.
constexpr int randomPart = 6;

// What a draw is worth to the engine, in centipawns from its side.
constexpr int engineContempt = 0;
// A draw offered by the opponent is taken when the engine's last score is no better
// than a draw by more than drawMargin centipawns, from move drawOfferMove on: before
// that the game is still in its opening, with too much play left in it.
constexpr int drawMargin = 25;
constexpr int drawOfferMove = 20;
// The most nodes per second "nps" takes; a node budget stays within the 32-bit count.
constexpr int64_t largestNodeRate = 1000000000;
constexpr uint64_t largestNodeBudget = 4000000000u;

// The control as the GUI gives it with "level MPS BASE INC" or "st SECONDS".
struct TimeControl {
    int32_t movesPerControl = 40;  // 0: the base time is for all the moves of the game
    int64_t baseMs = 5 * 60000;
    int64_t incrementMs = 0;
    int64_t fixedMs = 0;  // a fixed time per move ("st"); 0 when the control above holds
};

struct Session {
    bool force = false;
    bool gameOver = false;
    int16_t engineSide = black;
    bool post = false;
    bool ponderOn = false;
    int depth = 0;        // "sd": the deepest iteration; 0 for the engine's own limit
    bool random = false;  // the Random option: a random part in the evaluation, kept by new
    TimeControl control;
    int64_t engineClockMs = 5 * 60000;
    int64_t opponentClockMs = 5 * 60000;
    bool ponderHit = false;  // the opponent played the move pondered on
    int64_t ponderMs = 0;    // how long that pondering took
    bool waitForGo = false;  // a position was set up: the engine moves only when told
    bool refused = false;    // a position was refused: no moves until new or setboard
    bool classic = false;    // the Classic option: the console program's search
    bool newSearch = true;   // the NewSearch option: the engine's own search
    bool netEval = true;     // the NetEval option: the new search scores with the net
    // "nps": the engine's clock runs on the nodes it searches, this many a second, and
    // not on the wall clock; 0 for the wall clock. Until the next new.
    int64_t nodeRate = 0;
    // The move number and side to move of the game's starting position.
    int32_t startMove = 1;
    int16_t startSide = white;
    // The score of the engine's last search in this game, from its side, and the plies
    // the game had then and the side it played; none after new, setboard or a take-back.
    bool scoreKnown = false;
    int32_t lastScore = 0;
    int32_t scorePlies = 0;
    int16_t scoreSide = white;
};
Session session;

// Thinking on the opponent's time about the reply the engine expects.
struct Ponder {
    bool valid = false;     // move is the expected reply in the position of recordLength
    bool started = false;   // a search on it has run (searchDepth holds its depth)
    bool finished = false;  // that search ended by itself: nothing to resume
    MoveNode move{};
    int recordLength = 0;
    int64_t startMs = 0;
};
Ponder ponder;

// The running search, as the callbacks see it.
SearchState running = SearchState::idle;
int64_t searchStartMs = 0;
int rootSide = white;
// On the clock of nodes: the nodes after which no new iteration starts (0: no such
// rule), and whether they are used up.
uint64_t nodeTarget = 0;
bool nodeTargetReached = false;

void forgetPonder() {
    ponder.valid = false;
    session.ponderHit = false;
}

// ---------------------------------------------------------------- numbers from the GUI

// Reads an unsigned integer of at most max; false without digits or beyond max.
bool readInteger(const char*& p, int64_t max, int64_t& value) {
    if (*p < '0' || *p > '9') return false;
    value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p++ - '0');
        if (value > max) return false;
    }
    return true;
}

// Reads seconds with an optional fraction ("2", "0.5") as milliseconds.
bool readSeconds(const char*& p, int64_t maxSeconds, int64_t& ms) {
    int64_t whole = 0;
    bool digits = false;
    if (*p >= '0' && *p <= '9') {
        if (!readInteger(p, maxSeconds, whole)) return false;
        digits = true;
    }
    int64_t fraction = 0, scale = 1000;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            if (scale > 1) {
                scale /= 10;
                fraction += (*p - '0') * scale;
            }
            ++p;
            digits = true;
        }
    }
    ms = whole * 1000 + fraction;
    return digits;
}

const char* skipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

bool atEnd(const char* p) {
    return *skipBlanks(p) == 0;
}

// ---------------------------------------------------------------- scores for the GUI

// Centipawns from the engine's side; a mate as 100000 + moves (or its negation).
int32_t guiScore(int score) {
    if (!isMateScore(score)) return score;
    const int moves = movesToMate(score);
    return moves > 0 ? 100000 + moves : -100000 + moves;
}

// ---------------------------------------------------------------- the callbacks of the search

// Between moves of the search: the stop requests of the reader. The first
// iteration always completes, so that there is a move to play.
bool commandStops() {
    const uint32_t stops = stopRequests();
    if (stops & stopAbandon) return true;
    return ((stops & stopMoveNow) || nodeTargetReached) && searchDepth() > 1;
}

// The thinking line of a completed iteration.
void showIteration(const SearchReport& report) {
    if (running == SearchState::idle || !session.post) return;
    const int64_t elapsed = steadyMilliseconds() - searchStartMs;
    char text[600];
    size_t used = 0;
    // While pondering the line starts with the reply the engine expects.
    if (running == SearchState::pondering) {
        coordinateText(ponder.move, text);
        used = std::strlen(text);
        text[used++] = ' ';
    }
    coordinateLine(report.line, rootSide, report.score, text + used, sizeof text - used);
    if (used > 0 && text[used] == 0) text[used - 1] = 0;
    sendLine("%d %d %lld %ld %s", report.depth, int(guiScore(report.score)),
             (long long)(elapsed / 10), long(report.nodes), text);
}

// After each iteration: its thinking line, and on the clock of nodes the rule that
// starts no new iteration once half the planned nodes are gone, as the wall clock's
// rule does with half the planned time.
void reportIteration(const SearchReport& report) {
    // An iteration cut short by a stop is no result to show.
    if (report.event != SearchEvent::iterationDone || report.cutShort) return;
    if (nodeTarget > 0 && 2 * uint64_t(report.nodes) >= nodeTarget) nodeTargetReached = true;
    showIteration(report);
}

constexpr SearchCallbacks callbacks{commandStops, reportIteration, nullptr};

// ---------------------------------------------------------------- the engine's moves

// The search the GUI's control asks for: the engine's clock and the moves to the
// next control, or the fixed time per move.
SearchRequest requestFor(int side) {
    SearchRequest request;
    const TimeControl& control = session.control;
    if (control.fixedMs > 0) {
        request.moveTimeMs = control.fixedMs;
    } else {
        request.timeLeftMs = std::max<int64_t>(session.engineClockMs, 0);
        request.incrementMs = control.incrementMs;
        if (control.movesPerControl > 0) {
            const int perControl = std::min<int32_t>(control.movesPerControl, 10000);
            request.movesToGo = perControl - gameMovesBy(side) % perControl;
        }
    }
    request.depth = session.depth;
    request.randomness = session.random ? randomPart : 0;
    request.contempt = engineContempt;
    // Engine play gets the stronger search unless the Classic option asks otherwise.
    request.modern = !session.classic;
    request.newSearch = session.newSearch && !session.classic;
    request.netEval = session.netEval;
    return request;
}

// Milliseconds of the clock of nodes as nodes (at least 1, at most largestNodeBudget),
// and back.
uint64_t nodesOfMs(int64_t ms) {
    const uint64_t rate = uint64_t(session.nodeRate);
    const uint64_t time = uint64_t(std::max<int64_t>(ms, 1));
    if (time / 1000 >= largestNodeBudget / rate) return largestNodeBudget;
    const uint64_t nodes = time / 1000 * rate + time % 1000 * rate / 1000;
    return std::clamp<uint64_t>(nodes, 1, largestNodeBudget);
}
int64_t msOfNodes(uint64_t nodes) {
    return int64_t(nodes * 1000 / uint64_t(session.nodeRate));
}

// Puts a request of the GUI's control on the clock of nodes: the plan of its clock,
// which the GUI charges by the nodes searched, becomes a number of nodes, and the
// wall clock no longer limits the search. A fixed time per move allows its nodes
// exactly, with no margin for answering: answering takes no nodes.
void useNodeClock(SearchRequest& request, int side) {
    int64_t hardMs = session.control.fixedMs;
    int64_t targetMs = hardMs;
    if (hardMs <= 0) {
        const TimePlan plan = planTime(request, gameMovesBy(side), 0);
        hardMs = plan.hardMs;
        targetMs = plan.targetMs;
    }
    request.untimed = true;
    // The search notices its node limit at its clock examinations, some 50 nodes
    // apart: a margin keeps what it searches within the nodes allowed.
    const uint64_t allowed = nodesOfMs(hardMs);
    request.nodes = allowed - std::min<uint64_t>(allowed / 10, 100);
    nodeTarget = nodesOfMs(targetMs);
}

void announce(Outcome outcome) {
    sendLine("%s", outcomeText(outcome));
    session.gameOver = true;
    forgetPonder();
}

bool listed(const MoveNode* moves, int count, const MoveNode& move, MoveNode& found) {
    for (int i = 0; i < count; ++i) {
        if (moves[i].from == move.from && moves[i].to == move.to &&
            (moves[i].flags & (promoteFlag | promoteKindMask)) ==
                (move.flags & (promoteFlag | promoteKindMask))) {
            found = moves[i];
            return true;
        }
    }
    return false;
}

// A move when the search chose none that is legal: the best of its root list that is.
MoveNode fallbackMove(const MoveNode* moves, int count) {
    MoveNode found;
    for (int i = 0; i < plyFirstNode[2] && i < moveTreeSize; ++i)
        if (listed(moves, count, moveTree[i], found)) return found;
    return moves[0];
}

void chargeClock(int side, int64_t usedMs) {
    if (session.control.fixedMs > 0) return;
    session.engineClockMs += session.control.incrementMs - usedMs;
    const int32_t perControl = session.control.movesPerControl;
    if (perControl > 0 && gameMovesBy(side) % perControl == 0)
        session.engineClockMs += session.control.baseMs;
}

void engineMove() {
    const Outcome before = gameOutcome();
    if (before != Outcome::none) {
        announce(before);
        return;
    }
    if (gamePlies() >= gameRecordCapacity) {
        sendLine("tellusererror Game too long");
        session.gameOver = true;
        return;
    }
    MoveNode moves[maxMovesPerPosition];
    const int count = gameLegalMoves(moves);
    // On the clock of nodes a pondered search is not gone on with: the GUI charges
    // every node the move's search reports, and those of the pondering are no part
    // of the engine's time.
    const bool continuing = session.ponderHit && session.nodeRate == 0;
    session.ponderHit = false;
    forgetPonder();
    if (!continuing) forgetPonderedSearch();
    const int side = gameSideToMove();
    SearchRequest request = requestFor(side);
    if (continuing) request.ponderedMs = session.ponderMs;
    nodeTarget = 0;
    nodeTargetReached = false;
    if (session.nodeRate > 0) useNodeClock(request, side);
    rootSide = side;
    running = SearchState::thinking;
    searchStartMs = steadyMilliseconds();
    beginSearch(SearchState::thinking);
    const SearchResult result = searchGame(request, callbacks);
    const uint32_t stops = endSearch();
    running = SearchState::idle;
    nodeTarget = 0;
    nodeTargetReached = false;
    const int64_t used =
        session.nodeRate > 0 ? msOfNodes(result.nodes) : steadyMilliseconds() - searchStartMs;
    if (stops & stopAbandon) return;
    if (!result.fromBook) {
        session.scoreKnown = true;
        session.lastScore = result.score;
        session.scorePlies = gamePlies();
        session.scoreSide = int16_t(side);
    }
    MoveNode played;
    if (!listed(moves, count, result.best, played)) played = fallbackMove(moves, count);
    playGameMove(played);
    chargeClock(side, used);
    char name[6];
    coordinateText(played, name);
    sendLine("move %s", name);
    const Outcome after = gameOutcome();
    if (after != Outcome::none) {
        announce(after);
        return;
    }
    // The reply the search expects, for thinking on the opponent's time.
    MoveNode replies[maxMovesPerPosition];
    const int replyCount = gameLegalMoves(replies);
    for (int i = 0; i < replyCount && result.reply != 0; ++i) {
        const MoveNode& r = replies[i];
        if (moveWordOf(r.from, r.to) != result.reply) continue;
        if ((r.flags & promoteFlag) && (r.flags & promoteKindMask) != queen) continue;
        ponder = Ponder{true, false, false, r, gamePlies(), 0};
        break;
    }
}

bool engineShouldMove() {
    return !session.force && !session.gameOver && !session.waitForGo && !session.refused &&
           gameSideToMove() == session.engineSide && !abandonUnhandled();
}

bool shouldPonder() {
    return session.ponderOn && !session.force && !session.gameOver &&
           gameSideToMove() != session.engineSide && !gameInBook() && ponder.valid &&
           !ponder.finished && ponder.recordLength == gamePlies();
}

// Thinks in the position after the expected reply until a command comes; the
// position is then as before, and searchDepth holds the depth for going on.
void ponderOnce() {
    if (!ponder.started) {
        forgetPonderedSearch();
        ponder.startMs = steadyMilliseconds();
        ponder.started = true;
    }
    if (!playGameMove(ponder.move)) {
        ponder.finished = true;
        return;
    }
    if (gameOutcome() != Outcome::none) {
        takeBackGameMoves(1);
        ponder.finished = true;
        return;
    }
    rootSide = session.engineSide;
    running = SearchState::pondering;
    searchStartMs = steadyMilliseconds();
    beginSearch(SearchState::pondering);
    SearchRequest request = requestFor(session.engineSide);
    request.untimed = true;
    request.ponder = true;
    searchGame(request, callbacks);
    const uint32_t stops = endSearch();
    running = SearchState::idle;
    takeBackGameMoves(1);
    if (!(stops & stopAbandon)) ponder.finished = true;
}

// ---------------------------------------------------------------- commands

[[noreturn]] void quitProgram() {
    std::fflush(stdout);
    closeEngineFiles();
    _exit(0);
}

void resetClocks() {
    const int64_t full =
        session.control.fixedMs > 0 ? session.control.fixedMs : session.control.baseMs;
    session.engineClockMs = full;
    session.opponentClockMs = full;
}

void forgetScore() {
    session.scoreKnown = false;
}

void newGame() {
    newEngineGame(true);
    session.depth = 0;
    session.force = false;
    session.gameOver = false;
    session.waitForGo = false;
    session.refused = false;
    session.engineSide = black;
    session.nodeRate = 0;
    session.startMove = 1;
    session.startSide = white;
    forgetScore();
    forgetPonder();
    resetClocks();
}

// The move number of a FEN record, its sixth field; 1 when it is missing or no number.
int32_t fullmoveField(const char* fen) {
    const char* p = fen;
    for (int field = 0; field < 5; ++field) {
        p = skipBlanks(p);
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
    p = skipBlanks(p);
    int64_t number = 0;
    if (!readInteger(p, 1000000, number) || number < 1) return 1;
    return int32_t(number);
}

// The number of the move being played in the game's position.
int32_t moveNumber() {
    return session.startMove + (gamePlies() + (session.startSide == black ? 1 : 0)) / 2;
}

void setBoard(const char* fen) {
    Refusal refusal;
    if (!setEngineGame(fen, nullptr, true, refusal)) {
        sendLine("tellusererror Illegal position");
        // The GUI's game is no longer the one kept here: moves wait for a position.
        session.refused = true;
        forgetPonder();
        return;
    }
    session.gameOver = false;
    session.refused = false;
    // A position set up is looked at first: the engine moves after go, playother
    // or a move of the opponent.
    session.waitForGo = true;
    session.startMove = fullmoveField(fen);
    session.startSide = int16_t(gameSideToMove());
    forgetScore();
    forgetPonder();
    forgetPonderedSearch();
}

void userMove(const char* text) {
    MoveNode move;
    if (session.refused || !findProtocolMove(text, move)) {
        sendLine("Illegal move: %s", echoText(text).c_str());
        return;
    }
    const bool hit = ponder.valid && ponder.started && ponder.recordLength == gamePlies() &&
                     ponder.move.from == move.from && ponder.move.to == move.to &&
                     ponder.move.flags == move.flags;
    const int64_t ponderStart = ponder.startMs;
    forgetPonder();
    if (!playGameMove(move)) {
        sendLine("Illegal move (game too long): %s", echoText(text).c_str());
        return;
    }
    session.waitForGo = false;
    if (hit && searchDepth() > 0) {
        session.ponderHit = true;
        session.ponderMs = steadyMilliseconds() - ponderStart;
    }
    if (!session.force && !session.gameOver) {
        const Outcome outcome = gameOutcome();
        if (outcome != Outcome::none) announce(outcome);
    }
}

void setLevel(const char* arguments, const char* line) {
    const char* p = skipBlanks(arguments);
    int64_t moves = 0, minutes = 0, seconds = 0, increment = 0;
    bool good = readInteger(p, 100000, moves);
    p = skipBlanks(p);
    good = good && readInteger(p, 100000, minutes);
    if (good && *p == ':') {
        ++p;
        good = readInteger(p, 59, seconds);
    }
    p = skipBlanks(p);
    good = good && readSeconds(p, 100000, increment) && atEnd(p);
    if (!good) {
        sendLine("Error (bad time control): %s", echoText(line).c_str());
        return;
    }
    session.control.movesPerControl = int32_t(moves);
    session.control.baseMs = (minutes * 60 + seconds) * 1000;
    session.control.incrementMs = increment;
    session.control.fixedMs = 0;
    resetClocks();
}

void setMoveTime(const char* arguments, const char* line) {
    const char* p = skipBlanks(arguments);
    int64_t ms = 0;
    if (!readSeconds(p, 1000000, ms) || !atEnd(p) || ms <= 0) {
        sendLine("Error (bad time per move): %s", echoText(line).c_str());
        return;
    }
    session.control.fixedMs = ms;
    resetClocks();
}

void setDepth(const char* arguments, const char* line) {
    const char* p = skipBlanks(arguments);
    int64_t depth = 0;
    if (!readInteger(p, 100000, depth) || !atEnd(p) || depth < 1) {
        sendLine("Error (bad depth): %s", echoText(line).c_str());
        return;
    }
    session.depth = int(depth > maxIterationDepth ? maxIterationDepth : depth);
}

// "time" and "otim": a clock in centiseconds; a fallen flag counts as 0.
void setClock(const char* arguments, const char* line, int64_t& clockMs) {
    const char* p = skipBlanks(arguments);
    bool negative = *p == '-';
    if (negative) ++p;
    int64_t centiseconds = 0;
    if (!readInteger(p, 1000000000, centiseconds) || !atEnd(p)) {
        sendLine("Error (bad time): %s", echoText(line).c_str());
        return;
    }
    clockMs = negative ? 0 : centiseconds * 10;
}

// "memory N": the transposition table in N megabytes.
void setMemory(const char* arguments, const char* line) {
    const char* p = skipBlanks(arguments);
    int64_t megabytes = 0;
    if (!readInteger(p, 1000000, megabytes) || !atEnd(p)) {
        sendLine("Error (bad memory size): %s", echoText(line).c_str());
        return;
    }
    if (!setTableMegabytes(megabytes))
        sendLine("telluser Not enough memory for %lld MB", (long long)megabytes);
}

// "cores N": the engine's own search runs on N threads from the next search on.
void setCores(const char* arguments, const char* line) {
    const char* p = skipBlanks(arguments);
    int64_t cores = 0;
    if (!readInteger(p, pvs::maxSearchThreads, cores) || !atEnd(p) || cores < 1) {
        sendLine("Error (bad number of cores): %s", echoText(line).c_str());
        return;
    }
    if (!pvs::setSearchThreads(int(cores)))
        sendLine("telluser Not enough memory or threads for %lld cores", (long long)cores);
}

// "nps N": the engine's clock runs on nodes, N a second, until the next new; N = 0
// puts it back on the wall clock.
void setNodeRate(const char* arguments, const char* line) {
    const char* p = skipBlanks(arguments);
    int64_t rate = 0;
    if (!readInteger(p, largestNodeRate, rate) || !atEnd(p)) {
        sendLine("Error (bad node rate): %s", line);
        return;
    }
    session.nodeRate = rate;
}

// "draw": the opponent offers a draw. The engine takes it ("offer draw") when a
// draw is worth at least about as much as its last score says the game is, once
// the opening is over; otherwise it says nothing, which declines.
void answerDrawOffer() {
    if (session.force || session.gameOver || session.refused || !session.scoreKnown) return;
    // The score must be of the engine's side and of this stage of the game: its
    // last move, or the search that comes before the reply to it.
    if (session.scoreSide != session.engineSide || gamePlies() - session.scorePlies > 2) return;
    if (moveNumber() < drawOfferMove) return;
    if (session.lastScore > engineContempt + drawMargin) return;
    sendLine("offer draw");
}

// "bk": the book moves of the position, each with its share of the book's lines that
// go on from here, in lines that begin with a blank and end with an empty line; from
// the Polyglot book when one is in use.
void showBookMoves() {
    if (showPolyglotMoves()) return;
    BookChoice choices[maxMovesPerPosition];
    const int count = bookChoices(choices, maxMovesPerPosition);
    int lines = 0;
    for (int i = 0; i < count; ++i) lines += choices[i].lines;
    for (int i = 0; i < count; ++i) {
        char name[6];
        coordinateText(choices[i].move, name);
        sendLine(" %s %d%% (%d of %d lines)", name, (choices[i].lines * 100 + lines / 2) / lines,
                 choices[i].lines, lines);
    }
    if (count == 0) sendLine(" no book moves");
    sendLine("%s", "");
}

void showHint() {
    if (session.force || session.gameOver || gameSideToMove() == session.engineSide) return;
    if (!ponder.valid || ponder.recordLength != gamePlies()) return;
    char name[6];
    coordinateText(ponder.move, name);
    sendLine("Hint: %s", name);
}

void takeBackPlies(int plies, const char* line) {
    if (!takeBackGameMoves(plies)) {
        sendLine("Error (no move to take back): %s", echoText(line).c_str());
        return;
    }
    session.gameOver = false;
    forgetPonder();
    forgetScore();
    // Taking back the engine's move makes it the engine's turn: it takes the other
    // side, as the opponent asked to play that position again.
    if (!session.force && gameSideToMove() == session.engineSide)
        session.engineSide = opposingSide[session.engineSide];
}

void sendFeatures() {
    sendLine(
        "feature myname=\"Pawnlore\" setboard=1 usermove=1 ping=1 playother=1 san=0 time=1 "
        "draw=1 nps=1 sigint=0 sigterm=0 reuse=1 analyze=1 colors=0 name=0 "
        "memory=1 smp=1 option=\"Classic -check 0\" option=\"Random -check 0\" "
        "option=\"NewSearch -check 1\" option=\"NetEval -check 1\" option=\"EvalFile -file \" "
        "option=\"BookFile -file \" option=\"BookBest -check 0\" done=1");
}

// A Polyglot book in place of the engine's own one; an empty name gives the own book
// back. A file that cannot be used leaves the book as it was.
void setBookFile(const char* path) {
    std::string why;
    if (!setPolyglotBook(path, why))
        sendLine("tellusererror Book file %s is not used, %s; the book stays as it was",
                 echoText(path).c_str(), why.c_str());
}

// "option NAME=VALUE" for the options announced in the features: Classic plays
// the classic search, Random adds noise to the evaluation from the next game on,
// NewSearch plays the engine's own principal variation search, NetEval scores its
// leaves with the learnt net, EvalFile loads another net (empty: the built-in one),
// BookFile reads a Polyglot book and BookBest plays its heaviest moves.
void setOption(const char* rest, const char* line) {
    const char* equals = std::strchr(rest, '=');
    if (equals == nullptr) {
        sendLine("Error (bad option): %s", echoText(line).c_str());
        return;
    }
    const std::string name(rest, size_t(equals - rest));
    const char* value = equals + 1;
    if (name == "EvalFile") {
        const char* why = nullptr;
        if (!loadEvalFile(value, why))
            sendLine("Error (%s; the net stays as it was): %s", why, echoText(line).c_str());
        return;
    }
    if (name == "BookFile") {
        setBookFile(value);
        return;
    }
    const bool on = std::strcmp(value, "1") == 0;
    if (name != "Classic" && name != "Random" && name != "NewSearch" && name != "NetEval" &&
        name != "BookBest") {
        sendLine("Error (unknown option): %s", echoText(line).c_str());
    } else if (!on && std::strcmp(value, "0") != 0) {
        sendLine("Error (bad option value): %s", echoText(line).c_str());
    } else if (name == "Classic") {
        session.classic = on;
    } else if (name == "Random") {
        session.random = on;
    } else if (name == "NewSearch") {
        session.newSearch = on;
    } else if (name == "NetEval") {
        session.netEval = on;
    } else if (name == "BookBest") {
        polyglotBest = on;
    }
}

bool looksLikeMove(const char* word) {
    size_t n = std::strlen(word);
    return (n == 4 || n == 5) && word[0] >= 'a' && word[0] <= 'h' && word[1] >= '1' &&
           word[1] <= '8' && word[2] >= 'a' && word[2] <= 'h' && word[3] >= '1' && word[3] <= '8';
}

void handleLine(const char* line, bool tooLong) {
    const char* p = skipBlanks(line);
    char word[32];
    size_t n = 0;
    while (p[n] && p[n] != ' ' && p[n] != '\t' && n + 1 < sizeof word) {
        word[n] = p[n];
        ++n;
    }
    word[n] = 0;
    if (word[0] == 0) return;
    if (tooLong) {
        sendLine("Error (command too long): %s", echoText(word).c_str());
        return;
    }
    const char* rest = skipBlanks(p + std::strlen(word));
    if (p[n] != 0 && p[n] != ' ' && p[n] != '\t') {
        sendLine("Error (unknown command): %s", echoText(p, 40).c_str());
        return;
    }
    if (analysisCommand(word, p)) return;
    // xboard sends "random" after every "new" by default; the command is optional in
    // the protocol, and the Random option is what turns the noise on here.
    static const char* const ignored[] = {"xboard", "accepted", "rejected", "computer", "name",
                                          "rating", "ics",      "egtpath",  ".",        "exit",
                                          "?",      "random",   nullptr};
    for (const char* const* w = ignored; *w; ++w)
        if (std::strcmp(word, *w) == 0) return;
    if (std::strcmp(word, "quit") == 0) quitProgram();
    if (std::strcmp(word, "protover") == 0) {
        int64_t version = 0;
        const char* v = rest;
        if (readInteger(v, 1000000, version) && version >= 2) sendFeatures();
    } else if (std::strcmp(word, "new") == 0) {
        newGame();
    } else if (std::strcmp(word, "variant") == 0) {
        if (std::strcmp(rest, "normal") != 0)
            sendLine("Error (unsupported variant): %s", echoText(line).c_str());
    } else if (std::strcmp(word, "force") == 0) {
        session.force = true;
        forgetPonder();
    } else if (std::strcmp(word, "go") == 0) {
        session.force = false;
        session.waitForGo = false;
        session.engineSide = int16_t(gameSideToMove());
        forgetPonder();
        if (session.gameOver) {
            const Outcome outcome = gameOutcome();
            if (outcome != Outcome::none) sendLine("%s", outcomeText(outcome));
        }
    } else if (std::strcmp(word, "playother") == 0) {
        session.force = false;
        session.waitForGo = false;
        session.engineSide = opposingSide[gameSideToMove()];
        forgetPonder();
    } else if (std::strcmp(word, "usermove") == 0) {
        if (*rest == 0)
            sendLine("Error (no move given): %s", echoText(line).c_str());
        else
            userMove(rest);
    } else if (looksLikeMove(word) && *rest == 0) {
        userMove(word);
    } else if (std::strcmp(word, "setboard") == 0) {
        setBoard(rest);
    } else if (std::strcmp(word, "level") == 0) {
        setLevel(rest, line);
    } else if (std::strcmp(word, "st") == 0) {
        setMoveTime(rest, line);
    } else if (std::strcmp(word, "sd") == 0) {
        setDepth(rest, line);
    } else if (std::strcmp(word, "time") == 0) {
        setClock(rest, line, session.engineClockMs);
    } else if (std::strcmp(word, "otim") == 0) {
        setClock(rest, line, session.opponentClockMs);
    } else if (std::strcmp(word, "post") == 0) {
        session.post = true;
    } else if (std::strcmp(word, "nopost") == 0) {
        session.post = false;
    } else if (std::strcmp(word, "hard") == 0) {
        session.ponderOn = true;
    } else if (std::strcmp(word, "easy") == 0) {
        session.ponderOn = false;
    } else if (std::strcmp(word, "memory") == 0) {
        setMemory(rest, line);
    } else if (std::strcmp(word, "cores") == 0) {
        setCores(rest, line);
    } else if (std::strcmp(word, "undo") == 0) {
        takeBackPlies(1, line);
    } else if (std::strcmp(word, "remove") == 0) {
        takeBackPlies(2, line);
    } else if (std::strcmp(word, "hint") == 0) {
        showHint();
    } else if (std::strcmp(word, "bk") == 0) {
        showBookMoves();
    } else if (std::strcmp(word, "draw") == 0) {
        answerDrawOffer();
    } else if (std::strcmp(word, "nps") == 0) {
        setNodeRate(rest, line);
    } else if (std::strcmp(word, "result") == 0) {
        session.gameOver = true;
        forgetPonder();
    } else if (std::strcmp(word, "ping") == 0) {
        const char* v = *rest == '-' ? rest + 1 : rest;
        int64_t number = 0;
        if (readInteger(v, 999999999999LL, number) && atEnd(v))
            sendLine("pong %s", rest);
        else
            sendLine("Error (bad ping): %s", echoText(line).c_str());
    } else if (std::strcmp(word, "option") == 0) {
        setOption(rest, line);
    } else {
        sendLine("Error (unknown command): %s", echoText(word).c_str());
    }
}

void blockInterrupt() {
    // The GUI is told not to send the interrupt; one from a terminal is ignored,
    // since the console's handlers would read standard input.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

}  // namespace

void sendLine(const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text - 1, format, arguments);
    va_end(arguments);
    // Text from the GUI is shown back in some answers: a control byte in it must
    // not reach the GUI's screen as one.
    for (char* c = text; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) *c = '?';
    std::strcat(text, "\n");
    // A line the GUI can no longer be sent means it has gone away: the program ends
    // as on quit, with the transposition file closed.
    if (std::fputs(text, stdout) == EOF || std::fflush(stdout) != 0) quitProgram();
}

bool thinkingShown() {
    return session.post;
}

bool positionKnown() {
    return !session.refused;
}

SearchRequest sessionRequest(int side) {
    return requestFor(side);
}

int32_t thinkingScore(int score) {
    return guiScore(score);
}

void handleCommand(const char* line, bool tooLong) {
    handleLine(line, tooLong);
}

void runXboard() {
    blockInterrupt();
    startEngine(EngineFiles::workingFolder);
    newGame();
    startInput();
    static char line[commandLineCapacity];
    for (;;) {
        if (analysisDue()) {
            analyzeOnce();
            continue;
        }
        if (engineShouldMove()) {
            engineMove();
            continue;
        }
        if (!linesWaiting() && shouldPonder()) {
            ponderOnce();
            continue;
        }
        bool tooLong = false;
        takeLine(line, tooLong);
        handleLine(line, tooLong);
        // In analyze mode the engine plays neither side, whatever the command was.
        if (analyzing()) {
            session.force = true;
            forgetPonder();
        }
    }
}
