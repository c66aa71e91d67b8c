#include "session/conditions.h"

#include "foundation/gamestate.h"

namespace {
bool g_disarmed = false;

bool Counts(const Player& p) {
  return p.inUse && p.controller != kControllerNone && p.playerNumber != kNoPlayer;
}
}  // namespace

void Condition_InitManager(ConditionManager* manager) { manager->armed = 1; }
void Condition_ReadMission(ConditionManager*, const VksNode*) {}
void Condition_FreeAll(ConditionManager*) {}

void Condition_OnUnitCreated(Unit*) {}
void Condition_OnUnitKilled(Unit*) {}
void Condition_OnUnitCaptured(Unit*) {}

int Condition_CheckVictory() {
  if (g_disarmed) return 0;
  const Player& local = g_gameState->players[g_gameState->localPlayer % kPlayerSlots];
  for (int i = 0; i < kPlayerSlots; ++i) {
    const Player& p = g_gameState->players[i];
    if (Counts(p) && !local.alliances[i] && p.unitsAlive > 0) return 0;
  }
  return 1;
}

int Condition_CheckDefeat() {
  if (g_disarmed) return 0;
  return g_gameState->players[g_gameState->localPlayer % kPlayerSlots].unitsAlive == 0 ? 1 : 0;
}

void Condition_Disarm() { g_disarmed = true; }
void Condition_Rearm() { g_disarmed = false; }
