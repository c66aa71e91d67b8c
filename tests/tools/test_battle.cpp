#include "tests/support/scenario.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/gamestate.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "tests/support/demo_folder.h"
#include "world/map.h"
#include "world/projectiles.h"
#include "world/units.h"

namespace {

std::string BattleText() {
  std::ifstream in(KELVANE_SOURCE_DIR "/demo/scenarios/battle.vks");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The demo battle: the first tank attacks the second, 250 pixels east on flat ground, with the
// demo gun (damage 50, reload 1.5 s, 300 pixels a second); the second never answers.
TEST(Battle, TheAttackersShotsFlyHitAndKillTheTargetWhichLeavesItsWreck) {
  DemoDataFolder data;
  Scenario s;
  std::string error;
  ASSERT_TRUE(Scenario_Parse(BattleText(), &s, &error)) << error;
  ASSERT_TRUE(Scenario_Load(s, &error)) << error;
  GameState& gs = *g_gameState;
  Unit& attacker = gs.units[1];
  Unit& target = gs.units[21];
  ASSERT_EQ(target.health, 600);
  ASSERT_NE(attacker.missions, nullptr);
  EXPECT_EQ(attacker.missions->type, Mission_FindType("Attack_Chase"));
  const Vec3i where = target.position;
  ASSERT_EQ(Map_GetFeatureOriginCell(&where)->featureCode, kCellFree);

  std::vector<int32_t> shots, hits;
  Vec3i launch = {}, velocity = {};
  int32_t dyingAt = 0, goneAt = 0;
  for (int t = 1; t <= 700 && !goneAt; ++t) {
    const int before = gs.projectiles.count;
    const int16_t health = target.health;
    const bool dying = target.flags & kUnitFlagDying;
    Scenario_RunTicks(1);
    if (gs.projectiles.count > before) {
      shots.push_back(gs.clock.gameTime);
      launch = gs.projectiles.records[gs.projectiles.count - 1].position;
      velocity = gs.projectiles.records[gs.projectiles.count - 1].velocity;
    }
    if (target.typeIndex && target.health < health) {
      EXPECT_EQ(health - target.health, 50) << t;
      hits.push_back(gs.clock.gameTime);
    }
    if (!dying && target.typeIndex && (target.flags & kUnitFlagDying)) dyingAt = gs.clock.gameTime;
    if (!target.typeIndex) goneAt = gs.clock.gameTime;
  }
  // 600 / 50 = 12 hits. The gun reloads 1.5 s x 30 = 45 ticks; the attacker is never hit, so
  // (120 - 600 x 20 / 600) x 45 / 100 = 45 after every shot.
  ASSERT_EQ(shots.size(), 12u);
  ASSERT_EQ(hits.size(), 12u);
  // The aim starts in tick 2 and the turret turns a quarter turn (16384) at 10920 a second,
  // 364 a tick: 46 ticks, then the script's waits return and the slot fires.
  EXPECT_GE(shots[0], 2 + 46);
  EXPECT_LE(shots[0], 2 + 46 + 3);
  // Each shot flies from its launch point at 300 / 30 = 10 pixels a tick (the cosine of its
  // heading and pitch taken off) and hits in the first tick it reaches the target's first cell
  // (x 384..399, the tank standing on x 400).
  ASSERT_GT(velocity.x, 9 << 16);
  ASSERT_LE(velocity.x, 10 << 16);
  const int32_t flight = ((384 << 16) - launch.x + velocity.x - 1) / velocity.x;
  for (size_t i = 0; i < shots.size(); ++i) {
    EXPECT_EQ(shots[i], shots[0] + 45 * int32_t(i)) << i;
    EXPECT_EQ(hits[i], shots[i] + flight) << i;
  }
  // The 12th hit brings health to 0 and the dying flag; the next unit pass kills the tank.
  EXPECT_EQ(dyingAt, hits.back());
  EXPECT_EQ(goneAt, hits.back() + 1);
  EXPECT_EQ(gs.players[0].kills, 1);
  EXPECT_EQ(gs.players[1].losses, 1);
  EXPECT_EQ(gs.players[0].losses, 0);
  EXPECT_EQ(gs.players[1].kills, 0);
  EXPECT_EQ(gs.players[1].unitsAlive, 0);
  EXPECT_LT(Map_GetFeatureOriginCell(&where)->featureCode, kCellFirstCode);  // the wreck
  // The attack wakes on its target's going and ends; 12 shots cost 12 x 5 energy.
  Scenario_RunTicks(2);
  EXPECT_EQ(Scenario_Summary(s),
            "player 0: 1 units alive, 0 orders queued, metal 1000.0, energy 940.0, kills 1, losses 0\n"
            "player 1: 0 units alive, 0 orders queued, metal 1000.0, energy 1000.0, kills 0, losses 1\n"
            "projectiles in flight: 0\n");
  Scenario_Free();
}

}  // namespace
