// A world of the demo data for the builders' orders: the demo map with two players (0 the local
// human, 1 a second human player, so that no computer player sends its units about; enemies;
// 5000 storage and 1000 stock of each resource), units placed in
// order, no orders; the test gives them and runs the ticks. The texts of the unit replies heard
// while ticking are collected.
// The test holds the demo data folder (tests/support/demo_folder.h) while the world lives.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fixedmath.h"
#include "tests/support/scenario.h"

class UnitMission;
struct Unit;
struct UnitType;

struct PlacedUnit {
  int player;
  std::string type;
  int32_t x, z;  // pixels
  int built = 1;
  int32_t health = 0;  // 0: full
};

class BuilderWorld {
 public:
  // machineSlot as Scenario_Load takes it (-1: no network game).
  explicit BuilderWorld(const std::vector<PlacedUnit>& units, int machineSlot = -1);
  ~BuilderWorld();
  BuilderWorld(const BuilderWorld&) = delete;
  BuilderWorld& operator=(const BuilderWorld&) = delete;

  // The i-th placed unit.
  Unit* unit(size_t i) { return placed_[i]; }
  // An unqueued order as a player gives it; the mission, or null when none was queued.
  UnitMission* Give(const char* type, size_t unit, Unit* target, const Vec3i* at, int32_t param1 = 0);
  // Ticks one at a time; each reply heard adds its category and text (or "") to the lists.
  void Run(int ticks);
  // The type of a unit, writable (the table is unprotected for the test's changes).
  UnitType& Type(const char* name);

  std::vector<int> replyCategories;
  std::vector<std::string> replyTexts;

 private:
  Scenario scenario_;
  std::vector<Unit*> placed_;
};

// A 16.16 point at whole pixels (x, 0, z).
Vec3i BuilderPoint(int32_t x, int32_t z);
