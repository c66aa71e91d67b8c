// A small world for the air orders: the ground orders' world with own aircraft 1..4 (2 x 2
// cells, cruise altitude 100, 100 health), a pad type that repairs (builder, air base) and a
// gun of range 200 for the tests to arm them with; hostile ground units 5..7 far away.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/motion.h"
#include "orders/movegoal.h"
#include "orders/orderflags.h"
#include "tests/support/ground_fixture.h"
#include "world/units.h"
#include "world/unittypes.h"
#include "world/weapontypes.h"

namespace airfixture {

inline uint8_t T(const char* name) { return MissionWorld::Type(name); }
constexpr uint32_t kMoveEvents = EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED;
constexpr int32_t kPx = 1 << 16;

inline Vec3i Px(int32_t x, int32_t z, int32_t y = 0) { return Vec3i{x * kPx, y * kPx, z * kPx}; }

// Own aircraft 1..4 (2 x 2 cells, cruise altitude 100, 100 health) beside hostile ground units.
class AirTest : public ::testing::Test {
 protected:
  AirTest() {
    flyer = gw.world.unitType;
    flyer.flags |= kUnitCanFly;
    flyer.cruisealt = 100;
    pad = gw.world.unitType;
    pad.flags |= kUnitBuilder | kUnitIsAirBase;
    gun.range = 200;
    for (int i = 1; i < 5; ++i) gw.unit(i).type = &flyer;
    Math_SeedRandom(777);
  }
  ~AirTest() override {
    for (int i = 1; i < 8; ++i) Mission_ClearQueue(&gw.unit(i), 1);
    for (int i = 1; i < 8; ++i) gw.unit(i).script = nullptr;
  }
  UnitMission* AtHead(const char* type, uint8_t state, Unit* target = nullptr, const Vec3i* at = nullptr,
                      int unit = 1) {
    auto* m = new UnitMission(T(type), target, at, 0, 0, 0);
    m->state = state;
    Mission_PushFront(&gw.unit(unit), m);
    return m;
  }
  TargetGoal* Goal(int i = 1) { return dynamic_cast<TargetGoal*>(gw.follower(i).goal); }
  // The goal's point, or (-1, -1, -1) without a target goal at a point.
  Vec3i GoalPoint(int i = 1) {
    TargetGoal* g = Goal(i);
    return g && !(g->flags & kTargetIsUnit) ? g->position : Vec3i{-1, -1, -1};
  }
  void Fly(int i = 1) {
    Move_SetFlightState(&gw.unit(i), kMotionAirborne);
    gw.unit(i).flags = (gw.unit(i).flags & ~kUnitLayerMask) | kUnitLayerAir;
  }
  void Arrive(int i = 1) {
    if (MoveGoal* g = gw.follower(i).goal) g->NotifyMission(EV_ARRIVED);
  }

  // Declared before the world so that they outlive its missions.
  UnitType flyer{}, pad{};
  WeaponType gun{};
  GroundWorld gw;
  Unit& u = gw.unit(1);
  UnitReplyRecord& replies = Sound_UnitReplyRecord();
};

inline bool Same(const Vec3i& a, const Vec3i& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace airfixture
