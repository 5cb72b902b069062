// The network inside the program: the accumulators kept move by move equal a
// full refresh, every processor path computes the same numbers, the quantised
// output follows the format's formulas and the float network it stands for, bad
// net files are refused with nothing changed, and the built-in net loads.
#include "eval/nnue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "board/board.h"
#include "playing.h"

namespace {

// The stand-in net of tools/nnue/make-test-net (hidden 32, seed 1: weights from a
// fixed-seed generator, not trained) and its float network's outputs.
const std::string standInPath = std::string(PAWNLORE_SOURCE_DIR) + "/tests/data/nnue-standin.nnue";
// One position per line: a FEN, a semicolon, then the float network's output in centipawns for the
// side to move. The formula test reads only the FEN part, the float test both.
const std::string standInReference =
    std::string(PAWNLORE_SOURCE_DIR) + "/tests/data/nnue-standin-reference.txt";

constexpr const char* kiwipete =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
// Castling both ways, promotions with and without capture, en passant.
constexpr const char* walkStarts[] = {
    kiwipete,
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "r3k2r/pPppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q2/PPPBBPpP/R3K2R b KQkq - 0 1",
};

// A file that cannot be opened gives an empty vector rather than an error, so a wrong path shows
// up later, when loadNet refuses the bytes or a size does not match.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Stores the value low byte first whatever the machine's own byte order: 48 at offset 12 becomes
// the bytes 48, 0, 0, 0. It overwrites in place, so the four bytes must already exist.
void putUint32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

// Writes the checksum a file of these bytes would carry over its last four bytes.
void sign(std::vector<uint8_t>& bytes) {
    // The checksum does not cover its own four bytes. Sign after the last change to the bytes,
    // since a later edit would make the file fail on its checksum and hide the fault a test is
    // after.
    putUint32(bytes, bytes.size() - 4, netChecksum(bytes.data(), bytes.size() - 4));
}

// A net file of hidden units with int16 values drawn from [-range, range] (outputs
// from [-outputRange, outputRange]) by a fixed-seed generator.
std::vector<uint8_t> randomNetBytes(int hidden, uint32_t seed, int range, int outputRange) {
    std::vector<uint8_t> bytes(netFileSize(hidden));
    std::memcpy(bytes.data(), "PLNN", 4);
    putUint32(bytes, 4, netVersion);
    putUint32(bytes, 8, netInputs);
    putUint32(bytes, 12, uint32_t(hidden));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> weight(-range, range), output(-outputRange, outputRange);
    // The extra row beside the inputs is the hidden units' biases, which share the weights' range.
    // With 768 inputs and 16 hidden units the output weights begin at 16 + 2 * 769 * 16 = 24624.
    const size_t featureEnd = 16 + 2 * size_t(netInputs + 1) * size_t(hidden);
    // Stops before the last eight bytes, which are not int16 values: four of output bias and four
    // of checksum.
    for (size_t at = 16; at + 8 < bytes.size(); at += 2) {
        const int16_t value = int16_t(at < featureEnd ? weight(random) : output(random));
        bytes[at] = uint8_t(uint16_t(value));
        bytes[at + 1] = uint8_t(uint16_t(value) >> 8);
    }
    // The product is taken modulo 2^32, so a negative draw keeps its two's complement form: -2 is
    // stored as 2^32 - 194 and reads back as -194.
    putUint32(bytes, bytes.size() - 8, uint32_t(output(random)) * 97u);
    sign(bytes);
    return bytes;
}

// A refused net fails the test through EXPECT, with the loader's reason, but the function still
// returns, because ASSERT cannot be used in a function that returns a value.
Net loadedNet(const std::vector<uint8_t>& bytes) {
    Net net;
    const char* why = "";
    EXPECT_TRUE(loadNet(bytes.data(), bytes.size(), net, why)) << why;
    return net;
}

Net standInNet() {
    return loadedNet(readBytes(standInPath));
}

// Whether two accumulators hold the same hidden values for both perspectives.
::testing::AssertionResult sameValues(const Accumulator& a, const Accumulator& b, int hidden) {
    // Stops at the first difference and names it. Only the first hidden units are compared, so
    // whatever an accumulator holds beyond the net's size does not count.
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < hidden; ++i)
            if (a.values[p][i] != b.values[p][i])
                return ::testing::AssertionFailure()
                       << "perspective " << p << " unit " << i << ": " << a.values[p][i]
                       << " against " << b.values[p][i];
    return ::testing::AssertionSuccess();
}

// The legal moves of side in the position on the board.
std::vector<MoveNode> legalMoves(int side) {
    // Ply 1 is made to start at the bottom of the shared moveTree. MoveList fills it, and the
    // moves are then read up to plyFirstNode[2].
    plyFirstNode[1] = 0;
    plyFirstNode[2] = 0;
    MoveList(side, 1);
    std::vector<MoveNode> moves;
    for (int i = plyFirstNode[1]; i < plyFirstNode[2]; ++i) {
        const MoveNode node = moveTree[i];
        // The list is not yet filtered for legality: moves that land on a king are dropped first,
        // then those that leave the mover's own king attacked. The survivors are copied out, so a
        // later call that refills moveTree does not disturb them.
        if (squarePiece[node.to] == king) continue;
        if (!leavesKingAttacked(side, node)) moves.push_back(node);
    }
    return moves;
}

// A plain capture is not special: captures come up often enough among the ordinary moves.
bool isSpecial(const MoveNode& node) {
    return (node.flags & (castleFlag | enPassantFlag | promoteFlag)) != 0;
}

// The kinds of move a walk has made.
struct MovesSeen {
    // The counts add up over all walks given the same object, so one walk need not meet each kind.
    int quiet = 0, capture = 0, castleShort = 0, castleLong = 0, enPassant = 0;
    int promotion = 0, promotionCapture = 0, takenBack = 0;

    // Each move counts once, under the first kind that fits. En passant is tested before the
    // capture flag, and a promotion that captures goes to promotionCapture, not to capture. A
    // castling move is short when the king goes to a higher square. Moves taken back are counted
    // by the walk itself.
    void count(const MoveNode& node) {
        if (node.flags & castleFlag)
            ++(node.to > node.from ? castleShort : castleLong);
        else if (node.flags & enPassantFlag)
            ++enPassant;
        else if (node.flags & promoteFlag)
            ++(node.flags & captureFlag ? promotionCapture : promotion);
        else
            ++(node.flags & captureFlag ? capture : quiet);
    }
};

// Random walks from start: each move made is followed by updateAccumulator on path,
// and the accumulator must equal a full refresh; every few moves a random number of
// them is taken back, and the accumulator kept on the stack for the position then
// reached must equal a refresh again. Moves that castle, take en passant or promote
// are chosen half of the time when there are any, so that every kind is met.
void walkAndCompare(const Net& net, const char* start, uint32_t seed, NetPath path,
                    MovesSeen& seen) {
    // What is needed to take one move back. The en passant square is the one from before the move,
    // kept here because the walk restores it itself after retractMove.
    struct Ply {
        int side;
        MoveNode node;
        UndoValues undo;
        int16_t enPassant;
    };
    // Six rounds of at most 40 moves make a line of at most 240, even if nothing is ever taken
    // back. The stack therefore has 241 entries, one more for the starting position.
    constexpr int rounds = 6, longest = 40;
    int side = setUpPosition(start);
    std::mt19937 random(seed);
    std::vector<Accumulator> stack(rounds * longest + 1);
    std::vector<Ply> line;
    refreshAccumulatorOn(path, net, stack[0]);
    Accumulator fresh;
    for (int round = 0; round < rounds; ++round) {
        const int steps = 1 + int(random() % longest);
        for (int step = 0; step < steps; ++step) {
            std::vector<MoveNode> moves = legalMoves(side);
            // Mate or stalemate ends the round early. The moves taken back below may then free the
            // line for the next round.
            if (moves.empty()) break;
            std::vector<MoveNode> special;
            for (const MoveNode& m : moves)
                if (isSpecial(m)) special.push_back(m);
            // The coin is tossed only when there is a special move, so the random sequence, and
            // with it the walk, depends on the positions met as well as on the seed.
            const std::vector<MoveNode>& pool = !special.empty() && random() % 2 ? special : moves;
            // The braces read enPassantSquare before applyMove below can change it.
            Ply ply{side, pool[random() % pool.size()], {}, enPassantSquare};
            int16_t change;
            applyMove(side, ply.node, ply.undo, change);
            // Taken before the move joins the line: stack[d] belongs to the position before the
            // move and stack[d + 1] to the one after it. The update reads the first and writes the
            // second, so the parent stays available for taking back.
            const size_t d = line.size();
            updateAccumulatorOn(path, net, stack[d], stack[d + 1],
                                netMoveAfterApply(side, ply.node, ply.undo));
            // The refresh builds the values from the board alone, so an error carried along by
            // earlier updates cannot hide in it.
            refreshAccumulatorOn(path, net, fresh);
            // A failed ASSERT leaves only this helper, with the board in the middle of the line.
            // The next walk starts from setUpPosition again.
            ASSERT_TRUE(sameValues(stack[d + 1], fresh, net.hidden))
                << start << " seed " << seed << " after " << ply.node.from << "-" << ply.node.to
                << " flags " << ply.node.flags;
            seen.count(ply.node);
            line.push_back(ply);
            side = opposingSide[side];
        }
        // From none to the whole line: after 12 moves the draw is 0 to 12, so the walk can return
        // to its start and branch off anew.
        const size_t back = line.empty() ? 0 : random() % (line.size() + 1);
        for (size_t k = 0; k < back; ++k) {
            const Ply ply = line.back();
            line.pop_back();
            // Moves come off in reverse order, each with the side and undo values it was made
            // with.
            retractMove(ply.side, ply.node, ply.undo);
            enPassantSquare = ply.enPassant;
            side = ply.side;
            refreshAccumulatorOn(path, net, fresh);
            // After the pop, line.size() is the index of the position now on the board. Its
            // accumulator was written on the way down and is not recomputed, which is how a search
            // would use it.
            ASSERT_TRUE(sameValues(stack[line.size()], fresh, net.hidden))
                << start << " seed " << seed << " after taking back " << ply.node.from << "-"
                << ply.node.to;
            ++seen.takenBack;
        }
    }
}

// Guards the walks themselves: if they never met a castling or an en passant capture, their
// comparisons would pass without having tested it.
void expectEveryKindSeen(const MovesSeen& seen) {
    EXPECT_GT(seen.quiet, 0);
    EXPECT_GT(seen.capture, 0);
    EXPECT_GT(seen.castleShort, 0);
    EXPECT_GT(seen.castleLong, 0);
    EXPECT_GT(seen.enPassant, 0);
    EXPECT_GT(seen.promotion, 0);
    EXPECT_GT(seen.promotionCapture, 0);
    EXPECT_GT(seen.takenBack, 0);
}

// Five starting positions with six seeds each give 30 walks, which share one count of the kinds of
// move.
TEST(NetAccumulator, FollowsRandomWalksThroughEveryKindOfMove) {
    const Net net = standInNet();
    MovesSeen seen;
    for (const char* start : walkStarts)
        for (uint32_t seed = 1; seed <= 6; ++seed)
            walkAndCompare(net, start, seed, activeNetPath(), seen);
    expectEveryKindSeen(seen);
}

TEST(NetAccumulator, OnePieceAddedOrRemovedEqualsARefresh) {
    const Net net = standInNet();
    setUpPosition(kiwipete);
    Accumulator acc, fresh;
    refreshAccumulator(net, acc);
    // The black queen and the white a-pawn leave, and a black knight appears on d6.
    removeNetPiece(net, acc, black, queen, squareNamed("e7"));
    removeNetPiece(net, acc, white, pawn, squareNamed("a2"));
    addNetPiece(net, acc, black, knight, squareNamed("d6"));
    // The accumulator was changed without touching the board, so the board is now brought to the
    // same position by hand.
    for (const char* empty : {"e7", "a2"}) {
        squarePiece[squareNamed(empty)] = noPiece;
        squareSide[squareNamed(empty)] = neutral;
    }
    squarePiece[squareNamed("d6")] = knight;
    squareSide[squareNamed("d6")] = black;
    // Only the two square arrays were edited, so the rest of the board's state is rebuilt from
    // them before the refresh.
    rebuildBoardState();
    refreshAccumulator(net, fresh);
    EXPECT_TRUE(sameValues(acc, fresh, net.hidden));
}

// Every path the processor has: the same accumulators along the walks, and the same
// output, with a net whose values fill the whole int16 range, so that the lanes wrap
// and the activation clips at both ends.
TEST(NetPaths, EveryPathEqualsThePortableOne) {
    // The sizes 32 and 48 are both whole numbers of 16-lane AVX2 registers, but 48 takes an odd
    // number of them, three.
    const Net nets[] = {standInNet(), loadedNet(randomNetBytes(48, 7, 32767, 32767))};
    for (NetPath path : {NetPath::sse2, NetPath::avx2}) {
        if (!netPathAvailable(path)) {
            std::printf("This processor has no %s: that path is not tested here.\n",
                        netPathName(path));
            // A path the processor lacks is passed over with a printed note, and the test can
            // still pass.
            continue;
        }
        for (const Net& net : nets) {
            MovesSeen seen;
            walkAndCompare(net, kiwipete, 3, path, seen);
            for (const char* start : walkStarts) {
                const int side = setUpPosition(start);
                // Each path keeps its own accumulators from refresh to output, so neither is fed
                // the other's results.
                Accumulator portable, fast;
                refreshAccumulatorOn(NetPath::portable, net, portable);
                refreshAccumulatorOn(path, net, fast);
                ASSERT_TRUE(sameValues(portable, fast, net.hidden)) << netPathName(path);
                // Both sides are asked about the same position, since the side to move decides
                // which perspective comes first in the output layer.
                for (int toMove : {side, int(opposingSide[side])})
                    EXPECT_EQ(evaluateNetOn(path, net, fast, toMove),
                              evaluateNetOn(NetPath::portable, net, portable, toMove))
                        << netPathName(path) << " " << start;
                // Each legal move is made from the same position and the same two parent
                // accumulators, then taken back, so the comparisons do not depend on one another.
                for (const MoveNode& node : legalMoves(side)) {
                    UndoValues undo;
                    int16_t change;
                    const int16_t passant = enPassantSquare;
                    applyMove(side, node, undo, change);
                    const NetMove move = netMoveAfterApply(side, node, undo);
                    Accumulator portableAfter, fastAfter;
                    updateAccumulatorOn(NetPath::portable, net, portable, portableAfter, move);
                    updateAccumulatorOn(path, net, fast, fastAfter, move);
                    EXPECT_TRUE(sameValues(portableAfter, fastAfter, net.hidden))
                        << netPathName(path) << " " << start;
                    EXPECT_EQ(
                        evaluateNetOn(path, net, fastAfter, opposingSide[side]),
                        evaluateNetOn(NetPath::portable, net, portableAfter, opposingSide[side]));
                    retractMove(side, node, undo);
                    enPassantSquare = passant;
                }
            }
        }
    }
}

// The output straight from the file's bytes and the format's formulas: accumulators
// in plain integers, the activation clipped to 0..QA, the sum in 64 bits.
int formulaCp(const std::vector<uint8_t>& file, int sideToMove) {
    // Joins two bytes, low one first, and reads them as signed: 0xFE, 0xFF gives 0xFFFE, which is
    // -2.
    const auto int16At = [&](size_t at) { return int16_t(uint16_t(file[at] | file[at + 1] << 8)); };
    const int hidden = int(file[12] | file[13] << 8);
    // The parts follow one another after the 16-byte header. With 768 inputs and 32 hidden units
    // the biases start at 49168, the output weights at 49232 and the output bias at 49360. The
    // output weights take four bytes per unit, an int16 for each of the two perspectives.
    const size_t weights = 16, biases = weights + 2 * size_t(netInputs) * hidden,
                 outputs = biases + 2 * size_t(hidden), outputBias = outputs + 4 * size_t(hidden);
    int64_t out =
        int32_t(uint32_t(file[outputBias]) | uint32_t(file[outputBias + 1]) << 8 |
                uint32_t(file[outputBias + 2]) << 16 | uint32_t(file[outputBias + 3]) << 24);
    // The side to move uses the first half of the output weights and its opponent the second,
    // whichever colour that is. Sides must be 0 and 1 for the subtraction to work.
    for (int perspective : {sideToMove, 1 - sideToMove}) {
        const int half = perspective == sideToMove ? 0 : hidden;
        for (int i = 0; i < hidden; ++i) {
            // This sum does not wrap as an int16 lane would, so the two agree only for nets whose
            // sums fit. The random net's range of 500 ensures that: 32 pieces and a bias reach at
            // most 33 * 500 = 16500.
            int64_t acc = int16At(biases + 2 * i);
            for (int q = 0; q < 64; ++q) {
                if (squarePiece[q] == noPiece) continue;
                const int relSide = squareSide[q] == perspective ? 0 : 1;
                const int relSquare = perspective == 0 ? q : (q ^ 56);
                // Own pieces take the first six blocks of 64 and the opponent's the next six, with
                // ranks mirrored for side 1. Seen by side 1, an opposing piece of code 2 on square
                // 10 has relSquare 50 and feature 7 * 64 + 50 = 498.
                const int feature = (relSide * 6 + (squarePiece[q] - 1)) * 64 + relSquare;
                acc += int16At(weights + 2 * (size_t(feature) * hidden + i));
            }
            out += std::clamp<int64_t>(acc, 0, 255) * int16At(outputs + 2 * (half + i));
        }
    }
    // Multiplies before dividing, and the division truncates toward zero: a sum of 40800 gives
    // 1000, and -100 gives -2, not -3.
    return int(out * 400 / (255 * 64));
}

TEST(NetOutput, FollowsTheFormatsFormulas) {
    const std::vector<std::vector<uint8_t>> files = {readBytes(standInPath),
                                                     randomNetBytes(64, 11, 500, 127)};
    std::ifstream reference(standInReference);
    std::vector<std::string> fens;
    for (std::string line; std::getline(reference, line);)
        fens.push_back(line.substr(0, line.find(';')));
    for (const char* start : walkStarts) fens.push_back(start);
    // The walk starts supply only five positions, so a missing or short reference file fails here.
    ASSERT_GE(fens.size(), 32u);
    for (const auto& file : files) {
        const Net net = loadedNet(file);
        for (const std::string& fen : fens) {
            const int side = setUpPosition(fen.c_str());
            Accumulator acc;
            refreshAccumulator(net, acc);
            for (int toMove : {side, int(opposingSide[side])})
                EXPECT_EQ(evaluateNet(net, acc, toMove), formulaCp(file, toMove)) << fen;
        }
    }
}

// The nets' float weights lie on the quantisation grid (the trainer rounds them there
// before it writes the net and its reference), so the quantised output may differ from
// the float network only by the truncation to whole centipawns (less than 1) and the
// reference's rounding to two decimals (0.005).
constexpr double floatTolerance = 1.01;

TEST(NetOutput, MatchesTheFloatNetworkItStandsFor) {
    const struct {
        std::string net, reference;
    } cases[] = {
        {standInPath, standInReference},
        {std::string(PAWNLORE_SOURCE_DIR) + "/src/eval/nets/pawnlore-1.nnue",
         std::string(PAWNLORE_SOURCE_DIR) + "/tests/data/nnue-reference.txt"},
        {std::string(PAWNLORE_SOURCE_DIR) + "/src/eval/nets/pawnlore-2.nnue",
         std::string(PAWNLORE_SOURCE_DIR) + "/tests/data/nnue-reference-2.txt"},
    };
    for (const auto& c : cases) {
        const Net net = loadedNet(readBytes(c.net));
        std::ifstream reference(c.reference);
        int positions = 0;
        double lowest = 1e9, highest = -1e9;
        for (std::string line; std::getline(reference, line);) {
            const size_t cut = line.find(';');
            // Without the semicolon, cut + 1 would wrap to 0 and the number would be parsed from
            // the FEN.
            ASSERT_NE(cut, std::string::npos) << line;
            const double floatCp = std::stod(line.substr(cut + 1));
            const int side = setUpPosition(line.substr(0, cut).c_str());
            Accumulator acc;
            refreshAccumulator(net, acc);
            EXPECT_NEAR(evaluateNet(net, acc, side), floatCp, floatTolerance)
                << c.net << " " << line;
            lowest = std::min(lowest, floatCp);
            highest = std::max(highest, floatCp);
            ++positions;
        }
        // A reference file that cannot be read gives no lines and so no comparisons; this keeps
        // that from passing.
        EXPECT_GE(positions, 32) << c.net;
        // Outputs of both signs: the side to move's view is tested, not a constant.
        EXPECT_LT(lowest, 0) << c.net;
        EXPECT_GT(highest, 0) << c.net;
    }
}

// ---------------------------------------------------------------- refusals

std::vector<uint8_t> withHidden(int hidden) {
    // Length, header and checksum all agree with the new size, by cutting or by padding with
    // zeros, so the hidden size is the only thing left to refuse.
    std::vector<uint8_t> bytes = readBytes(standInPath);
    bytes.resize(netFileSize(hidden));
    putUint32(bytes, 12, uint32_t(hidden));
    sign(bytes);
    return bytes;
}

// Signed again after the change, so the refusal must come from the field and not from the
// checksum. The length stays that of the original file.
std::vector<uint8_t> withField(size_t at, uint32_t value) {
    std::vector<uint8_t> bytes = readBytes(standInPath);
    putUint32(bytes, at, value);
    sign(bytes);
    return bytes;
}

// Not signed again: the expected reason is the missing length, even though the last four bytes no
// longer hold a matching checksum.
std::vector<uint8_t> cutTo(size_t size) {
    std::vector<uint8_t> bytes = readBytes(standInPath);
    bytes.resize(size);
    return bytes;
}

std::vector<uint8_t> flipped(size_t at) {
    std::vector<uint8_t> bytes = readBytes(standInPath);
    // Changes a single bit and leaves the old checksum. The offsets used below fall in a feature
    // weight (16 + 25600 + 5 = 25621), in the output bias (size - 6) and in the checksum itself
    // (size - 1).
    bytes[at] ^= 0x10;
    return bytes;
}

TEST(NetRefusal, BadBytesLeaveTheNetAndTheBoardAsTheyWere) {
    const size_t size = netFileSize(32);
    std::vector<uint8_t> foreign = readBytes(standInPath);
    std::memcpy(foreign.data(), "NNUE", 4);
    // The header says 48 hidden units, the bytes are those of 32.
    const std::vector<uint8_t> header48 = withField(12, 48);
    std::vector<uint8_t> longer = readBytes(standInPath);
    longer.push_back(0);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"another magic", foreign, "not a Pawnlore net"},
        {"no bytes", {}, "not a Pawnlore net"},
        {"version 2", withField(4, 2), "version 2 is not known"},
        {"769 inputs", withField(8, 769), "769 inputs"},
        {"hidden 0", withHidden(0), "hidden size 0"},
        {"hidden 17", withHidden(17), "hidden size 17"},
        {"hidden 2048", withHidden(2048), "hidden size 2048"},
        {"hidden 48 with 32's weights", header48, "truncated"},
        {"cut to 3 bytes", cutTo(3), "truncated"},
        {"cut to 10 bytes", cutTo(10), "truncated"},
        {"cut after the header", cutTo(16), "truncated"},
        {"cut in the weights", cutTo(1000), "truncated"},
        {"cut before the checksum", cutTo(size - 4), "truncated"},
        {"one byte short", cutTo(size - 1), "truncated"},
        {"one byte more", longer, "longer than its hidden size allows"},
        {"a weight's byte flipped", flipped(16 + 2 * 400 * 32 + 5), "checksum does not match"},
        {"the output bias flipped", flipped(size - 6), "checksum does not match"},
        {"the checksum flipped", flipped(size - 1), "checksum does not match"},
    };
    setUpPosition(kiwipete);
    const BoardSnapshot board = BoardSnapshot::take();
    // The net that must survive has 16 hidden units and other weights than the test file's, so
    // even a partly loaded file would show in the comparison.
    Net net = loadedNet(randomNetBytes(16, 5, 100, 100));
    const Net before = net;
    for (const auto& c : cases) {
        // Cleared for each case, so a reason left by the case before cannot stand in for one the
        // loader did not give.
        const char* why = nullptr;
        EXPECT_FALSE(loadNet(c.bytes.data(), c.bytes.size(), net, why)) << c.name;
        ASSERT_NE(why, nullptr) << c.name;
        EXPECT_NE(std::strstr(why, c.reason), nullptr) << c.name << ": " << why;
        EXPECT_TRUE(net == before) << c.name;
    }
    EXPECT_TRUE(BoardSnapshot::take() == board);
}

TEST(NetRefusal, OnlyARegularFileOfANetLoads) {
    // An array and not a pointer to a literal, because mkdtemp writes the final name over the X's.
    char folder[] = "/tmp/pawnlore-nnue-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string pipe = std::string(folder) + "/pipe", missing = std::string(folder) + "/none",
                      huge = std::string(folder) + "/huge", good = std::string(folder) + "/good";
    // Nobody writes to this pipe, so a loader that simply opened it for reading would block, and
    // the test would hang instead of failing.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    {
        std::ofstream out(huge, std::ios::binary);
        // Ten bytes over the limit. The block closes the stream at its end, so the whole file is
        // written out before loadNetFile looks at it.
        out << std::string(netMaxFileSize + 10, 'P');
    }
    {
        const std::vector<uint8_t> bytes = randomNetBytes(16, 9, 50, 50);
        std::ofstream out(good, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const struct {
        const char* name;
        std::string path;
        const char* reason;
    } cases[] = {
        {"a folder", folder, "cannot be opened as a regular file"},
        {"a pipe", pipe, "cannot be opened as a regular file"},
        {"a missing file", missing, "cannot be opened as a regular file"},
        {"a file longer than any net", huge, "longer than the largest net"},
    };
    Net net = standInNet();
    const Net before = net;
    for (const auto& c : cases) {
        const char* why = nullptr;
        EXPECT_FALSE(loadNetFile(c.path.c_str(), net, why)) << c.name;
        ASSERT_NE(why, nullptr) << c.name;
        // The whole text must match here, whereas the test of bad bytes looks only for a part of
        // the reason.
        EXPECT_STREQ(why, c.reason) << c.name;
        EXPECT_TRUE(net == before) << c.name;
    }
    const char* why = "";
    EXPECT_TRUE(loadNetFile(good.c_str(), net, why)) << why;
    // The net held 32 hidden units until now, so 16 shows that the good file replaced it.
    EXPECT_EQ(net.hidden, 16);
    // The same seed and ranges produce the same bytes again, so the file's net can be compared
    // with one loaded from memory.
    EXPECT_TRUE(net == loadedNet(randomNetBytes(16, 9, 50, 50)));
    // The folder must be emptied first, since rmdir removes only an empty one.
    for (const std::string& name : {pipe, huge, good}) unlink(name.c_str());
    rmdir(folder);
}

TEST(NetBuiltIn, IsTheShippedNetFileAndLoads) {
    size_t size = 0;
    const uint8_t* bytes = builtInNet(size);
    const std::vector<uint8_t> shipped = readBytes(PAWNLORE_BUILT_IN_NET);
    // Must stop the test on a mismatch: std::equal takes its length from the shipped file and
    // would read past the end of a shorter built-in net.
    ASSERT_EQ(size, shipped.size());
    EXPECT_TRUE(std::equal(shipped.begin(), shipped.end(), bytes));
    Net net;
    const char* why = "";
    ASSERT_TRUE(loadNet(bytes, size, net, why)) << why;
    EXPECT_GE(net.hidden, netMinHidden);
    EXPECT_LE(net.hidden, netMaxHidden);
}

}  // namespace
