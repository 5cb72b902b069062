// placeholder until its owner lands
#include "search/search.h"
FILE* transpositionFile;
void prepareTranspositionFile() {}
int probeFile(int, int, int16_t&, int16_t&, int16_t&) { return 0; }
void storeInFile(int, int, int, int, int, int, int) {}
