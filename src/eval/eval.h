// Evaluation: the entry with its estimate and attack maps, the position
// examination before each search, piece scoring and bare-king endings.
#pragma once

#include <cstdint>

#include "board/board.h"

// ---------------------------------------------------------------- settings of the evaluation

// The window around the estimate inside which the full evaluation is computed, and the
// range of the random amount added to every score (0: none).
extern int16_t xwndw;
extern int16_t randomness;
// The depth of the current iteration of the search: the frontier from which the
// evaluation chooses between its estimate and the full evaluation.
extern constinit thread_local int16_t iterationDepth;

// ---------------------------------------------------------------- entry and attack maps

// Per side and square: the number of attackers in the low byte, above it the OR of
// the attackers' controlBit. Bit 15 is never set.
extern constinit thread_local int16_t attackMap[2][64];
extern constinit thread_local int16_t positionalScore[maxPly];
extern constinit thread_local int16_t checkRecord[maxPly];
extern constinit thread_local uint32_t evaluationCount;

// Plies the search's line to the node to be evaluated is shorter than the depth it
// stands for: the full evaluation is chosen as if the node stood that much deeper.
extern constinit thread_local int16_t frontierShift;
// The score of the position for side to move at ply; 10001 - ply when side can
// take the other king.
int16_t evaluatePosition(int side, int ply, int alpha, int beta, int incrementalScore,
                         int16_t& loneKing, int16_t& inCheck);
void buildAttackMap(int side, int16_t map[64]);

// The attack class of each PieceKind; knight and bishop share the minor bit 0x0800.
constexpr int16_t controlBit[7] = {0, 0x4000, 0x2800, 0x1800, 0x0400, 0x0200, 0x0100};
// Clears the knight-only and bishop-only bits, so that a masked word orders by the
// cheapest attacking class and then by the number of attackers.
constexpr int16_t classMask = 0x4FFF;

// Knights, bishops, rooks and queens of each side, as of the last refreshStageWeights.
extern constinit thread_local int16_t pieceMaterial[2];
// Pieces of each side found hung by the current scoring.
extern constinit thread_local int16_t hungCount[2];

// ---------------------------------------------------------------- position examination

extern constinit thread_local int16_t gameStage;
extern constinit thread_local int16_t kingPawnStage;
extern constinit thread_local int16_t minorsDeveloped[2];
// Set once the kings have stood on opposite wings before the ending; kept for the run.
extern constinit thread_local int16_t kingsOnOppositeWings;
void prepareEvaluation();
void refreshStageWeights();
void blendTables(const int16_t opening[64], const int16_t ending[64], int16_t destination[64]);
void copyTable(const int16_t source[64], int16_t destination[64]);

// Weights that do not change with the stage.
constexpr int16_t blockedCentrePawnPenalty = -15;
constexpr int16_t weakPawnBlockedPenalty = -4;
constexpr int16_t doubledPawnPenalty = -14;
constexpr int16_t weakPawnOpenFilePenalty = -4;
constexpr int16_t pawnTableScale = 10;
constexpr int16_t isolatedFileScale = 7;
constexpr int16_t rookHalfOpenFileBonus = 10;
constexpr int16_t rookOpenFileBonus = 4;
constexpr int16_t xrayBonus = 8;
constexpr int16_t pinBonus = 10;
constexpr int16_t attackedPenalty = -6;
constexpr int16_t hungPenalty = -8;
constexpr int16_t multipleHungPenalty = -12;

// Weights set from gameStage by refreshStageWeights.
extern constinit thread_local int16_t pawnShelterBonus;
extern constinit thread_local int16_t pawnStageBonus;
extern constinit thread_local int16_t knightProximityBonus;
extern constinit thread_local int16_t knightOutpostBonus;
extern constinit thread_local int16_t bishopOutpostBonus;
extern constinit thread_local int16_t bishopStageBonus;
extern constinit thread_local int16_t rookStageBonus;
extern constinit thread_local int16_t kingOpenFilePenalty;
extern constinit thread_local int16_t kingHalfOpenFilePenalty;
extern constinit thread_local int16_t castledBonus;
extern constinit thread_local int16_t kingMovedPenalty;
extern constinit thread_local int16_t kingZoneBonus;
extern constinit thread_local int16_t kingSafetyWeight;

// Square values of the root position, per side, indexed by the square itself.
extern constinit thread_local int16_t pawnTable[2][64];
extern constinit thread_local int16_t knightTable[2][64];
extern constinit thread_local int16_t bishopTable[2][64];
extern constinit thread_local int16_t kingTable[2][64];
extern constinit thread_local int16_t kingZone[2][64];
// The squares where kingZone is not 0, per side, and the value it has there.
extern constinit thread_local uint64_t kingZoneSquares[2];
extern constinit thread_local int16_t kingZoneValue;

// ---------------------------------------------------------------- piece scoring

void scorePieces(int side, int16_t& score);
// The side whose pieces are being scored; the scorers below score its piece on square.
extern constinit thread_local int scoringSide;
int16_t scorePawn(int square, int sideToMove);
int16_t scoreKnight(int square);
int16_t scoreBishop(int square);
int16_t scoreRook(int square);
int16_t scoreQueen(int square);
int16_t scoreKing(int square);
// The score of the piece of scoringSide on the square, by its kind; 0 for an empty square.
int16_t scorePiece(int square, int sideToMove);
void scanSlider(int square, int16_t& score, int16_t& mobility);
void scanKingSafety(int square, int16_t& score);
// 1 when the piece on square has no safe move, else 0.
int isTrapped(int square);

// ---------------------------------------------------------------- endings against a bare king

void scoreBareKing(int side, int16_t& score);
// A score of side's from another evaluation, drawn where the ending is known to be
// drawn: the side ahead has no pawns and a minor piece or bishops of one colour only,
// or at most a rook with no pawn on the board, or a rook pawn's corner of the wrong
// colour for its bishop is held by the bare king.
int16_t knownDrawScore(int side, int16_t score);
int16_t scorePawnEnding(int sideToMove, int strong, int weak, int strongKing, int weakKing,
                        int pawnSquare);
int16_t scoreBishopKnightMate(int strong, int strongKing, int weakKing);

// ---------------------------------------------------------------- the protocol engine's endings

// Set by the protocol engine around its own searches, classic and modern alike: the
// evaluation then knows the material that cannot mate (bishops all of one colour, a
// lone minor piece, two knights against a bare king) and the rook pawn whose promotion
// square the bishop does not cover, and it drives the bishop and knight mate to a
// corner of the bishop's colour. The console's searches score these endings as
// they always have.
extern bool engineEndings;
// What is left of a score that the material cannot turn into a win: a sliver, so
// that the side with more material still prefers to keep it.
constexpr int16_t nearlyDrawn(int score) {
    return int16_t(score / 64);
}
// Whether side's pieces besides king and pawns are bishops only, all on squares of
// one colour (none at all counts).
bool onlyBishopsOfOneColour(int side);
// The bishop and knight against a bare king, for the stronger side: the lone king
// driven to a corner of the bishop's colour, the three pieces near it.
int16_t scoreBishopKnightCorner(int strong, int strongKing, int weakKing);
// What a bare-king score of strong's pieces (no pawns) is worth: nothing with bishops of
// one colour or a lone minor piece, a sliver of it with one or two knights alone.
int16_t bareKingMatingChances(int strong, int score);
// Whether strong's pawns all stand on one rook file, its other pieces are bishops that
// do not cover that file's promotion square, and the lone king stands within a step of it.
bool rookPawnHeld(int strong, int weakKing);
// A score of the full evaluation, cut to a sliver when a bare king holds the corner
// in front of the other side's rook pawns.
int16_t heldRookPawnScore(int16_t score);

// ---------------------------------------------------------------- inspection displays

void showSquareValue(int square);
void showValues();
void showTestPieceValues();
