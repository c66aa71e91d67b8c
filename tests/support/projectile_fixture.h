// A small armed world for projectile tests, fuzz targets and benchmarks: a flat map, two
// players in a network game (slot 0 with id 100, slot 1 with id 101, the local one human and the
// other remote), a unit array whose first half belongs to player 0 and second half to player 1,
// one unit type with a box, and weapon types set field by field. Each world owns a game state
// of its own, so two of them can play the two machines of a network game.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/fixedmath.h"
#include "world/map.h"
#include "world/unittypes.h"
#include "world/units.h"

struct GameState;
struct WeaponType;

constexpr int32_t kFixturePixel = 65536;

struct ProjectileWorldOptions {
  int localSlot = 0;
  int widthCells = 64, heightCells = 64;
  uint8_t groundHeight = 10;  // every corner
  uint8_t seaLevel = 0;
  uint32_t unitSlots = 41;  // slot 0 the null unit; 1..20 player 0, 21..40 player 1
};

class ProjectileWorld {
 public:
  explicit ProjectileWorld(const ProjectileWorldOptions& options = {});
  ProjectileWorld(const ProjectileWorld&) = delete;
  ProjectileWorld& operator=(const ProjectileWorld&) = delete;

  // Makes this world the current game state.
  void Enter() const;
  // A live unit of the slot's owner at a 16.16 position, its three weapon slots empty.
  Unit* PlaceUnit(uint32_t number, int32_t x, int32_t y, int32_t z);
  // The weapon slot id (1..252), cleared and numbered, given its flags.
  WeaponType* Weapon(int id, uint32_t flags);
  // Gives the unit's slot the weapon.
  WeaponSlot* Arm(Unit* unit, int slot, WeaponType* weapon);
  PlotCell* Cell(int x, int z);

  GameState* state;
  std::vector<PlotCell> cells;
  std::vector<Unit> units;
  std::vector<UnitType> types;
};

// Whole pixels as 16.16.
inline Vec3i Px(int32_t x, int32_t y, int32_t z) { return {x * kFixturePixel, y * kFixturePixel, z * kFixturePixel}; }
