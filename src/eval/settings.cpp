// The settings of the evaluation.
#include "eval/eval.h"

int16_t xwndw = 90;
int16_t randomness;
constinit thread_local int16_t iterationDepth;
