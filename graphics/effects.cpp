#include "graphics/effects.h"

void Effect_Update() {}
