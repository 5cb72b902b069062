// Mates found at their shortest distance, won endings played to the mate, and a
// table that gives a new game nothing of the old one and never a move that does
// not fit the position.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "e2e.h"
#include "search_support.h"
#include "xboard_engine.h"

namespace {

class ModernMate : public ::testing::Test {
   protected:
    static void SetUpTestSuite() { startEngine(EngineFiles::none); }
    void SetUp() override {
        setTimeOfDaySource(searchtest::frozenTime);
        newEngineGame(false);
    }
    void TearDown() override { setTimeOfDaySource(nullptr); }

    // The modern search of a position, depth plies deep at most, with no clock.
    static SearchResult search(const char* fen, const char* moves, int depth, uint64_t nodes = 0) {
        Refusal refusal;
        EXPECT_TRUE(setEngineGame(fen, moves, false, refusal)) << fen << ": " << refusal.text;
        SearchRequest request;
        request.modern = true;
        request.untimed = true;
        request.depth = depth;
        request.nodes = nodes;
        SearchResult result{};
        searchtest::quietly([&] { result = searchGame(request, SearchCallbacks{}); });
        return result;
    }
    static std::string text(const MoveNode& move) {
        char name[6];
        coordinateText(move, name);
        return name;
    }
};

// The plies from the root to the mate of a score.
int matePlies(int score) {
    return score > 0 ? noLegalReplyScore - score : noLegalReplyScore + score;
}

// A fail-high of the capture search, which sees no stalemate, may not hold: the
// capture that stalemates must not become the settled choice of the search.
TEST_F(ModernMate, TheCaptureThatStalematesIsNotPlayed) {
    const struct {
        const char* fen;
        const char* stalemate;
    } cases[] = {
        {"4K2k/5Q2/6p1/5p1p/5P1P/8/8/8 w - - 0 1", "f7g6"},
        {"8/8/8/5p1p/5P1P/6P1/5q2/4k2K b - - 0 1", "f2g3"},
        {"4K2k/5Q2/6p1/5p1p/5P1P/8/P7/8 w - - 0 1", "f7g6"},
        {"3K3k/5Q2/6p1/5p1p/5P1P/8/8/8 w - - 0 1", "f7g6"},
    };
    for (const auto& c : cases) {
        const SearchResult result = search(c.fen, nullptr, 2);
        EXPECT_NE(text(result.best), c.stalemate) << c.fen;
        EXPECT_EQ(result.best.flags & drawFlag, 0) << c.fen;
        EXPECT_GT(result.score, 1000) << c.fen;
        EXPECT_EQ(result.depth, 2) << c.fen;
    }
}

// A defender mated whatever it plays keeps the longest defence, also when the
// table already knows the mates behind its moves from the searches before.
TEST_F(ModernMate, TheMatedSideChoosesTheLongestDefence) {
    constexpr const char* krk = "k7/8/8/8/8/8/8/6RK w - - 0 1";
    const std::string game =
        "g1g7 a8b8 g7h7 b8c8 h1g2 c8d8 g2f3 d8c8 f3f4 c8d8 f4e4 d8e8 e4e5 e8d8 e5e6 d8c8 e6d6";
    // The searches of the game: the mate behind each defence is in the table.
    for (const char* reply : {"c8b8", "c8d8"}) {
        const SearchResult mating = search(krk, (game + " " + reply).c_str(), 8);
        EXPECT_TRUE(isMateScore(mating.score) && mating.score > 0) << reply;
    }
    const SearchResult result = search(krk, game.c_str(), 8);
    EXPECT_EQ(text(result.best), "c8b8");
    EXPECT_EQ(result.score, -(noLegalReplyScore - 6)) << "mated in three";
}

// A mate seen through extensions lies beyond the depth searched: the search goes
// on until its depth covers the mate, which is then the shortest, for the mating
// side and the mated one alike. The queen ending needs the king's approach, which
// reductions and the extension of every check would starve.
TEST_F(ModernMate, StopsOnAMateOnlyOnceItsDepthCoversIt) {
    constexpr const char* kqk = "8/3k4/8/8/8/8/8/1K5Q w - - 0 1";
    const struct {
        const char* fen;
        const char* moves;
        bool mates;  // the side to move mates, or is mated
        int plies;   // to the mate with best play (0: not pinned down here)
    } cases[] = {
        {"8/k7/8/8/1Q6/8/8/1K6 w - - 0 1", nullptr, true, 11},
        {kqk,
         "h1h6 d7e7 h6g6 e7f8 g6f6 f8g8 b1a2 g8h7 a2b3 h7g8 b3c2 g8h7 c2d2 h7g8 d2e3 g8h7 e3f4 "
         "h7g8",
         true, 7},
        {kqk, "h1h6 d7e7 h6g6 e7d7 b1b2 d7e7 g6c6 e7f7 b2c3 f7e7 c3d3", false, 0},
        {"4K2k/5Q2/6p1/5p1p/5P1P/8/8/8 w - - 0 1", nullptr, true, 3},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.fen) + " " + (c.moves ? c.moves : "");
        const SearchResult result = search(c.fen, c.moves, 40, 40000000);
        EXPECT_TRUE(isMateScore(result.score)) << name;
        if (!isMateScore(result.score)) continue;
        EXPECT_EQ(result.score > 0, c.mates) << name;
        if (c.plies > 0) EXPECT_EQ(matePlies(result.score), c.plies) << name;
        EXPECT_GE(result.depth, matePlies(result.score)) << name;
    }
}

// An opening position whose depth-9 search reads and writes many bounds.
constexpr const char* italianFen =
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

// The node count of the last UCI "info depth" line before "bestmove".
long long uciNodes(EngineProcess& engine, const std::vector<std::string>& commands,
                   std::string& best) {
    for (const std::string& c : commands) engine.send(c);
    std::vector<std::string> lines;
    auto answer = engine.waitFor("bestmove ", 60000, &lines);
    if (!answer) return -1;
    best = *answer;
    const std::regex nodes(R"(info depth \d+ .*nodes (\d+) .*)");
    long long count = -1;
    std::smatch m;
    for (const std::string& l : lines)
        if (std::regex_match(l, m, nodes)) count = std::stoll(m[1]);
    return count;
}

// The node count of the last xboard thinking line before the move.
long long xboardNodes(EngineProcess& engine, const std::vector<std::string>& commands,
                      std::string& move) {
    for (const std::string& c : commands) engine.send(c);
    std::vector<std::string> lines;
    auto answer = engine.waitFor("move ", 60000, &lines);
    if (!answer) return -1;
    move = *answer;
    const std::regex thinking(R"(\d+ -?\d+ \d+ (\d+) .*)");
    long long count = -1;
    std::smatch m;
    for (const std::string& l : lines)
        if (std::regex_match(l, m, thinking)) count = std::stoll(m[1]);
    return count;
}

// The coordinate names of a line of moveWords, from line[1] to its end.
std::vector<std::string> lineNames(const int16_t* line) {
    std::vector<std::string> names;
    for (int k = 1; k < maxPly && line[k] != 0; ++k) {
        const int from = moveWordFrom(line[k]), to = moveWordTo(line[k]);
        names.push_back({char('a' + (from & 7)), char('1' + (from >> 3)), char('a' + (to & 7)),
                         char('1' + (to >> 3))});
    }
    return names;
}

// The first move of a line that is not legal where the moves before it lead, or ""
// (a pawn's move to the last row counts as its promotion to a queen).
std::string firstIllegalMove(const std::string& fen, const std::vector<std::string>& line) {
    TestBoard board;
    EXPECT_TRUE(board.setUp(fen)) << fen;
    for (const std::string& move : line) {
        if (!board.play(move) && !board.play(move + "q")) return move;
    }
    return "";
}

// Every line the front ends were shown in one search, and the expected reply.
std::vector<std::vector<std::string>> shownLines;
void keepLine(const SearchReport& report) {
    if (report.event == SearchEvent::newBest || report.event == SearchEvent::iterationDone)
        shownLines.push_back(lineNames(report.line));
}

// An entry planted for the position after the first root move: its check is the
// position's, its move one the position has not (Black's queen leaping like a
// knight), its score a mate against the side to move that the position does not have.
constexpr int16_t plantedMove = moveWordOf(59, 44);  // d8e6
bool planted = false;
void plantBehindFirstMove(int, const MoveNode& move) {
    if (planted) return;
    planted = true;
    const int16_t passant = enPassantSquare, lastTo = lastToSquare;
    const GameLogEntry entry = gameLog[gameLogLength + 1];
    UndoValues undo;
    int16_t change;
    applyMove(white, move, undo, change);
    storeInTable(black, 2, -(noLegalReplyScore - 4), 30, -mateRange, mateRange, plantedMove);
    retractMove(white, move, undo);
    enPassantSquare = passant;
    lastToSquare = lastTo;
    gameLog[gameLogLength + 1] = entry;
}

TEST_F(ModernMate, AnEntryWhoseMoveDoesNotFitIsNotUsedNorShown) {
    constexpr const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    Refusal refusal;
    ASSERT_TRUE(setEngineGame(start, nullptr, false, refusal));
    SearchRequest request;
    request.modern = true;
    request.untimed = true;
    request.depth = 4;
    SearchCallbacks callbacks;
    callbacks.report = keepLine;
    callbacks.rootMove = plantBehindFirstMove;
    shownLines.clear();
    planted = false;
    SearchResult result{};
    searchtest::quietly([&] { result = searchGame(request, callbacks); });
    ASSERT_TRUE(planted);
    EXPECT_FALSE(isMateScore(result.score)) << result.score;
    EXPECT_NE(result.reply, plantedMove);
    ASSERT_FALSE(shownLines.empty());
    for (const auto& line : shownLines) {
        std::string text;
        for (const std::string& m : line) text += m + " ";
        EXPECT_EQ(firstIllegalMove(start, line), "") << text;
    }
}

// After each root move, an entry for the reply position whose move is one of Black's
// list that leaves Black's king attacked (the pinned bishop moving), with a mate
// against Black for its score.
void plantIllegalReply(int, const MoveNode& move) {
    const int16_t passant = enPassantSquare, lastTo = lastToSquare;
    const GameLogEntry entry = gameLog[gameLogLength + 1];
    UndoValues undo;
    int16_t change;
    applyMove(white, move, undo, change);
    constexpr int scratch = maxPly - 4;
    const int16_t first = plyFirstNode[scratch], end = plyFirstNode[scratch + 1];
    plyFirstNode[scratch] = moveTreeSize;
    MoveList(black, scratch);
    int16_t illegal = 0;
    for (int i = moveTreeSize; i < plyFirstNode[scratch + 1] && illegal == 0; ++i) {
        const MoveNode reply = moveTree[i];
        if (reply.flags & captureFlag) continue;
        const int16_t replyPassant = enPassantSquare;
        UndoValues replyUndo;
        applyMove(black, reply, replyUndo, change);
        if (squareAttacked(pieceRoster[black][0], white))
            illegal = moveWordOf(reply.from, reply.to);
        retractMove(black, reply, replyUndo);
        enPassantSquare = replyPassant;
    }
    plyFirstNode[scratch] = first;
    plyFirstNode[scratch + 1] = end;
    if (illegal != 0)
        storeInTable(black, 2, -(noLegalReplyScore - 4), 30, -mateRange, mateRange, illegal);
    retractMove(white, move, undo);
    enPassantSquare = passant;
    lastToSquare = lastTo;
    gameLog[gameLogLength + 1] = entry;
}

TEST_F(ModernMate, LinesStopBeforeAMoveThatLeavesTheKingAttacked) {
    constexpr const char* pinned = "4k3/4b3/8/8/8/8/8/4RK2 w - - 0 1";
    Refusal refusal;
    ASSERT_TRUE(setEngineGame(pinned, nullptr, false, refusal));
    SearchRequest request;
    request.modern = true;
    request.untimed = true;
    request.depth = 4;
    SearchCallbacks callbacks;
    callbacks.report = keepLine;
    callbacks.rootMove = plantIllegalReply;
    shownLines.clear();
    SearchResult result{};
    searchtest::quietly([&] { result = searchGame(request, callbacks); });
    ASSERT_FALSE(shownLines.empty());
    for (const auto& line : shownLines) {
        std::string text;
        for (const std::string& m : line) text += m + " ";
        EXPECT_EQ(firstIllegalMove(pinned, line), "") << text;
    }
    if (result.reply != 0) {
        const std::vector<std::string> played = {text(result.best)};
        std::vector<std::string> withReply = played;
        const int16_t line[] = {0, result.reply, 0};
        withReply.push_back(lineNames(line)[0]);
        EXPECT_EQ(firstIllegalMove(pinned, withReply), "");
    }
}

// The table keeps no castling rights: a position stored with them hands its castling
// to the same pieces without them, which the line must not show.
TEST(TableMoves, UciLinesStopBeforeACastlingTheRightsDoNotAllow) {
    constexpr const char* withoutRights =
        "r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b kq - 5 4";
    const std::string folder = makeTemporaryFolder();
    EngineProcess engine(folder, PAWNLORE_UCI);
    engine.send("uci");
    std::string best;
    // The castling is the root's move in the table, whatever the search would choose.
    ASSERT_GT(
        uciNodes(engine, {"position fen " + std::string(italianFen), "go depth 9 searchmoves e1g1"},
                 best),
        0);
    ASSERT_EQ(best.substr(0, 13), "bestmove e1g1");
    for (const std::string& c :
         {"position fen " + std::string(withoutRights), std::string("go depth 6 searchmoves g8f6")})
        engine.send(c);
    std::vector<std::string> lines;
    auto answer = engine.waitFor("bestmove ", 60000, &lines);
    ASSERT_TRUE(answer);
    lines.push_back(*answer);
    int pvs = 0;
    for (const std::string& l : lines) {
        const size_t at = l.rfind("info depth", 0) == 0 ? l.find(" pv ") : l.find("bestmove ");
        if (at == std::string::npos) continue;
        std::vector<std::string> moves;
        std::string word;
        for (size_t k = l.find(' ', at + 1) + 1; k <= l.size(); ++k) {
            if (k == l.size() || l[k] == ' ') {
                if (!word.empty() && word != "ponder") moves.push_back(word);
                word.clear();
            } else {
                word += l[k];
            }
        }
        ++pvs;
        EXPECT_EQ(firstIllegalMove(withoutRights, moves), "") << l;
    }
    EXPECT_GE(pvs, 2);
}

TEST(NewGameTable, UciNewGameAndClearHashSearchAsAFreshProcess) {
    const std::string folder = makeTemporaryFolder();
    const std::vector<std::string> search = {"position fen " + std::string(italianFen),
                                             "go depth 9"};
    std::string freshBest;
    long long fresh = 0;
    {
        EngineProcess engine(folder, PAWNLORE_UCI);
        engine.send("uci");
        engine.send("setoption name Hash value 16");
        fresh = uciNodes(engine, search, freshBest);
        ASSERT_GT(fresh, 0);
    }
    EngineProcess engine(folder, PAWNLORE_UCI);
    engine.send("uci");
    engine.send("setoption name Hash value 16");
    std::string best;
    // The same position and another one fill the table before each fresh start.
    for (const char* restart : {"ucinewgame", "setoption name Clear Hash"}) {
        ASSERT_GT(uciNodes(engine, search, best), 0);
        ASSERT_GT(uciNodes(engine, {"position startpos moves e2e4", "go depth 8"}, best), 0);
        engine.send(restart);
        EXPECT_EQ(uciNodes(engine, search, best), fresh) << "after " << restart;
        EXPECT_EQ(best, freshBest) << "after " << restart;
    }
}

TEST(NewGameTable, XboardNewSearchesAsAFreshProcess) {
    const std::string folder = makeTemporaryFolder();
    const std::vector<std::string> search = {"new", "force", "setboard " + std::string(italianFen),
                                             "sd 9", "go"};
    const std::vector<std::string> start = {"xboard", "protover 2", "memory 16", "post"};
    std::string freshMove;
    long long fresh = 0;
    {
        EngineProcess engine(folder);
        for (const std::string& c : start) engine.send(c);
        fresh = xboardNodes(engine, search, freshMove);
        ASSERT_GT(fresh, 0);
    }
    EngineProcess engine(folder);
    for (const std::string& c : start) engine.send(c);
    std::string move;
    ASSERT_GT(xboardNodes(engine, search, move), 0);
    ASSERT_GT(xboardNodes(engine, {"new", "force", "e2e4", "sd 8", "go"}, move), 0);
    EXPECT_EQ(xboardNodes(engine, search, move), fresh);
    EXPECT_EQ(move, freshMove);
}

}  // namespace
