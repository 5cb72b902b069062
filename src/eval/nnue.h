// The efficiently updatable network: 768 inputs (piece, colour, square) feed two
// accumulators of the same hidden units, one from each side's point of view, and
// one output read from them with the side to move's first. The accumulators follow
// the moves made and taken back; a full refresh builds them from the board.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/board.h"

// ---------------------------------------------------------------- the format

constexpr int netInputs = 768;
constexpr int netMinHidden = 16;
constexpr int netMaxHidden = 1024;
// The hidden size is a multiple of this, so that every SIMD path covers it in whole vectors.
constexpr int netHiddenStep = 16;
constexpr uint32_t netVersion = 1;
// Quantisation: the accumulators count QA for an activation of 1, the output weights QB
// for a weight of 1, the output bias QA * QB for 1; the output times scale is centipawns.
constexpr int32_t netQA = 255;
constexpr int32_t netQB = 64;
constexpr int32_t netScale = 400;
// The bytes of a net file with hidden units: header, weights, biases, checksum.
constexpr size_t netFileSize(int hidden) {
    return 16 + 2 * size_t(netInputs) * size_t(hidden) + 2 * size_t(hidden) + 4 * size_t(hidden) +
           4 + 4;
}
constexpr size_t netMaxFileSize = netFileSize(netMaxHidden);

// The input a piece of side and kind (pawn .. king) on square gives the accumulator
// of perspective: the pieces of the perspective's own side first, and the board
// turned over for black, so that both perspectives see their own pieces move up.
constexpr int netFeature(int perspective, int side, int kind, int square) {
    const int relSide = side == perspective ? 0 : 1;
    const int relSquare = perspective == white ? square : (square ^ 56);
    return (relSide * 6 + (kind - 1)) * 64 + relSquare;
}

// FNV-1a, 32 bits, of size bytes: the net file's checksum.
uint32_t netChecksum(const uint8_t* bytes, size_t size);

// ---------------------------------------------------------------- the net in memory

// The quantised net: one allocation, made when a net is loaded, holding the feature
// weights (feature by feature, hidden values each), the feature biases and the output
// weights (the side to move's hidden first), with the output bias beside it.
struct Net {
    int32_t hidden = 0;
    int32_t outputBias = 0;
    std::vector<int16_t> values;

    const int16_t* featureRow(int feature) const { return values.data() + feature * hidden; }
    const int16_t* featureBias() const { return values.data() + netInputs * hidden; }
    const int16_t* outputWeights() const { return values.data() + (netInputs + 1) * hidden; }
    bool operator==(const Net&) const = default;
};

// Checks every field of a net file's bytes and, when all hold, puts the net in net and
// returns true. Else net is left as it was, why names the fault in a few words and the
// result is false.
bool loadNet(const uint8_t* bytes, size_t size, Net& net, const char*& why);
// The same for the file at path, which must be a regular file no longer than the
// largest net.
bool loadNetFile(const char* path, Net& net, const char*& why);
// The net built into the program: the bytes of a net file, size set to their number.
const uint8_t* builtInNet(size_t& size);

// The net the searches evaluate with: the built-in one until another is loaded. It is
// read-only while a search runs; loading happens between searches.
const Net& netInUse();
// Replaces the net in use with the file at path; false, with the net in use as it was
// and why naming the fault, when the file is no net.
bool useNetFile(const char* path, const char*& why);
// Goes back to the built-in net.
void useBuiltInNet();

// ---------------------------------------------------------------- accumulators

// The hidden values of both perspectives (white's first), before the activation.
struct alignas(64) Accumulator {
    int16_t values[2][netMaxHidden];
};

// What a move does to the pieces: at most two leave a square (the mover, the rook of a
// castling) and at most two arrive (the mover or its promotion, the rook), and at most
// one is taken. Each is side, kind and square; squares are -1 where nothing moves.
struct NetMove {
    int8_t side;
    int8_t movedKind;     // the kind that leaves from
    int8_t arrivingKind;  // the kind that arrives on to: movedKind, or the promotion's
    int8_t capturedKind;  // noPiece when nothing is taken
    int8_t from, to;
    int8_t capturedSquare;    // to, or the square behind it for en passant; -1 for none
    int8_t rookFrom, rookTo;  // castling's rook; -1 otherwise
};

// The NetMove of a move just made by side with applyMove (node and undo as it was given
// them): the board shows the arrived piece, undo what was taken.
NetMove netMoveAfterApply(int side, const MoveNode& node, const UndoValues& undo);

// Both perspectives' hidden values for the board as it stands (its square sets,
// pieceSquares): the biases and the rows of every piece on it.
void refreshAccumulator(const Net& net, Accumulator& acc);
// The accumulator after move, from the one before it (the two may be the same object).
// Taking the move back is returning to before, which the caller keeps on its stack.
void updateAccumulator(const Net& net, const Accumulator& before, Accumulator& after,
                       const NetMove& move);
// The accumulator of a pass: the same pieces on the same squares.
inline void copyAccumulator(const Net& net, const Accumulator& from, Accumulator& to) {
    for (int perspective = 0; perspective < 2; ++perspective)
        std::copy_n(from.values[perspective], net.hidden, to.values[perspective]);
}
// One input more or less for both perspectives: the piece of side and kind on square.
void addNetPiece(const Net& net, Accumulator& acc, int side, int kind, int square);
void removeNetPiece(const Net& net, Accumulator& acc, int side, int kind, int square);
// The net's score of the accumulator's position, in centipawns from sideToMove's view.
int evaluateNet(const Net& net, const Accumulator& acc, int sideToMove);

// ---------------------------------------------------------------- SIMD paths

// The code paths of the accumulator updates and the output. The best one the running
// processor has is taken when the program starts; all give the same numbers.
enum class NetPath : uint8_t { portable, sse2, avx2 };
bool netPathAvailable(NetPath path);
NetPath activeNetPath();
const char* netPathName(NetPath path);
// The operations above on a path of one's choice (tests and measurements); the path
// must be available.
void refreshAccumulatorOn(NetPath path, const Net& net, Accumulator& acc);
void updateAccumulatorOn(NetPath path, const Net& net, const Accumulator& before,
                         Accumulator& after, const NetMove& move);
int evaluateNetOn(NetPath path, const Net& net, const Accumulator& acc, int sideToMove);
