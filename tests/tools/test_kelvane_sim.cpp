#include "tests/support/scenario.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "foundation/gamestate.h"
#include "tests/support/demo_folder.h"
#include "tests/support/world_digest.h"
#include "world/unitrefs.h"
#include "world/units.h"

namespace {

std::string DuelText() {
  std::ifstream in(KELVANE_SOURCE_DIR "/demo/scenarios/duel.vks");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct DuelResult {
  uint64_t digest;
  std::vector<WorldDigestField> snapshot;
};

DuelResult RunDuel(const Scenario& duel, int ticks) {
  std::string error;
  EXPECT_TRUE(Scenario_Load(duel, &error)) << error;
  Scenario_RunTicks(ticks);
  DuelResult r{World_Digest(*g_gameState), World_Snapshot(*g_gameState)};
  return r;
}

TEST(Scenario, TheDemoDuelPlacesATankForEachPlayerAndRunsTheSameTwice) {
  DemoDataFolder data;
  Scenario duel;
  std::string error;
  ASSERT_TRUE(Scenario_Parse(DuelText(), &duel, &error)) << error;
  ASSERT_EQ(duel.players.size(), 2u);
  ASSERT_EQ(duel.units.size(), 2u);

  ASSERT_TRUE(Scenario_Load(duel, &error)) << error;
  const GameState& gs = *g_gameState;
  EXPECT_EQ(gs.map.widthCells, 64);
  EXPECT_EQ(gs.unitCount, 201u);  // the scenario's limit of 20
  const uint32_t tank = UnitType_FindByName("DEMOTANK");
  ASSERT_NE(tank, 0u);
  // Each player's first slot: 1 and 21.
  for (int p = 0; p < 2; ++p) {
    const Unit& u = gs.units[1 + 20 * p];
    EXPECT_EQ(u.typeIndex, tank) << p;
    EXPECT_EQ(u.owner, &gs.players[p]);
    EXPECT_NE(u.script, nullptr);
    EXPECT_EQ(gs.players[p].unitsAlive, 1);
  }
  EXPECT_EQ(gs.units[1].position.x, 200 << 16);
  EXPECT_EQ(gs.units[21].position.z, 800 << 16);
  const uint64_t start = World_Digest(gs);
  Scenario_RunTicks(100);
  EXPECT_EQ(gs.unitArray.liveUnitCount, 2u);
  EXPECT_NE(World_Digest(gs), start);  // the tanks' scripts ran
  Scenario_Free();

  const DuelResult first = RunDuel(duel, 100);
  Scenario_Free();
  const DuelResult second = RunDuel(duel, 100);
  Scenario_Free();
  EXPECT_EQ(first.digest, second.digest);
  EXPECT_EQ(World_FirstDifference(first.snapshot, second.snapshot), "");
}

TEST(Scenario, BadScenariosAreRefusedWithTheirReason) {
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"[OTHER] { map=x; }", "no [SCENARIO] block"},
      {"[SCENARIO] { seed=1; [PLAYER0] { } }", "the scenario names no map"},
      {"[SCENARIO] { map=x; }", "the scenario has no players"},
      {"[SCENARIO] { map=x; unitlimit=10; [PLAYER0] { } }", "unitlimit must lie in 20..500"},
      {"[SCENARIO] { map=x; [PLAYER0] { controller=3; } }", "PLAYER0: slot 0..9, controller 1 or 2"},
      {"[SCENARIO] { map=x; [PLAYER0] { } [UNIT0] { player=1; type=T; } }",
       "UNIT0: needs a scenario player and a type"},
      {"[SCENARIO] { map=x; [PLAYER0] { } [UNIT0] { player=0; } }", "UNIT0: needs a scenario player and a type"},
  };
  for (const auto& c : cases) {
    Scenario s;
    std::string error;
    EXPECT_FALSE(Scenario_Parse(c.text, &s, &error)) << c.text;
    EXPECT_EQ(error, c.reason) << c.text;
  }
}

TEST(Scenario, AMissingMapOrUnitTypeFailsTheLoad) {
  DemoDataFolder data;
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"[SCENARIO] { map=nowhere; [PLAYER0] { } }", "no map maps\\nowhere.TRN"},
      {"[SCENARIO] { map=..; [PLAYER0] { } }", "no map maps\\...TRN"},
      {"[SCENARIO] { map=greenvale; [PLAYER0] { } [UNIT0] { player=0; type=NOSUCH; } }",
       "UNIT0: no unit type NOSUCH"},
  };
  for (const auto& c : cases) {
    Scenario s;
    std::string error;
    ASSERT_TRUE(Scenario_Parse(c.text, &s, &error)) << error;
    EXPECT_FALSE(Scenario_Load(s, &error)) << c.text;
    EXPECT_EQ(error, c.reason);
    Scenario_Free();
  }
}

}  // namespace
