#include "net/messages.h"

#include <cstring>
#include <deque>

#include "foundation/bytes.h"
#include "foundation/gamestate.h"
#include "net/session.h"
#include "session/tick.h"
#include "world/player.h"
#include "world/unitdamage.h"
#include "world/units.h"
#include "world/construction.h"
#include "world/unitupdate.h"
#include "world/features.h"
#include "world/projectiles.h"
#include "world/unitdeath.h"

namespace {
std::vector<NetMessage> g_outbox;
std::deque<NetMessage> g_inbox;

constexpr size_t kSpeedMessageLength = 3;

bool IsNetworkGame() { return (g_gameState->networkFlags & kNetFlagNetworkGame) != 0; }

// A chat line for the local human player; the 64-byte text field has no end when it is full.
void ReceiveChat(const NetMessage& m) {
  if (m.bytes.size() != kChatMessageLength) return;
  const Player* local = &g_gameState->players[g_gameState->localPlayer % kPlayerSlots];
  if (local->controller != kControllerHuman) return;
  char text[kMessageTextSize + 1] = {};
  std::memcpy(text, m.bytes.data() + 1, kMessageTextSize);
  const int sender = Player_FromWire(m.from, m.from, true);
  Player_AddMessage(text, 8, 0, sender < 0 ? kNoPlayer : sender);
}

void SendGive(int32_t kind, int giverIndex, int receiverIndex, float amount) {
  if (giverIndex < 0 || giverIndex >= kPlayerSlots || receiverIndex < 0 || receiverIndex >= kPlayerSlots) return;
  const Player& giver = g_gameState->players[giverIndex];
  const Player& receiver = g_gameState->players[receiverIndex];
  if (!giver.inUse || !receiver.inUse) return;
  uint8_t m[kShareResourceLength] = {kMsgShareResource};
  uint32_t bits;
  std::memcpy(&bits, &amount, sizeof bits);
  const uint32_t words[4] = {uint32_t(kind), uint32_t(giver.dpid), uint32_t(receiver.dpid), bits};
  for (int w = 0; w < 4; ++w)
    for (int b = 0; b < 4; ++b) m[1 + 4 * w + b] = uint8_t(words[w] >> (8 * b));
  Net_SendToPlayer(giver.dpid, receiver.dpid, m, sizeof m);
}

void Dispatch(const NetMessage& m) {
  if (m.bytes.empty()) return;
  const uint8_t* bytes = m.bytes.data();
  const int length = int(m.bytes.size());
  switch (bytes[0]) {
    case kMsgChat: ReceiveChat(m); return;
    case kMsgUnitCreated: {
      const int sender = Player_FromWire(m.from, m.from, true);
      if (sender >= 0) Unit_CreateFromMessage(uint8_t(sender), bytes, length);
      return;
    }
    case kMsgTransport:
    case kMsgActivity: {
      const int sender = Player_FromWire(m.from, m.from, true);
      if (sender < 0) return;
      if (bytes[0] == kMsgTransport) Unit_ApplyAttachMessage(bytes, length, sender);
      else Unit_ReceiveActivityMessage(bytes, length, sender);
      return;
    }
    case kMsgDamage: Unit_ReceiveDamageMessage(m.from, bytes, length); return;
    case kMsgUnitKilled: Unit_ReceiveDeath(m.from, bytes, length); return;
    case kMsgFire: Weapon_ReceiveFireMessage(m.from, bytes, length); return;
    case kMsgDetonation: Weapon_ReceiveImpactMessage(m.from, bytes, length); return;
    case kMsgFeature: Feature_ReceiveMessage(m.from, bytes, length); return;
    case kMsgUnitBuilt: BuildMenu_ReceiveFinished(m.from, bytes, length); return;
    case kMsgUnitCaptured: Unit_ReceiveCapture(m.from, bytes, length); return;
    case kMsgShareResource: Player_ReceiveShareResource(bytes, length, m.from); return;
    case kMsgGameSpeed:
      // Speed and pause change every machine's game: only a playing member of the session may
      // ask for it, never a watcher, a local slot or a stranger.
      if (m.bytes.size() != kSpeedMessageLength || !Net_IsPlayingRemote(m.from)) return;
      Game_ApplySpeedMessage(bytes);
      return;
    default: return;
  }
}
}  // namespace

int Net_SendToAll(int32_t from, const uint8_t* bytes, int length) {
  if (!Net_IsSendingLocal(from)) return 0;
  if (!IsNetworkGame()) return 1;
  g_outbox.push_back({from, -1, std::vector<uint8_t>(bytes, bytes + length)});
  return 1;
}

int Net_SendToPlayer(int32_t from, int32_t to, const uint8_t* bytes, int length) {
  if (!IsNetworkGame() || !Net_IsSendingLocal(from) || !Net_IsPlayingRemote(to)) return 0;
  g_outbox.push_back({from, to, std::vector<uint8_t>(bytes, bytes + length)});
  return 1;
}

void Net_SendGiveEnergy(int giverIndex, int receiverIndex, float amount) {
  SendGive(kShareEnergy, giverIndex, receiverIndex, amount);
}
void Net_SendGiveMetal(int giverIndex, int receiverIndex, float amount) {
  SendGive(kShareMetal, giverIndex, receiverIndex, amount);
}

void Net_SendChat(const char* text) {
  for (int i = 0; i < kPlayerSlots; ++i) {
    const Player& p = g_gameState->players[i];
    if (p.controller != kControllerHuman) continue;
    uint8_t m[kChatMessageLength] = {kMsgChat};
    // A text of 64 characters fills the field and has no end on the wire.
    std::memcpy(m + 1, text, strnlen(text, kMessageTextSize));
    Net_SendToAll(p.dpid, m, sizeof m);
    return;
  }
}

void Net_SendUnitCreated(const Unit* unit) {
  if (!unit->owner) return;
  uint8_t m[kUnitCreatedLength] = {kMsgUnitCreated};
  Bytes_PutU16(m + 1, unit->typeIndex);
  Bytes_PutU16(m + 3, unit->unitNumber);
  Bytes_PutU32(m + 5, uint32_t(unit->position.x));
  Bytes_PutU32(m + 9, uint32_t(unit->position.y));
  Bytes_PutU32(m + 13, uint32_t(unit->position.z));
  for (int i = 0; i < 3; ++i) Bytes_PutU16(m + 17 + 2 * i, unit->angles[i]);
  Net_SendToAll(unit->owner->dpid, m, sizeof m);
}

void Net_SendUnitBuilt(const Unit* builder, const Unit* unit) {
  if (!unit->owner) return;
  uint8_t m[kUnitBuiltLength] = {kMsgUnitBuilt};
  Bytes_PutU16(m + 1, unit->unitNumber);
  Bytes_PutU16(m + 3, builder->unitNumber);
  Net_SendToAll(unit->owner->dpid, m, sizeof m);
}

void Net_SendScriptCallByName(const Unit*, const char*, int32_t, int32_t, int32_t) {}

int Net_ProcessMessages() {
  if (!IsNetworkGame()) return 0;
  int count = 0;
  while (!g_inbox.empty()) {
    NetMessage m = std::move(g_inbox.front());
    g_inbox.pop_front();
    ++count;
    Dispatch(m);
  }
  return count;
}

uint32_t Net_MessageLength(uint8_t type) {
  static constexpr uint8_t kLengths[] = {0,  0,  13, 3,  0,  65, 1, 1, 1,  23, 7, 9,  11, 36, 14,  6,  22, 4,  5,  18, 24, 1,  17,
                                         2,  2,  3,  14, 6,  5,  9, 2, 5,  186, 10, 6, 14, 6,  5,  41, 0,  58, 3,  2,  0,  0};
  return type < sizeof kLengths ? kLengths[type] : 0;
}

std::vector<NetMessage>& Net_Outbox() { return g_outbox; }

void Net_Deliver(int32_t from, const uint8_t* bytes, int length) {
  g_inbox.push_back({from, -1, std::vector<uint8_t>(bytes, bytes + length)});
}
