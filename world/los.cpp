#include "world/los.h"

void Los_ExpireSightSources() {}
