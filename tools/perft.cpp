// Counts the legal move paths of a position to a depth: the check of move
// generation and of making and retracting moves against published counts.
//
//   pawnlore-perft [--divide] [--make-all] DEPTH [FEN]
//
// The moves of the last ply are counted without being made; with --make-all
// every move is made and retracted, as the search does.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "game/game.h"

namespace {

// Walks the tree of legal moves depth first and counts its leaves. main reads the options, builds
// the tables, loads the position and then either calls perft once or, for a divided count, runs
// the first ply itself and prints a subtotal for each root move. Both routes share the global
// board and moveTree, so each applied move has to be retracted before the next one is tried.
bool makeAll = false;

// Moves of this ply occupy moveTree from plyFirstNode[ply] up to plyFirstNode[ply + 1], so the
// caller must have set plyFirstNode[ply]. Depth 0 counts the position itself as one path.
int64_t perft(int side, int ply, int depth) {
    if (depth == 0) return 1;
    if (depth == 1 && !makeAll) return countLegalMoves(side);
    MoveList(side, ply);
    int64_t nodes = 0;
    int other = opposingSide[side];
    for (int i = plyFirstNode[ply]; i < plyFirstNode[ply + 1]; ++i) {
        MoveNode node = moveTree[i];
        UndoValues undo;
        int16_t score;
        applyMove(side, node, undo, score);
        // Generated moves may leave the mover's own king attacked; such a move adds nothing but is
        // still retracted below.
        if (!squareAttacked(pieceRoster[side][0], other))
            nodes += depth == 1 ? 1 : perft(other, ply + 1, depth - 1);
        retractMove(side, node, undo);
    }
    return nodes;
}

void printMove(const MoveNode& node) {
    const char* files = "abcdefgh";
    // The low three bits of a square give the file and the rest the rank: 12 is file 4, rank index
    // 1, printed as e2.
    std::printf("%c%c%c%c", files[node.from & 7], '1' + (node.from >> 3), files[node.to & 7],
                '1' + (node.to >> 3));
    if (node.flags & promoteFlag) std::printf("%c", " pnbrqk"[node.flags & promoteKindMask]);
}

}  // namespace

int main(int argc, char** argv) {
    bool divide = false;
    int depth = -1;
    const char* fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--divide") == 0)
            divide = true;
        else if (std::strcmp(argv[i], "--make-all") == 0)
            makeAll = true;
        else if (depth < 0)
            depth = std::atoi(argv[i]);
        else
            fen = argv[i];
    }
    if (depth < 0 || depth > 12) {
        std::fprintf(stderr, "usage: pawnlore-perft [--divide] [--make-all] DEPTH [FEN]\n");
        return 2;
    }
    buildDistanceTables();
    buildMoveTables();
    fillPositionCodes();
    int side;
    const char* error = nullptr;
    if (!loadFen(fen, side, &error)) {
        std::fprintf(stderr, "bad FEN: %s\n", error);
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    int64_t total = 0;
    // Root moves start at node 0; MoveList at ply 1 builds on this.
    plyFirstNode[1] = 0;
    if (divide && depth > 0) {
        MoveList(side, 1);
        int other = opposingSide[side];
        for (int i = plyFirstNode[1]; i < plyFirstNode[2]; ++i) {
            MoveNode node = moveTree[i];
            UndoValues undo;
            int16_t score;
            applyMove(side, node, undo, score);
            if (!squareAttacked(pieceRoster[side][0], other)) {
                // At depth 1 this is perft at depth 0, which gives 1 for each legal root move.
                int64_t n = perft(other, 2, depth - 1);
                printMove(node);
                std::printf(": %lld\n", static_cast<long long>(n));
                total += n;
            }
            retractMove(side, node, undo);
        }
    } else {
        total = perft(side, 1, depth);
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("Nodes: %lld\n", static_cast<long long>(total));
    // Timing goes to stderr, so stdout holds only the repeatable counts.
    std::fprintf(stderr, "%.0f nodes/second (%.3f s)\n", seconds > 0 ? total / seconds : 0.0,
                 seconds);
    return 0;
}
