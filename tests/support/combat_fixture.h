// A small world for weapon and damage tests: a fresh game state with players 0 (human, the
// local player), 1 (computer) and 2 (remote), or with allLocal ten players (0 human, the rest
// computers), flat ground at height 10 over 64 x 64 cells with the sea at 0, unit types for
// the names, the unit array (unitLimit units a player), an empty projectile pool and a
// numbered weapon table whose entries the test fills in.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/script_recorder.h"
#include "tests/support/unit_fixture.h"

struct Unit;
struct WeaponType;

class FixtureCombatWorld {
 public:
  explicit FixtureCombatWorld(const std::vector<std::string>& typeNames, int unitLimit = 20, bool allLocal = false);
  ~FixtureCombatWorld();
  FixtureCombatWorld(const FixtureCombatWorld&) = delete;
  FixtureCombatWorld& operator=(const FixtureCombatWorld&) = delete;

  // Gives the type the compiled script of the source (units created later run it).
  void SetScript(int type, const std::string& source);
  // A finished unit of the type for the player at (x, 10, z) pixels, heading 0; a unit that cannot be made ends the run.
  Unit* Place(int player, int type, int32_t xPixels, int32_t zPixels);
  UnitType& Type(int i) { return types[size_t(i)]; }
  WeaponType& Weapon(int slot);

  struct FreshState {
    FreshState(int unitLimit, bool allLocal);
    ~FreshState();
    FreshState(const FreshState&) = delete;
    FreshState& operator=(const FreshState&) = delete;
  } fresh;
  FixtureUnitTypes types;
  std::vector<ScriptFilePtr> scripts;
};

constexpr int32_t kFixtureGroundHeight = 10;
