// Units for tests: a unit array in the game state, and a unit with a model instance in its
// script's piece order and its unit script, made as a unit's creation makes them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/k3d_builder.h"
#include "tests/support/script_recorder.h"
#include "world/model.h"
#include "world/unitscript.h"
#include "world/units.h"
#include "world/unittypes.h"

// g_gameState->units for the fixture's life: slot 0 the null unit, slots 1 .. count - 1 in use
// (type index 1) with their own numbers.
class FixtureUnitArray {
 public:
  explicit FixtureUnitArray(uint32_t count);
  ~FixtureUnitArray();
  FixtureUnitArray(const FixtureUnitArray&) = delete;
  FixtureUnitArray& operator=(const FixtureUnitArray&) = delete;
  Unit& operator[](size_t i) { return units_[i]; }

 private:
  std::vector<Unit> units_;
};

struct ModelDeleter {
  void operator()(Model* m) const { Model_Free(m); }
};
using ModelPtr = std::unique_ptr<Model, ModelDeleter>;

// The unit gets the model (from the pieces, which must make a good file), the script (from the
// source, which must assemble), the object state built in the script's piece order and the
// unit script; "Create" runs at once.
class FixtureScriptedUnit {
 public:
  FixtureScriptedUnit(Unit* unit, const std::vector<K3dPieceDesc>& top, const std::string& source);
  // The same from the bytes of a model file and a script file, which must both load.
  FixtureScriptedUnit(Unit* unit, const std::vector<uint8_t>& k3d, const std::vector<uint8_t>& usc);
  ~FixtureScriptedUnit();
  FixtureScriptedUnit(const FixtureScriptedUnit&) = delete;
  FixtureScriptedUnit& operator=(const FixtureScriptedUnit&) = delete;

  Unit* unit;
  ModelPtr model;
  ScriptFilePtr file;
  UnitScript script;
  ObjectState* state;
};

// A usable type of that name at the index: no limit, mobile, a 2 x 2 footprint, maxdamage 100,
// no corpse.
void Fixture_InitUnitType(UnitType* type, uint16_t index, const std::string& name);

// g_gameState's unit types for the fixture's life: entry 0 "None" and one usable type for each
// name (no limit, mobile, a 2 x 2 footprint, maxdamage 100), which the test may then change.
class FixtureUnitTypes {
 public:
  explicit FixtureUnitTypes(const std::vector<std::string>& names);
  ~FixtureUnitTypes();
  FixtureUnitTypes(const FixtureUnitTypes&) = delete;
  FixtureUnitTypes& operator=(const FixtureUnitTypes&) = delete;
  UnitType& operator[](size_t i) { return types_[i]; }

 private:
  std::vector<UnitType> types_;
  UnitTypeTable saved_;
};
