// Doubles around the path search: a goal of cells within a radius of a centre, a follower that
// asks when told to and records what it receives, and a small world of one player's mobile
// units on an ASCII map with one movement class.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "orders/missions.h"
#include "orders/motion.h"
#include "orders/moveclass.h"
#include "orders/movegoal.h"
#include "orders/pathfollower.h"
#include "tests/support/ascii_map.h"
#include "tests/support/unit_fixture.h"

// Cells within radius (pixels) of the centre; its one seed is the centre.
class DiscGoal : public MoveGoal {
 public:
  DiscGoal(int x, int z, int32_t radius) : x_(x), z_(z), radius_(radius) {}
  int ContainsCell(int x, int z) const override;
  void SeedCells(std::vector<uint32_t>* cells) const override;
  int32_t Estimate(int x, int z) const override;
  // Seeds listed instead of the centre (none for an empty list).
  void SetSeeds(std::vector<uint32_t> seeds) {
    seeds_ = std::move(seeds);
    ownSeeds_ = true;
  }

 private:
  int x_, z_;
  int32_t radius_;
  bool ownSeeds_ = false;
  std::vector<uint32_t> seeds_;
};

// An unqueued mission of no type that gathers the events its goal reports.
std::unique_ptr<UnitMission> EventMission();

class RecordingFollower : public PathFollower {
 public:
  explicit RecordingFollower(MoveGoal* goal) : goal_(goal) {}
  PathFollower* RequestDue() override { return wants ? (wants = false, this) : nullptr; }
  MoveGoal* Goal() override { return goal_; }
  void SetPath(const PathPoint* points, int count) override;

  bool wants = true;
  int answers = 0;
  std::vector<PathPoint> path;  // the last answer

 private:
  MoveGoal* goal_;
};

inline bool operator==(const PathPoint& a, const PathPoint& b) { return a.x == b.x && a.z == b.z; }

// Pixel points of the cells of a path with a footprint.
std::vector<PathPoint> PathCells(const std::vector<std::pair<int, int>>& cells, int fx, int fz);

// Player 0 (human, active) owns unit slots 1..units-1; slot k is a mobile unit of the class
// placed by Place. Slot 0 of the class table holds the class, built over the map.
class SearchWorld {
 public:
  SearchWorld(AsciiMap* map, int units, int footprint = 1);
  ~SearchWorld();
  // Puts unit k on the cell with a goal and a follower that wants a path.
  RecordingFollower* Place(int k, int x, int z, MoveGoal* goal, uint16_t heading = 0);
  MovementClass* cls;
  FixtureUnitArray units;
  std::vector<UnitMotion> motions;
  std::vector<std::unique_ptr<RecordingFollower>> followers;
};
