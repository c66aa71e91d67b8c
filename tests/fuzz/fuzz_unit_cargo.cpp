// Feeds runs of transport (0x0a) and activity (0x11) messages from any sender to a unit array
// of a few units a player: each is a sender byte, a length byte and that many message bytes.
// Whatever arrives, every carried unit's transporter is a live unit that is not carried itself
// and holds it in its cargo list exactly once, and every cargo list names only its own cargo.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/gamestate.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "tests/support/session_fixture.h"
#include "tests/support/unit_fixture.h"
#include "world/units.h"
#include "world/unitupdate.h"

namespace {
FixtureUnitTypes* g_types;

void Check() {
  const GameState& gs = *g_gameState;
  for (uint32_t n = 1; n < gs.unitCount; ++n) {
    const Unit& u = gs.units[n];
    if (!u.typeIndex) {
      if (u.firstCargo || u.transporter) std::abort();
      continue;
    }
    uint32_t steps = 0;
    for (const Unit* c = u.firstCargo; c; c = c->nextLink) {
      if (++steps > gs.unitCount || c->transporter != &u || !c->typeIndex) std::abort();
    }
    if (steps && u.transporter) std::abort();
    if (const Unit* t = u.transporter) {
      if (t < gs.units || t >= gs.units + gs.unitCount || !t->typeIndex || t->transporter) std::abort();
      int seen = 0;
      for (const Unit* c = t->firstCargo; c; c = c->nextLink) seen += c == &u;
      if (seen != 1) std::abort();
    }
  }
}

void Fresh() {
  if (!g_gameState) Fixture_FreshGameState();
  if (!g_types) {
    g_types = new FixtureUnitTypes({"TANK"});
    Mission_RegisterTypes();  // a local unit that is loaded is given "BECARRIED"
  }
  // The stand-in death does not free a unit's missions yet.
  for (uint32_t n = 0; g_gameState->units && n < g_gameState->unitCount; ++n)
    Mission_ClearQueue(&g_gameState->units[n], 1);
  Unit_FreeMemory();
  for (int i = 0; i < kPlayerSlots; ++i) {
    Fixture_AddPlayer(i, i ? kControllerRemote : kControllerHuman, i);
    g_gameState->players[i].unitsAlive = 0;
  }
  g_gameState->networkFlags = 0;
  g_gameState->settings.gameUnitLimit = 20;
  Unit_AllocMemory();
  for (int p = 0; p < 3; ++p)
    for (int k = 0; k < 4; ++k) Unit_Create(uint8_t(p), 1, (40 + 30 * k) << 16, 0, (40 + 30 * p) << 16, 1, 1, 0);
}

std::vector<uint8_t> Transport(uint8_t sender, uint16_t cargo, uint16_t carrier, uint8_t piece) {
  return {sender, kTransportLength, kMsgTransport, uint8_t(cargo), uint8_t(cargo >> 8), uint8_t(carrier),
          uint8_t(carrier >> 8), piece, 1};
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fresh();
  size_t at = 0;
  while (at + 2 <= size) {
    const int sender = data[at] % 12 - 1;  // kLocalSender, the ten slots and one past them
    const size_t length = data[at + 1];
    at += 2;
    if (length > size - at) break;
    if (length && data[at] == kMsgActivity) {
      Unit_ReceiveActivityMessage(data + at, int(length), sender);
    } else {
      Unit_ApplyAttachMessage(data + at, int(length), sender);
    }
    at += length;
    Check();
  }
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  std::vector<uint8_t> run;
  // Sender byte 1 is slot 0, 2 slot 1; byte 0 a message built here.
  for (const auto& m : {Transport(1, 1, 2, 255), Transport(1, 3, 1, 255), Transport(2, 21, 2, 255),
                        Transport(0, 22, 21, 0), Transport(2, 21, 0, 0), Transport(1, 2, 0, 255)})
    run.insert(run.end(), m.begin(), m.end());
  seeds->push_back(run);
  seeds->push_back({2, kActivityLength, kMsgActivity, 21, 0, 0x0f, 1, kActivityLength, kMsgActivity, 1, 0, 0x05});
  return seeds->size();
}

// The last run's units and their missions go at exit.
static struct CargoCleanup {
  ~CargoCleanup() {
    if (!g_gameState) return;
    for (uint32_t n = 0; g_gameState->units && n < g_gameState->unitCount; ++n)
      Mission_ClearQueue(&g_gameState->units[n], 1);
    Unit_FreeMemory();
  }
} g_cleanup;
