// The sight tables reader on hostile documents: every input is read or refused (a malformed
// document raises its fatal error, caught here), never more than 64 tables are kept, and a
// unit stamped through whatever was read and then unstamped leaves every counter at 0.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "foundation/vks.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/los_tables.h"
#include "tests/support/session_fixture.h"
#include "tests/support/trn_builder.h"
#include "world/los.h"
#include "world/map.h"
#include "world/player.h"
#include "world/units.h"
#include "world/unittypes.h"

namespace {

// A 24 x 24-cell map of hills with one player's sight buffer, made once.
Player& World() {
  static Player* player = [] {
    Fixture_FreshGameState();
    const TrnFile f = BuildTrnFile(MakeTrnDesc(0x2000, 24, 24, [](int x, int z) { return (x * 29 + z * 53) % 90; }));
    Map_LoadFromMemory(f.bytes.data(), f.bytes.size(), MapLoadOptions{kMapSettingsNotGiven, 0, 640, 480});
    g_gameState->map.flags = kMapFlagLineOfSight | kMapFlagMapping | kMapFlagSightType;
    Player& p = Fixture_AddPlayer(0, kControllerHuman, 0);
    Player_ResizeSightBuffer(&p, 24, 24);
    return &p;
  }();
  return *player;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Player& p = World();
  VksDocument doc;
  Vks_InitDocument(&doc);
  FatalTrap trap;
  try {
    Vks_LoadMemory(&doc, reinterpret_cast<const char*>(data), size, 0, "los");
    LosTables_Read(&doc);
  } catch (const FatalError&) {
  }
  Vks_DestroyDocument(&doc);
  if (LosTables_Count() > kLosMaxTables) std::abort();
  for (int16_t sight : {0, 40, 100, 2000}) {
    UnitType type{};
    type.sightdistance = sight;
    type.box.maxY = 12 << 16;  // the eye 12 pixels up
    Unit u{};
    u.typeIndex = 1;
    u.type = &type;
    u.owner = &p;
    u.position = Vec3i{190 << 16, 20 << 16, 190 << 16};
    Los_StampUnit(&u);
    Los_UnstampUnit(&u);
  }
  for (int32_t i = 0; i < p.losSize; ++i)
    if (p.losBuffer[i] != 0) std::abort();
  LosTables_Free();
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  const std::string texts[] = {
      Fixture_LosVks({Fixture_LosRays(2, 4), Fixture_LosRays(4, 8), Fixture_LosRays(7, 14)}),
      Fixture_LosVks({{{{1, 0}, {2, 0}}, {{3, -1}}}, {}}),
      "[TABLEINFO]{numtables=2;}[TABLE2]{numlines=2;line1=3,1,0,2;line2=1,-1024,1024;}",
  };
  for (const auto& t : texts) seeds->emplace_back(t.begin(), t.end());
  return seeds->size();
}
