// Build lists and build menus from damaged side data and download files, through the game-start
// load of two types: every input gives lists of at most 30 valid type indices held only by
// builders and menus of at most five entries naming types in the array, or the text parser's
// fatal error (caught here). The input's text up to the first 0xFF byte is the side data; the
// rest, when present, is a download file.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "orders/moveclass.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "tests/support/fuzz_folder.h"
#include "tests/support/archive_builder.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/unit_fixtures.h"
#include "world/unitrefs.h"
#include "world/unitstart.h"
#include "world/unittypes.h"

namespace {
TempDir& Folder() {
  return Fixture_FuzzDataFolder([] {
    g_gameState->header.versionMajor = 3;
    g_gameState->header.versionMinor = 1;
    Dialog_SetSink([](const std::string&, const std::string&, DialogKind) {});
    return std::vector<FixtureFile>{{"units/BUILDER.UDF", UdfBuilder("BUILDER").Set("builder", "1").Bytes()},
                                    {"units/TANK.UDF", UdfBuilder("TANK").Bytes()},
                                    {"objects3d/BUILDER.K3D", Fixture_UnitModel(8)},
                                    {"objects3d/TANK.K3D", Fixture_UnitModel(6)},
                                    {"gamedata/moveinfo.vks", Fixture_Text(Fixture_MoveInfoVks({{0, "WHEELS"}}))},
                                    {"download/fuzz.vks", FixtureBytes{}}};
  });
}

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckTypes() {
  const UnitTypeTable& t = g_gameState->unitTypes;
  Check(t.count == 3);
  for (int32_t i = 1; i < t.count; ++i) {
    const UnitType& u = t.types[i];
    Check(u.canbuildCount >= 0 && u.canbuildCount <= kCanBuildMax);
    Check((u.canbuildList != nullptr) == ((u.flags & kUnitBuilder) != 0));
    for (int32_t k = 0; k < u.canbuildCount; ++k) Check(u.canbuildList[k] >= 1 && u.canbuildList[k] < t.count);
  }
  const BuildMenuTable& m = g_gameState->buildMenus;
  Check(m.count == 0 || m.count == 1);
  for (int32_t r = 0; r < m.count; ++r) {
    Check(m.menus[r].entryCount <= uint32_t(kBuildMenuEntries));
    for (uint32_t k = 0; k < m.menus[r].entryCount; ++k) {
      const BuildMenuEntry& e = m.menus[r].entries[k];
      Check(e.builder < t.count && t.types[e.builder].buildPages >= e.menu);
      Check(std::find(e.unitname, e.unitname + sizeof e.unitname, '\0') != e.unitname + sizeof e.unitname);
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TempDir& dir = Folder();
  const uint8_t* split = std::find(data, data + size, uint8_t(0xFF));
  Check(Fixture_WriteHostFile(dir.File("gamedata/sidedata.vks"), FixtureBytes(data, split)));
  FixtureBytes menu = split == data + size ? FixtureBytes{} : FixtureBytes(split + 1, data + size);
  Check(Fixture_WriteHostFile(dir.File("download/fuzz.vks"), menu));
  FatalTrap trap;
  try {
    UnitType_LoadFirstPass();
    UnitType_LoadAll();
    UnitType_LoadBuildMenus();
    CheckTypes();
  } catch (const FatalError&) {
  }
  UnitType_FreeBuildMenus();
  UnitType_FreeGameData();
  UnitType_FreeAll();
  UnitType_FreeCategories();
  MoveClass_FreeAllMaps();
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  FixtureBytes seed = Fixture_Text(Fixture_CanBuildVks({{"BUILDER", {"TANK", "BUILDER", "NOSUCH"}}}));
  seed.push_back(0xFF);
  const FixtureBytes menu = Fixture_Text(Fixture_DownloadMenuVks(
      {{"BUILDER", "TANK", 3, 1}, {"tank", "BUILDER", 300, 2}, {"", "TANK", 1, 1}, {"NOSUCH", "TANK", 9, 9}}));
  seed.insert(seed.end(), menu.begin(), menu.end());
  seeds->push_back(seed);
  seeds->push_back(Fixture_Text(Fixture_CanBuildVks({{"BUILDER", std::vector<std::string>(40, "TANK")}})));
  return seeds->size();
}
