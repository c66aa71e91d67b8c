// Runs damaged unit scripts for 200 ticks on a unit whose model has fewer pieces than the
// script names, one of them a point and one bare: piece, unit and value numbers from the code
// may be anything, and nothing may crash, hang or touch memory outside the unit's records.
#include <cstdint>
#include <vector>

#include "foundation/gamestate.h"
#include "graphics/effects.h"
#include "graphics/objdraw.h"
#include "graphics/particles.h"
#include "tests/support/script_asm.h"
#include "tests/support/unit_fixture.h"

namespace {

const char kSeedScript[] = R"(
.statics 1
.piece base turret dot bare ghost
func Create
  Push 2
  Push 1
  Push 0
  AttachUnit
  Push 16384
  TurnPieceNow base y
  Push 90
  Push 1000
  MovePiece turret x
  StartScript Smoke 0
  Push 2
  DropUnit
  Push 0x2123
  ExplodePiece dot
  Push 0x103
  EmitAtPiece bare
  Push 4
  EmitAtPiece ghost
  Push 7
  Push 9
  Push 0
  Push 0
  Push 0
  GetValueArgs
  PopStatic 0
  Push 18
  Push 1
  SetValue
  Push 2
  IsCarrying
  GetTransporter
  Add
  Return
func Smoke
  AddLocal
again:
  PushLocal 0
  Push 1
  Add
  PopLocal 0
  PushLocal 0
  Push 6
  BitAnd
  EmitAtPiece turret
  Push 100
  Sleep
  Jump again
)";

std::vector<K3dPieceDesc> SmallTank() {
  K3dPieceDesc base, turret, dot, bare;
  base.name = "base";
  base.vertices = {{0, 0, 0}, {65536, 0, 0}, {0, 65536, 0}};
  turret.name = "turret";
  turret.x = 30 * 65536;
  turret.vertices = {{65536, 2 * 65536, 0}, {0, 0, 65536}, {0, 0, 0}};
  dot.name = "dot";
  dot.vertices = {{3, 3, 3}};
  bare.name = "bare";
  base.children = {turret, dot, bare};
  return {base};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScriptFilePtr file(ScriptFile_LoadBytes(data, size, "fuzz"));
  if (!file) return 0;
  static const std::vector<uint8_t> modelBytes = BuildK3dFile(SmallTank());
  ModelPtr model(Model_Parse(modelBytes.data(), modelBytes.size()));
  FixtureUnitArray units(4);
  Unit* unit = &units[1];
  UnitScript script;
  script.AttachFile(file.get());
  ObjectState* state = ObjDraw_CreateScriptedObjectState(model.get(), file.get(), unit);
  script.SetObjectState(state);
  unit->script = &script;
  unit->objectState = state;
  for (int32_t i = 0; i < file->functionCount && i < kScriptThreads; ++i)
    script.StartScriptByIndex(i, nullptr, 1, i, 1, 2, 3, 4);
  for (int tick = 0; tick < 200; ++tick) script.RunAll(1);
  for (size_t i = 1; i < 4; ++i) units[i].transporter = units[i].firstCargo = units[i].nextLink = nullptr;
  unit->script = nullptr;
  unit->objectState = nullptr;
  ObjDraw_FreeObjectState(state);
  g_gameState->effects.slotCount = 0;
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  seeds->push_back(ScriptAsm_AssembleOrDie(kSeedScript));
  return seeds->size();
}
