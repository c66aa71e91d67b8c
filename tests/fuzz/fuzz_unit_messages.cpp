// Feeds runs of messages from remote players to a world with units of every player: each is a
// sender byte, a length byte and that many message bytes, dispatched as received (deaths,
// completions and captures among them), with the tick pass's deaths after each. Whatever
// arrives, the units of this machine's players are untouched, every live unit lies in its
// owner's range, the alive counts match and every cargo list holds units that name their
// transporter.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/gamestate.h"
#include "net/messages.h"
#include "session/modes.h"
#include "tests/support/session_fixture.h"
#include "tests/support/unit_fixture.h"
#include "world/unitdeath.h"
#include "world/units.h"
#include "world/unitupdate.h"

namespace {
constexpr int kLocalPlayers = 2;
FixtureUnitTypes* g_types;
uint16_t g_canbuild[1] = {2};
int16_t g_localHealth[2 * 3];

int32_t Dpid(int slot) { return 100 + slot; }

std::vector<uint8_t> Created(uint16_t type, uint16_t number) {
  std::vector<uint8_t> m(kUnitCreatedLength, 0);
  m[0] = kMsgUnitCreated;
  m[1] = uint8_t(type);
  m[3] = uint8_t(number);
  m[4] = uint8_t(number >> 8);
  return m;
}

void Check() {
  const GameState& gs = *g_gameState;
  uint32_t alive[kPlayerSlots] = {};
  for (uint32_t n = 1; n < gs.unitCount; ++n) {
    const Unit& u = gs.units[n];
    if (!u.typeIndex) continue;
    if (u.typeIndex >= uint32_t(gs.unitTypes.count) || !u.owner || !(u.flags & kUnitFlagExists)) std::abort();
    if (n < u.owner->firstUnitNumber || n > u.owner->lastUnitNumber) std::abort();
    if (u.health > u.type->maxdamage) std::abort();
    for (const Unit* c = u.firstCargo; c; c = c->nextLink)
      if (c->transporter != &u || !c->typeIndex) std::abort();
    ++alive[u.owner - gs.players];
  }
  for (int i = 0; i < kPlayerSlots; ++i)
    if (gs.players[i].unitsAlive != alive[i]) std::abort();
  for (int p = 0; p < kLocalPlayers; ++p)
    for (int k = 0; k < 3; ++k) {
      const Unit& u = gs.units[gs.players[p].firstUnitNumber + k];
      if (!u.typeIndex || u.health != g_localHealth[p * 3 + k] || (u.flags & kUnitFlagDying)) std::abort();
    }
}

void Fresh() {
  if (!g_gameState) Fixture_FreshGameState();
  if (!g_types) {
    std::atexit(Unit_FreeMemory);  // the last run's units go before the leak check
    g_types = new FixtureUnitTypes({"FACTORY", "TANK"});
    (*g_types)[1].canbuildList = g_canbuild;
    (*g_types)[1].bmcode = 0;
    (*g_types)[2].buildtime = 10;
  }
  Unit_FreeMemory();
  GameState& gs = *g_gameState;
  for (int i = 0; i < kPlayerSlots; ++i) {
    Fixture_AddPlayer(i, i == 0 ? kControllerHuman : i == 1 ? kControllerComputer : kControllerRemote, Dpid(i));
    gs.players[i].unitsAlive = 0;
  }
  gs.localPlayer = 0;
  gs.networkFlags |= kNetFlagNetworkGame;
  gs.gameMode = kModeInGame;
  gs.settings.gameUnitLimit = 8;
  gs.settings.commanderDeathRule = 1;
  Unit_AllocMemory();
  for (int p = 0; p < kLocalPlayers; ++p)
    for (int k = 0; k < 3; ++k) {
      Unit* u = Unit_Create(uint8_t(p), uint16_t(1 + (k > 0)), 0, 0, 0, 1, 1, 0);
      if (!u) std::abort();
      g_localHealth[p * 3 + k] = u->health;
    }
  for (int p = kLocalPlayers; p < kPlayerSlots; ++p)
    for (int k = 0; k < 3; ++k) {
      const auto m = Created(uint16_t(1 + (k > 0)), uint16_t(gs.players[p].firstUnitNumber + k));
      Unit_CreateFromMessage(uint8_t(p), m.data(), int(m.size()));
    }
  // One replica carries another.
  Unit_AttachToTransport(&gs.units[gs.players[2].firstUnitNumber + 2], &gs.units[gs.players[2].firstUnitNumber + 1],
                         1, 1);
  Net_Outbox().clear();
}

void TickDeaths() {
  GameState& gs = *g_gameState;
  for (uint32_t n = 1; n < gs.unitCount; ++n) {
    Unit& u = gs.units[n];
    if ((u.flags & kUnitFlagExists) && (u.flags & kUnitFlagDying)) Unit_Kill(&u, u.damageKind);
  }
}

std::vector<uint8_t> Record(uint8_t sender, std::vector<uint8_t> m) {
  m.insert(m.begin(), uint8_t(m.size()));
  m.insert(m.begin(), sender);
  return m;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fresh();
  size_t at = 0;
  while (at + 2 <= size) {
    const int sender = kLocalPlayers + data[at] % (kPlayerSlots - kLocalPlayers);
    const size_t length = data[at + 1];
    at += 2;
    if (length > size - at) break;
    Net_Deliver(Dpid(sender), data + at, int(length));
    Net_ProcessMessages();
    TickDeaths();
    Net_Outbox().clear();
    at += length;
    Check();
  }
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  // Player 2 (sender byte 0) owns units 17-19: a death, a completion by its factory, a capture
  // for player 0, and the same aimed at this machine's unit 1.
  const std::vector<uint8_t> death = {kMsgUnitKilled, 18, 0, 100, 0, 0, 0, 1, 0, 40, 0x12};
  const std::vector<uint8_t> built = {kMsgUnitBuilt, 19, 0, 17, 0};
  std::vector<uint8_t> capture(kUnitCapturedLength, 0);
  capture[0] = kMsgUnitCaptured;
  capture[1] = 19;
  capture[3] = 100;
  capture[11] = 50;
  std::vector<uint8_t> run;
  for (const auto& m : {Record(0, built), Record(0, capture), Record(0, death)}) run.insert(run.end(), m.begin(), m.end());
  seeds->push_back(run);
  std::vector<uint8_t> foreign = death;
  foreign[1] = 1;
  seeds->push_back(Record(1, foreign));
  return seeds->size();
}
