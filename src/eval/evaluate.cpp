// placeholder until its owner lands
#include "eval/eval.h"
// Gives every position a score of 0: the evaluation clears loneKing and inCheck and ignores the
// window, attack maps are zeroed, and preparation and displays do nothing.
int16_t attackMap[2][64];
int16_t positionalScore[maxPly];
int16_t checkRecord[maxPly];
int32_t evaluationCount;
int16_t gameStage, kingPawnStage;
int16_t minorsDeveloped[2];
int16_t evaluatePosition(int, int, int, int, int, int16_t& loneKing, int16_t& inCheck) { loneKing = 0; inCheck = 0; return 0; }
void buildAttackMap(int, int16_t map[64]) { for (int i = 0; i < 64; ++i) map[i] = 0; }
void prepareEvaluation() {}
void scorePieces(int, int16_t& score) { score = 0; }
void showValues() {}
void showTestPieceValues() {}
