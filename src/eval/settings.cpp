// The settings of the evaluation.
#include "eval/eval.h"

int16_t xwndw = 90;
int16_t randomness;
int16_t iterationDepth;
