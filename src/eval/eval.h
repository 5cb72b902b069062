// Evaluation: the entry with its estimate and attack maps, the position
// examination before each search, piece scoring, bare-king endings and the
// inspection displays.
#pragma once

#include <cstdint>

#include "board/board.h"

// ---------------------------------------------------------------- entry and attack maps

extern int16_t attackMap[2][64];
extern int16_t positionalScore[maxPly];
extern int16_t checkRecord[maxPly];
extern int32_t evaluationCount;

// The score of the position for side to move at ply; 10001 - ply when side can
// take the other king.
int16_t evaluatePosition(int side, int ply, int alpha, int beta, int incrementalScore,
                         int16_t& loneKing, int16_t& inCheck);
void buildAttackMap(int side, int16_t map[64]);

// ---------------------------------------------------------------- position examination

extern int16_t gameStage;
extern int16_t kingPawnStage;
extern int16_t minorsDeveloped[2];
void prepareEvaluation();

// ---------------------------------------------------------------- piece scoring

void scorePieces(int side, int16_t& score);

// ---------------------------------------------------------------- inspection displays

void showValues();
void showTestPieceValues();
