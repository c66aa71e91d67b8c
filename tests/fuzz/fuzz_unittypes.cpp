// Unit definitions, damaged at will, through the first pass and the full parse: every input
// gives a usable, compact, correctly numbered array or the parser's fatal error (caught here),
// and a record whose counts and sizes stay in their ranges, with nothing read or written
// outside. The input's text up to the first 0xFF byte is the definition; the rest, when
// present, is its override bank.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "tests/support/fuzz_folder.h"
#include "tests/support/archive_builder.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/unit_fixtures.h"
#include "world/unitrefs.h"
#include "world/unittypes.h"

namespace {
TempDir& Folder() {
  return Fixture_FuzzDataFolder([] {
    g_gameState->header.versionMajor = 3;
    g_gameState->header.versionMinor = 1;
    Dialog_SetSink([](const std::string&, const std::string&, DialogKind) {});
    return std::vector<FixtureFile>{{"units/GOOD.UDF", UdfBuilder("GOOD").Bytes()},
                                    {"Weapons/w.vks", Fixture_Text("[GUN]\n{\n ID=1;\n}\n")}};
  });
}

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckTable() {
  const UnitTypeTable& t = g_gameState->unitTypes;
  Check(t.count >= 1 && t.count <= kUnitTypeMax);
  for (int32_t i = 0; i < t.count; ++i) {
    Check(t.types[i].flags & kUnitUsable);
    Check(i == 0 || t.types[i].typeIndex == i);
  }
}

void CheckRecord(const UnitType& u) {
  Check(u.maxdamage >= 1 && u.maxdamage <= 32767);
  Check(u.buildtime >= 1);
  Check(u.footprintx >= 0 && u.footprintx <= 255 && u.footprintz >= 0 && u.footprintz <= 255);
  const size_t cells = size_t(u.footprintx) * size_t(u.footprintz);
  Check((u.yardMap != nullptr) == (u.bmcode == 0 && cells > 0));
  static uint8_t sum = 0;
  for (size_t i = 0; u.yardMap && i < cells; ++i) sum ^= u.yardMap[i];
  Check(u.box.maxX == -u.box.minX && u.box.sizeX == 2 * u.box.maxX);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TempDir& dir = Folder();
  const uint8_t* split = std::find(data, data + size, uint8_t(0xFF));
  Check(Fixture_WriteHostFile(dir.File("units/FUZZ.UDF"), FixtureBytes(data, split)));
  FixtureBytes bank = split == data + size ? FixtureBytes{} : FixtureBytes(split + 1, data + size);
  Check(Fixture_WriteHostFile(dir.File("units/FUZZ.OVR"), bank));
  FatalTrap trap;
  try {
    UnitType_LoadFirstPass();
    CheckTable();
  } catch (const FatalError&) {
  }
  UnitType_FreeAll();
  UnitType u{};
  u.typeIndex = 3;
  u.buildtime = -7;  // a parse always makes it at least 1; a refused file leaves the record
  try {
    UnitType_ParseDefinition("units\\FUZZ.UDF", &u);
    if (u.buildtime == -7) Check(u.maxdamage == 0 && !u.yardMap && u.flags == 0);
    else CheckRecord(u);
  } catch (const FatalError&) {
  }
  Mem_Free(u.yardMap);
  UnitType_FreeCategories();
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  seeds->push_back(UdfBuilder("TANK")
                       .Set("weapon1", "GUN")
                       .Set("maxdamage", "500")
                       .Set("maxvelocity", "1.5")
                       .Set("category", "TANK GROUND")
                       .Bytes());
  seeds->push_back(UdfBuilder("PLANT")
                       .Set("bmcode", "0")
                       .Set("FootPrintX", "4")
                       .Set("FootPrintZ", "3")
                       .Set("YardMap", "oooo CGOY cfwy")
                       .Set("cloakcost", "3")
                       .Set("Version", "3.2")
                       .Bytes());
  FixtureBytes withBank = UdfBuilder("OVR").Bytes();
  withBank.push_back(0xFF);
  const FixtureBytes bank = Fixture_OvrBank({{1234, 5}, {99, 7}});
  withBank.insert(withBank.end(), bank.begin(), bank.end());
  seeds->push_back(withBank);
  return seeds->size();
}
