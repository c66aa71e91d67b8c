#include "session/viewmouse.h"

void Game_UpdateViewCursor() {}
