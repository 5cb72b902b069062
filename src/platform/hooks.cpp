// The hooks through which a front end other than the console follows a search.
#include "platform/platform.h"

bool consoleSilenced = false;
PollHook pollHook = nullptr;
VariationHook variationHook = nullptr;
