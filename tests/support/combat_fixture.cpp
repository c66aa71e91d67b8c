/*
 * Sets up a small combat world in the global game state and frees it again. The steps depend on
 * each other: the fresh state with its players, unit limit and map comes first, then the unit
 * types, and the unit array last. The destructor frees the units before the members go, in the
 * reverse order.
 */
#include "tests/support/combat_fixture.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "session/campaign.h"
#include "tests/support/session_fixture.h"
#include "tests/support/trn_builder.h"
#include "world/map.h"
#include "world/units.h"
#include "world/weapontypes.h"

FixtureCombatWorld::FreshState::FreshState(int unitLimit, bool allLocal) {
  Fixture_FreshGameState();
  Fixture_AddPlayer(0, kControllerHuman, 0);
  Fixture_AddPlayer(1, kControllerComputer, 1);
  Fixture_AddPlayer(2, allLocal ? kControllerComputer : kControllerRemote, 2);
  // Slots 3 and up are filled only when allLocal is set; otherwise they are left as the fresh
  // state has them.
  for (int i = 3; allLocal && i < kPlayerSlots; ++i) Fixture_AddPlayer(i, kControllerComputer, i);
  g_gameState->localPlayer = 0;
  g_gameState->focusPlayer = 0;
  g_gameState->settings.gameUnitLimit = uint16_t(unitLimit);
  for (int i = 0; i < kWeaponSlotCount; ++i) g_gameState->weaponTypes[i].slot = uint8_t(i);
  g_gameState->projectiles.count = 0;
  // A fixed seed makes the random numbers the same in each run.
  Math_SeedRandom(1);
  const TrnFile file = BuildTrnFile(MakeTrnDesc(0x2000, 64, 64, [](int, int) { return kFixtureGroundHeight; }));
  Map_LoadFromMemory(file.bytes.data(), file.bytes.size(), MapLoadOptions{kMapSettingsNotGiven, 0, 640, 480});
  Fixture_SeeLoadedMap();
}

FixtureCombatWorld::FreshState::~FreshState() { Fixture_FreeSight(); }

FixtureCombatWorld::FixtureCombatWorld(const std::vector<std::string>& typeNames, int unitLimit, bool allLocal)
    : fresh(unitLimit, allLocal), types(typeNames) {
  // Runs after the members are built, when the unit limit is already set.
  Unit_AllocMemory();
}

FixtureCombatWorld::~FixtureCombatWorld() { Unit_FreeMemory(); }

void FixtureCombatWorld::SetScript(int type, const std::string& source) {
  // The list owns the script and the type gets a plain pointer to it, so the script must stay in
  // the list as long as the type may use it.
  scripts.push_back(Fixture_LoadScript(source));
  types[size_t(type)].script = scripts.back().get();
}

Unit* FixtureCombatWorld::Place(int player, int type, int32_t xPixels, int32_t zPixels) {
  Unit* u = Unit_Create(uint8_t(player), uint16_t(type), xPixels << 16, kFixtureGroundHeight << 16, zPixels << 16, 1,
                        1, 0);
  // Ends the run here, so callers can use the result without a null check.
  if (!u) {
    std::fprintf(stderr, "FixtureCombatWorld: no unit of type %d for player %d\n", type, player);
    std::abort();
  }
  u->angles[1] = 0;
  return u;
}

WeaponType& FixtureCombatWorld::Weapon(int slot) { return g_gameState->weaponTypes[slot]; }
