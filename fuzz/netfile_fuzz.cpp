// The net-file reader: any bytes are either refused with a reason and the net in use
// left as it was, or taken as a net of the size the header names, whose accumulators
// then follow a few moves exactly as a refresh builds them. Inputs whose first byte is
// odd get the checksum they need, so that the fuzzer reaches the accepted nets too.
#include <cstdint>
#include <cstring>
#include <vector>

#include "board/board.h"
#include "eval/nnue.h"
#include "fuzz_support.h"

namespace {

Net inUse;

bool sameAccumulators(const Net& net, const Accumulator& a, const Accumulator& b) {
    for (int p = 0; p < 2; ++p)
        if (std::memcmp(a.values[p], b.values[p], sizeof(int16_t) * size_t(net.hidden)) != 0)
            return false;
    return true;
}

// Plays the first legal move a few times from the start, following each with the net.
void followSomeMoves(const Net& net) {
    int side = white;
    if (!loadFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", side))
        std::abort();
    gameLogLength = 0;
    static Accumulator before, after, fresh;
    refreshAccumulator(net, before);
    for (int ply = 0; ply < 6; ++ply) {
        plyFirstNode[1] = 0;
        MoveList(side, 1);
        for (int i = plyFirstNode[1]; i < plyFirstNode[2]; ++i) {
            const MoveNode node = moveTree[i];
            if (squarePiece[node.to] == king || leavesKingAttacked(side, node)) continue;
            UndoValues undo;
            int16_t change;
            const int16_t passant = enPassantSquare;
            applyMove(side, node, undo, change);
            updateAccumulator(net, before, after, netMoveAfterApply(side, node, undo));
            refreshAccumulator(net, fresh);
            require(sameAccumulators(net, after, fresh), "an update equals a refresh");
            (void)evaluateNet(net, after, opposingSide[side]);
            retractMove(side, node, undo);
            enPassantSquare = passant;
        }
        // On with the first legal move.
        for (int i = plyFirstNode[1]; i < plyFirstNode[2]; ++i) {
            const MoveNode node = moveTree[i];
            if (squarePiece[node.to] == king || leavesKingAttacked(side, node)) continue;
            UndoValues undo;
            int16_t change;
            applyMove(side, node, undo, change);
            updateAccumulator(net, before, before, netMoveAfterApply(side, node, undo));
            break;
        }
        side = opposingSide[side];
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startProgram();
    size_t size = 0;
    const uint8_t* bytes = builtInNet(size);
    const char* why = "";
    require(loadNet(bytes, size, inUse, why), "the built-in net loads");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > netMaxFileSize) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    if (size >= 8 && (data[0] & 1)) {
        // The magic in front and a checksum behind, around the fuzzer's bytes.
        std::memcpy(bytes.data(), "PLNN", 4);
        const uint32_t checksum = netChecksum(bytes.data(), size - 4);
        for (int i = 0; i < 4; ++i) bytes[size - 4 + i] = uint8_t(checksum >> (8 * i));
    }
    const Net before = inUse;
    Net net = inUse;
    const char* why = nullptr;
    if (!loadNet(bytes.data(), bytes.size(), net, why)) {
        require(why != nullptr && why[0] != '\0', "a refusal names its reason");
        require(net == before, "a refused net leaves the net as it was");
        return 0;
    }
    require(
        net.hidden >= netMinHidden && net.hidden <= netMaxHidden && net.hidden % netHiddenStep == 0,
        "an accepted net has a hidden size the format allows");
    require(size == netFileSize(net.hidden), "an accepted net is as long as its hidden size");
    followSomeMoves(net);
    return 0;
}
