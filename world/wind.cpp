#include "world/wind.h"

void Game_UpdateWind() {}
