/*
 * Agrees between the host and its joiners which unit types everyone has, and with which limits.
 * The host greets each remote human; the joiner answers with a count, then its types a few per
 * step, then acknowledgements of the messages it has received. Each report makes the host judge
 * the type again and send the entry to every recorded player, and joiners copy it. Both sides
 * queue changed entries for the caller to pop, and at the end the entries are written into the
 * unit type table. All state hangs on one object in the game state, so create comes first and
 * apply last.
 */
#include "net/unittypesync.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "foundation/bytes.h"
#include "foundation/gamestate.h"
#include "net/messages.h"
#include "net/session.h"
#include "world/player.h"
#include "world/unittypes.h"

namespace {

// A real table has fewer types than this; a peer that reports more is not believed.
constexpr size_t kMostIdentities = kUnitTypeMax;
// Entries a joiner takes from the host beyond its own types.
constexpr size_t kMostEntries = 2 * kUnitTypeMax;

UnitTypeSync* Sync() { return g_gameState->unitTypeSync; }
UnitTypeTable& Table() { return g_gameState->unitTypes; }
Player& Slot(int index) { return g_gameState->players[index]; }

Player* PlayerOf(int32_t dpid) {
  const int index = Net_PlayerIndexFromDpid(dpid);
  return index < kPlayerSlots ? &Slot(index) : nullptr;
}

// Peers above version 1.1 are compared by content as well as by presence.
bool ComparesContent(const Player& p) {
  // The low byte is the major number: 0x0201 is 1.2 and compares content, 0x0101 is 1.1 and does
  // not.
  const uint16_t v = Player_GetInfoWord(&p, kNetInfoVersion);
  const int major = v & 0xff, minor = v >> 8;
  return major > 1 || (major == 1 && minor > 1);
}

bool IsRemoteHuman(const Player& p) {
  return p.inUse && p.controller == kControllerRemote && p.info && p.info[kNetInfoController] == kNetInfoHuman;
}

// Index 0 is skipped, as in the other walks over the table here. Null means this machine lacks the
// type.
UnitType* LocalType(uint32_t identity) {
  for (int32_t i = 1; i < Table().count; ++i)
    if (Table().types[i].fileChecksum == identity) return &Table().types[i];
  return nullptr;
}

uint32_t ContentChecksum(UnitType* type) {
  UnitType_ComputeChecksum(type);
  return type->contentChecksum;
}

// Bytes 2 to 5 stay zero; the two values lie at bytes 6 and 10.
int Send(int32_t to, uint8_t subType, uint32_t a, uint32_t b) {
  uint8_t m[kUnitSyncPacketSize] = {kMsgUnitSync, subType};
  Bytes_PutU32(m + 6, a);
  Bytes_PutU32(m + 10, b);
  return Net_SendToPlayer(Net_GetLocalHumanDpid(), to, m, sizeof m);
}

void SendEntry(int32_t to, const UnitSyncEntry& e) {
  // Enabled takes the low byte, allHave the next, and the limit the upper 16 bits. An enabled type
  // that all have, with limit -1, packs to 0xFFFF0101.
  const uint32_t b = e.enabled | uint32_t(e.allHave) << 8 | (uint32_t(e.limit) & 0xffff) << 16;
  Send(to, kUnitSyncEntry, e.identity, b);
}

void Announce(UnitTypeSync& s, const UnitSyncEntry& e) {
  if (s.host) {
    for (UnitSyncPlayer& p : s.players) {
      SendEntry(p.dpid, e);
      // Counted per message, since the player is complete only when its acknowledged total equals
      // this.
      ++p.sent;
    }
  }
  // An identity waits in the queue once however often it changes; the entry is looked up when
  // popped, so the caller gets its latest state.
  if (std::find(s.pending.begin(), s.pending.end(), e.identity) == s.pending.end()) s.pending.push_back(e.identity);
}

const uint32_t* ReportedValue(const UnitSyncPlayer& p, uint32_t identity) {
  const auto it = std::find(p.identities.begin(), p.identities.end(), identity);
  return it == p.identities.end() ? nullptr : &p.values[size_t(it - p.identities.begin())];
}

// Whether every record has the type, and the same content where its player compares content.
// The same test runs when a unit is reported and when the set of players changes, so a
// difference found once is not forgotten when somebody joins or leaves.
void Reevaluate(UnitTypeSync& s, uint32_t identity, uint32_t value) {
  const auto it = s.entries.find(identity);
  if (it == s.entries.end()) return;
  UnitSyncEntry& e = it->second;
  // The host's own checksum is worked out only once a player reports a nonzero value. Until then
  // e.value is 0 and content is not compared.
  if (value != 0 && e.value == 0) {
    if (UnitType* type = LocalType(identity)) e.value = ContentChecksum(type);
  }
  bool all = true;
  for (const UnitSyncPlayer& p : s.players) {
    const uint32_t* reported = ReportedValue(p, identity);
    if (!reported) {
      all = false;
      break;
    }
    const Player* player = PlayerOf(p.dpid);
    if (player && ComparesContent(*player) && e.value != 0 && *reported != e.value) {
      all = false;
      break;
    }
  }
  e.allHave = all;
  Announce(s, e);
}

void ReevaluateAll(UnitTypeSync& s) {
  for (auto& [identity, e] : s.entries) Reevaluate(s, identity, 0);
}

UnitSyncPlayer* RecordOf(UnitTypeSync& s, int32_t dpid) {
  for (UnitSyncPlayer& p : s.players)
    if (p.dpid == dpid) return &p;
  return nullptr;
}

void HostReceive(UnitTypeSync& s, uint8_t subType, uint32_t a, uint32_t b, int sender) {
  UnitSyncPlayer* p = RecordOf(s, Slot(sender).dpid);
  if (!p) return;
  switch (subType) {
    case kUnitSyncCount: p->expected = b; return;
    case kUnitSyncUnit:
      if (ReportedValue(*p, a) || p->identities.size() >= kMostIdentities) return;
      // Stored before the evaluation, which searches these lists. A type the host lacks is stored
      // as well, so the number of identities can still reach the expected count.
      p->identities.push_back(a);
      p->values.push_back(b);
      Reevaluate(s, a, b);
      return;
    // Acknowledgements are running totals, so an older one arriving late must not lower the
    // figure.
    case kUnitSyncAck: p->acknowledged = std::max(p->acknowledged, b); return;
    default: return;
  }
}

void JoinerReceive(UnitTypeSync& s, uint8_t subType, uint32_t a, uint32_t b) {
  if (subType != kUnitSyncEntry) return;
  // The cast restores the sign: 0xFFFF becomes -1 and 0x0032 becomes 50.
  const int32_t limit = int16_t(b >> 16);
  if (limit < -1 || limit > 100) return;  // no slider of the host gives another
  auto it = s.entries.find(a);
  if (it == s.entries.end()) {
    if (s.entries.size() >= kMostEntries) return;
    // The host may name a type this machine lacks; it gets an entry too, up to the cap.
    it = s.entries.emplace(a, UnitSyncEntry{a, 0, 1, 0, 0, 0, -1}).first;
  }
  UnitSyncEntry& e = it->second;
  e.value = 0;
  e.enabled = (b & 0xff) != 0;
  e.allHave = (b >> 8 & 0xff) != 0;
  e.limit = limit;
  Announce(s, e);
}

void HostStep(UnitTypeSync& s) {
  const size_t before = s.players.size();
  std::erase_if(s.players, [](const UnitSyncPlayer& p) {
    const Player* player = PlayerOf(p.dpid);
    return !player || !IsRemoteHuman(*player);
  });
  bool changed = s.players.size() != before;
  for (int i = 0; i < kPlayerSlots; ++i) {
    const Player& player = Slot(i);
    if (!IsRemoteHuman(player) || RecordOf(s, player.dpid)) continue;
    s.players.push_back(UnitSyncPlayer{player.dpid, {}, {}, 0, 1, 0, 0});
    // The joiner counts this message like any other, so the record's sent total has to include it.
    // With three entries, the new player is sent four messages in this step.
    Send(player.dpid, kUnitSyncHello, 0, 0);
    changed = true;
  }
  // A newcomer has reported nothing yet, so every type becomes not had by all until its reports
  // arrive. When a player goes, types only it lacked become available again.
  if (changed) ReevaluateAll(s);
}

// A table holding one definition twice under two names reports it once, so the count
// announced is that of distinct identities, which the host can match.
uint32_t DistinctIdentities() {
  std::set<uint32_t> seen;
  for (int32_t i = 1; i < Table().count; ++i) seen.insert(Table().types[i].fileChecksum);
  return uint32_t(seen.size());
}

void JoinerStep(UnitTypeSync& s) {
  // Nothing is sent until the host's first message has arrived, which shows that it is ready to
  // listen.
  if (s.receivedCount == 0) return;
  const int32_t host = Net_GetHostDpid();
  if (s.nextUnit == 0) {
    if (host == -1) return;
    Send(host, kUnitSyncCount, 0, DistinctIdentities());
    s.nextUnit = 1;
  }
  if (s.nextUnit < Table().count) {
    for (int n = 0; n < kUnitSyncUnitsPerFrame && s.nextUnit < Table().count; ++n, ++s.nextUnit) {
      UnitType* type = &Table().types[s.nextUnit];
      Send(host, kUnitSyncUnit, type->fileChecksum, ContentChecksum(type));
    }
    return;
  }
  // Repeated on every step once all types are sent, so a later total makes up for one that was
  // lost.
  Send(host, kUnitSyncAck, 0, s.receivedCount);
}

bool IsComplete(const UnitSyncPlayer& p) {
  // An expected count of 0 means the player has not announced one yet. Any entry sent later makes
  // the player incomplete again until it is acknowledged.
  return p.expected != 0 && p.identities.size() == p.expected && p.sent == p.acknowledged;
}

UnitSyncEntry* EntryOf(const UnitType* type) {
  UnitTypeSync* s = Sync();
  if (!s || !type) return nullptr;
  const auto it = s->entries.find(type->fileChecksum);
  return it == s->entries.end() ? nullptr : &it->second;
}

}  // namespace

int UnitSync_Create(int host) {
  UnitSync_Destroy();
  UnitTypeSync* s = new UnitTypeSync{};
  s->host = host ? 1 : 0;
  for (int32_t i = 1; i < Table().count; ++i) {
    const UnitType& t = Table().types[i];
    const int32_t limit = (t.flags2 & kUnitWacky) ? 0 : -1;
    // Types sharing a checksum fall on one entry, where the last one's limit stands.
    s->entries[t.fileChecksum] = UnitSyncEntry{t.fileChecksum, 0, 1, 0, 0, 0, limit};
  }
  g_gameState->unitTypeSync = s;
  return 1;
}

void UnitSync_Destroy() {
  delete Sync();
  g_gameState->unitTypeSync = nullptr;
}

void UnitSync_Step() {
  UnitTypeSync* s = Sync();
  if (!s) return;
  if (s->host)
    HostStep(*s);
  else
    JoinerStep(*s);
}

// The caller must supply at least 14 bytes, as no length is passed.
void UnitSync_Receive(const uint8_t* message, int sender) {
  UnitTypeSync* s = Sync();
  if (!s || !message || sender < 0 || sender >= kPlayerSlots) return;
  // The sequence number (bytes 2-5) is always 0 and is not read.
  const uint8_t subType = message[1];
  if (subType >= 100) return;
  // Only the host speaks for the session's limits; another joiner's message is not counted.
  if (!s->host && sender != Net_FindHostPlayer()) return;
  // Counted before the content is looked at, so an entry the joiner turns down is still
  // acknowledged and the totals agree.
  ++s->receivedCount;
  const uint32_t a = Bytes_GetU32(message + 6), b = Bytes_GetU32(message + 10);
  if (s->host)
    HostReceive(*s, subType, a, b, sender);
  else
    JoinerReceive(*s, subType, a, b);
}

// Answers 1 on a joiner or without a sync object, whereas the per-player form answers 0 there.
// Records whose slot is gone or no longer human do not hold it up.
int UnitSync_IsComplete() {
  UnitTypeSync* s = Sync();
  if (!s || !s->host) return 1;
  for (const UnitSyncPlayer& p : s->players) {
    const Player* player = PlayerOf(p.dpid);
    if (player && Net_IsHuman(*player) && !IsComplete(p)) return 0;
  }
  return 1;
}

int UnitSync_IsPlayerComplete(int32_t dpid) {
  UnitTypeSync* s = Sync();
  if (!s || !s->host) return 0;
  const Player* player = PlayerOf(dpid);
  if (!player || !Net_IsHuman(*player)) return 1;
  const UnitSyncPlayer* p = RecordOf(*s, dpid);
  // A human without a record is not complete.
  return p && IsComplete(*p);
}

// Describes the first incomplete player only. The text lives in the sync object: the next call
// overwrites it and destroying the object frees it.
const char* UnitSync_StatusText() {
  UnitTypeSync* s = Sync();
  if (!s || !s->host) return nullptr;
  for (const UnitSyncPlayer& p : s->players) {
    if (IsComplete(p)) continue;
    if (p.expected == 0)
      std::snprintf(s->status, sizeof s->status, "No units_expected sent from player");
    else if (p.identities.size() != p.expected)
      std::snprintf(s->status, sizeof s->status, "expected %d units, got %d", int(p.expected), int(p.identities.size()));
    else
      std::snprintf(s->status, sizeof s->status, "packets sent=%d  ackd=%d", int(p.sent), int(p.acknowledged));
    return s->status;
  }
  std::snprintf(s->status, sizeof s->status, "OK");
  return s->status;
}

// The entry is always written, zeroed when the type has none.
int UnitSync_GetEntry(const UnitType* type, UnitSyncEntry* entry) {
  const UnitSyncEntry* e = EntryOf(type);
  *entry = e ? *e : UnitSyncEntry{};
  return e && e->enabled && e->allHave;
}

void UnitSync_SetEnabled(const UnitType* type, int enabled) {
  UnitSyncEntry* e = EntryOf(type);
  // An unchanged value is not announced, which would otherwise cost each player another
  // acknowledgement.
  if (!e || e->enabled == (enabled != 0)) return;
  e->enabled = enabled != 0;
  Announce(*Sync(), *e);
}

void UnitSync_SetLimit(const UnitType* type, int32_t limit) {
  UnitSyncEntry* e = EntryOf(type);
  if (!e || e->limit == limit) return;
  e->limit = limit;
  Announce(*Sync(), *e);
}

// Gives changes in the order they were queued; on 0 the caller's entry is left as it was.
int UnitSync_PopChanged(UnitSyncEntry* entry) {
  UnitTypeSync* s = Sync();
  while (s && !s->pending.empty()) {
    const uint32_t identity = s->pending.front();
    s->pending.pop_front();
    const auto it = s->entries.find(identity);
    if (it == s->entries.end()) continue;
    *entry = it->second;
    return 1;
  }
  return 0;
}

void UnitSync_ApplyAndDestroy() {
  UnitTypeSync* s = Sync();
  if (!s) return;
  // The table must be unprotected before the flags and limits are written, and protected again
  // afterwards.
  UnitType_UnprotectTable();
  for (int32_t i = 1; i < Table().count; ++i) {
    UnitType& t = Table().types[i];
    const auto it = s->entries.find(t.fileChecksum);
    const bool usable = it != s->entries.end() && it->second.enabled && it->second.allHave;
    t.flags = usable ? t.flags | kUnitUsable : t.flags & ~kUnitUsable;
    // A type without an entry ends up unusable with limit 0.
    t.limit = it == s->entries.end() ? 0 : it->second.limit;
  }
  UnitType_ProtectTable();
  UnitSync_Destroy();
}
