// The demo's air scenarios run on the demo data: an aircraft takes off, flies a route and
// patrols; a gunship destroys a tank; an aircraft lifts a tank, sets it down and lands on a pad.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/gamestate.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/motion.h"
#include "tests/support/demo_folder.h"
#include "tests/support/scenario.h"
#include "tests/support/world_digest.h"
#include "world/features.h"
#include "world/map.h"
#include "world/player.h"
#include "world/units.h"

namespace {

int32_t Px(int32_t v) { return v >> 16; }
double Distance(const Vec3i& a, int32_t x, int32_t z) {
  const double dx = double(a.x) / 65536.0 - x, dz = double(a.z) / 65536.0 - z;
  return std::sqrt(dx * dx + dz * dz);
}
double Between(const Unit& a, const Unit& b) { return Distance(a.position, Px(b.position.x), Px(b.position.z)); }
int MissionWorldTypesCount(const Unit& u) {
  int n = 0;
  for (const UnitMission* m = u.missions; m; m = m->next) ++n;
  return n;
}
const char* Head(const Unit& u) { return u.missions ? Mission_GetType(u.missions->type).name : ""; }

class AirScenario : public ::testing::Test {
 protected:
  void Load(const char* file) {
    Scenario s;
    std::string error;
    ASSERT_TRUE(Scenario_Parse(DemoScenarioText(file), &s, &error)) << error;
    ASSERT_TRUE(Scenario_Load(s, &error)) << error;
  }
  uint64_t DigestAfter(const char* file, int ticks) {
    Load(file);
    Scenario_RunTicks(ticks);
    return World_Digest(*g_gameState);
  }
  DemoDataFolder data;
};

TEST_F(AirScenario, AnAircraftTakesOffFliesItsRouteAndPatrols) {
  Load("airpatrol.vks");
  Unit& f = g_gameState->units[1];
  ASSERT_EQ(f.motion->state & kMotionFlightMask, kMotionOnGround);
  // The take-off climbs from the plain (height 40) to half the cruise altitude of 60, one pixel
  // a tick while it is slow, without moving off the spot.
  for (int t = 1; t <= 30; ++t) {
    Scenario_RunTicks(1);
    ASSERT_EQ(f.motion->state & kMotionFlightMask, kMotionAirborne) << t;
    ASSERT_EQ(Px(f.position.y), 40 + t) << t;
    ASSERT_EQ(Px(f.position.x), 200) << t;
    ASSERT_EQ(Px(f.position.z), 800) << t;
  }
  // The move ends over the centre of the footprint's cell at (600, 800): cell (600 - 8) / 16
  // = 37 and (800 - 8) / 16 = 49, centres 37 x 16 + 16 = 608 and 800.
  int t = 30;
  while (std::string(Head(f)) == "VTOL_Move" && t < 400) {
    Scenario_RunTicks(1);
    ++t;
  }
  ASSERT_LT(t, 400);
  EXPECT_LT(Distance(f.position, 608, 800), 1.0);
  // The patrol waits for tick 200, then turns between the two points: each leg aims 320 pixels
  // beyond its point and counts as reached within 336 pixels of that, so the aircraft turns
  // north of z = 80 + 336 = 416 and south of 800 + 320 - 336 = 784, never beyond the aims.
  Scenario_RunTicks(200 - t);
  ASSERT_EQ(std::string(Head(f)), "VTOL_Patrol");
  int32_t north = 1 << 30, south = 0;
  bool turned = false;
  for (int i = 0; i < 500; ++i) {
    Scenario_RunTicks(1);
    ASSERT_EQ(MissionWorldTypesCount(f), 2) << i;
    const int32_t z = Px(f.position.z);
    ASSERT_GT(z, 80);
    ASSERT_LT(z, 1120);
    ASSERT_NEAR(Px(f.position.x), 600, 50);
    north = std::min(north, z);
    if (north <= 416) turned = true;
    if (turned) south = std::max(south, z);
  }
  EXPECT_LE(north, 416);
  EXPECT_GE(south, 784);
}

TEST_F(AirScenario, AGunshipCirclesATankWithinItsGunsRangeAndDestroysIt) {
  Load("airstrike.vks");
  GameState& gs = *g_gameState;
  Unit& f = gs.units[1];
  Unit& tank = gs.units[21];
  ASSERT_EQ(tank.health, 200);
  int hits = 0;
  int32_t killedAt = 0;
  for (int t = 1; t <= 2000 && !killedAt; ++t) {
    const int16_t before = tank.health;
    Scenario_RunTicks(1);
    if (!tank.typeIndex || (tank.flags & kUnitFlagDying)) {
      killedAt = t;
      ++hits;
      break;
    }
    if (tank.health < before) {
      // The demo gun does 50 a shot.
      EXPECT_EQ(before - tank.health, 50) << t;
      ++hits;
      // A shot flies at most its range, 400 pixels.
      EXPECT_LE(Between(f, tank), 400.0 + 16.0) << t;
    }
    // The tank answers with the same gun, 50 a shot, but needs 8 hits on the gunship's 400.
    EXPECT_EQ((400 - f.health) % 50, 0) << t;
    ASSERT_GT(f.health, 0) << t;
  }
  ASSERT_GT(killedAt, 0);
  EXPECT_EQ(hits, 4);  // 200 / 50
  // The attack is over; firing at will with nothing else queued, the gunship looks for more.
  Scenario_RunTicks(2);
  EXPECT_EQ(gs.players[0].kills, 1);
  EXPECT_EQ(std::string(Head(f)), "VTOL_SeekAttack");
  EXPECT_EQ(f.motion->state & kMotionFlightMask, kMotionAirborne);
}

TEST_F(AirScenario, AnAircraftLiftsATankSetsItDownAndLandsOnAPad) {
  Load("airlift.vks");
  GameState& gs = *g_gameState;
  Unit& f = gs.units[1];
  Unit& tank = gs.units[2];
  Unit& pad = gs.units[3];
  int32_t liftedAt = 0, droppedAt = 0, landedAt = 0;
  for (int t = 1; t <= 1500 && !landedAt; ++t) {
    Scenario_RunTicks(1);
    if (!liftedAt && tank.transporter == &f) liftedAt = t;
    if (liftedAt && !droppedAt && !tank.transporter) droppedAt = t;
    // It hangs below the hook, placed there each tick before the aircraft moves on by at most
    // its top speed of 4 pixels a tick on each axis.
    if (liftedAt && tank.transporter == &f) {
      ASSERT_LT(Between(f, tank), 4.0 * std::sqrt(2.0) + 0.01) << t;
    }
    if (f.transporter == &pad) landedAt = t;
  }
  ASSERT_GT(liftedAt, 0);
  ASSERT_GT(droppedAt, liftedAt);
  ASSERT_GT(landedAt, droppedAt);
  // Set down on the ground at the drop point (700, 250), on the plain of height 40.
  EXPECT_LT(Distance(tank.position, 700, 250), 2.0);
  EXPECT_EQ(Px(tank.position.y), 40);
  EXPECT_EQ(tank.flags & kUnitLayerMask, kUnitLayerGround);
  // Held at the pad's first landing spot, 14 pixels west of the pad's centre (400, 950).
  EXPECT_EQ(f.attachPiece, 1);
  EXPECT_LT(Distance(f.position, 386, 950), 1.0);
}

TEST_F(AirScenario, AnAirBuilderBuildsAPadFromTheAirRepairsATankAndLands) {
  Load("airbuild.vks");
  GameState& gs = *g_gameState;
  Unit& w = gs.units[1];
  Unit& tank = gs.units[2];
  Unit& pad = gs.units[3];
  ASSERT_EQ(tank.health, 300);
  int32_t builtAt = 0, repairedAt = 0;
  double farthest = 0;
  for (int t = 1; t <= 1500 && !repairedAt; ++t) {
    Scenario_RunTicks(1);
    if (!pad.typeIndex) continue;
    if (!builtAt) {
      // It works from the air, within its build distance (100) of the pad plus what it needs to
      // brake from 3 pixels a tick at 0.3 a tick (15 pixels) and a pixel of rounding.
      ASSERT_EQ(w.motion->state & kMotionFlightMask, kMotionAirborne) << t;
      farthest = std::max(farthest, Between(w, pad));
      if (pad.buildFractionLeft == 0.0f) builtAt = t;
    }
    if (tank.health == 600) repairedAt = t;
  }
  ASSERT_GT(builtAt, 0);
  ASSERT_GT(repairedAt, builtAt);
  EXPECT_STREQ(pad.type->unitname, "DEMOPAD");
  // The 4 x 4 site snapped round (700, 250): cells (700 - 32 + 8) / 16 = 42 and (250 - 32 + 8)
  // / 16 = 14, centres 42 x 16 + 32 = 704 and 14 x 16 + 32 = 256.
  EXPECT_EQ(Px(pad.position.x), 704);
  EXPECT_EQ(Px(pad.position.z), 256);
  EXPECT_EQ(pad.health, pad.type->maxdamage);
  EXPECT_LE(farthest, 116.0);
  // Idle in the air without cargo it lands where it can.
  Scenario_RunTicks(400);
  EXPECT_EQ(w.motion->state & kMotionFlightMask, kMotionOnGround);
  EXPECT_EQ(std::string(Head(w)), "VTOL_Standby");
}

TEST_F(AirScenario, AnAirBuilderReclaimsATreeFromTheAir) {
  Load("airreclaim.vks");
  GameState& gs = *g_gameState;
  Unit& w = gs.units[1];
  ASSERT_GE(Feature_GetIndexAtCell(Map_GetPlotCell(10, 40)), 0);
  int32_t doneAt = 0;
  for (int t = 1; t <= 600 && !doneAt; ++t) {
    Scenario_RunTicks(1);
    if (std::string(Head(w)) == "VTOL_Reclaim") {
      ASSERT_EQ(w.motion->state & kMotionFlightMask, kMotionAirborne) << t;
    } else {
      doneAt = t;
    }
  }
  ASSERT_GT(doneAt, 55);  // at least the work's 55 ticks
  // The worth reaches the player's stock with the economy's next turn.
  Scenario_RunTicks(30);
  EXPECT_EQ(Feature_GetIndexAtCell(Map_GetPlotCell(10, 40)), -1);
  EXPECT_EQ(Feature_GetIndexAtCell(Map_GetPlotCell(12, 42)), Feature_FindTypeByName("tree"));
  // 100 and the tree's 50.
  EXPECT_EQ(gs.players[0].energy, 150.0f);
  EXPECT_EQ(gs.players[0].metal, 100.0f);
}

TEST_F(AirScenario, TwoRunsOfEachAirScenarioEndInTheSameWorld) {
  for (const char* file : {"airpatrol.vks", "airstrike.vks", "airlift.vks", "airbuild.vks", "airreclaim.vks"}) {
    const uint64_t first = DigestAfter(file, 900);
    const uint64_t second = DigestAfter(file, 900);
    EXPECT_EQ(first, second) << file;
  }
}

}  // namespace
