/*
 * Points the global game state at units and unit types owned by the fixtures, and equips a single
 * unit with model, script and object state. The constructors allocate the game state if there is
 * none, and the destructors leave it allocated but take their own tables out of it.
 */
#include "tests/support/unit_fixture.h"

#include <cstdio>

#include "foundation/gamestate.h"
#include "graphics/objdraw.h"
#include "tests/support/script_asm.h"

FixtureUnitArray::FixtureUnitArray(uint32_t count) : units_(count) {
  if (!g_gameState) GameState_Allocate();
  for (uint32_t i = 1; i < count; ++i) {
    units_[i].typeIndex = 1;
    units_[i].unitNumber = uint16_t(i);
  }
  // The game state borrows the vector's storage, so units_ must not be resized while the fixture
  // lives.
  g_gameState->units = units_.data();
  g_gameState->unitCount = count;
}

FixtureUnitArray::~FixtureUnitArray() {
  g_gameState->units = nullptr;
  g_gameState->unitCount = 0;
}

FixtureScriptedUnit::FixtureScriptedUnit(Unit* u, const std::vector<K3dPieceDesc>& top, const std::string& source)
    : FixtureScriptedUnit(u, BuildK3dFile(top), ScriptAsm_AssembleOrDie(source)) {}

FixtureScriptedUnit::FixtureScriptedUnit(Unit* u, const std::vector<uint8_t>& k3d, const std::vector<uint8_t>& usc)
    : unit(u), model(Model_Parse(k3d.data(), k3d.size())), file(ScriptFile_LoadBytes(usc.data(), usc.size(), "fixture")) {
  // The order matters: the script needs its file and object state, and the unit its pointers to
  // both, before "Create" starts.
  script.AttachFile(file.get());
  state = ObjDraw_CreateScriptedObjectState(model.get(), file.get(), unit);
  script.SetObjectState(state);
  unit->script = &script;
  unit->objectState = state;
  script.StartScriptNoArgs(kScriptCreate, nullptr, 1);
}

// The unit is detached first, and the object state is freed while the model and script file still
// exist, since members are destroyed after this body.
FixtureScriptedUnit::~FixtureScriptedUnit() {
  unit->script = nullptr;
  unit->objectState = nullptr;
  ObjDraw_FreeObjectState(state);
}

void Fixture_InitUnitType(UnitType* t, uint16_t index, const std::string& name) {
  std::snprintf(t->unitname, sizeof t->unitname, "%s", name.c_str());
  t->typeIndex = index;
  t->flags = kUnitUsable;
  t->limit = -1;
  t->bmcode = 1;
  t->footprintx = t->footprintz = 2;
  t->maxdamage = 100;
  t->corpse = -1;
}

// The extra entry shifts the names by one: names[0] becomes type 1, matching the type index that
// FixtureUnitArray gives its units.
FixtureUnitTypes::FixtureUnitTypes(const std::vector<std::string>& names) : types_(names.size() + 1) {
  if (!g_gameState) GameState_Allocate();
  std::snprintf(types_[0].unitname, sizeof types_[0].unitname, "None");
  types_[0].flags = kUnitUsable;
  for (size_t i = 1; i < types_.size(); ++i) Fixture_InitUnitType(&types_[i], uint16_t(i), names[i - 1]);
  // The previous table is saved whole and put back by the destructor, so these fixtures can nest
  // if destroyed in reverse order.
  saved_ = g_gameState->unitTypes;
  g_gameState->unitTypes = UnitTypeTable{};
  g_gameState->unitTypes.types = types_.data();
  g_gameState->unitTypes.count = int32_t(types_.size());
}

FixtureUnitTypes::~FixtureUnitTypes() { g_gameState->unitTypes = saved_; }
