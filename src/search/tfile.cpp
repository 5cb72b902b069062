// The transposition file: search results of the opening kept on disk between runs.
#include <cstring>

#include "board/board.h"
#include "platform/platform.h"
#include "search/search.h"

// Keeps search results in fixed-size records on disk, found by position key and confirmed by a
// full board image plus castling rights. Probing and storing walk the same candidate records and
// build the same image, so a change to either the walk or the image affects both. Both do nothing
// while transpositionFile is null. Storing overwrites existing records only, so the preparation
// step first fills the file with empty ones, through a handle of its own that it closes again.
FILE* transpositionFile;

namespace {

constexpr const char* transpositionFileName = "./pawnlore.has";
constexpr uint8_t recordExact = 1, recordLower = 2, recordUpper = 4;
// These bits share the flags byte with the bound bits above, so castlingRights (8 + 16) masks them
// out for comparison.
constexpr uint8_t kingSideRight = 8, queenSideRight = 16, castlingRights = 24;

// Reads record number r; a record that cannot be read (past the end of a short file) is empty,
// and the result is false. An implausible record reads as empty too.
bool readRecord(int r, TranspositionRecord& record) {
    if (std::fseek(transpositionFile, long(r) * long(sizeof record), SEEK_SET) != 0 ||
        std::fread(&record, sizeof record, 1, transpositionFile) != 1) {
        // A short read may have filled part of the record, so all of it is cleared.
        std::memset(&record, 0, sizeof record);
        return false;
    }
    // This still returns true: the slot exists and, now at depth 0, can be overwritten by
    // storeInFile.
    if (!plausibleRecord(record)) std::memset(&record, 0, sizeof record);
    return true;
}

void writeRecord(int r, const TranspositionRecord& record) {
    // Seeking again is needed because reading the held record moved the position past it, and C
    // requires repositioning between a read and a write on one stream.
    if (std::fseek(transpositionFile, long(r) * long(sizeof record), SEEK_SET) == 0) {
        std::fwrite(&record, sizeof record, 1, transpositionFile);
    }
}

}  // namespace

// Packs two squares into a byte, the even one in the high half: image[3] holds squares 6 and 7.
void makeRecordImage(int side, uint8_t image[32], uint8_t& rights) {
    for (int k = 0; k < 32; ++k) {
        int high = (squareSide[2 * k] != white ? 8 : 0) + squarePiece[2 * k];
        int low = (squareSide[2 * k + 1] != white ? 8 : 0) + squarePiece[2 * k + 1];
        image[k] = uint8_t((high & 0x0F) << 4 | (low & 0x0F));
    }
    int home = kingHome[side];
    rights = 0;
    if (squareMoves[home] == 0 && squareMoves[home + 3] == 0) rights |= kingSideRight;
    if (squareMoves[home] == 0 && squareMoves[home - 4] == 0) rights |= queenSideRight;
}

bool plausibleRecord(const TranspositionRecord& record) {
    // The bytes are joined unsigned, then reinterpreted as signed: 0xFF and 0xFB give 0xFFFB,
    // which is -5.
    const int16_t score = int16_t(uint16_t(record.scoreHigh << 8 | record.scoreLow));
    return score >= -10000 && score <= 10000 && record.from < 64 && record.to < 64;
}

int transpositionCandidate(int side, int i) {
    // White gets even records and other sides odd ones; steps of 2 keep that parity, so the sides
    // never share a record. The mask wraps the walk: from 0x7FE, the next candidate is 0.
    uint32_t base = side == white ? (positionKey & 0x7FE) : (positionKey | 1);
    return int((base + 2 * uint32_t(i)) & 0x7FF);
}

int probeFile(int side, int ply, int depth, int16_t& alpha, int16_t& beta, int16_t& score) {
    if (transpositionFile == nullptr) return 0;
    uint8_t image[32];
    uint8_t rights;
    makeRecordImage(side, image, rights);
    for (int i = 0; i < transpositionCandidates; ++i) {
        TranspositionRecord record;
        readRecord(transpositionCandidate(side, i), record);
        if (record.depth < depth || (record.flags & castlingRights) != rights ||
            std::memcmp(record.boardImage, image, sizeof image) != 0)
            continue;
        preferredMove = moveWordOf(record.from, record.to);
        int16_t stored = int16_t(uint16_t(record.scoreHigh << 8 | record.scoreLow));
        const int16_t found = scoreAtPly(stored, ply);
        if (record.flags & recordExact) {
            score = found;
            beta = exactHitBeta;
        } else if ((record.flags & recordLower) && found > alpha) {
            alpha = int16_t(found - 1);
        }
        // An upper bound, or a lower bound not above alpha, leaves score and window alone but
        // still counts as a hit with preferredMove set.
        return 1;
    }
    return 0;
}

void storeInFile(int side, int ply, int score, int depth, int alpha, int beta, int from, int to) {
    if (transpositionFile == nullptr) return;
    TranspositionRecord fresh;
    makeRecordImage(side, fresh.boardImage, fresh.flags);
    fresh.from = uint8_t(from);
    fresh.to = uint8_t(to);
    // The rights are already in flags, hence the OR. With a window of 10 to 50, 9 is an upper
    // bound, 51 a lower bound, and 10 and 50 themselves are exact.
    fresh.flags |= score < alpha ? recordUpper : score > beta ? recordLower : recordExact;
    fresh.depth = uint8_t(depth);
    const int16_t stored = storedScore(score, ply);
    fresh.scoreHigh = uint8_t(uint16_t(stored) >> 8);
    fresh.scoreLow = uint8_t(stored);
    // The first candidate no deeper than the new result is replaced, whatever position it holds;
    // if all are deeper, the result is dropped.
    for (int i = 0; i < transpositionCandidates; ++i) {
        int r = transpositionCandidate(side, i);
        TranspositionRecord held;
        // The file never grows during play: a record past its end is not written.
        if (!readRecord(r, held) || held.depth > fresh.depth) continue;
        writeRecord(r, fresh);
        return;
    }
}

// histogram[0] is the total of non-empty records, not a count for depth 0. A failed read returns
// false with the counts so far.
bool countTranspositionRecords(FILE* file, int32_t histogram[transpositionDepthCounters],
                               int32_t& records) {
    for (int d = 0; d < transpositionDepthCounters; ++d) histogram[d] = 0;
    records = 0;
    if (std::fseek(file, 0, SEEK_END) != 0) return false;
    long length = std::ftell(file);
    if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0) return false;
    // The division drops a partial record at the end.
    records = int32_t(length / long(sizeof(TranspositionRecord)));
    TranspositionRecord record;
    for (int32_t r = 0; r < records; ++r) {
        if (std::fread(&record, sizeof record, 1, file) != 1) return false;
        if (record.depth == 0) continue;
        // Depths beyond the last counter are counted in it.
        int d = record.depth < transpositionDepthCounters ? record.depth
                                                          : transpositionDepthCounters - 1;
        histogram[d] += 1;
        histogram[0] += 1;
    }
    return true;
}

void prepareTranspositionFile() {
    // Only a file on disk is prepared: a pipe or a device under the name is left alone.
    FILE* file = openRegularFile(transpositionFileName, true);
    if (file == nullptr) file = createRegularFile(transpositionFileName);
    if (file == nullptr) return;
    consoleWrite("Counting transposition file entries, wait!\n");
    int32_t histogram[transpositionDepthCounters];
    int32_t records = 0;
    countTranspositionRecords(file, histogram, records);
    consolePrintf("The file contains %d entries out of max %d\n", int(histogram[0]), int(records));
    for (int d = 1; d < transpositionDepthCounters; ++d) consolePrintf("%d ", int(histogram[d]));
    consoleWrite("\n");
    if (records < transpositionRecords) {
        consoleWrite("Filling transposition file, wait!\n");
        // Whole empty records go after the last whole record, over any partial one.
        const TranspositionRecord empty{};
        std::fseek(file, long(records) * long(sizeof empty), SEEK_SET);
        for (int32_t r = records; r < transpositionRecords; ++r) {
            if (std::fwrite(&empty, sizeof empty, 1, file) != 1) break;
        }
    }
    consoleFlush();
    std::fclose(file);
}
