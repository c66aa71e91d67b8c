// A small world for the ground orders: the mission world's units, each given a motion record
// and a path follower of its own, two hostile players, and a stand-in for movement that a test
// drives by hand: a unit "arrives" by standing at its goal while its mission hears the event.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/fixedmath.h"
#include "orders/motion.h"
#include "orders/movegoal.h"
#include "orders/pathfollower.h"
#include "world/weapontypes.h"
#include "tests/support/mission_fixture.h"

class GroundWorld {
 public:
  // Units 1..unitCount-1: those below firstEnemy belong to player 0 and the others to player 1;
  // the players are not allied. Every unit is mobile, has the ground layer, the mission
  // world's unit type (no default mission, a sight distance of 300) and a gun of range 1000 in
  // its first slot; own units stand at (100, 100), hostile ones far away at (4000, 4000).
  explicit GroundWorld(uint32_t unitCount = 8, int firstEnemy = 5);
  ~GroundWorld();
  GroundWorld(const GroundWorld&) = delete;
  GroundWorld& operator=(const GroundWorld&) = delete;

  Unit& unit(int i) { return world.unit(i); }
  PathFollower& follower(int i) { return *followers_[size_t(i)]; }
  // Stands the unit at (x, z) whole pixels; its plot cell follows from its footprint.
  void Place(int i, int32_t x, int32_t z);
  // Without its motion record the unit cannot move (a building); with it, it can again.
  void SetMobile(int i, bool mobile);
  // The clock advances one tick, then every unit's normal queue runs in unit order.
  void Tick();
  // The follower's goal when it is a circle, else null.
  const CircleGoal* Circle(int i);
  // When the unit's follower holds a circle goal: the unit stands at its centre, the mission
  // that gave it hears EV_ARRIVED and the follower lets the goal go. False without one.
  bool Arrive(int i);
  // The mission whose goal the unit's follower holds, or null.
  UnitMission* Holder(int i);
  // The holder of the unit's goal hears the bits (a route search's answer).
  void Tell(int i, uint32_t bits);
  // The cell a goal at the point keeps: the anchor cell of a 2 x 2 footprint centred there.
  static uint32_t CellOf(const Vec3i& p);

  MissionWorld world;
  uint32_t now = 1000;

 private:
  // What the players' scans see: the units where they stand now (after each place and tick).
  void Rescan();
  WeaponType gun_{};
  std::vector<std::unique_ptr<UnitMotion>> motions_;
  std::vector<std::unique_ptr<PathFollower>> followers_;
};

// A 16.16 point at whole pixels (x, 0, z).
Vec3i GroundPoint(int32_t x, int32_t z);
