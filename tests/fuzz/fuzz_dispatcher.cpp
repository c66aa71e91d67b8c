// Feeds runs of received messages of any type, from any sender (DirectPlay itself, the players
// of the session, a stranger) to any receiver and in any game mode, to the receive-and-dispatch
// loop of a world with units of every player. Each record is a sender byte, a receiver byte, a
// mode byte, a 16-bit length and that many bytes. Whatever arrives: every live unit lies in its
// owner's range with a known type, the alive counts match, cargo lists name their transporter,
// every machine number is 0..10, and a player of this machine stays one unless it has left.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/gamestate.h"
#include "net/messages.h"
#include "net/pacing.h"
#include "net/unitsync.h"
#include "session/modes.h"
#include "tests/support/session_fixture.h"
#include "tests/support/unit_fixture.h"
#include "world/unitdeath.h"
#include "world/units.h"
#include "world/unitstart.h"

namespace {
constexpr int kLocalPlayers = 2;
FixtureUnitTypes* g_types;

int32_t Dpid(int slot) { return 100 + slot; }

void Check() {
  const GameState& gs = *g_gameState;
  uint32_t alive[kPlayerSlots] = {};
  for (uint32_t n = 1; n < gs.unitCount; ++n) {
    const Unit& u = gs.units[n];
    if (!u.typeIndex) continue;
    if (u.typeIndex >= uint32_t(gs.unitTypes.count) || !u.owner || !(u.flags & kUnitFlagExists)) std::abort();
    if (n < u.owner->firstUnitNumber || n > u.owner->lastUnitNumber) std::abort();
    for (const Unit* c = u.firstCargo; c; c = c->nextLink)
      if (c->transporter != &u || !c->typeIndex) std::abort();
    ++alive[u.owner - gs.players];
  }
  for (int i = 0; i < kPlayerSlots; ++i) {
    const Player& p = gs.players[i];
    if (p.unitsAlive != alive[i] || p.machineNumber < 0 || p.machineNumber > 10) std::abort();
    const bool local = p.controller == kControllerHuman || p.controller == kControllerComputer;
    if (i < kLocalPlayers && !local && !p.leaveReason) std::abort();
  }
}

void Fresh() {
  if (!g_gameState) Fixture_FreshGameState();
  if (!g_types) {
    std::atexit(Unit_FreeMemory);  // the last run's units go before the leak check
    g_types = new FixtureUnitTypes({"FACTORY", "TANK"});
    (*g_types)[1].bmcode = 0;
  }
  Unit_FreeMemory();
  GameState& gs = *g_gameState;
  g_sendPacing = 0;
  for (int i = 0; i < kPlayerSlots; ++i) {
    const uint8_t kind = i == 0 ? kControllerHuman : i == 1 ? kControllerComputer : kControllerRemote;
    Player& p = Fixture_AddPlayer(i, kind, Dpid(i));
    p.unitsAlive = 0;
    p.unitsCreated = 0;
    p.machineNumber = i < kLocalPlayers ? 1 : i;
    p.info[kNetInfoController] = i == 1 ? 2 : 1;
  }
  gs.localPlayer = 0;
  gs.networkFlags = kNetFlagNetworkGame;
  gs.unitTypes.idBits = UnitType_CountBits(gs.unitTypes.count);
  gs.settings.gameUnitLimit = 8;
  Unit_AllocMemory();
  for (int p = 0; p < kLocalPlayers; ++p)
    for (int k = 0; k < 3; ++k)
      if (!Unit_Create(uint8_t(p), uint16_t(1 + (k > 0)), (40 + 20 * k) << 16, 0, 40 << 16, 1, 1, 0)) std::abort();
  for (int p = kLocalPlayers; p < kPlayerSlots; ++p)
    for (int k = 0; k < 3; ++k) {
      std::vector<uint8_t> m(kUnitCreatedLength, 0);
      m[0] = kMsgUnitCreated;
      m[1] = uint8_t(1 + (k > 0));
      const uint16_t number = uint16_t(gs.players[p].firstUnitNumber + k);
      m[3] = uint8_t(number);
      m[4] = uint8_t(number >> 8);
      Unit_CreateFromMessage(uint8_t(p), m.data(), int(m.size()));
    }
  Net_Outbox().clear();
}

void TickDeaths() {
  GameState& gs = *g_gameState;
  for (uint32_t n = 1; n < gs.unitCount; ++n) {
    Unit& u = gs.units[n];
    if ((u.flags & kUnitFlagExists) && (u.flags & kUnitFlagDying)) Unit_Kill(&u, u.damageKind);
  }
}

// Sender choices: DirectPlay itself, the ten slots' ids, a stranger.
int32_t SenderOf(uint8_t b) {
  const int k = b % (kPlayerSlots + 2);
  return k == 0 ? 0 : k <= kPlayerSlots ? Dpid(k - 1) : 999;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fresh();
  size_t at = 0;
  while (at + 5 <= size) {
    const int32_t from = SenderOf(data[at]);
    const int32_t to = data[at + 1] % 4 == 3 ? 999 : Dpid(data[at + 1] % 2);
    g_gameState->gameMode = data[at + 2] % 8;
    const size_t length = size_t(data[at + 3] | data[at + 4] << 8);
    at += 5;
    if (length > size - at) break;
    Net_DeliverTo(from, to, data + at, int(length));
    Net_ProcessMessages();
    TickDeaths();
    Net_Outbox().clear();
    at += length;
    Check();
  }
  g_sendPacing = 1;
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  auto record = [](uint8_t sender, uint8_t mode, std::vector<uint8_t> m) {
    std::vector<uint8_t> r = {sender, 0, mode, uint8_t(m.size()), uint8_t(m.size() >> 8)};
    r.insert(r.end(), m.begin(), m.end());
    return r;
  };
  // Sender byte 3 is slot 2 (DPID 102); mode 6 is the game, 2 the front end.
  std::vector<uint8_t> run;
  for (const auto& r : {
           record(3, 6, {0x2c, 13, 0, 0, 0, 0, 0, 0xff, 0xff, 0x01, 0, 0, 0}),
           record(3, 6, {0x1b, 102, 0, 0, 0, 6}),
           record(3, 2, {0x21, 1, 103, 0, 0, 0, 102, 0, 0, 0}),
           record(3, 2, {0x22, 100, 0, 0, 0, 7}),
           record(3, 2, {0x17, 4}),
           record(3, 6, {0x23, 102, 0, 0, 0, 100, 0, 0, 0, 1, 1, 0, 0, 0}),
           record(3, 6, {0x10, 17, 0, 0, 0, 2, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
           record(0, 2, {3, 0, 0, 0, 1, 0, 0, 0, 50, 0, 0, 0, 21, 0, 0, 0}),
           record(3, 6, {0x1c, 103, 0, 0, 0}),
       }) {
    seeds->push_back(r);
    run.insert(run.end(), r.begin(), r.end());
  }
  seeds->push_back(run);
  return seeds->size();
}
