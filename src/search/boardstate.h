// A copy of everything the board, the move generator and the evaluation keep for
// the thread that searches: a helper thread of the search takes the position the
// main thread stands in, with its game log, repetition counts, keys and the
// evaluation's tables prepared for the root.
#pragma once

#include <memory>

namespace pvs {

struct BoardState;

struct BoardStateDeleter {
    void operator()(BoardState* state) const;
};
using BoardStateHolder = std::unique_ptr<BoardState, BoardStateDeleter>;

BoardStateHolder makeBoardState();
// Fills state from the calling thread's board and evaluation.
void keepBoardState(BoardState& state);
// Sets the calling thread's board and evaluation to state.
void applyBoardState(const BoardState& state);

}  // namespace pvs
