#include "net/deroruv.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "foundation/gamestate.h"

namespace {
std::vector<NetMessage> g_outbox;
std::deque<NetMessage> g_inbox;
int32_t g_guaranteed = 0;
int g_failSends = 0;
NetSessionInfo g_session = {};
}  // namespace

int32_t DERORUV_sendpacket(NetContext*, int32_t from, int32_t to, const uint8_t* bytes, int32_t length) {
  if (g_failSends > 0) {
    --g_failSends;
    return kDpErrGeneric;
  }
  g_outbox.push_back({from, to, std::vector<uint8_t>(bytes, bytes + std::max(length, 0)), g_guaranteed});
  return kDpOk;
}

int32_t DERORUV_receivepacket(NetContext* context, uint8_t* buffer, uint32_t* size) {
  if (g_inbox.empty()) return kDpErrNoMessages;
  const NetMessage& m = g_inbox.front();
  if (m.bytes.size() > *size) {
    *size = uint32_t(m.bytes.size());
    return kDpErrBufferTooSmall;
  }
  if (!m.bytes.empty()) std::memcpy(buffer, m.bytes.data(), m.bytes.size());
  *size = uint32_t(m.bytes.size());
  context->senderDpid = m.from;
  context->receiverDpid = m.to;
  g_inbox.pop_front();
  return kDpOk;
}

int32_t DERORUV_guaranteepackets(int32_t flag) {
  const int32_t old = g_guaranteed;
  g_guaranteed = flag;
  return old;
}

int32_t DERORUV_removeplayer(NetContext*, int32_t) { return 1; }
int32_t DERORUV_quitgame(NetContext*) { return 1; }
int32_t DERORUV_uninitmultiplay(NetContext*) { return 1; }

int32_t DERORUV_updategameinfo(NetContext*, const char* name, const char*, uint32_t user1, uint32_t user2,
                               uint32_t user3, uint32_t user4, uint32_t flags) {
  std::memcpy(g_session.name, name, sizeof g_session.name);
  g_session.user[0] = user1;
  g_session.user[1] = user2;
  g_session.user[2] = user3;
  g_session.user[3] = user4;
  g_session.flags = flags;
  ++g_session.updates;
  return 1;
}

std::vector<NetMessage>& Net_Outbox() { return g_outbox; }

void Net_DeliverTo(int32_t from, int32_t to, const uint8_t* bytes, int length) {
  g_inbox.push_back({from, to, std::vector<uint8_t>(bytes, bytes + std::max(length, 0))});
}

void Net_Deliver(int32_t from, const uint8_t* bytes, int length) {
  Net_DeliverTo(from, g_gameState->players[g_gameState->localPlayer % kPlayerSlots].dpid, bytes, length);
}

void Net_FailNextSends(int count) { g_failSends = count; }
NetSessionInfo& Net_SessionInfo() { return g_session; }
