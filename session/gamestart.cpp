#include "session/gamestart.h"

#include "foundation/gamestate.h"
#include "foundation/timers.h"
#include "session/modes.h"
#include "session/tick.h"

int Game_IsLoadingSave() { return 0; }

void Game_ModeLoading() {
  GameClock& c = g_gameState->clock;
  c.lastTimerTime = int32_t(Env_GetTicks());
  c.ticksDue = 0;
  c.gameTime = 0;
  c.overloadCounter = 0;
  Game_ResetClockForNetwork();
  g_gameState->restartFlag = 0;
  g_gameState->gameFlags &= ~(kGameFlagGameOver | kGameFlagWon);
  g_gameState->loadFlags = 0;
  Game_SetMode(kModeInGame);
}
