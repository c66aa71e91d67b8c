/*
 * Loads a two-player scenario with the units a test asks for, and lets it give orders and run
 * ticks. The constructor turns the placed units into scenario entries, loads them and then works
 * out which slot of the global unit array each one got, so that tests can address units by their
 * place in the list. The destructor frees the scenario, after which the unit pointers must not be
 * used.
 */
#include "tests/support/builder_world.h"

#include <gtest/gtest.h>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/orderflags.h"
#include "world/player.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unittypes.h"

Vec3i BuilderPoint(int32_t x, int32_t z) { return Vec3i{x << 16, 0, z << 16}; }

BuilderWorld::BuilderWorld(const std::vector<PlacedUnit>& units, int machineSlot) {
  scenario_.map = "greenvale";
  scenario_.unitLimit = 20;
  scenario_.players = {{0, 1, 1000, 1000, 5000, 5000, -1}, {1, 1, 1000, 1000, 5000, 5000, -1}};
  for (const PlacedUnit& u : units)
    scenario_.units.push_back({u.player, u.type, u.x, u.z, u.built, -1, {}, u.health});
  std::string error;
  // EXPECT is used because a constructor cannot hold a fatal ASSERT.
  EXPECT_TRUE(Scenario_Load(scenario_, &error, machineSlot)) << error;
  // Each player's units take the slots of its range in the order they were placed.
  int next[2] = {1, 1 + g_gameState->settings.gameUnitLimit};
  // With a limit of 20 the counters start at 1 and 21, so player 1's second unit is slot 22. Only
  // players 0 and 1 have a counter.
  for (const PlacedUnit& u : units) placed_.push_back(&g_gameState->units[next[u.player]++]);
}

BuilderWorld::~BuilderWorld() { Scenario_Free(); }

UnitMission* BuilderWorld::Give(const char* type, size_t i, Unit* target, const Vec3i* at, int32_t param1) {
  const uint8_t id = Mission_FindType(type);
  EXPECT_NE(id, 0) << type;
  Mission_Give(id, 0, placed_[i], target, at, param1, 0);
  // Checks the type at the head of the unit's list, so that a mission of another kind is not taken
  // for the new one.
  return placed_[i]->missions && placed_[i]->missions->type == id ? placed_[i]->missions : nullptr;
}

void BuilderWorld::Run(int ticks) {
  UnitReplyRecord& r = Sound_UnitReplyRecord();
  for (int t = 0; t < ticks; ++t) {
    const int32_t before = r.count;
    Scenario_RunTicks(1);
    if (r.count == before) continue;
    replyCategories.push_back(r.lastCategory);
    replyTexts.push_back(r.lastText);
  }
}

UnitType& BuilderWorld::Type(const char* name) {
  // Must come before the caller writes to the type.
  UnitType_UnprotectTable();
  return g_gameState->unitTypes.types[UnitType_FindByName(name)];
}
