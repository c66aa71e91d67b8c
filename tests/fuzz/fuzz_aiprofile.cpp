// Arbitrary text as a computer player's profile (the file comes with map data) and as a unit
// type's 64-character AI texts: afterwards every weight lies in 0..100, only the computer
// player's limits may have changed, a fixed entry is 0 or 1, the plan flag is 0 or 1, and the
// build weights and the weights report stay in range.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "orders/aiprofile.h"
#include "orders/aistate.h"
#include "tests/support/ai_fixture.h"
#include "world/player.h"
#include "world/unitrefs.h"
#include "world/unittypes.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

FixtureAiWorld& World() {
  static FixtureAiWorld world({"ASH", "BIRCH", "CEDAR"});
  static const bool ready = [] {
    for (int i = 1; i <= 3; ++i) {
      UnitType_ParseCategories(&world.Type(i), i == 2 ? "TREES TALL" : "TREES");
      world.Type(i).flags |= kUnitDownloadable;
    }
    UnitType_SetCategoriesActive();
    return true;
  }();
  (void)ready;
  return world;
}

void CheckState(const AiPlayerState& s, bool computer) {
  for (size_t i = 1; i < s.weights.size(); ++i) {
    Check(s.weights[i] <= 100);
    Check(s.weightFixed[i] <= 1 && s.limitFixed[i] <= 1);
    if (!computer) Check(s.limits[i] == -1 && !s.limitFixed[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FixtureAiWorld& w = World();
  w.Remake();
  g_gameState->settings.difficulty = size ? data[0] % 4 : 0;
  const char* text = reinterpret_cast<const char*>(data);
  Ai_RunProfileText(size ? text : "", size);
  // The same bytes as the types' AI texts, cut to their 64 characters without a terminator.
  for (int i = 1; i <= 3; ++i) {
    std::memset(w.Type(i).aiWeight, 0, sizeof w.Type(i).aiWeight);
    if (size) std::memcpy(w.Type(i).aiWeight, data, std::min(size, sizeof w.Type(i).aiWeight));
    std::memcpy(w.Type(i).aiLimit, w.Type(i).aiWeight, sizeof w.Type(i).aiLimit);
  }
  Ai_ApplyTypeWeightScripts(1);
  Ai_ApplyTypeLimitScripts(1);
  Check(Ai_GetPlanFlag() == 0 || Ai_GetPlanFlag() == 1);
  CheckState(w.State(0), false);
  CheckState(w.State(1), true);
  Player& p = g_gameState->players[1];
  p.energy = p.energyStorage = 1000;
  p.metal = p.metalStorage = 500;
  for (uint32_t t = 0; t <= 4; ++t) {
    const int32_t bonus = Ai_EconomyWeightBonus(1, t);
    Check(bonus >= 0 && bonus <= 100);
  }
  Check(!Ai_FormatWeightsReport(1).empty());
  Ai_SetPlanFlag(1);
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  const std::string texts[] = {
      "plan any\nweight ASH 0.5\nlimit TREES 3\nplan easy hard\nweight TALL 2\n",
      "weight ASH 1e308\nweight BIRCH -1e308\nweight CEDAR nan\nlimit ASH 99999999999999999999\n",
      "limit\nweight\nplan\nweight TREES\nlimit ASH -7 extra words here\n" + std::string(300, 'x'),
      "plan medium\r\nweight TREES 0.25 # cut\r\nlimit CEDAR 2\r\n"};
  for (const std::string& t : texts) seeds->emplace_back(t.begin(), t.end());
  return seeds->size();
}
