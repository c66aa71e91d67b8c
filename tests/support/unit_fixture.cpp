#include "tests/support/unit_fixture.h"

#include "foundation/gamestate.h"
#include "graphics/objdraw.h"
#include "tests/support/script_asm.h"

FixtureUnitArray::FixtureUnitArray(uint32_t count) : units_(count) {
  if (!g_gameState) GameState_Allocate();
  for (uint32_t i = 1; i < count; ++i) {
    units_[i].typeIndex = 1;
    units_[i].unitNumber = uint16_t(i);
  }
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
  script.AttachFile(file.get());
  state = ObjDraw_CreateScriptedObjectState(model.get(), file.get(), unit);
  script.SetObjectState(state);
  unit->script = &script;
  unit->objectState = state;
  script.StartScriptNoArgs(kScriptCreate, nullptr, 1);
}

FixtureScriptedUnit::~FixtureScriptedUnit() {
  unit->script = nullptr;
  unit->objectState = nullptr;
  ObjDraw_FreeObjectState(state);
}
