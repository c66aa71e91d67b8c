// The unit types' first pass over 300 definitions packed in one archive, against a plain peer
// that only reads and parses each file and takes its name; and the look-up of a type by name
// over 300 sorted types, against a scan of every name. Both sides are checked to give the same
// result first. "vs_peer" is the peer's time over ours (above 1 means faster than the peer);
// "ms" is one first pass, "lookups_per_s" the look-ups a second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "foundation/archive.h"
#include "foundation/file.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "foundation/textcase.h"
#include "foundation/vks.h"
#include "platform/files.h"
#include "tests/support/archive_builder.h"
#include "tests/support/tempdir.h"
#include "tests/support/unit_fixtures.h"
#include "world/gamedata.h"
#include "world/unitrefs.h"
#include "world/unittypes.h"

namespace {

constexpr int kTypes = 300;

std::string TypeName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "UNIT%03dX", (i * 7919) % 1000);
  return name;
}

// A definition the size of a real one: about sixty keys.
FixtureBytes Definition(int i) {
  UdfBuilder udf(TypeName(i));
  udf.Set("description", "A unit of the benchmark, number " + std::to_string(i))
      .Set("side", "BENCH")
      .Set("category", "BENCH GROUND WEAPON NOTAIR CTRL_B")
      .Set("weapon1", "GUN" + std::to_string(i % 20))
      .Set("explodeas", "BLAST")
      .Set("buildcostenergy", std::to_string(100 + i))
      .Set("buildcostmetal", std::to_string(50 + i));
  static const char* const kKeys[] = {"maxvelocity", "brakerate", "acceleration", "turnrate", "maxdamage",
                                      "buildtime",   "workertime", "sightdistance", "radardistance",
                                      "canmove",     "canattack",  "canguard",     "canpatrol", "canstop",
                                      "bmcode",      "maxslope",   "maxwaterdepth", "energyuse", "metalmake",
                                      "energymake",  "ai_weight",  "ai_limit",     "objectname",
                                      "soundcategory", "movementclass", "defaultmissiontype", "corpse",
                                      "noChaseCategory", "wpri_badTargetCategory", "sortbias", "cruisealt",
                                      "builddistance", "maneuverleashlength", "attackrunlength",
                                      "standingmoveorder", "standingfireorder", "selfdestructcountdown",
                                      "mincloakdistance", "cloakcost", "cloakcostmoving", "healtime",
                                      "transportsize", "transportcapacity", "waterline", "damagemodifier",
                                      "bankscale", "pitchscale", "moverate1", "moverate2", "kamikazedistance"};
  for (const char* key : kKeys) udf.Set(key, std::to_string(1 + i % 13));
  return udf.Bytes();
}

std::vector<FixtureFile> Files() {
  std::vector<FixtureFile> files;
  for (int i = 0; i < kTypes; ++i) files.push_back({"units\\" + TypeName(i) + ".UDF", Definition(i)});
  std::string weapons;
  for (int g = 0; g < 20; ++g)
    weapons += "[GUN" + std::to_string(g) + "]\n{\n ID=" + std::to_string(g + 1) + ";\n range=400;\n}\n";
  weapons += "[BLAST]\n{\n ID=30;\n}\n";
  files.push_back({"Weapons\\bench.vks", Fixture_Text(weapons)});
  return files;
}

// The data folder: one archive holding every file, mounted for the whole run.
class Data {
 public:
  Data() {
    Files_SetContentRoot(dir_.Path());
    Fixture_SetUserDir(dir_.File("user"));
    GameState_Allocate();
    g_gameState->header.versionMajor = 3;
    g_gameState->header.versionMinor = 1;
    ok_ = Fixture_BuildArchive(dir_.File("bench.opk"), Files(), 0, 1) && File_MountArchive("bench.opk", 0);
  }
  bool ok() const { return ok_; }

 private:
  TempDir dir_;
  bool ok_ = false;
};

Data& TheData() {
  static Data data;
  return data;
}

// The peer: every file read whole and parsed, its unitname taken.
std::vector<std::string> PlainPass() {
  std::vector<std::string> names;
  File_ListMatchesOnce("units\\*.UDF", 0, &names);
  std::vector<std::string> out;
  for (const std::string& n : names) {
    int64_t length = -1;
    void* text = File_LoadWhole(("units\\" + n).c_str(), &length);
    VksDocument doc;
    Vks_LoadMemory(&doc, static_cast<const char*>(text), size_t(length), 0, "<NO FILE>");
    Mem_Free(text);
    char unitname[32] = "";
    if (Vks_SelectBlock(&doc, "UNITINFO")) Vks_CopyString(Vks_GetCursor(&doc), unitname, "unitname", 32, "");
    out.push_back(unitname);
  }
  return out;
}

std::vector<std::string> TableNames() {
  std::vector<std::string> names;
  const UnitTypeTable& t = g_gameState->unitTypes;
  for (int32_t i = 1; i < t.count; ++i) names.push_back(t.types[i].unitname);
  return names;
}

void BM_FirstPass(benchmark::State& state) {
  if (!TheData().ok()) return state.SkipWithError("the archive could not be made");
  UnitType_LoadFirstPass();
  if (TableNames() != PlainPass() || int(TableNames().size()) != kTypes)
    return state.SkipWithError("the first pass differs from the peer's");
  auto pass = [] { UnitType_LoadFirstPass(); };
  bench::SideBySide(state, pass, [] { benchmark::DoNotOptimize(PlainPass()); });
  double best = 1e300;
  for (int round = 0; round < 5; ++round) best = std::min(best, bench::NanosFor(pass, 3) / 3);
  state.counters["ms"] = best / 1e6;
}
BENCHMARK(BM_FirstPass)->Unit(benchmark::kMillisecond);

// Sorts the table as the game-start load will, so the binary search can run.
void SortTable() {
  UnitTypeTable& t = g_gameState->unitTypes;
  UnitType_UnprotectTable();
  std::stable_sort(t.types + 1, t.types + t.count,
                   [](const UnitType& a, const UnitType& b) { return UnitType_CompareNames(&a, &b) < 0; });
  for (int32_t i = 1; i < t.count; ++i) t.types[i].typeIndex = uint16_t(i);
  UnitType_ProtectTable();
}

uint32_t ScanByName(const char* name) {
  const UnitTypeTable& t = g_gameState->unitTypes;
  for (int32_t i = 1; i < t.count; ++i)
    if (Text_CompareNoCase(name, t.types[i].unitname) == 0) return uint32_t(i);
  return 0;
}

void BM_FindByName(benchmark::State& state) {
  if (!TheData().ok()) return state.SkipWithError("the archive could not be made");
  UnitType_LoadFirstPass();
  SortTable();
  // Every name in lower case, and as many that are not types.
  std::vector<std::string> queries;
  for (int i = 0; i < kTypes; ++i) {
    std::string n = TypeName(i);
    for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
    queries.push_back(n);
    queries.push_back(n + "Y");
  }
  for (const std::string& q : queries)
    if (UnitType_FindByName(q.c_str()) != ScanByName(q.c_str()))
      return state.SkipWithError("the look-up differs from the scan");
  auto ours = [&queries] {
    uint32_t sum = 0;
    for (const std::string& q : queries) sum += UnitType_FindByName(q.c_str());
    benchmark::DoNotOptimize(sum);
  };
  auto scan = [&queries] {
    uint32_t sum = 0;
    for (const std::string& q : queries) sum += ScanByName(q.c_str());
    benchmark::DoNotOptimize(sum);
  };
  bench::SideBySide(state, ours, scan);
  // The best of several rounds, as the comparison counts, so other work on the machine does not
  // decide the figure.
  double best = 1e300;
  for (int round = 0; round < 20; ++round) best = std::min(best, bench::NanosFor(ours, 50) / 50);
  state.counters["lookups_per_s"] = double(queries.size()) * 1e9 / best;
}
BENCHMARK(BM_FindByName)->Unit(benchmark::kMicrosecond);

}  // namespace
