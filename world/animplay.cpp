#include "world/animplay.h"

void Anim_UpdateAll() {}
