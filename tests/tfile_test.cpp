// The transposition file: record layout, where a position may stand, the lookup and store
// contract, and the report and filling of the -t option.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "e2e.h"
#include "game/game.h"
#include "playing.h"
#include "search/search.h"
#include "xboard_engine.h"

namespace {

constexpr const char* startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// The ply of the node that stores or looks up; only mate scores depend on it.
constexpr int nodePly = 3;

FILE* fileOfRecords(int count) {
    FILE* file = std::tmpfile();
    const TranspositionRecord empty{};
    for (int r = 0; r < count; ++r) std::fwrite(&empty, sizeof empty, 1, file);
    std::fflush(file);
    return file;
}

TranspositionRecord recordAt(FILE* file, int r) {
    TranspositionRecord record{};
    std::fseek(file, long(r) * 38, SEEK_SET);
    EXPECT_EQ(std::fread(&record, sizeof record, 1, file), 1u) << "record " << r;
    return record;
}

void putRecord(FILE* file, int r, const TranspositionRecord& record) {
    std::fseek(file, long(r) * 38, SEEK_SET);
    std::fwrite(&record, sizeof record, 1, file);
    std::fflush(file);
}

long lengthOf(FILE* file) {
    std::fseek(file, 0, SEEK_END);
    return std::ftell(file);
}

// The record numbers that hold something.
std::vector<int> usedRecords(FILE* file) {
    std::vector<int> used;
    long records = lengthOf(file) / 38;
    for (int r = 0; r < records; ++r)
        if (recordAt(file, r).depth != 0) used.push_back(r);
    return used;
}

struct Probe {
    int found;
    int16_t alpha, beta, score;
};

Probe probe(int side, int depth, int16_t alpha = -1000, int16_t beta = 1000, int ply = nodePly) {
    Probe p{0, alpha, beta, 12345};
    preferredMove = 0;
    p.found = probeFile(side, ply, depth, p.alpha, p.beta, p.score);
    return p;
}

class TranspositionFileTest : public ::testing::Test {
   protected:
    void SetUp() override {
        setUpPosition(startFen);
        transpositionFile = fileOfRecords(transpositionRecords);
    }
    void TearDown() override {
        if (transpositionFile != nullptr) std::fclose(transpositionFile);
        transpositionFile = nullptr;
    }
};

TEST_F(TranspositionFileTest, TheRecordOfTheStartPosition) {
    uint8_t image[32];
    uint8_t rights = 0;
    makeRecordImage(white, image, rights);
    const uint8_t expected[32] = {0x42, 0x35, 0x63, 0x24, 0x11, 0x11, 0x11, 0x11, 0x88, 0x88, 0x88,
                                  0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88,
                                  0x88, 0x88, 0x99, 0x99, 0x99, 0x99, 0xCA, 0xBD, 0xEB, 0xAC};
    EXPECT_EQ(std::memcmp(image, expected, 32), 0);
    EXPECT_EQ(rights, 24);

    storeInFile(white, nodePly, -300, 7, -500, 500, squareNamed("e2"), squareNamed("e4"));
    std::vector<int> used = usedRecords(transpositionFile);
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0], transpositionCandidate(white, 0));
    EXPECT_EQ(used[0] % 2, 0);
    TranspositionRecord r = recordAt(transpositionFile, used[0]);
    EXPECT_EQ(std::memcmp(r.boardImage, expected, 32), 0);
    EXPECT_EQ(r.from, 12);
    EXPECT_EQ(r.to, 28);
    EXPECT_EQ(r.flags, 1 + 8 + 16);
    EXPECT_EQ(r.depth, 7);
    EXPECT_EQ(r.scoreHigh, 0xFE);  // -300, high byte first
    EXPECT_EQ(r.scoreLow, 0xD4);
    EXPECT_EQ(lengthOf(transpositionFile), 2048 * 38);
}

TEST_F(TranspositionFileTest, EachSideHasItsOwnParityAndSixCandidatesTwoApart) {
    positionKey = 0x0007FC;
    std::vector<int> whites, blacks;
    for (int i = 0; i < transpositionCandidates; ++i) {
        whites.push_back(transpositionCandidate(white, i));
        blacks.push_back(transpositionCandidate(black, i));
    }
    EXPECT_EQ(whites, (std::vector<int>{2044, 2046, 0, 2, 4, 6}));
    EXPECT_EQ(blacks, (std::vector<int>{2045, 2047, 1, 3, 5, 7}));
    positionKey = 0xABCDE801;
    EXPECT_EQ(transpositionCandidate(white, 0), 0);
    EXPECT_EQ(transpositionCandidate(black, 5), 11);

    // The same position stored for Black lands in an odd record and is not found for White.
    rebuildBoardState();
    storeInFile(black, nodePly, 40, 8, -100, 100, 62, 45);
    std::vector<int> used = usedRecords(transpositionFile);
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0] % 2, 1);
    EXPECT_EQ(probe(white, 6).found, 0);
    EXPECT_EQ(probe(black, 6).found, 1);
}

TEST_F(TranspositionFileTest, LookupsFollowTheTableContract) {
    // Exact: the score, and the beta that orders the search to return it.
    storeInFile(white, nodePly, 55, 7, 0, 100, 6, 21);
    Probe p = probe(white, 7, -40, 90);
    EXPECT_EQ(p.found, 1);
    EXPECT_EQ(p.score, 55);
    EXPECT_EQ(p.beta, -20000);
    EXPECT_EQ(p.alpha, -40);
    EXPECT_EQ(preferredMove, moveWordOf(6, 21));
    EXPECT_EQ(probe(white, 6).found, 1);
    EXPECT_EQ(probe(white, 8).found, 0);
    EXPECT_EQ(preferredMove, 0);

    // A lower bound of 120 against (50, 100) raises alpha to 119.
    setUpPosition("4k3/8/8/8/8/8/8/R3K2R w KQ -");
    storeInFile(white, nodePly, 120, 9, 50, 100, 0, 3);
    p = probe(white, 9, 50, 100);
    EXPECT_EQ(p.found, 1);
    EXPECT_EQ(p.alpha, 119);
    EXPECT_EQ(p.beta, 100);
    EXPECT_EQ(p.score, 12345);
    p = probe(white, 9, 130, 200);  // not above alpha: only the move
    EXPECT_EQ(p.alpha, 130);
    EXPECT_EQ(preferredMove, moveWordOf(0, 3));

    // An upper bound only names the move.
    setUpPosition("4k3/8/8/8/8/8/8/R3K2R b - -");
    storeInFile(black, nodePly, -80, 6, -50, 50, 60, 52);
    p = probe(black, 6, -60, 60);
    EXPECT_EQ(p.found, 1);
    EXPECT_EQ(p.alpha, -60);
    EXPECT_EQ(p.beta, 60);
    EXPECT_EQ(p.score, 12345);
    EXPECT_EQ(preferredMove, moveWordOf(60, 52));
}

// As in the table, a mate is kept counted from the node that found it.
TEST_F(TranspositionFileTest, MateScoresAreCountedFromTheNodeThatMeetsThem) {
    // Mating in two moves from ply 3, met again at ply 5.
    storeInFile(white, 3, 9999 - 7, 7, 9999 - 7, 10000, 6, 21);
    Probe p = probe(white, 7, -10000, 10000, 5);
    EXPECT_EQ(p.found, 1);
    EXPECT_EQ(p.score, 9999 - 9);
    // Being mated, found at ply 6 and met again at ply 2.
    storeInFile(white, 6, -(9999 - 8), 8, -(9999 - 8), 10000, 6, 21);
    p = probe(white, 8, -10000, 10000, 2);
    EXPECT_EQ(p.found, 1);
    EXPECT_EQ(p.score, -(9999 - 4));
}

TEST_F(TranspositionFileTest, OnlyTheMoversCastlingRightsTellPositionsApart) {
    setUpPosition("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
    storeInFile(white, nodePly, 10, 7, -100, 100, 4, 6);
    squareMoves[squareNamed("h8")] = 1;  // the opponent's rights do not count
    enPassantSquare = squareNamed("e3");
    EXPECT_EQ(probe(white, 7).found, 1);
    squareMoves[squareNamed("h1")] = 1;  // the mover's king-side right does
    EXPECT_EQ(probe(white, 7).found, 0);
    squareMoves[squareNamed("h1")] = 0;
    squareMoves[squareNamed("e1")] = 2;  // the king has moved: neither right
    EXPECT_EQ(probe(white, 7).found, 0);
}

TEST_F(TranspositionFileTest, AStoreTakesTheFirstCandidateOfNoGreaterDepth) {
    // Six deeper records of other positions: nothing is written.
    TranspositionRecord other{};
    std::memset(other.boardImage, 0x77, sizeof other.boardImage);
    other.depth = 9;
    for (int i = 0; i < transpositionCandidates; ++i)
        putRecord(transpositionFile, transpositionCandidate(white, i), other);
    storeInFile(white, nodePly, 5, 7, -100, 100, 12, 28);
    EXPECT_EQ(probe(white, 7).found, 0);

    // A shallower one at the third place is replaced, whatever position it holds.
    other.depth = 3;
    putRecord(transpositionFile, transpositionCandidate(white, 2), other);
    storeInFile(white, nodePly, 5, 7, -100, 100, 12, 28);
    EXPECT_EQ(recordAt(transpositionFile, transpositionCandidate(white, 2)).depth, 7);
    EXPECT_EQ(probe(white, 7).found, 1);

    // A deeper result of the same position replaces it in place; a shallower one goes to the
    // next place of no greater depth, so the file holds the position twice and lookups find
    // the first of the two.
    putRecord(transpositionFile, transpositionCandidate(white, 3), TranspositionRecord{});
    storeInFile(white, nodePly, 70, 8, -100, 100, 11, 27);
    EXPECT_EQ(recordAt(transpositionFile, transpositionCandidate(white, 2)).depth, 8);
    storeInFile(white, nodePly, 90, 6, -100, 100, 6, 21);
    EXPECT_EQ(recordAt(transpositionFile, transpositionCandidate(white, 3)).depth, 6);
    Probe p = probe(white, 6);
    EXPECT_EQ(p.score, 70);
}

TEST_F(TranspositionFileTest, AShortFileReadsAsEmptyRecords) {
    std::fclose(transpositionFile);
    transpositionFile = fileOfRecords(0);
    // Records past the end of the file read as empty: a lookup finds nothing, and a store
    // does not make the file grow during play.
    positionKey = 0;
    EXPECT_EQ(probe(white, 6).found, 0);
    storeInFile(white, nodePly, 33, 6, -100, 100, 12, 28);
    EXPECT_EQ(lengthOf(transpositionFile), 0);
    EXPECT_EQ(probe(white, 6).found, 0);
    // A file that holds the candidates takes the store.
    std::fclose(transpositionFile);
    transpositionFile = fileOfRecords(2048);
    storeInFile(white, nodePly, 33, 6, -100, 100, 12, 28);
    EXPECT_EQ(lengthOf(transpositionFile), 2048L * 38);
    EXPECT_EQ(probe(white, 6).score, 33);

    // A file cut inside a record.
    std::fclose(transpositionFile);
    transpositionFile = std::tmpfile();
    std::fwrite("\x42\x35\x63", 1, 3, transpositionFile);
    EXPECT_EQ(probe(white, 1).found, 0);
}

// A record with a score beyond 10000 either way, or a move off the board, cannot come from
// the search: it is read as empty, so a lookup finds nothing and a store takes its place.
TEST_F(TranspositionFileTest, ImplausibleRecordsReadAsEmpty) {
    struct Case {
        int score, from, to;
        bool plausible;
    };
    const Case cases[] = {
        {10001, 12, 28, false},  {-10001, 12, 28, false}, {32767, 12, 28, false},
        {-32768, 12, 28, false}, {0, 64, 28, false},      {0, 12, 64, false},
        {0, 255, 255, false},    {10000, 63, 0, true},    {-10000, 0, 63, true},
    };
    for (const Case& c : cases) {
        TranspositionRecord record{};
        uint8_t rights = 0;
        makeRecordImage(white, record.boardImage, rights);
        record.flags = uint8_t(1 | rights);
        record.depth = 9;
        record.from = uint8_t(c.from);
        record.to = uint8_t(c.to);
        record.scoreHigh = uint8_t(uint16_t(c.score) >> 8);
        record.scoreLow = uint8_t(c.score);
        const int place = transpositionCandidate(white, 0);
        putRecord(transpositionFile, place, record);
        Probe p = probe(white, 7, -40, 90);
        EXPECT_EQ(p.found, c.plausible ? 1 : 0) << c.score << " " << c.from << " " << c.to;
        if (!c.plausible) {
            EXPECT_EQ(p.alpha, -40);
            EXPECT_EQ(p.beta, 90);
            EXPECT_EQ(p.score, 12345);
            EXPECT_EQ(preferredMove, 0);
            storeInFile(white, nodePly, 5, 3, -100, 100, 6, 21);
            EXPECT_EQ(recordAt(transpositionFile, place).depth, 3) << "the store takes its place";
        }
    }
}

// A file whose records for every reply to 1. e4 claim a won game for White: the computer
// still answers with a legal move.
TEST(TranspositionFileInPlay, ACraftedFileDoesNotStopTheComputer) {
    const std::string folder = makeTemporaryFolder();
    setUpPosition("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    std::vector<TranspositionRecord> records(transpositionRecords);
    plyFirstNode[1] = 0;
    MoveList(black, 1);
    for (int i = plyFirstNode[1]; i < plyFirstNode[2]; ++i) {
        const MoveNode node = moveTree[i];
        UndoValues undo;
        int16_t change;
        applyMove(black, node, undo, change);
        TranspositionRecord record{};
        uint8_t rights = 0;
        makeRecordImage(white, record.boardImage, rights);
        record.flags = uint8_t(1 | rights);
        record.depth = 200;
        record.from = 6;
        record.to = 21;
        record.scoreHigh = uint8_t(10001 >> 8);
        record.scoreLow = uint8_t(10001 & 0xFF);
        for (int c = 0; c < transpositionCandidates; ++c) {
            TranspositionRecord& place = records[size_t(transpositionCandidate(white, c))];
            if (place.depth != 0) continue;
            place = record;
            break;
        }
        retractMove(black, node, undo);
    }
    FILE* file = std::fopen((folder + "/pawnlore.has").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(records.data(), sizeof(TranspositionRecord), records.size(), file);
    std::fclose(file);

    const RunResult r =
        runProgram(PAWNLORE_BINARY, {"99999"}, "depth\n7\ne4\nquit\n", folder, 60, -1, folder);
    EXPECT_EQ(r.status, 0);
    const std::string marker = "My move is: ";
    const size_t at = r.out.find(marker);
    ASSERT_NE(at, std::string::npos);
    const std::string reply = r.out.substr(at + marker.size(), 4);
    TestBoard board;
    ASSERT_TRUE(board.play("e2e4"));
    EXPECT_TRUE(board.play(reply)) << "\"" << reply << "\"";
    EXPECT_EQ(r.out.find("mates!"), std::string::npos);
    EXPECT_EQ(r.out.find("soon mate!"), std::string::npos);
}

TEST_F(TranspositionFileTest, CountingRecordsByDepth) {
    FILE* file = fileOfRecords(100);
    std::fwrite("xyz", 1, 3, file);  // a partial record at the end is not counted
    const int depths[][2] = {{0, 3}, {5, 29}, {7, 30}, {9, 255}, {99, 1}};
    for (const auto& [r, depth] : depths) {
        TranspositionRecord record{};
        record.depth = uint8_t(depth);
        putRecord(file, r, record);
    }
    int32_t histogram[transpositionDepthCounters];
    int32_t records = 0;
    ASSERT_TRUE(countTranspositionRecords(file, histogram, records));
    EXPECT_EQ(records, 100);
    EXPECT_EQ(histogram[0], 5);
    EXPECT_EQ(histogram[1], 1);
    EXPECT_EQ(histogram[3], 1);
    EXPECT_EQ(histogram[29], 3);
    int others = 0;
    for (int d = 1; d < transpositionDepthCounters; ++d) others += histogram[d];
    EXPECT_EQ(others, 5);
    std::fclose(file);
}

// The -t option of the program.
std::string reportOf(int used, int records, const std::vector<int>& counts) {
    std::string text = "Counting transposition file entries, wait!\nThe file contains " +
                       std::to_string(used) + " entries out of max " + std::to_string(records) +
                       "\n";
    for (int c : counts) text += std::to_string(c) + " ";
    return text + "\n";
}

TEST(TranspositionFileOption, ANewFileIsReportedEmptyAndFilled) {
    std::string folder = makeTemporaryFolder();
    std::string path = folder + "/pawnlore.has";
    RunResult r = runProgram(PAWNLORE_BINARY, {"-t", "quit"}, "", folder, 60, -1, folder);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              reportOf(0, 0, std::vector<int>(29, 0)) + "Filling transposition file, wait!\n");
    std::string bytes = readFile(path);
    EXPECT_EQ(bytes.size(), 77824u);
    EXPECT_EQ(bytes, std::string(77824, '\0'));

    // Run again on the full file: it is counted and left as it is.
    r = runProgram(PAWNLORE_BINARY, {"+t"}, "", folder, 60, -1, folder);
    EXPECT_EQ(r.out, reportOf(0, 2048, std::vector<int>(29, 0)));
    EXPECT_EQ(readFile(path).size(), 77824u);
}

TEST(TranspositionFileOption, AShortFileWithDeepRecordsIsCountedAndFilled) {
    std::string folder = makeTemporaryFolder();
    std::string path = folder + "/pawnlore.has";
    std::string bytes(100 * 38 + 10, '\x01');
    for (int r = 0; r < 100; ++r) bytes[size_t(r) * 38 + 35] = 0;
    bytes[2 * 38 + 35] = 4;
    bytes[3 * 38 + 35] = 29;
    bytes[4 * 38 + 35] = 31;
    bytes[5 * 38 + 35] = char(200);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    RunResult r = runProgram(PAWNLORE_BINARY, {"-t"}, "", folder, 60, -1, folder);
    std::vector<int> counts(29, 0);
    counts[3] = 1;
    counts[28] = 3;
    EXPECT_EQ(r.out, reportOf(4, 100, counts) + "Filling transposition file, wait!\n");
    std::string after = readFile(path);
    ASSERT_EQ(after.size(), 77824u);
    EXPECT_EQ(after.substr(0, 100 * 38), bytes.substr(0, 100 * 38));
    EXPECT_EQ(after.substr(100 * 38), std::string(77824 - 100 * 38, '\0'));
}

TEST(TranspositionFileOption, AFileThatCanNeitherBeOpenedNorMadeEndsSilently) {
    std::string folder = makeTemporaryFolder();
    mkdir((folder + "/pawnlore.has").c_str(), 0700);
    RunResult r = runProgram(PAWNLORE_BINARY, {"-t"}, "", folder, 60, -1, folder);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

}  // namespace
