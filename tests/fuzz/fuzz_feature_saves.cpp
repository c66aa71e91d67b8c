// Saved features on hostile bytes: the boxes of a saved "Features" account replaced by the
// input, loaded into a fresh map, never write outside the map or leave a feature that breaks
// the map's rules.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/bank.h"
#include "foundation/gamestate.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/feature_fixtures.h"
#include "tests/support/session_fixture.h"
#include "tests/support/trn_builder.h"
#include "world/features.h"
#include "world/map.h"

namespace {

constexpr const char* kBoxes[] = {"Feature Type Names", "Normal Features", "Animating Features", "3D Features"};

// A game state and the definitions, which every load of a save frees.
void Ready() {
  static bool state = (Fixture_FreshGameState(), true);
  (void)state;
  Feature_FreeDefinitions();
  Fixture_AddFeatureDefinitions({Fixture_PlainFeature("tree", {{"featuredead", "heap"}}), Fixture_PlainFeature("heap"),
                                 {"rock", {{"footprintx", "2"}, {"footprintz", "3"}}}});
}

void LoadMap(int loadingSave) {
  TrnDesc d = MakeTrnDesc(0x2000, 8, 8, [](int, int) { return 10; });
  d.featureNames = {"tree", "rock"};
  d.features.assign(64, 0xFFFF);
  d.features[9] = 0;
  d.features[20] = 1;
  const TrnFile f = BuildTrnFile(d);
  Map_LoadFromMemory(f.bytes.data(), f.bytes.size(), MapLoadOptions{kMapSettingsNotGiven, loadingSave, 640, 480});
}

// The boxes of a save of the map, one after another, each after its u16 length.
std::vector<uint8_t> SavedBoxes() {
  LoadMap(0);
  Feature_Place(Map_GetPlotCell(5, 5), Feature_FindTypeByName("heap"), nullptr, nullptr, 10);
  OrbaBank bank;
  Feature_SaveAll(&bank);
  bank.SelectAccount("Features");
  std::vector<uint8_t> out;
  for (const char* name : kBoxes) {
    bank.SelectBoxByName(name);
    std::vector<uint8_t> box(size_t(bank.GetBoxSize()));
    bank.SeekBox(0);
    if (!box.empty()) bank.ReadBox(box.data(), int32_t(box.size()));
    out.push_back(uint8_t(box.size()));
    out.push_back(uint8_t(box.size() >> 8));
    out.insert(out.end(), box.begin(), box.end());
  }
  Map_Free();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Ready();
  OrbaBank bank;
  bank.SelectAccount("Features");
  size_t at = 0;
  for (const char* name : kBoxes) {
    if (at + 2 > size) break;
    const size_t length = std::min<size_t>(size_t(data[at] | data[at + 1] << 8), size - at - 2);
    at += 2;
    bank.SelectBoxByName(name);
    bank.WriteBox(data + at, int32_t(length));
    at += length;
  }
  FatalTrap trap;
  try {
    LoadMap(1);
    Feature_LoadAll(&bank);
    if (!Fixture_CheckFeatures().empty()) std::abort();
    for (int tick = 0; tick < 8; ++tick) Feature_UpdateAll();
    if (!Fixture_CheckFeatures().empty()) std::abort();
  } catch (const FatalError&) {
    // A saved name that no definition holds ends the load, as a missing type does at game start.
  }
  Map_Free();
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  Ready();
  seeds->push_back(SavedBoxes());
  return seeds->size();
}
