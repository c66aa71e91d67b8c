#include "session/frame.h"

#include "foundation/gamestate.h"
#include "session/tick.h"

void Game_RunFrame() {
  GameState& gs = *g_gameState;
  if (gs.networkFlags & kNetFlagNetworkGame) {
    Game_CountDueTicks();
    if (gs.clock.ticksDue) Game_RunTick(1);
    return;
  }
  if (gs.inGameFlags & kInGameMenuHolds) return;
  if (gs.clock.clockFlags & kClockPaused) return;
  Game_CountDueTicks();
  if (gs.clock.ticksDue) Game_RunTick(0);
}
