// Path followers: turn a unit's goal into waypoints. Stand-in: what the path search asks of a
// follower and hands back to it.
#pragma once
#include <cstdint>

class MoveGoal;

// A waypoint in pixels: the centre of the footprint anchored at a path cell.
struct PathPoint {
  int16_t x, z;
};

class PathFollower {
 public:
  virtual ~PathFollower() = default;
  // This follower when it wants a path, else null.
  virtual PathFollower* RequestDue() = 0;
  virtual MoveGoal* Goal() = 0;
  // The search's answer: count points from the start, none when there is no path.
  virtual void SetPath(const PathPoint* points, int count) = 0;
};
