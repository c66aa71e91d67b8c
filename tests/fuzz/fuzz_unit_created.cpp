// Feeds runs of creation messages from every sender to the unit array: each is a sender byte,
// a length byte and that many message bytes. Whatever arrives, every live unit lies in its
// owner's range with a type inside the type array, and each player's alive count matches.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/gamestate.h"
#include "tests/support/session_fixture.h"
#include "tests/support/unit_fixture.h"
#include "world/units.h"

namespace {
FixtureUnitTypes* g_types;

void Check() {
  const GameState& gs = *g_gameState;
  uint32_t alive[kPlayerSlots] = {};
  for (uint32_t n = 1; n < gs.unitCount; ++n) {
    const Unit& u = gs.units[n];
    if (!u.typeIndex) continue;
    if (u.typeIndex >= uint32_t(gs.unitTypes.count) || !u.owner) std::abort();
    if (n < u.owner->firstUnitNumber || n > u.owner->lastUnitNumber || u.unitNumber != n) std::abort();
    ++alive[u.owner - gs.players];
  }
  if (gs.units[0].typeIndex) std::abort();
  for (int i = 0; i < kPlayerSlots; ++i)
    if (gs.players[i].unitsAlive != alive[i]) std::abort();
}

void Fresh() {
  if (!g_gameState) Fixture_FreshGameState();
  if (!g_types) g_types = new FixtureUnitTypes({"TANK", "PLANT"});
  Unit_FreeMemory();
  for (int i = 0; i < kPlayerSlots; ++i) {
    Fixture_AddPlayer(i, kControllerRemote, i);
    g_gameState->players[i].unitsAlive = 0;
  }
  g_gameState->settings.gameUnitLimit = 20;
  Unit_AllocMemory();
}

std::vector<uint8_t> Message(uint8_t sender, uint16_t type, uint16_t number) {
  std::vector<uint8_t> m = {sender, kUnitCreatedLength, kMsgUnitCreated, uint8_t(type), uint8_t(type >> 8),
                            uint8_t(number), uint8_t(number >> 8)};
  m.resize(2 + kUnitCreatedLength, 0x10);
  return m;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fresh();
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t sender = data[at];
    const size_t length = data[at + 1];
    at += 2;
    if (length > size - at) break;
    Unit_CreateFromMessage(sender, data + at, int(length));
    at += length;
    Check();
  }
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  std::vector<uint8_t> run;
  for (const auto& m : {Message(0, 1, 1), Message(1, 2, 21), Message(1, 1, 21), Message(9, 1, 200), Message(3, 2, 70)})
    run.insert(run.end(), m.begin(), m.end());
  seeds->push_back(run);
  seeds->push_back(Message(2, 1, 45));
  return seeds->size();
}
