// The thread's board state, copied field by field.
#include "search/boardstate.h"

#include <cstring>
#include <type_traits>

#include "board/board.h"
#include "eval/eval.h"
#include "search/search.h"

namespace pvs {

// Every variable of the board, the move lists, the evaluation and the search's
// line that belongs to the thread that runs it.
#define PAWNLORE_THREAD_STATE(X) \
    X(squarePiece)               \
    X(squareSide)                \
    X(squareMoves)               \
    X(pieceRoster)               \
    X(rosterSize)                \
    X(rosterSlot)                \
    X(pawnCount)                 \
    X(material)                  \
    X(pawnMaterial)              \
    X(knightCount)               \
    X(bishopCount)               \
    X(rookCount)                 \
    X(queenCount)                \
    X(enPassantSquare)           \
    X(hasCastled)                \
    X(squareValue)               \
    X(pieceSquares)              \
    X(moveTree)                  \
    X(plyFirstNode)              \
    X(preferredMove)             \
    X(mateKiller)                \
    X(killer1)                   \
    X(killer2)                   \
    X(killer3)                   \
    X(historyTable)              \
    X(lastToSquare)              \
    X(positionKey)               \
    X(positionCheck)             \
    X(repetitionCount)           \
    X(gameLog)                   \
    X(gameLogLength)             \
    X(gameLengthInSearch)        \
    X(lastIrreversiblePly)       \
    X(randomSeed)                \
    X(moveStrings)               \
    X(iterationDepth)            \
    X(attackMap)                 \
    X(positionalScore)           \
    X(checkRecord)               \
    X(evaluationCount)           \
    X(frontierShift)             \
    X(pieceMaterial)             \
    X(hungCount)                 \
    X(gameStage)                 \
    X(kingPawnStage)             \
    X(minorsDeveloped)           \
    X(kingsOnOppositeWings)      \
    X(pawnShelterBonus)          \
    X(pawnStageBonus)            \
    X(knightProximityBonus)      \
    X(knightOutpostBonus)        \
    X(bishopOutpostBonus)        \
    X(bishopStageBonus)          \
    X(rookStageBonus)            \
    X(kingOpenFilePenalty)       \
    X(kingHalfOpenFilePenalty)   \
    X(castledBonus)              \
    X(kingMovedPenalty)          \
    X(kingZoneBonus)             \
    X(kingSafetyWeight)          \
    X(pawnTable)                 \
    X(knightTable)               \
    X(bishopTable)               \
    X(kingTable)                 \
    X(kingZone)                  \
    X(kingZoneSquares)           \
    X(kingZoneValue)             \
    X(scoringSide)               \
    X(nodeCount)                 \
    X(selectiveDepth)            \
    X(captureAtPly)              \
    X(pawnThreatAtPly)           \
    X(moveScoreAtPly)            \
    X(fiftyMoveStart)            \
    X(averageScore)              \
    X(scoreMargin)

// One field per name in the list above, so a variable added there gains its field here and its
// copy in both directions at once. A thread variable left off the list is neither kept nor
// applied: the receiving thread goes on with its own value.
struct BoardState {
// decltype takes the declared type with its array bounds, so a table such as historyTable becomes
// a whole array held in the struct, not a pointer to the thread's own.
#define PAWNLORE_FIELD(name) std::remove_cv_t<decltype(name)> name;
    PAWNLORE_THREAD_STATE(PAWNLORE_FIELD)
#undef PAWNLORE_FIELD
};

// Defined here, where BoardState is complete; the header only declares the type, yet its users can
// still let a holder go out of scope.
void BoardStateDeleter::operator()(BoardState* state) const {
    delete state;
}

BoardStateHolder makeBoardState() {
    // The parentheses zero the fields. Such a state holds no position until keepBoardState fills
    // it, and applying it earlier would wipe the caller's board.
    return BoardStateHolder(new BoardState());
}

// Must run on the thread whose position is wanted, since the bare names mean the calling thread's
// variables. Counters go along too: a thread that applies the state carries on from this nodeCount
// until something resets it.
void keepBoardState(BoardState& state) {
// The bytes are copied as they stand, so a listed variable must be trivially copyable; sizeof on
// an array name covers the full table.
#define PAWNLORE_KEEP(name) std::memcpy(&state.name, &name, sizeof name);
    PAWNLORE_THREAD_STATE(PAWNLORE_KEEP)
#undef PAWNLORE_KEEP
}

// Overwrites the caller's listed variables entirely, so nothing of its earlier position or killers
// survives. The state is only read, and several threads may apply the same one as long as none is
// filling it meanwhile.
void applyBoardState(const BoardState& state) {
#define PAWNLORE_APPLY(name) std::memcpy(&name, &state.name, sizeof name);
    PAWNLORE_THREAD_STATE(PAWNLORE_APPLY)
#undef PAWNLORE_APPLY
}

}  // namespace pvs
