#include "world/economy.h"

#include "foundation/gamestate.h"

float Economy_GetHandicap(int player) {
  if (player < 0 || player >= kPlayerSlots || g_gameState->players[player].controller != kControllerComputer) return 1.0f;
  switch (g_gameState->settings.difficulty) {
    case 0: return 0.5f;
    case 1: return 0.7f;
    default: return 1.0f;
  }
}
