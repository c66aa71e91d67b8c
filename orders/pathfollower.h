// Path followers: turn a unit's goal into waypoints. Stand-in: what the path search asks of a
// follower and hands back to it, and the goal a mission hands over.
#pragma once
#include <cstdint>

class MoveGoal;
class UnitMission;

// A waypoint in pixels: the centre of the footprint anchored at a path cell.
struct PathPoint {
  int16_t x, z;
};

class PathFollower {
 public:
  virtual ~PathFollower() = default;
  // This follower when it wants a path, else null.
  virtual PathFollower* RequestDue() { return nullptr; }
  virtual MoveGoal* Goal() { return goal; }
  // The search's answer: count points from the start, none when there is no path.
  virtual void SetPath(const PathPoint*, int) {}
  // The goal (null for none), held for the mission that handed it over; the mission that held
  // the previous one is told it was replaced.
  void SetGoal(MoveGoal* goal, UnitMission* holder);
  MoveGoal* goal = nullptr;
  UnitMission* holder = nullptr;
};
