// The TRN map reader on hostile bytes: a map is refused with a fatal text or built, and every
// query and saved-game box of a built map stays inside it.
#include <cstdint>
#include <vector>

#include "foundation/bank.h"
#include "foundation/gamestate.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/feature_fixtures.h"
#include "tests/support/session_fixture.h"
#include "tests/support/trn_builder.h"
#include "world/map.h"

namespace {
// Results are thrown away: a query shows a fault only by crashing or by a memory checker's report.
// It needs a built map, so it runs only after Map_LoadFromMemory returns normally.
void Exercise() {
  const MapState& m = g_gameState->map;
  // Covers both edges and one step beyond each. A map 96 pixels wide is asked at -1, 0, 7, 79, 95
  // and 96.
  for (int32_t x : {-1, 0, 7, m.widthPixels - 17, m.widthPixels - 1, m.widthPixels}) {
    for (int32_t z : {-1, 0, 9, m.heightPixels - 17, m.heightPixels - 1, m.heightPixels}) {
      // World positions have 16 fraction bits, so pixel 7 becomes 458752, while Map_ScreenToGround
      // takes whole pixels.
      Vec3i p{x * 65536, 0, z * 65536}, g;
      Map_GetGroundHeight(&p);
      Map_GetCellMidHeight(&p);
      Map_GetFeatureOriginCell(&p);
      Map_ScreenToGround(x, z, &g);
    }
  }
  OrbaBank bank;
  // All three saves come before the loads, so the loads read boxes this same map wrote.
  Map_SaveMetal(&bank);
  Map_SavePlayerFeatures(&bank);
  Map_SaveMapping(&bank);
  Map_LoadMetal(&bank);
  Map_LoadPlayerFeatures(&bank);
  Map_LoadMapping(&bank);
  Map_ShareMapping(0, 9);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Fixture_FreshGameState(),
                       Fixture_AddFeatureDefinitions({Fixture_PlainFeature("tree"), Fixture_PlainFeature("rock")}), true);
  (void)ready;
  FatalTrap trap;
  MapLoadOptions options{kMapSettingsNotGiven, 0, 640, 480};
  // The input's length picks the lava setting, odd for 1, so every byte still belongs to the map
  // file.
  options.settings.lavaWorld = int32_t(size & 1);
  try {
    Map_LoadFromMemory(data, size, options);
  } catch (const FatalError&) {
    return 0;
  }
  Exercise();
  Map_Free();
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  for (uint32_t version : {0x1020u, 0x2000u}) {
    // Heights run from 0 at the first cell to 30 * 5 + 7 * 4 = 178 at the last, on both sides of
    // the sea level of 40.
    TrnDesc d = MakeTrnDesc(version, 6, 5, [](int x, int z) { return 30 * x + 7 * z; });
    d.featureNames = {"tree", "rock"};
    d.features.assign(30, Trn_NoFeature(version));
    d.features[7] = 1;
    d.features[12] = version == 0x2000 ? 0xFFFC : 0;
    d.tileCount = 2;
    // With two tiles only 0 and 1 exist, so the entry 5 names a tile past the end.
    d.tileMap = {0, 1, 1, 0, 5, 1};
    d.seaLevel = 40;
    d.minimap = true;
    d.minimapWidth = 3;
    d.minimapHeight = 4;
    seeds->push_back(BuildTrnFile(d).bytes);
  }
  return seeds->size();
}
