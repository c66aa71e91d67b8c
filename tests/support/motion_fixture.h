// A small world for the motion step and the followers: an ASCII map with its bucket grid, a
// human player 0 owning unit slots 1..count-1, one mobile type with a movement class built
// over the map, and units spawned with motion records and the followers their type gives.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "orders/moveclass.h"
#include "orders/motion.h"
#include "orders/pathfollower.h"
#include "tests/support/ascii_map.h"
#include "tests/support/unit_fixture.h"

class MotionWorld {
 public:
  // Type: 2 x 2 footprint, maxvelocity 2 px/tick, acceleration 0.25, brakerate 0.5, turnrate
  // 1024, moverates 1 and 1.5 px/tick, top height 20 px.
  explicit MotionWorld(const std::vector<std::string>& rows, int count = 4);
  ~MotionWorld();
  MotionWorld(const MotionWorld&) = delete;
  MotionWorld& operator=(const MotionWorld&) = delete;

  // Unit k with its footprint centred at the pixel point on the ground (height 32), stamped,
  // with a motion record made after the type's current flags.
  Unit& Spawn(int k, int32_t px, int32_t pz, uint16_t heading = 0);
  // One tick: the game time advances, every spawned unit moves in slot order, the search runs.
  void Tick();
  LocalGroundFollower* Ground(int k) { return static_cast<LocalGroundFollower*>(units[size_t(k)].motion->follower); }

  AsciiMap map;
  FixtureUnitArray units;
  UnitType type{};
  MovementClass* cls;
  int count;
};
