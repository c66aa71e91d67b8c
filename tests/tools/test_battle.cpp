#include "tests/support/scenario.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "foundation/gamestate.h"
#include "net/messages.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "tests/support/demo_folder.h"
#include "world/map.h"
#include "world/player.h"
#include "world/projectiles.h"
#include "world/units.h"

namespace {

// The demo battle: the first tank attacks the second, 250 pixels east on flat ground, with the
// demo gun (damage 50, reload 1.5 s, 300 pixels a second); the second never answers.
TEST(Battle, TheAttackersShotsFlyHitAndKillTheTargetWhichLeavesItsWreck) {
  DemoDataFolder data;
  Scenario s;
  std::string error;
  ASSERT_TRUE(Scenario_Parse(DemoScenarioText("battle.vks"), &s, &error)) << error;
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

// The rules check of the local player's pass comes first in tick 1 (its clock starts at 0) and
// then every 30 ticks: at 30, 60, ... The last hit of tick 570 leaves the target dying and the
// unit pass of tick 571 removes it, between two checks; the check of tick 600 sees the victory
// and starts the end countdown at 4, those at 630, 660, 690 and 720 bring it to 0 and the one
// at 750 below 0: won at 750.
TEST(Battle, TheWinnersRulesCheckEndsTheGameWonFiveChecksAfterTheKill) {
  DemoDataFolder data;
  Scenario s;
  std::string error;
  ASSERT_TRUE(Scenario_Parse(DemoScenarioText("battle.vks"), &s, &error)) << error;
  ASSERT_TRUE(Scenario_Load(s, &error)) << error;
  GameState& gs = *g_gameState;
  int32_t goneAt = 0, countdownAt = 0, overAt = 0;
  for (int t = 1; t <= 800 && !overAt; ++t) {
    const bool present = gs.units[21].typeIndex != 0;
    const int16_t countdown = gs.endCountdown;
    Scenario_RunTicks(1);
    if (present && !gs.units[21].typeIndex) goneAt = gs.clock.gameTime;
    if (countdown < 0 && gs.endCountdown >= 0) countdownAt = gs.clock.gameTime;
    if (gs.gameFlags & kGameFlagGameOver) overAt = gs.clock.gameTime;
    if (countdown >= 0 && gs.endCountdown != countdown) {
      EXPECT_EQ(gs.clock.gameTime % 30, 0) << t;  // the countdown moves only at the checks
    }
  }
  EXPECT_EQ(goneAt, 571);
  EXPECT_EQ(countdownAt, 600);
  EXPECT_EQ(overAt, 750);
  EXPECT_EQ(gs.endCountdown, -1);
  EXPECT_EQ(gs.gameFlags & (kGameFlagWon | kGameFlagWonToo | kGameFlagLost), kGameFlagWon | kGameFlagWonToo);
  Scenario_Free();
}

std::tuple<int32_t, int32_t, int32_t> Xyz(const Vec3i& v) { return {v.x, v.y, v.z}; }

// What one machine saw of the battle, tick by tick.
struct Sightings {
  std::vector<int32_t> shots, hits;
  int32_t goneAt = 0;
  std::vector<std::vector<Vec3i>> flying;  // after each tick: position, velocity, target of each shot
};

struct Machine {
  GameState* world = nullptr;
  Sightings seen;
  void Tick() {
    g_gameState = world;
    Unit& target = world->units[21];
    const int before = world->projectiles.count;
    const int16_t health = target.health;
    const bool present = target.typeIndex != 0;
    Scenario_RunTicks(1);
    const int32_t now = world->clock.gameTime;
    if (world->projectiles.count > before) seen.shots.push_back(now);
    if (present && target.health < health) seen.hits.push_back(now);
    if (present && !target.typeIndex) seen.goneAt = now;
    std::vector<Vec3i> shots;
    for (int i = 0; i < world->projectiles.count; ++i) {
      const Projectile& p = world->projectiles.records[i];
      shots.insert(shots.end(), {p.position, p.velocity, p.targetPoint});
    }
    seen.flying.push_back(shots);
  }
};

// Hands the messages one machine sent to the other, as its network would before its next tick.
void Deliver(GameState* to) {
  std::vector<NetMessage> sent;
  sent.swap(Net_Outbox());
  g_gameState = to;
  for (const NetMessage& m : sent) Net_Deliver(m.from, m.bytes.data(), int(m.bytes.size()));
}

// The demo battle loaded as the machines of players 0 and 1 of one network game.
void LoadOnTwoMachines(Machine* first, Machine* second) {
  Scenario s;
  std::string error;
  ASSERT_TRUE(Scenario_Parse(DemoScenarioText("battle.vks"), &s, &error)) << error;
  ASSERT_TRUE(Scenario_Load(s, &error, 0)) << error;
  first->world = g_gameState;
  ASSERT_TRUE(Scenario_Load(s, &error, 1)) << error;
  second->world = g_gameState;
  Net_Outbox().clear();
}

// The battle on two machines of a network game, each the home of one tank; after each tick of
// the first, its messages reach the second before the second's tick, and the second's reach the
// first before its next tick.
TEST(Battle, TheSecondMachineSeesTheSameShotsHitsDeathAndWreckFromTheMessages) {
  DemoDataFolder data;
  Machine first, second;
  ASSERT_NO_FATAL_FAILURE(LoadOnTwoMachines(&first, &second));
  EXPECT_EQ(second.world->players[0].controller, kControllerRemote);
  EXPECT_EQ(first.world->players[1].controller, kControllerRemote);
  const Vec3i where = second.world->units[21].position;
  for (int t = 1; t <= 700 && !first.seen.goneAt; ++t) {
    first.Tick();
    Deliver(second.world);
    second.Tick();
    Deliver(first.world);
  }
  // The shots are fired on the first machine and flown on both from the same tick; each hit is
  // dealt there and its damage message reaches the second at the start of the same tick.
  ASSERT_EQ(first.seen.shots.size(), 12u);
  ASSERT_EQ(first.seen.hits.size(), 12u);
  EXPECT_EQ(second.seen.shots, first.seen.shots);
  EXPECT_EQ(second.seen.hits, first.seen.hits);
  // The tank's own machine kills it in the tick of the last hit (the damage arrives before its
  // unit pass); the first machine holds its replica at 0 until the death message arrives, one
  // tick later.
  const int32_t lastHit = first.seen.hits.back();
  for (int32_t t = 1; t < lastHit; ++t) {
    const std::vector<Vec3i>&a = first.seen.flying[size_t(t - 1)], &b = second.seen.flying[size_t(t - 1)];
    ASSERT_EQ(a.size(), b.size()) << t;
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(Xyz(a[i]), Xyz(b[i])) << t;
  }
  // The replica of the last shot finds the tank gone when it reaches its cell (x 384..399), flies
  // on through it (at x 388.8 and 398.8) and detonates on the wreck, whose origin cell is the
  // next one (x 400..415), two ticks after the hit; the first machine's shot ended in the hit.
  EXPECT_TRUE(first.seen.flying[size_t(lastHit - 1)].empty());
  EXPECT_EQ(second.seen.flying[size_t(lastHit - 1)].size(), 3u);
  ASSERT_EQ(second.seen.flying.size(), size_t(lastHit + 1));
  EXPECT_EQ(second.seen.flying[size_t(lastHit)].size(), 3u);
  second.Tick();
  EXPECT_TRUE(second.seen.flying.back().empty());
  EXPECT_EQ(second.seen.goneAt, lastHit);
  EXPECT_EQ(first.seen.goneAt, lastHit + 1);
  for (GameState* w : {first.world, second.world}) {
    g_gameState = w;
    EXPECT_EQ(w->players[0].kills, 1);
    EXPECT_EQ(w->players[1].losses, 1);
    EXPECT_LT(Map_GetFeatureOriginCell(&where)->featureCode, kCellFirstCode);  // the wreck
  }
  g_gameState = first.world;
  Scenario_Free();
  g_gameState = second.world;
  Scenario_Free();
}

// On the two machines each checks its own player. The loser's machine kills its tank in tick
// 570 itself (the last hit's damage arrives before its unit pass), a check tick, so its defeat
// countdown starts at 570 and runs out at 720; the winner's machine learns of the death from the
// message at the start of tick 571 and, as alone, ends at 750. A skirmish defeat outside the
// multiplayer rules ends the game lost.
TEST(Battle, OnTwoMachinesTheWinnerEndsWonAndTheLoserLost) {
  DemoDataFolder data;
  Machine first, second;
  ASSERT_NO_FATAL_FAILURE(LoadOnTwoMachines(&first, &second));
  int32_t overAt[2] = {0, 0};
  for (int t = 1; t <= 800 && !(overAt[0] && overAt[1]); ++t) {
    first.Tick();
    Deliver(second.world);
    second.Tick();
    Deliver(first.world);
    for (int m = 0; m < 2; ++m) {
      const GameState* w = m ? second.world : first.world;
      if (!overAt[m] && (w->gameFlags & kGameFlagGameOver)) overAt[m] = w->clock.gameTime;
    }
  }
  EXPECT_EQ(second.seen.goneAt, 570);
  EXPECT_EQ(first.seen.goneAt, 571);
  EXPECT_EQ(overAt[0], 750);
  EXPECT_EQ(overAt[1], 720);
  EXPECT_EQ(first.world->gameFlags & (kGameFlagWon | kGameFlagLost), kGameFlagWon);
  EXPECT_EQ(second.world->gameFlags & (kGameFlagWon | kGameFlagLost), kGameFlagLost);
  g_gameState = first.world;
  Scenario_Free();
  g_gameState = second.world;
  Scenario_Free();
}

}  // namespace
