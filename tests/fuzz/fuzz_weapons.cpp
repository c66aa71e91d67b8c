// The weapon loader on hostile documents: every input loads (or raises its fatal error, caught
// here) into a table whose slots keep their numbers, whose slot 0 and 253..255 stay empty,
// whose damage tables are sorted and unique and whose every model has one owner; freeing then
// leaves nothing behind.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "foundation/textcase.h"
#include "platform/files.h"
#include "tests/support/fuzz_folder.h"
#include "tests/support/archive_builder.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/gamedata_fixtures.h"
#include "tests/support/k3d_builder.h"
#include "tests/support/session_fixture.h"
#include "tests/support/weapon_fixtures.h"
#include "world/weapontypes.h"

namespace {

// A content root with a model and an explosion file for the documents to name.
TempDir& Folder() {
  return Fixture_FuzzDataFolder([] {
    K3dPieceDesc piece;
    piece.vertices = {{0, 0, 0}};
    return std::vector<FixtureFile>{{"objects3d/m.K3D", BuildK3dFile({piece})},
                                    {"anims/fx.ANM", Fixture_SolidAnm({{"boom"}, {"splash"}})},
                                    {"weapons/fuzz.vks", {}}};
  });
}

void Check() {
  const WeaponType* table = g_gameState->weaponTypes;
  for (int s = 0; s < kWeaponSlotCount; ++s) {
    const WeaponType& w = table[s];
    if (w.slot != s) std::abort();
    if ((s == 0 || s > kWeaponLastLoadedId) && (w.idName[0] || w.model || w.damageTable)) std::abort();
    if (w.modelName[0] && !w.model) std::abort();
    if (w.model && !w.modelName[0]) {
      int owners = 0;  // a shared model belongs to exactly one other slot
      for (int o = 0; o < kWeaponSlotCount; ++o) owners += table[o].model == w.model && table[o].modelName[0];
      if (owners != 1) std::abort();
    }
    if (const WeaponDamageTable* t = w.damageTable) {
      if (t->count < 1) std::abort();
      for (int32_t i = 1; i < t->count; ++i)
        if (Text_CompareNoCase(t->entries[i - 1].unitName, t->entries[i].unitName) >= 0) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!Fixture_WriteHostFile(Folder().File("weapons/fuzz.vks"), FixtureBytes(data, data + size))) std::abort();
  FatalTrap trap;
  try {
    Weapon_LoadTypes();
  } catch (const FatalError&) {
  }
  Check();
  Weapon_FreeTypes();
  for (int s = 0; s < kWeaponSlotCount; ++s)
    if (g_gameState->weaponTypes[s].model || g_gameState->weaponTypes[s].damageTable) std::abort();
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  const FixtureKeys keys = {{"model", "m"},           {"explosionanm", "fx"},     {"explosionart", "boom"},
                            {"waterexplosionanm", "fx"}, {"waterexplosionart", "splash"}, {"weaponvelocity", "300"},
                            {"reloadtime", "1.5"},    {"turret", "1"},            {"soundstart", "fire"}};
  const std::string texts[] = {
      Fixture_WeaponVks({Fixture_Weapon("GUN", 1, keys, {{"default", "10"}, {"TANK1", "5000"}, {"tank2", "3"}}),
                         Fixture_Weapon("SHARE", 2, {{"model", "M"}}, {{"b", "1"}, {"A", "2"}}),
                         Fixture_Weapon("GUN", 1, {{"range", "9"}}, {{"c", "4"}, {"a", "5"}}),
                         Fixture_Weapon("EDGE", 252, {{"model", "m"}}), Fixture_Weapon("OUT", 253)}),
      Fixture_WeaponVks({Fixture_Weapon("A", 9, {{"model", "m"}}), Fixture_Weapon("B", 10, {{"model", "m"}}),
                         Fixture_Weapon("C", 9, {{"dropped", "1"}})}),
  };
  for (const auto& t : texts) seeds->emplace_back(t.begin(), t.end());
  return seeds->size();
}
