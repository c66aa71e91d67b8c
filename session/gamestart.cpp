#include "session/gamestart.h"

#include "foundation/gamestate.h"
#include "foundation/timers.h"
#include "session/modes.h"
#include "session/tick.h"
#include "world/player.h"

#include <algorithm>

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

void Game_SetPlayerStorage(Player* player, int32_t metal, int32_t energy) {
  player->flags |= kPlayerAddStorage;
  player->baseEnergyStorage = float(std::max(energy, int32_t(200)));
  player->baseMetalStorage = float(std::max(metal, int32_t(200)));
}
