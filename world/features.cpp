#include "world/features.h"

void Feature_UpdateAll() {}
