// The play settings that the search reads.
#include "search/search.h"

PlayFlags playFlags;
int16_t computer = black;
int16_t opponent = white;
int16_t depthLimit = 29;
int16_t Awindow = 90;
int16_t Bwindow = 90;
int16_t contempt;
