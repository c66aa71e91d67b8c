// Path followers: what moves a unit towards its mission's goal. Stand-in: the follower holds
// one goal and tells the mission that held the previous one that it was replaced.
#pragma once

class MoveGoal;
class UnitMission;

class PathFollower {
 public:
  // The goal (null for none), held for the mission that handed it over.
  void SetGoal(MoveGoal* goal, UnitMission* holder);
  MoveGoal* goal = nullptr;
  UnitMission* holder = nullptr;
};

// The mobility record of a mobile unit. Stand-in: only its follower.
struct UnitMotion {
  PathFollower follower;
};
