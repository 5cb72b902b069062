// placeholder until its owner lands
#include "search/search.h"
int16_t rehashLimit;
void clearTable() {}
