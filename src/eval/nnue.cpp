// The network's file, its accumulators and its output, with the processor path
// chosen when the program starts.
#include "eval/nnue.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "eval/nnue_kernels.h"
#include "platform/platform.h"

namespace {

// Loads and checks a network, keeps one net in use for the program, and computes scores from
// accumulators, which hold the summed feature rows of the board from each side's perspective. An
// accumulator is filled once from the board, then carried along by the rows a move adds and
// removes, and finally turned into a score for the side to move. The arithmetic goes through a
// table of kernels picked at start-up; the variants ending in On take a path by name instead. An
// accumulator is valid only with the net that filled it.
uint32_t readUint32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

int16_t readInt16(const uint8_t* bytes) {
    // Joining the bytes as unsigned first lets the final cast restore the sign: FF FF becomes
    // 65535, then -1.
    return int16_t(uint16_t(bytes[0] | bytes[1] << 8));
}

// The reason of a refusal that names a number; one per thread, as loads may run
// beside a search.
thread_local char refusal[96];

// The text lives in the thread's single buffer, so the next such refusal on that thread overwrites
// it. The format must take exactly one unsigned value.
const char* refusalWith(const char* format, uint32_t number) {
    std::snprintf(refusal, sizeof refusal, format, unsigned(number));
    return refusal;
}

// The fault of a net file's bytes, or nullptr when every field holds.
const char* netFault(const uint8_t* bytes, size_t size) {
    // A file cut inside the magic is a net cut short; other bytes there are no net.
    if (size == 0 || std::memcmp(bytes, "PLNN", size < 4 ? size : 4) != 0)
        return "not a Pawnlore net";
    // The magic test passes with as few as one byte, so this must come before the header fields
    // are read.
    if (size < 16) return "truncated";
    const uint32_t version = readUint32(bytes + 4);
    if (version != netVersion) return refusalWith("version %u is not known", version);
    const uint32_t inputs = readUint32(bytes + 8);
    if (inputs != uint32_t(netInputs)) return refusalWith("%u inputs where 768 belong", inputs);
    const uint32_t hidden = readUint32(bytes + 12);
    // Checked before the size is computed from it, so netFileSize only sees a hidden size within
    // its limits.
    if (hidden < uint32_t(netMinHidden) || hidden > uint32_t(netMaxHidden) ||
        hidden % netHiddenStep != 0)
        return refusalWith("hidden size %u is not a multiple of 16 from 16 to 1024", hidden);
    const size_t expected = netFileSize(int(hidden));
    if (size < expected) return "truncated";
    if (size > expected) return "longer than its hidden size allows";
    // The last four bytes store the checksum and are left out of it. The size has been matched by
    // now, so they are known to be the file's true end.
    if (netChecksum(bytes, size - 4) != readUint32(bytes + size - 4))
        return "checksum does not match";
    return nullptr;
}

#if defined(__x86_64__)
// The init call makes the query valid even when it runs during static initialisation, as it does
// for hasAvx2.
bool processorHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
// Must stay above activePath: objects in one source file are initialised in the order they are
// defined, and bestNetPath reads this one.
const bool hasAvx2 = processorHasAvx2();
#endif

// Does not check that the processor can run the path; callers choosing one themselves ask
// netPathAvailable first. A path this build does not have falls back to the portable kernels.
const NetKernels& kernelsOf(NetPath path) {
#if defined(__x86_64__)
    if (path == NetPath::avx2) return avx2NetKernels;
    if (path == NetPath::sse2) return sse2NetKernels;
#endif
    (void)path;
    return portableNetKernels;
}

NetPath bestNetPath() {
#if defined(__x86_64__)
    // SSE2 belongs to every x86-64 processor, so it needs no test of its own.
    return hasAvx2 ? NetPath::avx2 : NetPath::sse2;
#else
    return NetPath::portable;
#endif
}

const NetPath activePath = bestNetPath();
// Bound once at start-up after activePath, so later calls do not repeat the choice.
const NetKernels& activeKernels = kernelsOf(activePath);

// Rebuilds both perspectives from pieceSquares alone, ignoring what acc held, so it suits a new
// position or a changed net.
void refreshWith(const NetKernels& kernels, const Net& net, Accumulator& acc) {
    for (int perspective = white; perspective <= black; ++perspective) {
        // One row for each piece on the board; the loop's count < 64 keeps it within the array.
        const int16_t* rows[64];
        int count = 0;
        for (int side = white; side <= black; ++side)
            for (int kind = pawn; kind <= king; ++kind)
                for (uint64_t set = pieceSquares[side][kind]; set != 0 && count < 64;
                     set &= set - 1)
                    rows[count++] =
                        net.featureRow(netFeature(perspective, side, kind, std::countr_zero(set)));
        // The sum starts from the bias row, so an empty board would leave just the bias.
        kernels.addSub(net.featureBias(), acc.values[perspective], rows, count, nullptr, 0,
                       net.hidden);
    }
}

// Writes after from before without rereading the board; before keeps its values, so taking a move
// back can simply return to it.
void updateWith(const NetKernels& kernels, const Net& net, const Accumulator& before,
                Accumulator& after, const NetMove& move) {
    const int side = move.side, other = opposingSide[side];
    for (int perspective = white; perspective <= black; ++perspective) {
        // A quiet move needs one add and one sub, a capture one and two, castling two and two.
        const int16_t* adds[2];
        const int16_t* subs[3];
        int addCount = 0, subCount = 0;
        // The kind that leaves and the kind that arrives are separate because a promotion takes
        // off a pawn and puts on another piece.
        subs[subCount++] = net.featureRow(netFeature(perspective, side, move.movedKind, move.from));
        adds[addCount++] =
            net.featureRow(netFeature(perspective, side, move.arrivingKind, move.to));
        if (move.capturedKind != noPiece)
            subs[subCount++] = net.featureRow(
                netFeature(perspective, other, move.capturedKind, move.capturedSquare));
        // A rookFrom of -1 marks a move that is not castling; square 0 is a real corner, so the
        // test is >= 0.
        if (move.rookFrom >= 0) {
            subs[subCount++] = net.featureRow(netFeature(perspective, side, rook, move.rookFrom));
            adds[addCount++] = net.featureRow(netFeature(perspective, side, rook, move.rookTo));
        }
        kernels.addSub(before.values[perspective], after.values[perspective], adds, addCount, subs,
                       subCount, net.hidden);
    }
}

int evaluateWith(const NetKernels& kernels, const Net& net, const Accumulator& acc,
                 int sideToMove) {
    // The first half of the weights goes with the side to move, the second with its opponent, so
    // the score is from the mover's point of view.
    const int16_t* weights = net.outputWeights();
    // The sums are unsigned because signed overflow is undefined in C++, whereas these wrap; the
    // cast back gives the signed result.
    const uint32_t own =
        uint32_t(kernels.activatedDot(acc.values[sideToMove], weights, net.hidden));
    const uint32_t theirs = uint32_t(kernels.activatedDot(acc.values[opposingSide[sideToMove]],
                                                          weights + net.hidden, net.hidden));
    const int32_t out = int32_t(own + theirs + uint32_t(net.outputBias));
    // Widened to 64 bits before multiplying by the scale, so the product cannot overflow. The
    // division truncates toward zero.
    return int(int64_t(out) * netScale / (int64_t(netQA) * netQB));
}

void changeOnePiece(const Net& net, Accumulator& acc, int side, int kind, int square, bool add) {
    for (int perspective = white; perspective <= black; ++perspective) {
        const int16_t* row = net.featureRow(netFeature(perspective, side, kind, square));
        // Source and destination are the same array, so each kernel must work in place. The row is
        // passed in both lists, and the counts decide which one uses it.
        activeKernels.addSub(acc.values[perspective], acc.values[perspective], &row, add ? 1 : 0,
                             &row, add ? 0 : 1, net.hidden);
    }
}

}  // namespace

// The 32-bit FNV-1a hash: each byte is XORed in before the multiplication, which wraps modulo
// 2^32, so swapped bytes change the result.
uint32_t netChecksum(const uint8_t* bytes, size_t size) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

// On failure net stays untouched and why gets the reason; on success why is not written.
bool loadNet(const uint8_t* bytes, size_t size, Net& net, const char*& why) {
    if (const char* fault = netFault(bytes, size)) {
        why = fault;
        return false;
    }
    const int hidden = int(readUint32(bytes + 12));
    // The three int16 blocks follow each other in the file as they do in memory.
    std::vector<int16_t> values(size_t(netInputs + 3) * size_t(hidden));
    // The data follows the 16-byte header. With a hidden size of 16 the loop reads 771 * 16 =
    // 12336 values: 768 input rows, one bias row and two halves of output weights. It leaves at on
    // the output bias.
    const uint8_t* at = bytes + 16;
    for (int16_t& value : values) {
        value = readInt16(at);
        at += 2;
    }
    net.hidden = hidden;
    net.outputBias = int32_t(readUint32(at));
    net.values = std::move(values);
    return true;
}

bool loadNetFile(const char* path, Net& net, const char*& why) {
    FILE* file = openRegularFile(path);
    if (file == nullptr) {
        why = "cannot be opened as a regular file";
        return false;
    }
    // One byte more than the largest net tells a longer file from the largest one.
    std::vector<uint8_t> bytes(netMaxFileSize + 1);
    const size_t size = std::fread(bytes.data(), 1, bytes.size(), file);
    // Asked before fclose, after which the stream may no longer be used. A short read alone is no
    // error, since most nets are smaller than the buffer.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        why = "cannot be read";
        return false;
    }
    if (size > netMaxFileSize) {
        why = "longer than the largest net";
        return false;
    }
    return loadNet(bytes.data(), size, net, why);
}

namespace {

// The net is loaded on the first call, once even if several threads arrive together, since the
// language guards a local static's initialisation.
Net& netSlot() {
    static Net net = [] {
        Net loaded;
        size_t size = 0;
        const uint8_t* bytes = builtInNet(size);
        const char* why = nullptr;
        // The build checks the net it embeds; a fault here is a broken build.
        if (!loadNet(bytes, size, loaded, why)) std::abort();
        return loaded;
    }();
    return net;
}

}  // namespace

// The reference stays good when the net is replaced, but the contents behind it change, so row
// pointers and accumulators taken earlier no longer apply.
const Net& netInUse() {
    return netSlot();
}

// Loads into a local net first, so a refused file leaves the current one in use. No lock guards
// the swap: no other thread may be evaluating meanwhile, and accumulators need a refresh
// afterwards.
bool useNetFile(const char* path, const char*& why) {
    Net loaded;
    if (!loadNetFile(path, loaded, why)) return false;
    netSlot() = std::move(loaded);
    return true;
}

void useBuiltInNet() {
    Net loaded;
    size_t size = 0;
    const uint8_t* bytes = builtInNet(size);
    const char* why = nullptr;
    // If the load fails, the net in use simply stays.
    if (loadNet(bytes, size, loaded, why)) netSlot() = std::move(loaded);
}

// Call it after the move is on the board, since the arriving kind is read from the target square,
// and with the undo values of that same move.
NetMove netMoveAfterApply(int side, const MoveNode& node, const UndoValues& undo) {
    // Both kinds start as king, which is already right for castling; the -1 fields mean no
    // captured square and no rook.
    NetMove move{int8_t(side), king, king, noPiece, int8_t(node.from), int8_t(node.to), -1, -1, -1};
    if (node.flags & castleFlag) {
        // The rook goes from its corner to the square the king passed over.
        const bool kingSide = node.to > node.from;
        // King from 4 to 6 takes the rook from 7 to 5; king from 4 to 2 takes it from 0 to 3.
        move.rookFrom = int8_t(kingSide ? node.from + 3 : node.from - 4);
        move.rookTo = int8_t(kingSide ? node.to - 1 : node.to + 1);
        return move;
    }
    move.arrivingKind = int8_t(squarePiece[node.to]);
    // After a promotion the board shows the new piece, so the kind that left has to be set to pawn
    // here.
    move.movedKind = node.flags & promoteFlag ? int8_t(pawn) : move.arrivingKind;
    if (node.flags & enPassantFlag) {
        move.capturedKind = pawn;
        // The captured pawn stands behind the target square: white going from 36 to 43 takes on
        // 35. A rising square number tells that white moved.
        move.capturedSquare = int8_t(node.to > node.from ? node.to - 8 : node.to + 8);
    } else if (undo.capturedSide != neutral) {
        move.capturedKind = int8_t(undo.capturedKind);
        move.capturedSquare = int8_t(node.to);
    }
    return move;
}

void refreshAccumulator(const Net& net, Accumulator& acc) {
    refreshWith(activeKernels, net, acc);
}

void updateAccumulator(const Net& net, const Accumulator& before, Accumulator& after,
                       const NetMove& move) {
    updateWith(activeKernels, net, before, after, move);
}

// Changes the accumulator only and does not look at the board, so the caller must keep both in
// step. Adding and then removing the same piece restores the values.
void addNetPiece(const Net& net, Accumulator& acc, int side, int kind, int square) {
    changeOnePiece(net, acc, side, kind, square, true);
}

void removeNetPiece(const Net& net, Accumulator& acc, int side, int kind, int square) {
    changeOnePiece(net, acc, side, kind, square, false);
}

int evaluateNet(const Net& net, const Accumulator& acc, int sideToMove) {
    return evaluateWith(activeKernels, net, acc, sideToMove);
}

// On x86-64 only AVX2 depends on the processor; elsewhere just the portable path exists.
bool netPathAvailable(NetPath path) {
#if defined(__x86_64__)
    return path != NetPath::avx2 || hasAvx2;
#else
    return path == NetPath::portable;
#endif
}

NetPath activeNetPath() {
    return activePath;
}

const char* netPathName(NetPath path) {
    switch (path) {
        case NetPath::avx2:
            return "AVX2";
        case NetPath::sse2:
            return "SSE2";
        default:
            return "portable";
    }
}

// Ask netPathAvailable first: with AVX2 on a processor lacking it, the kernels would execute
// instructions it does not know. The same holds for the two functions below.
void refreshAccumulatorOn(NetPath path, const Net& net, Accumulator& acc) {
    refreshWith(kernelsOf(path), net, acc);
}

void updateAccumulatorOn(NetPath path, const Net& net, const Accumulator& before,
                         Accumulator& after, const NetMove& move) {
    updateWith(kernelsOf(path), net, before, after, move);
}

int evaluateNetOn(NetPath path, const Net& net, const Accumulator& acc, int sideToMove) {
    return evaluateWith(kernelsOf(path), net, acc, sideToMove);
}
