#include "tests/support/scenario.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "foundation/gamestate.h"
#include "orders/missiontypes.h"
#include "tests/support/demo_folder.h"
#include "tests/support/mission_fixture.h"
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

// Every ground handler the demo's orders use records its call and ends its mission, so each
// order runs once when it wakes and the queue moves on to the next.
TEST(Scenario, TheDuelsQueuedOrdersWakeRunAndMoveOnOverTheTicks) {
  DemoDataFolder data;
  Scenario duel;
  std::string error;
  ASSERT_TRUE(Scenario_Parse(DuelText(), &duel, &error)) << error;
  ASSERT_TRUE(Scenario_Load(duel, &error)) << error;
  const GameState& gs = *g_gameState;
  Unit& first = gs.units[1];
  Unit& guard = gs.units[21];
  const uint8_t move = Mission_FindType("Move_Ground"), wait = Mission_FindType("Wait");
  const uint8_t patrol = Mission_FindType("Patrol"), follow = Mission_FindType("Follow_Ground");
  ASSERT_TRUE(move && wait && patrol && follow);
  using Types = std::vector<uint8_t>;
  EXPECT_EQ(MissionWorld::Types(first.missions), (Types{move, wait, patrol}));
  EXPECT_EQ(MissionWorld::Types(guard.missions), (Types{follow}));
  EXPECT_EQ(first.missions->position.x, 600 << 16);
  EXPECT_EQ(guard.missions->target.target, &first);
  NotBuiltHandlerRecord& calls = Mission_NotBuiltRecord();
  calls = {};
  struct Step {
    int32_t time;
    Types first, guard;
    int32_t calls;
    uint8_t last;
  };
  const Step steps[] = {
      // The move and the guard order run in the first tick (units 1, then 21); the wait sleeps.
      {1, {wait, patrol}, {}, 2, follow},
      {29, {wait, patrol}, {}, 2, follow},
      {30, {patrol}, {}, 3, wait},
      {59, {patrol}, {}, 3, wait},
      {60, {}, {}, 4, patrol},
      // No default mission: nothing more runs.
      {100, {}, {}, 4, patrol},
  };
  for (const Step& s : steps) {
    while (gs.clock.gameTime < s.time) Scenario_RunTicks(1);
    SCOPED_TRACE(s.time);
    EXPECT_EQ(MissionWorld::Types(first.missions), s.first);
    EXPECT_EQ(MissionWorld::Types(guard.missions), s.guard);
    EXPECT_EQ(calls.calls, s.calls);
    EXPECT_EQ(calls.lastType, s.last);
  }
  EXPECT_NE(Scenario_Summary(duel).find("player 0: 1 units alive, 0 orders queued"), std::string::npos);
  Scenario_Free();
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
      {"[SCENARIO] { map=x; [PLAYER0] { energystorage=-1; } }", "PLAYER0: storage must not be negative"},
      {"[SCENARIO] { map=x; [PLAYER0] { } [UNIT0] { player=1; type=T; } }",
       "UNIT0: needs a scenario player and a type"},
      {"[SCENARIO] { map=x; [PLAYER0] { } [UNIT0] { player=0; } }", "UNIT0: needs a scenario player and a type"},
      {"[SCENARIO] { map=x; [PLAYER0] { } [UNIT0] { player=0; type=T; [ORDER0] { x=1; } } }",
       "UNIT0 ORDER0: names no mission"},
      {"[SCENARIO] { map=x; [PLAYER0] { } [UNIT0] { player=0; type=T; [ORDER0] { mission=Stop; target=1; } } }",
       "UNIT0 ORDER0: the target must be a scenario unit"},
      {"[SCENARIO] { map=x; [PLAYER0] { } [UNIT0] { player=0; type=T; [ORDER0] { mission=Stop; after=-1; } } }",
       "UNIT0 ORDER0: after must not be negative"},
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
      {"[SCENARIO] { map=greenvale; [PLAYER0] { } [UNIT0] { player=0; type=DEMOTANK; [ORDER0] { mission=Fly; } } }",
       "UNIT0 ORDER0: no mission type Fly"},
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
