// Console lines under arbitrary text, as chat lines and the repeat key bring them: the first
// byte is the class mask, the rest lines run one by one (an empty line repeats the last). The
// world must stay whole: every live unit's type inside the type array, the local and focus
// players valid slots, and the kept line terminated.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/commands.h"
#include "foundation/gamestate.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "session/console.h"
#include "tests/support/archive_builder.h"
#include "tests/support/combat_fixture.h"
#include "tests/support/tempdir.h"
#include "world/units.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}

struct World {
  TempDir dir;
  MemoryRegistry store;
  FixtureCombatWorld world{{"ALPHACMDR", "ALPHATANK", "CRIMSONCMDR"}, 40};
  World() {
    RegStore_SetBackend(&store);
    Fixture_SetUserDir(dir.Path() + "/user");
    Files_SetContentRoot(dir.Path());
    Fixture_WriteTree(dir.Path(), {{"debugdat/army.txt", Fixture_Text("ALPHA* %1\nMove %2 %3\nNoShake\narmy\n")}});
    Cmd_ClearTable();
    Console_RegisterTables();
  }
};

void CheckWorld() {
  const GameState& gs = *g_gameState;
  Check(gs.localPlayer < kPlayerSlots && gs.focusPlayer < kPlayerSlots);
  for (uint32_t n = 0; n < gs.unitCount; ++n)
    Check(gs.units[n].typeIndex < uint32_t(gs.unitTypes.count));
  Check(std::memchr(Console_LastLine(), 0, kConsoleLineSize) != nullptr);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World();
  (void)world;
  int classes = size ? int(int8_t(data[0])) : 1;
  std::string text(reinterpret_cast<const char*>(data) + (size ? 1 : 0), size ? size - 1 : 0);
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    Console_RunLine(line.empty() ? nullptr : line.c_str(), classes);
    CheckWorld();
    at = end + 1;
  }
  // Keep the world from filling up: the next input starts without units.
  Console_RunLine("Kill", -1);
  g_gameState->selection.orderPoint = {100 << 16, 10 << 16, 200 << 16};
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  const std::string texts[] = {
      "\x07" "army 1 2 3\nALPHA* 0\n\nView 1\nControl 2\nNow Wisp Tobyk Marquen Dovelt Gyrfan",
      "\xff" "Give 1 100 metal\nNoMetal 1 -5\nEdge 99999999 -99999999\nSeaLevel 300\nSenderror -1",
      "\x01" "Kill 255\nAI -1\nSwitchAlt 3\nInclude ..\\..\\x\n*?*? 9\n../../etc/passwd",
      "\x04" "Move 2147483647 -2147483648\nCRIMSONCMDR\nMeteor 1\nIWin\nILose\nLOS\nMapping\nNowISee",
  };
  for (const std::string& t : texts) seeds->emplace_back(t.begin(), t.end());
  return seeds->size();
}
