/*
 * Gives slots 0 and 1 an army and a computer-player state on top of the combat world. The
 * constructor registers mission types and creates squads once, while Make and Free handle just the
 * army and state, so Remake can replace those two without creating squads again.
 */
#include "tests/support/ai_fixture.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/gamestate.h"
#include "orders/aiarmy.h"
#include "orders/aistate.h"
#include "orders/missiontypes.h"
#include "orders/squads.h"
#include "world/player.h"
#include "world/unitrefs.h"

FixtureAiWorld::FixtureAiWorld(const std::vector<std::string>& typeNames, int unitLimit)
    : combat(typeNames, unitLimit) {
  Mission_RegisterTypes();
  for (int slot = 0; slot < kPlayerSlots; ++slot) g_gameState->players[slot].alliances[slot] = 1;  // as a reset leaves them
  for (int slot = 0; slot < 2; ++slot) Select_CreateSquads(&g_gameState->players[slot]);
  Make();
}

FixtureAiWorld::~FixtureAiWorld() {
  // Undoes the constructor in reverse. The combat member is destroyed after this body, so it still
  // exists during these calls.
  Free();
  for (int slot = 0; slot < 2; ++slot) Select_FreeSquads(&g_gameState->players[slot]);
  UnitType_FreeCategories();
}

void FixtureAiWorld::Make() {
  for (int slot = 0; slot < 2; ++slot) {
    Player& p = g_gameState->players[slot];
    p.army = new AiArmy(&p);
    Ai_CreatePlayerAi(slot);
  }
}

void FixtureAiWorld::Free() {
  for (int slot = 0; slot < 2; ++slot) {
    Player& p = g_gameState->players[slot];
    Ai_DestroyPlayerAi(slot);
    delete p.army;
    p.army = nullptr;
  }
}

void FixtureAiWorld::Remake() {
  Free();
  Make();
}

AiPlayerState& FixtureAiWorld::State(int slot) {
  AiPlayerState* s = Ai_GetState(slot);
  if (!s) {
    std::fprintf(stderr, "FixtureAiWorld: no state for slot %d\n", slot);
    std::abort();
  }
  return *s;
}
