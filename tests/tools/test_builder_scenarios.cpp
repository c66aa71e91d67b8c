/*
 * Plays builder scenarios to a fixed tick and checks the world they leave: a tree reclaimed, a
 * plant built, a tank repaired. Load turns a demo text into the global game state, which the tests
 * then read directly. Two tests end by running their scenario afresh and comparing snapshots, so
 * the simulation must give the same world each time. The last test checks that bad input stops at
 * the load or the parse with a message.
 */
#include "tests/support/scenario.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "tests/support/demo_folder.h"
#include "tests/support/world_digest.h"
#include "world/features.h"
#include "world/map.h"
#include "world/player.h"
#include "world/unitrefs.h"
#include "world/units.h"

namespace {

// Uses EXPECT, since ASSERT cannot stand in a function that returns a value; a failed load is
// reported and the test runs on.
Scenario Load(const char* file) {
  Scenario s;
  std::string error;
  EXPECT_TRUE(Scenario_Parse(DemoScenarioText(file), &s, &error)) << error;
  EXPECT_TRUE(Scenario_Load(s, &error)) << error;
  return s;
}

// Frees the world before loading it anew, so the caller takes its own snapshot first and uses no
// reference into the earlier world afterwards.
std::vector<WorldDigestField> RunAgain(const char* file, int ticks) {
  Scenario_Free();
  Load(file);
  Scenario_RunTicks(ticks);
  return World_Snapshot(*g_gameState);
}

// Looks through the whole queue, not just the current order; an empty queue gives false.
bool Queued(const Unit& u, const char* type) {
  for (const UnitMission* m = u.missions; m; m = m->next)
    if (m->type == Mission_FindType(type)) return true;
  return false;
}

// The demo builder makes 20 energy and 1 metal a tick (its energymake and metalmake); the
// player's storage is 2000 of each plus the builder's 1000 energy and 500 metal.
TEST(BuilderScenarios, TheBuilderReclaimsTheTreeAndItsPlayerGainsTheTreesEnergy) {
  DemoDataFolder data;
  Load("reclaim.vks");
  const Unit& builder = g_gameState->units[1];
  ASSERT_TRUE(Queued(builder, "Reclaim"));
  ASSERT_GE(Feature_GetIndexAtCell(Map_GetPlotCell(10, 40)), 0);
  Scenario_RunTicks(140);
  const Player& p = g_gameState->players[0];
  EXPECT_EQ(Feature_GetIndexAtCell(Map_GetPlotCell(10, 40)), -1);
  EXPECT_EQ(Feature_GetIndexAtCell(Map_GetPlotCell(12, 42)), Feature_FindTypeByName("tree"));
  EXPECT_FALSE(Queued(builder, "Reclaim"));
  // 100 + 140 x 20 + the tree's 50; 100 + 140 x 1.
  EXPECT_EQ(p.energy, 2950.0f);
  EXPECT_EQ(p.metal, 240.0f);
  const std::vector<WorldDigestField> first = World_Snapshot(*g_gameState);
  EXPECT_EQ(World_FirstDifference(first, RunAgain("reclaim.vks", 140)), "");
  Scenario_Free();
}

TEST(BuilderScenarios, TheBuilderPutsDownAndBuildsAPlantThenRepairsTheDamagedTank) {
  DemoDataFolder data;
  Load("build.vks");
  const GameState& gs = *g_gameState;
  const Unit& builder = gs.units[1];
  const Unit& tank = gs.units[2];
  ASSERT_EQ(tank.health, 300);
  Scenario_RunTicks(700);
  const uint32_t plantType = UnitType_FindByName("DEMOPLANT");
  const Unit* plant = nullptr;
  for (const Unit* u = gs.players[0].firstUnit; u <= gs.players[0].lastUnit; ++u)
    if (u->typeIndex == plantType) plant = u;
  ASSERT_NE(plant, nullptr);
  // The site snapped for 3 x 3 cells: (600 - 24 + 8) / 16 = 36, (260 - 24 + 8) / 16 = 15.
  EXPECT_EQ(plant->position.x, 600 << 16);
  // Cell 15 plus half the 48-pixel footprint: 15 x 16 + 24 = 264, four pixels from the ordered
  // 260.
  EXPECT_EQ(plant->position.z, 264 << 16);
  EXPECT_EQ(plant->buildFractionLeft, 0.0f);
  EXPECT_EQ(plant->health, 2000);
  EXPECT_EQ(tank.health, 600);
  EXPECT_FALSE(Queued(builder, "MobileBuild"));
  EXPECT_FALSE(Queued(builder, "RepairUnit"));
  const std::vector<WorldDigestField> first = World_Snapshot(*g_gameState);
  EXPECT_EQ(World_FirstDifference(first, RunAgain("build.vks", 700)), "");
  Scenario_Free();
}

TEST(BuilderScenarios, ABuildOrderNamingNoUnitTypeFailsTheLoad) {
  DemoDataFolder data;
  Scenario s;
  std::string error;
  ASSERT_TRUE(Scenario_Parse(DemoScenarioText("build.vks"), &s, &error)) << error;
  // Spoilt after parsing, so that the load is the step that must refuse it.
  s.units[0].orders[0].build = "NOSUCHPLANT";
  EXPECT_FALSE(Scenario_Load(s, &error));
  EXPECT_NE(error.find("no unit type NOSUCHPLANT"), std::string::npos) << error;
  Scenario_Free();
  const std::string negative = "[SCENARIO] { map=greenvale; [PLAYER0] { controller=1; } "
                               "[UNIT0] { player=0; type=DEMOTANK; health=-5; } }";
  EXPECT_FALSE(Scenario_Parse(negative, &s, &error));
  EXPECT_NE(error.find("health"), std::string::npos) << error;
}

}  // namespace
