#include "session/ingamepanels.h"

void Game_OpenTabMenu() {}
