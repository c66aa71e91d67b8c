#include "session/frame.h"

#include "foundation/gamestate.h"
#include "graphics/camera.h"
#include "graphics/terrain.h"
#include "graphics/view.h"
#include "session/tick.h"

namespace {
// Counts the due ticks and runs them; false when none was due.
bool RunDueTicks(int network) {
  Game_CountDueTicks();
  if (!g_gameState->clock.ticksDue) return false;
  Game_RunTick(network);
  return true;
}
}  // namespace

void Game_RunFrame() {
  GameState& gs = *g_gameState;
  bool ran = false;
  if (gs.networkFlags & kNetFlagNetworkGame) {
    ran = RunDueTicks(1);
  } else if (!(gs.inGameFlags & kInGameMenuHolds) && !(gs.clock.clockFlags & kClockPaused)) {
    ran = RunDueTicks(0);
  }
  // Messages scroll and sight sources expire also while the game is paused or a menu holds it.
  if (!ran) Game_RunAfterTicks();
  if (!(gs.inGameFlags & kInGameMenuHolds)) Camera_EdgeScroll();
  Select_BuildHotUnits();
  View_DrawFrame(1, 1);
}
