#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "orders/aiarmy.h"
#include "orders/aistate.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/squads.h"
#include "tests/support/demo_folder.h"
#include "tests/support/scenario.h"
#include "tests/support/world_digest.h"
#include "world/player.h"
#include "world/unitrefs.h"
#include "world/units.h"

namespace {

Scenario Load(const char* file) {
  Scenario s;
  std::string error;
  EXPECT_TRUE(Scenario_Parse(DemoScenarioText(file), &s, &error)) << error;
  EXPECT_TRUE(Scenario_Load(s, &error)) << error;
  return s;
}

std::vector<const Unit*> UnitsOf(int slot, const char* typeName) {
  const GameState& gs = *g_gameState;
  const uint32_t type = UnitType_FindByName(typeName);
  std::vector<const Unit*> out;
  for (const Unit* u = gs.players[slot].firstUnit; u && u <= gs.players[slot].lastUnit; ++u)
    if (u->typeIndex == type && type) out.push_back(u);
  return out;
}

// Unit slots 1 .. 20 are player 0's (unit limit 20), 21 .. 40 player 1's, in placing order.
constexpr uint32_t kComputerFirst = 21;

TEST(ComputerScenarios, TheComputerBuildsItsSmelterAndSendsItsSixTanksAtTheNearestEnemy) {
  DemoDataFolder data;
  Load("aiattack.vks");
  GameState& gs = *g_gameState;
  const Unit* commander = &gs.units[kComputerFirst];
  std::vector<Unit*> tanks;
  for (uint32_t n = kComputerFirst + 1; n <= kComputerFirst + 6; ++n) tanks.push_back(&gs.units[n]);
  Unit* target = &gs.units[1];
  ASSERT_EQ(commander->typeIndex, UnitType_FindByName("DEMOBUILDER"));
  ASSERT_EQ(target->typeIndex, UnitType_FindByName("DEMOTANK"));
  const AiPlayerState* s = Ai_GetState(1);
  ASSERT_NE(s, nullptr);
  const uint32_t smelter = UnitType_FindByName("DEMOSMELTER");
  ASSERT_NE(smelter, 0u);
  EXPECT_EQ(s->limits[smelter], 1) << "the profile's limit";

  // The squads are sorted after 30 updates: the commander is a mobile builder, the tanks armed.
  Scenario_RunTicks(31);
  EXPECT_EQ(commander->squad, 4);
  for (const Unit* t : tanks) EXPECT_EQ(t->squad, 3);

  // The first attack group runs again 300 ticks after its first run: the first reserve tank
  // joins, and the other five lie within sqrt(20000) = 141 pixels of it.
  Scenario_RunTicks(300);
  for (const Unit* t : tanks) {
    EXPECT_EQ(t->squad, 2);
    ASSERT_NE(t->missions, nullptr);
    EXPECT_EQ(Mission_GetCurrentTarget(t), target) << "the human's tank is nearest";
  }
  const auto* attack = static_cast<const AiAttackGroup*>(gs.players[1].army->groups[2]);
  EXPECT_EQ(attack->attacking, 1);

  Scenario_RunTicks(900);
  // The human's tank holds its fire and falls to the six.
  EXPECT_FALSE(target->typeIndex == UnitType_FindByName("DEMOTANK") && target->health == 600);
  // One smelter, finished, and no second one: the profile's limit.
  const std::vector<const Unit*> smelters = UnitsOf(1, "DEMOSMELTER");
  ASSERT_EQ(smelters.size(), 1u);
  EXPECT_EQ(smelters[0]->buildFractionLeft, 0.0f);
  EXPECT_TRUE(UnitsOf(1, "DEMOPLANT").empty()) << "a plant meets no metal need";
  const std::vector<WorldDigestField> first = World_Snapshot(gs);
  Scenario_Free();

  Load("aiattack.vks");
  Scenario_RunTicks(31 + 300 + 900);
  EXPECT_EQ(World_FirstDifference(first, World_Snapshot(*g_gameState)), "");
  Scenario_Free();
}

}  // namespace
