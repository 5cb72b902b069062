// Training data from self-play: the protocol engine plays itself at a fixed number
// of nodes a move from varied openings, and the quiet positions of its games are
// written with the search's score and the game's result.
//
//   pawnlore-datagen --out FILE --seed S --nodes K (--games G | --positions P)
//                    [--book PATH] [--book-plies B] [--random-plies R] [--skip PLIES]
//                    [--max-plies M] [--win-score C] [--win-plies W] [--opening-limit L]
//                    [--search modern|new] [--net FILE]
//
// The searches are the modern search with the classic evaluation (modern, the
// default) or the protocol engine's own search with the learnt net (new): the
// built-in net, or the net file FILE.
//
// One line a position, "FEN;SCORE;RESULT": the search score in centipawns and the
// result (1, 0.5, 0) both from the side to move's view. A position is written only
// when the side to move is not in check, the search's move neither captures nor
// promotes and its score is no mate score, and only from ply PLIES of the game on.
//
// An opening is the first 0..B plies of a random line of the book (the lines of the
// working folder's pawnlore.book by default; none when it cannot be read), then R
// random legal moves. An opening the engine scores beyond L centipawns for either
// side after its first search is dropped and another is drawn (after 1000 draws for
// one game the run stops with one line).
//
// A game ends by mate, stalemate, threefold repetition, the fifty-move rule or
// material that cannot mate (a lone king against a king with at most one minor
// piece); it is adjudicated as won when the scores of W plies in a row all give
// the same side at least C centipawns (mate scores included), and as drawn at
// M plies. When the head of the search's root list is not legal on the board, the
// first legal move of the list is played and the position is not written.
//
// Deterministic: the same arguments give the same file.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "engine/engine.h"
#include "platform/platform.h"
#include "search/search.h"

namespace {

struct Settings {
    const char* out = nullptr;
    const char* book = "pawnlore.book";
    uint64_t seed = 0;
    bool seedGiven = false;
    int64_t nodes = 0;
    int64_t games = 0;
    int64_t positions = 0;
    int64_t bookPlies = 10;
    int64_t randomPlies = 6;
    int64_t skip = 16;
    int64_t maxPlies = 400;
    int64_t winScore = 1000;
    int64_t winPlies = 8;
    int64_t openingLimit = 300;
    bool newSearch = false;
};

// A small generator of its own (splitmix64), so that a seed gives the same games
// whatever the standard library.
struct Random {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0..bound-1; bound > 0.
    int below(int bound) { return int(next() % uint64_t(bound)); }
};

// A position kept until its game's result is known.
struct Pending {
    std::string fen;
    int score;
    int side;
};

enum class End { none, whiteWins, blackWins, draw };

// The openings drawn for one game before the run gives up: settings that no opening
// can meet (a limit of 1 cp from the start position alone) end it instead of hanging.
constexpr int openingTries = 1000;

// The clock the searches see. A search examines its clock every few nodes, and when
// the clock has moved it counts the nodes to the next examination afresh; a clock
// that stands still makes a node limit stop every search at the same node.
int64_t stoppedClock() {
    return 0;
}

bool parseCount(const char* text, int64_t low, int64_t high, int64_t& value) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

// Reads the arguments; on a fault writes one line and returns false.
bool parseArguments(int argc, char** argv, Settings& settings) {
    struct Bounded {
        const char* name;
        int64_t* value;
        int64_t low, high;
    };
    const Bounded counts[] = {
        {"--nodes", &settings.nodes, 1, 100000000},
        {"--games", &settings.games, 1, 100000000},
        {"--positions", &settings.positions, 1, 1000000000},
        {"--book-plies", &settings.bookPlies, 0, 99},
        {"--random-plies", &settings.randomPlies, 0, 100},
        {"--skip", &settings.skip, 0, 1000},
        {"--max-plies", &settings.maxPlies, 10, gameRecordCapacity - 100},
        {"--win-score", &settings.winScore, 1, 30000},
        {"--win-plies", &settings.winPlies, 1, 1000},
        {"--opening-limit", &settings.openingLimit, 1, 30000},
    };
    for (int i = 1; i < argc; ++i) {
        const char* name = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (value == nullptr) {
            std::fprintf(stderr, "pawnlore-datagen: %s needs a value\n", name);
            return false;
        }
        ++i;
        if (std::strcmp(name, "--out") == 0) {
            settings.out = value;
            continue;
        }
        if (std::strcmp(name, "--search") == 0) {
            if (std::strcmp(value, "modern") != 0 && std::strcmp(value, "new") != 0) {
                std::fprintf(stderr, "pawnlore-datagen: --search is modern or new, not %s\n",
                             value);
                return false;
            }
            settings.newSearch = std::strcmp(value, "new") == 0;
            continue;
        }
        if (std::strcmp(name, "--net") == 0) {
            const char* why = nullptr;
            if (!loadEvalFile(value, why)) {
                std::fprintf(stderr, "pawnlore-datagen: %s: %s\n", value, why);
                return false;
            }
            continue;
        }
        if (std::strcmp(name, "--book") == 0) {
            settings.book = value;
            continue;
        }
        if (std::strcmp(name, "--seed") == 0) {
            int64_t seed = 0;
            if (!parseCount(value, 0, INT64_MAX, seed)) {
                std::fprintf(stderr, "pawnlore-datagen: bad value for --seed: %s\n", value);
                return false;
            }
            settings.seed = uint64_t(seed);
            settings.seedGiven = true;
            continue;
        }
        bool known = false;
        for (const Bounded& count : counts) {
            if (std::strcmp(name, count.name) != 0) continue;
            known = true;
            if (!parseCount(value, count.low, count.high, *count.value)) {
                std::fprintf(stderr,
                             "pawnlore-datagen: bad value for %s: %s (a whole number from %lld to "
                             "%lld)\n",
                             name, value, (long long)count.low, (long long)count.high);
                return false;
            }
        }
        if (!known) {
            std::fprintf(stderr, "pawnlore-datagen: unknown argument %s\n", name);
            return false;
        }
    }
    const char* missing = settings.out == nullptr ? "--out"
                          : !settings.seedGiven   ? "--seed"
                          : settings.nodes == 0   ? "--nodes"
                          : settings.games == 0 && settings.positions == 0
                              ? "--games or --positions"
                              : nullptr;
    if (missing != nullptr) {
        std::fprintf(stderr, "pawnlore-datagen: %s is required\n", missing);
        return false;
    }
    return true;
}

// The book's lines as moveWords, copied out of the book (a new game drops the book).
std::vector<std::vector<int16_t>> readLines(const char* path) {
    std::vector<std::vector<int16_t>> lines;
    if (readBookFrom(path) != BookStatus::loaded) return lines;
    for (const BookLine* line = bookLines; line != nullptr; line = line->next) {
        std::vector<int16_t> moves;
        for (const int16_t* m = line->moves; *m != 0 && *m != badBookMove; ++m) moves.push_back(*m);
        if (!moves.empty()) lines.push_back(moves);
    }
    return lines;
}

bool inCheck() {
    const int side = gameSideToMove();
    return squareAttacked(pieceRoster[side][0], opposingSide[side]) != 0;
}

// A lone king against a king and at most one knight or bishop: no mate is possible.
bool deadMaterial() {
    int minors = 0;
    for (int side = white; side <= black; ++side) {
        if (pieceSquares[side][pawn] | pieceSquares[side][rook] | pieceSquares[side][queen])
            return false;
        minors += __builtin_popcountll(pieceSquares[side][knight] | pieceSquares[side][bishop]);
    }
    return minors <= 1;
}

// The end of the game on the board by the rules, if it has ended.
End ruledEnd() {
    MoveNode moves[maxMovesPerPosition];
    if (gameLegalMoves(moves) == 0) {
        if (!inCheck()) return End::draw;
        return gameSideToMove() == white ? End::blackWins : End::whiteWins;
    }
    if (gameHalfmoveClock() >= 100 || gameOccurrences() >= 3 || deadMaterial()) return End::draw;
    return End::none;
}

// The legal move a moveWord of the book names (a promotion is to a queen).
bool bookMove(int16_t word, MoveNode& found) {
    MoveNode moves[maxMovesPerPosition];
    const int count = gameLegalMoves(moves);
    for (int i = 0; i < count; ++i) {
        if (moveWordOf(moves[i].from, moves[i].to) != word) continue;
        if ((moves[i].flags & promoteFlag) && (moves[i].flags & promoteKindMask) != queen) continue;
        found = moves[i];
        return true;
    }
    return false;
}

// Plays an opening: a prefix of a book line, then random legal moves. False when
// the game ended on the way (another opening is then drawn).
bool playOpening(const Settings& settings, const std::vector<std::vector<int16_t>>& lines,
                 Random& random) {
    newEngineGame(false);
    if (!lines.empty() && settings.bookPlies > 0) {
        const std::vector<int16_t>& line = lines[size_t(random.below(int(lines.size())))];
        const int longest = int(std::min<int64_t>(settings.bookPlies, int64_t(line.size())));
        const int plies = random.below(longest + 1);
        for (int i = 0; i < plies; ++i) {
            MoveNode move;
            if (!bookMove(line[size_t(i)], move)) break;
            playGameMove(move);
        }
    }
    for (int i = 0; i < settings.randomPlies; ++i) {
        MoveNode moves[maxMovesPerPosition];
        const int count = gameLegalMoves(moves);
        if (count == 0) return false;
        playGameMove(moves[random.below(count)]);
        if (ruledEnd() != End::none) return false;
    }
    return ruledEnd() == End::none;
}

bool sameChoice(const MoveNode& legal, const MoveNode& choice) {
    if (legal.from != choice.from || legal.to != choice.to) return false;
    return !(legal.flags & promoteFlag) ||
           (legal.flags & promoteKindMask) == (choice.flags & promoteKindMask);
}

// The legal move of the game that the search's choice names: the same squares and
// promotion (the search's copy carries marks of its own in its flags). A root list
// may hold moves that leave the king attacked, and a search cut short can end with
// one at its head; then, as the protocol front ends do, the first legal move of the
// root list is played and false is returned: the score is not that move's.
bool legalChoice(const MoveNode& choice, MoveNode& found) {
    MoveNode moves[maxMovesPerPosition];
    const int count = gameLegalMoves(moves);
    for (int i = 0; i < count; ++i) {
        if (!sameChoice(moves[i], choice)) continue;
        found = moves[i];
        return true;
    }
    found = moves[0];
    for (int r = plyFirstNode[2] - 1; r >= 0; --r)
        for (int i = 0; i < count; ++i)
            if (sameChoice(moves[i], moveTree[r])) found = moves[i];
    return false;
}

SearchResult searchPosition(const Settings& settings) {
    SearchRequest request;
    request.nodes = uint64_t(settings.nodes);
    request.modern = true;
    request.newSearch = settings.newSearch;
    request.netEval = settings.newSearch;
    const SearchResult result = searchGame(request, SearchCallbacks{});
    // The board set up afresh from the game, as a protocol front end's position
    // command sets it: a search leaves parts of the board's state (the en passant
    // square among them) as its last line had them, which the legal moves read.
    takeBackGameMoves(0);
    return result;
}

bool quietChoice(const SearchResult& result) {
    const MoveNode& best = result.best;
    if (best.flags & (captureFlag | enPassantFlag | promoteFlag)) return false;
    return squareSide[best.to] == neutral;
}

const char* resultText(End end, int side) {
    if (end == End::draw) return "0.5";
    const bool whiteWon = end == End::whiteWins;
    return (side == white) == whiteWon ? "1" : "0";
}

// Plays one game from an opening already on the board; its positions go to kept
// and the result is returned; replaced counts the searches whose head was not legal.
// first is the search made to judge the opening.
End playGame(const Settings& settings, SearchResult first, std::vector<Pending>& kept,
             int64_t& replaced) {
    int bigRun = 0;
    int bigSide = neutral;
    SearchResult result = first;
    bool searched = true;
    for (;;) {
        const End end = ruledEnd();
        if (end != End::none) return end;
        if (gamePlies() >= settings.maxPlies) return End::draw;
        if (!searched) result = searchPosition(settings);
        searched = false;
        const int side = gameSideToMove();
        const int score = result.score;
        MoveNode move;
        const bool headLegal = legalChoice(result.best, move);
        replaced += !headLegal;
        if (headLegal && gamePlies() >= settings.skip && !isMateScore(score) && !inCheck() &&
            quietChoice(result)) {
            char fen[128];
            writeFen(side, gameHalfmoveClock(), 1 + gamePlies() / 2, fen, sizeof fen);
            kept.push_back(Pending{fen, score, side});
        }
        // The side the score gives a won game, if it is big enough.
        const int leader = !headLegal                    ? neutral
                           : score >= settings.winScore  ? side
                           : score <= -settings.winScore ? opposingSide[side]
                                                         : neutral;
        bigRun = leader != neutral && leader == bigSide ? bigRun + 1 : (leader != neutral ? 1 : 0);
        bigSide = leader;
        if (bigRun >= settings.winPlies) return leader == white ? End::whiteWins : End::blackWins;
        if (!playGameMove(move)) return End::draw;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!parseArguments(argc, argv, settings)) return 2;
    startEngine(EngineFiles::none);
    setMillisecondSource(stoppedClock);
    const std::vector<std::vector<int16_t>> lines = readLines(settings.book);
    FILE* out = std::fopen(settings.out, "w");
    if (out == nullptr) {
        std::fprintf(stderr, "pawnlore-datagen: cannot write %s: %s\n", settings.out,
                     std::strerror(errno));
        return 1;
    }
    // Each game has a generator of its own, seeded from the run's seed and the game's
    // number, so that a game does not depend on how many openings the one before drew.
    int64_t games = 0, written = 0;
    int64_t wins = 0, draws = 0, losses = 0, replaced = 0;
    std::vector<Pending> kept;
    while ((settings.games == 0 || games < settings.games) &&
           (settings.positions == 0 || written < settings.positions)) {
        Random random{settings.seed * 0x100000001B3ull + uint64_t(games) * 0x9E3779B97F4A7C15ull};
        SearchResult first{};
        bool opened = false;
        for (int tries = 0; tries < openingTries && !opened; ++tries) {
            if (!playOpening(settings, lines, random)) continue;
            first = searchPosition(settings);
            opened = std::abs(int(first.score)) <= settings.openingLimit;
        }
        if (!opened) {
            std::fprintf(stderr,
                         "pawnlore-datagen: no opening within %lld centipawns in %d tries\n",
                         (long long)settings.openingLimit, openingTries);
            std::fclose(out);
            return 1;
        }
        kept.clear();
        const End end = playGame(settings, first, kept, replaced);
        ++games;
        for (const Pending& p : kept)
            std::fprintf(out, "%s;%d;%s\n", p.fen.c_str(), p.score, resultText(end, p.side));
        written += int64_t(kept.size());
        wins += end == End::whiteWins;
        draws += end == End::draw;
        losses += end == End::blackWins;
    }
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "pawnlore-datagen: cannot write %s\n", settings.out);
        return 1;
    }
    std::printf(
        "games %lld positions %lld white wins %lld draws %lld black wins %lld illegal heads %lld\n",
        (long long)games, (long long)written, (long long)wins, (long long)draws, (long long)losses,
        (long long)replaced);
    return 0;
}
