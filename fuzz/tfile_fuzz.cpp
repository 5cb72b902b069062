// The transposition-file reader: any file content, however short or long, answers lookups by
// the table's contract, a lookup that finds nothing changes nothing, a store of a plausible
// score is found again unless none of the six places is both in the file and no deeper (or
// implausible), and the file never grows.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "fuzz_support.h"
#include "game/game.h"
#include "search/search.h"

namespace {

constexpr long recordSize = long(sizeof(TranspositionRecord));

std::string fileBytes(FILE* file) {
    std::string bytes;
    std::fflush(file);
    std::rewind(file);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
    return bytes;
}

// Sets up the position of a record's board image when it is one the board can hold.
bool placeImage(const uint8_t* image) {
    LoggedBoard board{};
    for (int q = 0; q < 64; ++q) {
        int nibble = (q % 2 == 0 ? image[q / 2] >> 4 : image[q / 2]) & 0x0F;
        int kind = nibble & 7;
        board.piece[q] = int16_t(kind == 7 ? 0 : kind);
        board.side[q] = board.piece[q] == 0 ? neutral : (nibble & 8 ? black : white);
    }
    if (!boardIsPlayable(board)) return false;
    std::memcpy(squarePiece, board.piece, sizeof board.piece);
    std::memcpy(squareSide, board.side, sizeof board.side);
    for (int q = 0; q < 64; ++q) squareMoves[q] = (image[q / 2] >> (q % 3)) & 1;
    rebuildBoardState();
    return true;
}

int16_t fromBytes(const uint8_t* data, size_t size, size_t at) {
    return at + 1 < size ? int16_t(data[at] << 8 | data[at + 1]) : int16_t(at * 37);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startProgram();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > size_t(transpositionRecords + 8) * size_t(recordSize)) return 0;
    FILE* file = std::tmpfile();
    require(file != nullptr, "tmpfile");
    std::fwrite(data, 1, size, file);
    std::fflush(file);

    // Counting, as the -t option does.
    int32_t histogram[transpositionDepthCounters];
    int32_t records = 0;
    require(countTranspositionRecords(file, histogram, records), "the file could not be counted");
    require(records == int32_t(size / size_t(recordSize)), "whole records counted");
    int32_t sum = 0;
    for (int d = 1; d < transpositionDepthCounters; ++d) sum += histogram[d];
    require(sum == histogram[0] && histogram[0] <= records, "the depth counters add up");

    // The position: the first record's image when the board can hold it, else the start.
    int side = size % 2 == 0 ? white : black;
    int fen = 0;
    if (size < 32 || !placeImage(data))
        loadFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", fen);
    transpositionFile = file;

    for (int depth = 6; depth <= 9; ++depth) {
        int16_t alpha = fromBytes(data, size, 40), beta = fromBytes(data, size, 42);
        int16_t score = 777;
        const int16_t alphaIn = alpha, betaIn = beta;
        preferredMove = 0x1234;
        if (probeFile(side, 2, depth, alpha, beta, score) == 0) {
            require(alpha == alphaIn && beta == betaIn && score == 777 && preferredMove == 0x1234,
                    "a lookup that found nothing changed something");
        } else {
            require(beta == betaIn || (beta == exactHitBeta && alpha == alphaIn),
                    "an exact hit sets beta and nothing else");
            require(alpha == alphaIn || (alpha > alphaIn && beta == betaIn && score == 777),
                    "a lower bound only raises alpha");
        }
    }

    // A store, then a lookup of the same depth.
    int depth = 6 + (size > 44 ? data[44] % 200 : 0);
    int16_t stored = fromBytes(data, size, 45);
    bool roomFor = false;
    for (int i = 0; i < transpositionCandidates; ++i) {
        TranspositionRecord held{};
        long at = long(transpositionCandidate(side, i)) * recordSize;
        // A place past the end of the file is never written: the file does not grow in play.
        if (at + recordSize > long(size)) continue;
        std::memcpy(&held, data + at, sizeof held);
        // A record the search cannot have written reads as empty and gives way.
        roomFor = roomFor || held.depth <= depth || !plausibleRecord(held);
    }
    std::string bytesBefore = fileBytes(file);
    storeInFile(side, 2, stored, depth, -30000, 30000, 12, 28);
    std::string bytesAfter = fileBytes(file);
    // A score beyond any the search gives is written as it comes and then reads as empty.
    const int16_t written = storedScore(stored, 2);
    if (!roomFor) {
        require(bytesAfter == bytesBefore, "a store with no room wrote something");
    } else if (written >= -10000 && written <= 10000) {
        int16_t alpha = -30000, beta = 30000, score = 0;
        require(probeFile(side, 2, depth, alpha, beta, score) == 1,
                "a stored result was not found");
    }
    require(bytesAfter.size() == bytesBefore.size(), "the file grew during play");

    transpositionFile = nullptr;
    std::fclose(file);
    return 0;
}
