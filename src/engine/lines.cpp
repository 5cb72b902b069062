// Scores and lines as the protocol front ends show them: the moves to a mate,
// and a principal variation in coordinate form.
#include <cstdio>
#include <cstring>

#include "engine/engine.h"

// Reads the search's scores and move words for display. A score beyond mateRange in either
// direction counts as a mate, and movesToMate turns its distance from noLegalReplyScore into
// moves. coordinateLine uses that count to cut the line, then replays the moves on its own copy of
// the board, so the shared position is left unchanged.
bool isMateScore(int score) {
    return score > mateRange || score < -mateRange;
}

int movesToMate(int score) {
    if (score > mateRange) {
        // Plies become moves, rounded up: a score of noLegalReplyScore - 3 gives (3 + 1) / 2 = 2.
        const int moves = (noLegalReplyScore - score + 1) / 2;
        return moves < 1 ? 1 : moves;
    }
    if (score < -mateRange) {
        const int moves = (noLegalReplyScore + score) / 2;
        return moves < 0 ? 0 : -moves;
    }
    return 0;
}

void coordinateLine(const int16_t* line, int sideToMove, int score, char* text, size_t size) {
    int16_t piece[64], side[64];
    for (int q = 0; q < 64; ++q) {
        piece[q] = squarePiece[q];
        side[q] = squareSide[q];
    }
    int mover = sideToMove;
    size_t used = 0;
    if (size == 0) return;
    text[0] = 0;
    // A line to mate ends with the mating move; the search may add moves after it.
    int last = maxPly - 1;
    if (isMateScore(score)) {
        const int moves = movesToMate(score);
        // The winner makes the last move, so mate in 2 is 3 plies; being mated in 2 is 4.
        last = moves > 0 ? 2 * moves - 1 : -2 * moves;
    }
    for (int k = 1; k <= last && k < maxPly && line[k] != 0; ++k) {
        const int f = moveWordFrom(line[k]), t = moveWordTo(line[k]);
        // A word that does not fit the replayed board ends the text; moves already written stay.
        if (f > 63 || t > 63 || side[f] != mover || side[t] == mover) break;
        MoveNode move{int16_t(f), int16_t(t), 0, 0, 0};
        if (piece[f] == pawn && ((t >> 3) == 0 || (t >> 3) == 7)) move.flags = promoteFlag | queen;
        char name[6];
        coordinateText(move, name);
        if (used + std::strlen(name) + 2 > size) break;
        used += size_t(std::snprintf(text + used, size - used, "%s%s", used ? " " : "", name));
        if (piece[f] == king && (t - f == 2 || f - t == 2)) {
            const int rookFrom = t > f ? f + 3 : f - 4, rookTo = t > f ? t - 1 : t + 1;
            piece[rookTo] = rook;
            side[rookTo] = side[rookFrom];
            piece[rookFrom] = noPiece;
            side[rookFrom] = neutral;
        }
        // En passant shows as a file change onto an empty square, so test before the pawn lands:
        // 36 to 43 removes the pawn on 35.
        if (piece[f] == pawn && (f & 7) != (t & 7) && side[t] == neutral) {
            const int passed = t > f ? t - 8 : t + 8;
            piece[passed] = noPiece;
            side[passed] = neutral;
        }
        piece[t] = (move.flags & promoteFlag) ? queen : piece[f];
        side[t] = side[f];
        piece[f] = noPiece;
        side[f] = neutral;
        mover = opposingSide[mover];
    }
}
