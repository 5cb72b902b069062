// Polyglot opening books: the format's position keys, the reading and checking of .bin
// files, the moves their entries stand for, the choice among them, a book that
// Polyglot's own make-book built from Pawnlore's games, and the book as the protocol
// programs use it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "book/polyglot.h"
#include "e2e.h"
#include "engine/engine.h"
#include "game/game.h"
#include "xboard_engine.h"

namespace {

constexpr const char* startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// The published keys of the format.
constexpr uint64_t startKey = 0x463b96181691fc9cull;
constexpr uint64_t afterE4Key = 0x823c9b50fd114196ull;

const std::string dataFolder = std::string(PAWNLORE_SOURCE_DIR) + "/tests/data/";

// An entry's move for a coordinate text (e2e4, e7e8q; castling as the king taking its rook).
uint16_t moveCode(const std::string& text) {
    const int fromFile = text[0] - 'a', fromRank = text[1] - '1';
    const int toFile = text[2] - 'a', toRank = text[3] - '1';
    int promotion = 0;
    if (text.size() == 5) promotion = int(std::string(" nbrq").find(text[4]));
    return uint16_t(toFile | toRank << 3 | fromFile << 6 | fromRank << 9 | promotion << 12);
}

// One entry as the file holds it.
std::string entryBytes(uint64_t key, uint16_t move, uint16_t weight, uint32_t learn = 0) {
    std::string bytes;
    for (int shift = 56; shift >= 0; shift -= 8) bytes += char(key >> shift);
    bytes += char(move >> 8);
    bytes += char(move);
    bytes += char(weight >> 8);
    bytes += char(weight);
    for (int shift = 24; shift >= 0; shift -= 8) bytes += char(learn >> shift);
    return bytes;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string text(const MoveNode& move) {
    char name[6];
    coordinateText(move, name);
    return name;
}

// A game of the PGN file: its moves in coordinate form.
using Game = std::vector<std::string>;

// The SAN token as a comparable text: without the check and mate signs.
std::string bareSan(std::string san) {
    while (!san.empty() && (san.back() == '+' || san.back() == '#')) san.pop_back();
    return san;
}

// The games of a PGN file, their first plies moves in coordinate form: every SAN move is
// matched against the standard notation of the legal moves of its position.
std::vector<Game> readGames(const std::string& path, int plies) {
    std::ifstream in(path);
    std::vector<Game> games;
    std::string line, movetext;
    auto finish = [&] {
        if (movetext.empty()) return;
        Game game;
        std::string cleaned;
        int depth = 0;
        for (char c : movetext) {
            if (c == '{') ++depth;
            if (depth == 0) cleaned += c;
            if (c == '}') --depth;
        }
        std::istringstream words(cleaned);
        std::string word, played;
        Refusal refusal;
        EXPECT_TRUE(setEngineGame(nullptr, "", false, refusal));
        while (words >> word && int(game.size()) < plies) {
            const size_t dot = word.find_last_of('.');
            if (dot != std::string::npos) word = word.substr(dot + 1);
            if (word.empty() || word == "1-0" || word == "0-1" || word == "1/2-1/2" || word == "*")
                continue;
            MoveNode legal[maxMovesPerPosition];
            const int count = gameLegalMoves(legal);
            std::string found;
            for (int i = 0; i < count; ++i) {
                char san[12];
                standardMoveText(gameSideToMove(), legal[i], san);
                if (bareSan(san) == bareSan(word)) found = text(legal[i]);
            }
            EXPECT_FALSE(found.empty()) << "no legal move " << word << " after " << played;
            if (found.empty()) break;
            game.push_back(found);
            played += (played.empty() ? "" : " ") + found;
            EXPECT_TRUE(setEngineGame(nullptr, played.c_str(), false, refusal)) << refusal.text;
        }
        games.push_back(game);
        movetext.clear();
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            finish();
            continue;
        }
        movetext += line + " ";
    }
    finish();
    return games;
}

std::string joinedMoves(const Game& game, size_t plies) {
    std::string moves;
    for (size_t i = 0; i < plies && i < game.size(); ++i) moves += (i ? " " : "") + game[i];
    return moves;
}

class PolyglotBookTest : public ::testing::Test {
   protected:
    static void SetUpTestSuite() { startEngine(EngineFiles::none); }
    void SetUp() override {
        folder_ = makeTemporaryFolder();
        newEngineGame(false);
    }
    void TearDown() override {
        std::string why;
        setPolyglotBook("", why);
        polyglotBest = false;
    }
    // Sets the game; the key of its position.
    static uint64_t keyAfter(const char* fen, const char* moves) {
        Refusal refusal;
        EXPECT_TRUE(setEngineGame(fen, moves, false, refusal)) << refusal.text;
        return polyglotKey(gameSideToMove());
    }
    // The coordinate texts of the book's moves in the game's position, heaviest first.
    static std::vector<std::string> bookMoves() {
        MoveNode legal[maxMovesPerPosition];
        const int count = gameLegalMoves(legal);
        PolyglotChoice choices[maxMovesPerPosition];
        const int found =
            polyglotBookChoices(gameSideToMove(), legal, count, choices, maxMovesPerPosition);
        std::vector<std::string> moves;
        for (int i = 0; i < found; ++i) moves.push_back(text(choices[i].move));
        return moves;
    }
    std::string path(const std::string& name) const { return folder_ + "/" + name; }
    std::string folder_;
};

// ---------------------------------------------------------------- keys

TEST_F(PolyglotBookTest, TheKeysOfThePublishedPositionsAreExact) {
    const struct {
        const char* moves;
        uint64_t key;
    } cases[] = {
        {"", startKey},
        {"e2e4", afterE4Key},
        {"e2e4 d7d5", 0x0756b94461c50fb0ull},
        {"e2e4 d7d5 e4e5", 0x662fafb965db29d4ull},
        // An en passant capture would be possible here: the file counts.
        {"e2e4 d7d5 e4e5 f7f5", 0x22a48b5a8e47ff78ull},
        // The kings move: the castling rights go.
        {"e2e4 d7d5 e4e5 f7f5 e1e2", 0x652a607ca3f242c1ull},
        {"e2e4 d7d5 e4e5 f7f5 e1e2 e8f7", 0x00fdd303c946bdd9ull},
        {"a2a4 b7b5 h2h4 b5b4 c2c4", 0x3c8123ea7b067637ull},
        // A rook leaves its corner: only that right goes.
        {"a2a4 b7b5 h2h4 b5b4 c2c4 b4c3 a1a3", 0x5c3f9b829b279560ull},
    };
    for (const auto& c : cases) EXPECT_EQ(keyAfter(nullptr, c.moves), c.key) << c.moves;
    // The same positions from FEN records give the same keys.
    EXPECT_EQ(keyAfter(startFen, ""), startKey);
    EXPECT_EQ(keyAfter("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", ""),
              0x22a48b5a8e47ff78ull);
}

// ---------------------------------------------------------------- the moves of entries

TEST_F(PolyglotBookTest, EntriesStandForTheLegalMovesTheyName) {
    const struct {
        const char* fen;
        const char* entry;  // the entry's move in coordinate form
        const char* move;   // the legal move it stands for; "" for none
    } cases[] = {
        {startFen, "e2e4", "e2e4"},
        {startFen, "g1f3", "g1f3"},
        // Castling is written as the king taking its own rook.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1a1", "e1c1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8h8", "e8g8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8a8", "e8c8"},
        // Without the right, or with a man between, there is no castling to stand for.
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", "e1h1", ""},
        {"r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1", "e1a1", ""},
        // Promotions name their piece; a pawn move to the last rank needs one.
        {"8/P7/8/8/8/8/8/k6K w - - 0 1", "a7a8q", "a7a8q"},
        {"8/P7/8/8/8/8/8/k6K w - - 0 1", "a7a8n", "a7a8n"},
        {"8/P7/8/8/8/8/8/k6K w - - 0 1", "a7a8", ""},
        {startFen, "e2e4q", ""},
        // En passant.
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", "e5f6", "e5f6"},
        // Moves no man can make, from an empty square, into check.
        {startFen, "e2e5", ""},
        {startFen, "e4e5", ""},
        {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", "e1f2", ""},
    };
    for (const auto& c : cases) {
        keyAfter(c.fen, "");
        MoveNode legal[maxMovesPerPosition];
        const int count = gameLegalMoves(legal);
        MoveNode found;
        const bool legalOne = polyglotLegalMove(moveCode(c.entry), legal, count, found);
        EXPECT_EQ(legalOne ? text(found) : "", c.move) << c.fen << " " << c.entry;
    }
    // Promotion codes beyond the queen name no piece.
    keyAfter("8/P7/8/8/8/8/8/k6K w - - 0 1", "");
    MoveNode legal[maxMovesPerPosition], found;
    const int count = gameLegalMoves(legal);
    for (int code = 5; code <= 7; ++code)
        EXPECT_FALSE(
            polyglotLegalMove(uint16_t(moveCode("a7a8") | code << 12), legal, count, found));
}

TEST_F(PolyglotBookTest, AnIllegalEntryIsSkippedAndNeverPlayed) {
    // The heaviest entry of the start position is no legal move; e2e5 would need a pawn
    // to jump three squares, e1h1 a castling through the men.
    writeBytes(path("book.bin"), entryBytes(startKey, moveCode("e1h1"), 9000) +
                                     entryBytes(startKey, moveCode("e2e5"), 60000) +
                                     entryBytes(startKey, moveCode("g1f3"), 1));
    std::string why;
    ASSERT_TRUE(setPolyglotBook(path("book.bin").c_str(), why)) << why;
    EXPECT_EQ(bookMoves(), std::vector<std::string>{"g1f3"});
    polyglotBest = true;
    MoveNode legal[maxMovesPerPosition], move;
    const int count = gameLegalMoves(legal);
    ASSERT_TRUE(polyglotBookMove(white, legal, count, move));
    EXPECT_EQ(text(move), "g1f3");
    // A book whose only entry is illegal gives no move: the search plays.
    writeBytes(path("illegal.bin"), entryBytes(startKey, moveCode("e2e5"), 100));
    ASSERT_TRUE(setPolyglotBook(path("illegal.bin").c_str(), why)) << why;
    EXPECT_FALSE(polyglotBookMove(white, legal, count, move));
    newEngineGame(true);
    SearchRequest request;
    request.depth = 2;
    const SearchResult result = searchGame(request, SearchCallbacks{});
    EXPECT_FALSE(result.fromBook);
    MoveNode played;
    EXPECT_TRUE(findGameMove(text(result.best).c_str(), played));
}

// ---------------------------------------------------------------- the choice

TEST_F(PolyglotBookTest, TheChoiceFollowsTheWeights) {
    const PolyglotChoice choices[] = {{MoveNode{12, 28, 0, 0, 0}, 3},
                                      {MoveNode{11, 27, 0, 0, 0}, 1},
                                      {MoveNode{6, 21, 0, 0, 0}, 0}};
    // The draw runs over 2^32: three quarters of it fall on the first move, the last
    // quarter on the second, none on the move of no weight.
    const struct {
        uint32_t draw;
        int pick;
    } cases[] = {{0, 0}, {0xBFFFFFFFu, 0}, {0xC0000000u, 1}, {0xFFFFFFFFu, 1}};
    for (const auto& c : cases) EXPECT_EQ(pickPolyglotChoice(choices, 3, false, c.draw), c.pick);
    for (const auto& c : cases) EXPECT_EQ(pickPolyglotChoice(choices, 3, true, c.draw), 0);
    EXPECT_EQ(pickPolyglotChoice(choices + 2, 1, false, 0), -1);
    EXPECT_EQ(pickPolyglotChoice(choices + 2, 1, true, 0), -1);
    EXPECT_EQ(pickPolyglotChoice(choices, 0, false, 0), -1);
}

TEST_F(PolyglotBookTest, EntriesOfOneMoveAddUpAndOtherKeysDoNotCount) {
    writeBytes(path("book.bin"), entryBytes(0x0000000000000001ull, moveCode("a2a3"), 500) +
                                     entryBytes(startKey, moveCode("d2d4"), 30) +
                                     entryBytes(startKey, moveCode("e2e4"), 20) +
                                     entryBytes(startKey, moveCode("e2e4"), 20) +
                                     entryBytes(afterE4Key, moveCode("c7c5"), 7));
    std::string why;
    ASSERT_TRUE(setPolyglotBook(path("book.bin").c_str(), why)) << why;
    MoveNode legal[maxMovesPerPosition];
    const int count = gameLegalMoves(legal);
    PolyglotChoice choices[maxMovesPerPosition];
    ASSERT_EQ(polyglotBookChoices(white, legal, count, choices, maxMovesPerPosition), 2);
    EXPECT_EQ(text(choices[0].move), "e2e4");
    EXPECT_EQ(choices[0].weight, 40u);
    EXPECT_EQ(text(choices[1].move), "d2d4");
    EXPECT_EQ(choices[1].weight, 30u);
    keyAfter(nullptr, "e2e4");
    EXPECT_EQ(bookMoves(), std::vector<std::string>{"c7c5"});
    keyAfter(nullptr, "d2d4");
    EXPECT_EQ(bookMoves(), std::vector<std::string>{});
}

// ---------------------------------------------------------------- bad books

TEST_F(PolyglotBookTest, ABadBookGivesAReasonAndTheBookInUseStays) {
    const std::string good = entryBytes(startKey, moveCode("e2e4"), 1);
    writeBytes(path("good.bin"), good);
    writeBytes(path("odd.bin"), good + "x");
    writeBytes(path("unsorted.bin"), entryBytes(afterE4Key, moveCode("e7e5"), 1) + good);
    mkdir(path("folder.bin").c_str(), 0755);
    // A file beyond the limit is refused before it is read: a sparse one takes no room.
    const int fd = open(path("huge.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(polyglotFileLimit + polyglotEntryBytes)), 0);
    close(fd);
    writeBytes(path("secret.bin"), good);
    chmod(path("secret.bin").c_str(), 0);
    const bool asRoot = geteuid() == 0;
    std::string why;
    ASSERT_TRUE(setPolyglotBook(path("good.bin").c_str(), why)) << why;
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"odd.bin", "its length of 17 bytes is not a multiple of 16"},
        {"unsorted.bin", "its entries are not sorted by key (entry 2)"},
        {"missing.bin", "No such file or directory"},
        {"folder.bin", "it is a folder"},
        {"huge.bin", "it is larger than 512 MB"},
        {"secret.bin", "Permission denied"},
    };
    for (const auto& c : cases) {
        if (asRoot && std::string(c.name) == "secret.bin") continue;
        why.clear();
        EXPECT_FALSE(setPolyglotBook(path(c.name).c_str(), why)) << c.name;
        EXPECT_EQ(why, c.reason) << c.name;
        EXPECT_TRUE(polyglotBookSet());
        EXPECT_EQ(bookMoves(), std::vector<std::string>{"e2e4"}) << c.name;
    }
    // An empty name sets no book.
    EXPECT_TRUE(setPolyglotBook("", why));
    EXPECT_FALSE(polyglotBookSet());
    EXPECT_EQ(bookMoves(), std::vector<std::string>{});
}

TEST_F(PolyglotBookTest, ABookLongerThanOneReadingIsReadWholeAndCheckedThroughout) {
    // 10000 entries are 160000 bytes, read in several pieces.
    std::string bytes;
    for (uint64_t k = 0; k < 10000; ++k)
        bytes += entryBytes(k == 9999 ? startKey : k, moveCode("e2e4"), uint16_t(k));
    ASSERT_LT(9999u, startKey);
    writeBytes(path("long.bin"), bytes);
    std::string why;
    ASSERT_TRUE(setPolyglotBook(path("long.bin").c_str(), why)) << why;
    ASSERT_EQ(polyglotBookEntries().size(), 10000u);
    EXPECT_EQ(polyglotBookEntries()[4321].weight, 4321);
    EXPECT_EQ(bookMoves(), std::vector<std::string>{"e2e4"});
    // A key out of order late in the file is found.
    bytes.replace(7000 * 16, 16, entryBytes(3, moveCode("d2d4"), 1));
    writeBytes(path("late.bin"), bytes);
    EXPECT_FALSE(setPolyglotBook(path("late.bin").c_str(), why));
    EXPECT_EQ(why, "its entries are not sorted by key (entry 7001)");
    EXPECT_EQ(polyglotBookEntries().size(), 10000u);
}

// ---------------------------------------------------------------- a book of Pawnlore's games

// tests/data/book-games.pgn holds eight games of Pawnlore's xboard program against itself
// (tools/match, 10 seconds and 0.1 seconds a move each, comments taken out by pgn-extract),
// and tests/data/book-games.bin the book that Polyglot made of them:
//   polyglot make-book -pgn book-games.pgn -bin book-games.bin -max-ply 12 -min-game 1
constexpr int bookPlies = 12;

TEST_F(PolyglotBookTest, ABookMadeByPolyglotGivesTheMovesOfItsGames) {
    const std::vector<Game> games = readGames(dataFolder + "book-games.pgn", bookPlies);
    ASSERT_GE(games.size(), 8u);
    // The moves the games played in each position of their opening plies, by key, and
    // the moves that lead to the position.
    std::map<uint64_t, std::set<std::string>> played;
    std::map<uint64_t, std::string> reachedBy;
    for (const Game& game : games) {
        ASSERT_EQ(game.size(), size_t(bookPlies));
        for (int ply = 0; ply < bookPlies; ++ply) {
            const std::string moves = joinedMoves(game, ply);
            const uint64_t key = keyAfter(nullptr, moves.c_str());
            played[key].insert(game[ply]);
            reachedBy[key] = moves;
        }
    }
    std::string why;
    ASSERT_TRUE(setPolyglotBook((dataFolder + "book-games.bin").c_str(), why)) << why;
    // Every entry of the file is a position of the games and a move they played there.
    const std::vector<PolyglotEntry>& entries = polyglotBookEntries();
    ASSERT_GE(entries.size(), 40u);
    for (const PolyglotEntry& e : entries) {
        ASSERT_TRUE(reachedBy.count(e.key)) << std::hex << e.key;
        keyAfter(nullptr, reachedBy[e.key].c_str());
        MoveNode legal[maxMovesPerPosition], named;
        ASSERT_TRUE(polyglotLegalMove(e.move, legal, gameLegalMoves(legal), named))
            << std::hex << e.move << " after " << reachedBy[e.key];
        EXPECT_TRUE(played[e.key].count(text(named)))
            << text(named) << " after " << reachedBy[e.key];
    }
    // In every position of the games: what the book offers and plays is among the moves
    // played there, and with BookBest it is the heaviest of the file's entries.
    // Six of the eight games began with e2e4, two with d2d4: BookBest plays e2e4.
    keyAfter(nullptr, "");
    EXPECT_EQ(bookMoves(), (std::vector<std::string>{"e2e4", "d2d4"}));
    polyglotBest = true;
    MoveNode start[maxMovesPerPosition], first;
    ASSERT_TRUE(polyglotBookMove(white, start, gameLegalMoves(start), first));
    EXPECT_EQ(text(first), "e2e4");
    polyglotBest = false;
    for (const auto& [key, moves] : reachedBy) {
        keyAfter(nullptr, moves.c_str());
        const std::set<std::string>& here = played[key];
        for (const std::string& move : bookMoves())
            EXPECT_TRUE(here.count(move)) << move << " after " << moves;
        MoveNode legal[maxMovesPerPosition], move;
        const int count = gameLegalMoves(legal);
        for (int draw = 0; draw < 8; ++draw) {
            if (!polyglotBookMove(gameSideToMove(), legal, count, move)) continue;
            EXPECT_TRUE(here.count(text(move))) << text(move) << " after " << moves;
        }
        uint32_t heaviest = 0;
        std::set<std::string> heaviestMoves;
        for (const PolyglotEntry& e : entries) {
            MoveNode named;
            if (e.key != key || !polyglotLegalMove(e.move, legal, count, named)) continue;
            if (e.weight > heaviest) heaviestMoves.clear();
            if (e.weight >= heaviest) heaviestMoves.insert(text(named));
            heaviest = std::max<uint32_t>(heaviest, e.weight);
        }
        polyglotBest = true;
        EXPECT_EQ(polyglotBookMove(gameSideToMove(), legal, count, move), heaviest > 0) << moves;
        if (heaviest > 0)
            EXPECT_TRUE(heaviestMoves.count(text(move))) << text(move) << " after " << moves;
        polyglotBest = false;
    }
}

TEST_F(PolyglotBookTest, TheBookOfTheGamesIsTheOnePolyglotMakesOfThem) {
    const std::string polyglot = "/usr/games/polyglot";
    if (access(polyglot.c_str(), X_OK) != 0) GTEST_SKIP() << "polyglot is not installed";
    writeBytes(path("book-games.pgn"), readFile(dataFolder + "book-games.pgn"));
    const RunResult run = runProgram(polyglot,
                                     {"make-book", "-pgn", "book-games.pgn", "-bin", "made.bin",
                                      "-max-ply", "12", "-min-game", "1"},
                                     "", folder_, 60, -1, folder_);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string committed = readFile(dataFolder + "book-games.bin");
    ASSERT_EQ(committed.size(), 59 * polyglotEntryBytes);
    EXPECT_EQ(readFile(path("made.bin")), committed);
}

// ---------------------------------------------------------------- the engine's searches

TEST_F(PolyglotBookTest, TheSearchPlaysTheBookMoveWhileTheBookIsInUse) {
    writeBytes(path("book.bin"), entryBytes(startKey, moveCode("b1c3"), 5) +
                                     entryBytes(afterE4Key, moveCode("g8f6"), 2) +
                                     entryBytes(afterE4Key, moveCode("c7c5"), 3));
    std::string why;
    ASSERT_TRUE(setPolyglotBook(path("book.bin").c_str(), why)) << why;
    SearchRequest request;
    request.depth = 2;
    newEngineGame(true);
    SearchResult result = searchGame(request, SearchCallbacks{});
    EXPECT_TRUE(result.fromBook);
    EXPECT_EQ(text(result.best), "b1c3");
    EXPECT_EQ(result.reply, 0);
    EXPECT_EQ(result.nodes, 0u);
    // The reply the book expects: its heaviest move after the book move.
    writeBytes(path("book.bin"), entryBytes(startKey, moveCode("e2e4"), 5) +
                                     entryBytes(afterE4Key, moveCode("g8f6"), 2) +
                                     entryBytes(afterE4Key, moveCode("c7c5"), 3));
    ASSERT_TRUE(setPolyglotBook(path("book.bin").c_str(), why)) << why;
    newEngineGame(true);
    result = searchGame(request, SearchCallbacks{});
    EXPECT_EQ(text(result.best), "e2e4");
    EXPECT_EQ(result.reply, moveWordOf(50, 34));  // c7c5
    EXPECT_EQ(gamePlies(), 0);
    // Searchmoves that leave out the book's moves leave the choice to the search.
    MoveNode asked;
    ASSERT_TRUE(findGameMove("a2a3", asked));
    request.searchMoves = &asked;
    request.searchMoveCount = 1;
    result = searchGame(request, SearchCallbacks{});
    EXPECT_FALSE(result.fromBook);
    EXPECT_EQ(text(result.best), "a2a3");
    request.searchMoveCount = 0;
    // A game without the book searches.
    newEngineGame(false);
    result = searchGame(request, SearchCallbacks{});
    EXPECT_FALSE(result.fromBook);
    EXPECT_GT(result.nodes, 0u);
}

TEST_F(PolyglotBookTest, APolyglotBookTakesThePlaceOfTheOwnBooksLines) {
    int16_t moves[] = {moveWordOf(12, 28), 0};
    BookLine line{nullptr, moves};
    BookLine* const before = bookLines;
    newEngineGame(true);
    bookLines = &line;
    EXPECT_TRUE(gameInBook());
    writeBytes(path("book.bin"), entryBytes(startKey, moveCode("d2d4"), 1));
    std::string why;
    ASSERT_TRUE(setPolyglotBook(path("book.bin").c_str(), why)) << why;
    EXPECT_FALSE(gameInBook());
    // The search plays the Polyglot book's move, and leaves the own book's lines as they were.
    SearchRequest request;
    request.depth = 2;
    EXPECT_EQ(text(searchGame(request, SearchCallbacks{}).best), "d2d4");
    EXPECT_EQ(bookLines, &line);
    // Without a move of the Polyglot book for the position the search chooses: the own
    // book's line is not followed either.
    writeBytes(path("other.bin"), entryBytes(afterE4Key, moveCode("c7c5"), 1));
    ASSERT_TRUE(setPolyglotBook(path("other.bin").c_str(), why)) << why;
    const SearchResult searched = searchGame(request, SearchCallbacks{});
    EXPECT_FALSE(searched.fromBook);
    EXPECT_GT(searched.nodes, 0u);
    EXPECT_EQ(bookLines, &line);
    ASSERT_TRUE(setPolyglotBook("", why));
    EXPECT_TRUE(gameInBook());
    bookLines = before;
}

// ---------------------------------------------------------------- the programs

TEST_F(PolyglotBookTest, TheUciProgramPlaysFromTheBookFileAndRefusesABadOne) {
    writeBytes(path("book.bin"), entryBytes(startKey, moveCode("c2c4"), 1));
    writeBytes(path("bad.bin"), entryBytes(startKey, moveCode("d2d4"), 1) + "!");
    EngineProcess engine(folder_, PAWNLORE_UCI);
    engine.send("uci");
    std::vector<std::string> lines;
    ASSERT_TRUE(engine.waitFor("uciok", 10000, &lines));
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "option name BookFile type string default <empty>"),
        lines.end());
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "option name BookBest type check default false"),
        lines.end());
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor("readyok", 10000));
    engine.send("setoption name BookFile value " + path("book.bin"));
    engine.send("position startpos");
    engine.send("go wtime 60000 btime 60000");
    lines.clear();
    auto best = engine.waitFor("bestmove ", 30000, &lines);
    ASSERT_TRUE(best);
    EXPECT_EQ(*best, "bestmove c2c4");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("info depth 0 nodes 0 time \\d+ pv c2c4")))
        << lines[0];
    // A bad file: one line, and the book stays as it was.
    engine.send("setoption name BookFile value " + path("bad.bin"));
    engine.send("isready");
    lines.clear();
    ASSERT_TRUE(engine.waitFor("readyok", 10000, &lines));
    EXPECT_EQ(lines, std::vector<std::string>{
                         "info string BookFile " + path("bad.bin") +
                         " is not used, its length of 17 bytes is not a multiple of 16; the book "
                         "stays as it was"});
    engine.send("setoption name BookFile value " + path("missing.bin"));
    engine.send("isready");
    lines.clear();
    ASSERT_TRUE(engine.waitFor("readyok", 10000, &lines));
    EXPECT_EQ(lines, std::vector<std::string>{"info string BookFile " + path("missing.bin") +
                                              " is not used, No such file or directory; the book "
                                              "stays as it was"});
    engine.send("position startpos");
    engine.send("go wtime 60000 btime 60000");
    best = engine.waitFor("bestmove ", 30000);
    ASSERT_TRUE(best);
    EXPECT_EQ(*best, "bestmove c2c4");
    // OwnBook off: no book at all, the search plays.
    engine.send("setoption name OwnBook value false");
    engine.send("position startpos");
    engine.send("go depth 3");
    lines.clear();
    ASSERT_TRUE(engine.waitFor("bestmove ", 30000, &lines));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(" score "), std::string::npos) << lines.back();
}

TEST_F(PolyglotBookTest, TheUciProgramPlaysTheMovesOfABookPolyglotMade) {
    EngineProcess engine(folder_, PAWNLORE_UCI);
    engine.send("uci");
    ASSERT_TRUE(engine.waitFor("uciok", 10000));
    engine.send("setoption name BookFile value " + dataFolder + "book-games.bin");
    // The games went on 1. e4 e6 2. d4 d5 3. Nc3 or 3. Nd2.
    engine.send("position startpos moves e2e4 e7e6 d2d4 d7d5");
    engine.send("go movetime 5000");
    auto best = engine.waitFor("bestmove ", 30000);
    ASSERT_TRUE(best);
    const std::string move = best->substr(0, 13);
    EXPECT_TRUE(move == "bestmove b1c3" || move == "bestmove b1d2") << *best;
    // With BookBest, the first move the games played most.
    engine.send("setoption name BookBest value true");
    engine.send("position startpos");
    engine.send("go movetime 5000");
    best = engine.waitFor("bestmove ", 30000);
    ASSERT_TRUE(best);
    EXPECT_EQ(best->substr(0, 13), "bestmove e2e4");
}

TEST_F(PolyglotBookTest, TheXboardProgramListsTheBookMovesAndRefusesABadFile) {
    writeBytes(path("book.bin"), entryBytes(startKey, moveCode("e2e4"), 3) +
                                     entryBytes(startKey, moveCode("d2d4"), 1) +
                                     entryBytes(startKey, moveCode("e2e5"), 100));
    writeBytes(path("unsorted.bin"), entryBytes(afterE4Key, moveCode("e7e5"), 1) +
                                         entryBytes(startKey, moveCode("e2e4"), 1));
    XboardEngine engine(folder_, PAWNLORE_XBOARD);
    engine.send("xboard");
    engine.send("protover 2");
    auto features = engine.readLine(10000);
    ASSERT_TRUE(features);
    EXPECT_NE(features->find(" option=\"BookFile -file \" "), std::string::npos);
    EXPECT_NE(features->find(" option=\"BookBest -check 0\" "), std::string::npos);
    EXPECT_EQ(
        engine.exchange({"new", "option BookFile=" + path("book.bin"), "bk"}),
        (std::vector<std::string>{" e2e4 75% (weight 3 of 4)", " d2d4 25% (weight 1 of 4)", ""}));
    EXPECT_EQ(engine.exchange({"option BookFile=" + path("unsorted.bin")}),
              std::vector<std::string>{"tellusererror Book file " + path("unsorted.bin") +
                                       " is not used, its entries are not sorted by key (entry "
                                       "2); the book stays as it was"});
    EXPECT_EQ(engine.exchange({"option BookBest=1", "force", "usermove e2e4", "bk"}),
              (std::vector<std::string>{" no book moves", ""}));
    // The engine plays the heaviest move as White.
    engine.send("new");
    engine.send("go");
    auto move = engine.waitFor("move ", 30000);
    ASSERT_TRUE(move);
    EXPECT_EQ(*move, "move e2e4");
}

TEST_F(PolyglotBookTest, TheConsoleOptionNamesTheBookFile) {
    const struct {
        std::vector<std::string> words;
        const char* book;  // nullptr: none
        int first;         // the first word that is no option
    } cases[] = {
        {{"-bbook.bin", "5"}, "book.bin", 2},
        {{"-b", "book.bin", "5"}, "book.bin", 3},
        {{"+b", "/tmp/x.bin", "40", "60"}, "/tmp/x.bin", 3},
        {{"-a", "-b", "x.bin", "-h"}, "x.bin", 5},
        // The letter alone at the end names no file.
        {{"-b"}, "", 2},
        {{"-a", "5"}, nullptr, 2},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv{const_cast<char*>("pawnlore")};
        for (const std::string& w : c.words) argv.push_back(const_cast<char*>(w.c_str()));
        StartOptions options;
        EXPECT_EQ(readOptions(int(argv.size()), argv.data(), options), c.first) << c.words[0];
        if (c.book == nullptr)
            EXPECT_EQ(options.polyglotBook, nullptr);
        else
            EXPECT_STREQ(options.polyglotBook, c.book) << c.words[0];
    }
}

TEST_F(PolyglotBookTest, TheConsolePlaysFromTheBookFileAndSaysWhenItCannot) {
    // Black's book move after 1. e4.
    writeBytes(path("book.bin"), entryBytes(afterE4Key, moveCode("c7c5"), 1));
    RunResult run = runProgram(PAWNLORE_BINARY, {"-b", "book.bin", "5"}, "e4\nquit\n", folder_, 60,
                               -1, folder_);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("My move is: c7c5"), std::string::npos);
    // The book file takes the place of the text book: no warning of a missing one.
    EXPECT_EQ(run.out.find("warning:"), std::string::npos);
    // A file that cannot be used: why on the error stream, one warning on the screen.
    writeBytes(path("bad.bin"), entryBytes(afterE4Key, moveCode("c7c5"), 1) + "xyz");
    run = runProgram(PAWNLORE_BINARY, {"-bbad.bin", "5"}, "quit\n", folder_, 60, -1, folder_);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "pawnlore: the book bad.bin is not used, its length of 19 bytes is not a multiple of "
              "16\n");
    EXPECT_NE(run.out.find("\033[6;46Hwarning: can't use book file.\033[K"), std::string::npos);
}

}  // namespace
