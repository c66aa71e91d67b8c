#include "audio/music.h"

#include <iterator>
#include <numeric>

#include "foundation/gamestate.h"

void Music_UpdateMood() {}

int Game_GetBattleActivity() {
  const InGamePanelsState& p = g_gameState->panels;
  return std::accumulate(std::begin(p.battleActivity), std::end(p.battleActivity), 0);
}
