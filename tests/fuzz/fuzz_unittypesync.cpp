// Feeds runs of unit-type synchronisation messages (0x1a) from any slot, with battle-room frames
// in between, to the host's or a joiner's synchronisation. The first byte picks the role; each
// record is a sender byte (bit 7: a frame follows) and the 13 bytes after the type byte.
// Whatever arrives: each record's identities and values stay parallel, unrepeated and within
// the largest table, the entries stay bounded, the changed list holds known identities once, a
// limit taken from the wire is one a slider gives, and the launch leaves a usable table.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "foundation/gamestate.h"
#include "net/messages.h"
#include "net/pacing.h"
#include "net/session.h"
#include "net/unittypesync.h"
#include "session/modes.h"
#include "tests/support/session_fixture.h"
#include "tests/support/unit_fixture.h"
#include "world/player.h"

namespace {
FixtureUnitTypes* g_types;

void Fresh(bool host) {
  if (!g_gameState) Fixture_FreshGameState();
  if (!g_types) {
    g_types = new FixtureUnitTypes({"KARVO", "MELDT", "OSSIN"});
    for (int i = 1; i <= 3; ++i) {
      (*g_types)[size_t(i)].fileChecksum = uint32_t(0x100 * i);
      (*g_types)[size_t(i)].contentChecksum = uint32_t(i);
    }
    (*g_types)[2].flags2 |= kUnitWacky;
  }
  GameState& gs = *g_gameState;
  g_sendPacing = 0;
  gs.networkFlags = kNetFlagNetworkGame;
  gs.gameMode = kModeFrontEnd;
  const int local = host ? 0 : 1;
  gs.localPlayer = uint8_t(local);
  for (int i = 0; i < 4; ++i) {
    Player& p = Fixture_AddPlayer(i, i == local ? kControllerHuman : kControllerRemote, 10 + 10 * i);
    p.info[kNetInfoController] = i == 3 ? kNetInfoComputer : kNetInfoHuman;
    p.info[kNetInfoVersion] = 3;
    p.info[kNetInfoVersion + 1] = uint8_t(i);
    Player_SetInfoWord(&p, kNetInfoFlags, i == 0 ? kNetInfoHostBit : 0);
  }
  UnitSync_Create(host);
  Net_Outbox().clear();
}

void Check() {
  const UnitTypeSync& s = *g_gameState->unitTypeSync;
  if (s.entries.size() > size_t(2 * kUnitTypeMax)) std::abort();
  for (const UnitSyncPlayer& p : s.players) {
    if (p.identities.size() != p.values.size() || p.identities.size() > size_t(kUnitTypeMax)) std::abort();
    if (std::set<uint32_t>(p.identities.begin(), p.identities.end()).size() != p.identities.size()) std::abort();
  }
  if (std::set<uint32_t>(s.pending.begin(), s.pending.end()).size() != s.pending.size()) std::abort();
  for (uint32_t id : s.pending)
    if (!s.entries.count(id)) std::abort();
  for (const auto& [id, e] : s.entries)
    if (e.identity != id || e.limit < -1 || e.limit > 100) std::abort();
  if (s.host && !UnitSync_StatusText()) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Fresh(data[0] & 1);
  for (size_t at = 1; at + kUnitSyncPacketSize <= size; at += kUnitSyncPacketSize) {
    uint8_t m[kUnitSyncPacketSize];
    m[0] = kMsgUnitSync;
    std::copy(data + at + 1, data + at + kUnitSyncPacketSize, m + 1);
    UnitSync_Receive(m, int(data[at] & 0x7f) % 12 - 1);
    if (data[at] & 0x80) UnitSync_Step();
    UnitSync_IsComplete();
    UnitSync_IsPlayerComplete(20);
    Net_Outbox().clear();
    Check();
  }
  UnitSyncEntry e;
  while (UnitSync_PopChanged(&e)) {
  }
  UnitSync_ApplyAndDestroy();
  for (int i = 1; i < g_gameState->unitTypes.count; ++i) {
    const UnitType& t = g_gameState->unitTypes.types[i];
    if (t.limit < -1 || t.limit > 100) std::abort();
    (*g_types)[size_t(i)].flags |= kUnitUsable;
    (*g_types)[size_t(i)].limit = -1;
  }
  g_sendPacing = 1;
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  auto record = [](std::vector<uint8_t>& out, uint8_t sender, uint8_t sub, uint32_t a, uint32_t b) {
    out.push_back(sender);
    out.push_back(sub);
    for (int i = 0; i < 4; ++i) out.push_back(0);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(a >> 8 * i));
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(b >> 8 * i));
  };
  std::vector<uint8_t> host = {1};
  record(host, 0x80 | 2, kUnitSyncHello, 0, 0);  // slot 1, then a frame: the record is made
  record(host, 2, kUnitSyncCount, 0, 3);
  for (uint32_t i = 1; i <= 3; ++i) record(host, 2, kUnitSyncUnit, 0x100 * i, i);
  record(host, 0x80 | 2, kUnitSyncAck, 0, 9);
  seeds->push_back(host);
  std::vector<uint8_t> joiner = {0};
  record(joiner, 0x80 | 1, kUnitSyncHello, 0, 0);
  record(joiner, 0x80 | 1, kUnitSyncEntry, 0x200, 0x00190101);
  record(joiner, 0x80 | 3, kUnitSyncEntry, 0x300, 0x00000000);
  seeds->push_back(joiner);
  return seeds->size();
}
