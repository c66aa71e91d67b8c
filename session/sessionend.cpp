#include "session/sessionend.h"

#include "foundation/gamestate.h"

void Game_EndSession() { g_gameState->networkFlags &= ~kNetFlagStartRequested; }
