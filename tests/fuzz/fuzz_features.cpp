// The feature loader on hostile documents: every input loads (or raises its fatal error, caught
// here) into types that a small map places, burns, damages, saves and loads again, and the map's
// features keep their rules throughout; freeing then leaves nothing behind.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/bank.h"
#include "foundation/gamestate.h"
#include "platform/files.h"
#include "tests/support/fuzz_folder.h"
#include "tests/support/archive_builder.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/feature_fixtures.h"
#include "tests/support/k3d_builder.h"
#include "tests/support/session_fixture.h"
#include "tests/support/trn_builder.h"
#include "world/features.h"
#include "world/map.h"

namespace {

// A content root with the animation file and the model the documents name.
TempDir& Folder() {
  return Fixture_FuzzDataFolder([] {
    // The flag goes on before the features are hit, since the exercise calls Feature_TakeDamage on
    // a third of the cells.
    g_gameState->settings.flags |= kSettingsFeatureDamage;
    K3dPieceDesc piece;
    piece.vertices = {{0, 0, 0}};
    return std::vector<FixtureFile>{{"objects3d/stump.K3D", BuildK3dFile({piece})},
                                    {"anims/trees.ANM", Fixture_FeatureAnm({{"tree", 1}, {"burn", 3}, {"die", 2}})},
                                    {"features/fuzz.vks", {}}};
  });
}

void Check() {
  if (!Fixture_CheckFeatures().empty()) std::abort();
}

// Both types are named by index: every cell holds 0xFFFF except cell 11, which is (1, 1) and takes
// index 0, the tree, and cell 22, which is (2, 2) and takes index 1, the rock.
void LoadMap(int loadingSave) {
  TrnDesc d = MakeTrnDesc(0x2000, 10, 10, [](int x, int z) { return 20 + x + z; });
  d.featureNames = {"tree", "rock"};
  d.features.assign(100, 0xFFFF);
  d.features[11] = 0;
  d.features[22] = 1;
  const TrnFile f = BuildTrnFile(d);
  Map_LoadFromMemory(f.bytes.data(), f.bytes.size(), MapLoadOptions{kMapSettingsNotGiven, loadingSave, 640, 480});
}

// The definitions are freed before the first check, so everything up to the save must work from
// the linked types alone.
void Exercise() {
  Feature_LoadDefinitions();
  LoadMap(0);
  Feature_LinkTypes();
  Feature_FreeDefinitions();
  Check();
  WeaponType* fire = &g_gameState->weaponTypes[1];
  fire->defaultDamage = 30;
  fire->fireStarter = uint8_t(g_gameState->clock.gameTime & 1);
  const int types = g_gameState->features.typeCount;
  // Columns run 0 to 8 and rows 3 to 8, clear of the origins of the map's own two features. Type
  // 10 goes to (1, 4); type 54 comes back to (0, 3), so a long document also places onto cells
  // already tried.
  for (int t = 0; t < types; ++t) Feature_Place(Map_GetPlotCell(t % 9, 3 + t / 9 % 6), t, nullptr, nullptr, 10);
  Check();
  // Diagonals take turns, empty cells included: (0, 0) is ignited, (1, 0) damaged, (2, 0)
  // destroyed. The tree's cell (1, 1) has sum 2 and is destroyed with a last argument of 1; the
  // rock's cell (2, 2) has sum 4 and is damaged.
  for (int z = 0; z < 10; ++z)
    for (int x = 0; x < 10; ++x) {
      if ((x + z) % 3 == 0) Feature_Ignite(x, z, 0);
      else if ((x + z) % 3 == 1) Feature_TakeDamage(Map_GetPlotCell(x, z), x, z, fire);
      else Feature_Destroy(x, z, x & 1);
    }
  Check();
  // Nothing else here moves the clock, so it is stepped by hand before each update.
  for (int tick = 0; tick < 60; ++tick) {
    ++g_gameState->clock.gameTime;
    Feature_UpdateAll();
  }
  Check();
  // The bank is local to this function, so the saved features outlive the map freed below.
  OrbaBank bank;
  Feature_SaveAll(&bank);
  // A saved game starts as a new one does, then reads its features.
  Map_Free();
  Feature_LoadDefinitions();
  LoadMap(1);
  Feature_LinkTypes();
  Feature_FreeDefinitions();
  Feature_LoadAll(&bank);
  Check();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A failed write must stop the run, or the previous input's document would be tested again.
  if (!Fixture_WriteHostFile(Folder().File("features/fuzz.vks"), FixtureBytes(data, data + size))) std::abort();
  FatalTrap trap;
  try {
    Exercise();
  } catch (const FatalError&) {
  }
  // The cleanup stands after the try because a fatal error can leave Exercise at any step. Both
  // calls must therefore accept having nothing to free.
  Map_Free();
  Feature_FreeDefinitions();
  const FeatureState& f = g_gameState->features;
  // The game state outlives the input, so anything left here would leak into the next one.
  if (f.types || f.typeCount || f.slots || f.featureUnit || f.definitions) std::abort();
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  const FixtureKeys tree = {{"filename", "trees"},   {"seqname", "tree"},   {"seqnameburn", "burn"},
                            {"seqnamedie", "die"},   {"seqnamereclamate", "die"}, {"flamable", "1"},
                            {"sparktime", "1"},      {"spreadchance", "60"}, {"damage", "50"},
                            {"featureburnt", "heap"}, {"featuredead", "stump"}, {"reproduce", "30"},
                            {"reproducearea", "5"}};
  // The first text chains tree to stump to heap; the second has a tree that leaves itself and a
  // rock 255 cells wide on a map of 10.
  const std::string texts[] = {
      Fixture_FeatureVks({Fixture_PlainFeature("tree", tree),
                          {"rock", {{"footprintx", "2"}, {"footprintz", "2"}, {"indestructible", "1"}, {"metal", "9"}}},
                          Fixture_PlainFeature("heap", {{"energy", "5"}, {"reclaimable", "1"}}),
                          {"stump", {{"footprintx", "3"}, {"footprintz", "2"}, {"object", "stump"}, {"featuredead", "heap"}}}}),
      Fixture_FeatureVks({Fixture_PlainFeature("tree", {{"featuredead", "tree"}, {"filename", "TREES"}}),
                          {"rock", {{"footprintx", "255"}, {"footprintz", "1"}, {"geothermal", "1"}}}}),
  };
  for (const auto& t : texts) seeds->emplace_back(t.begin(), t.end());
  return seeds->size();
}
