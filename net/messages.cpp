#include "net/messages.h"

#include <deque>

#include "foundation/gamestate.h"
#include "net/session.h"
#include "session/tick.h"
#include "world/features.h"

namespace {
std::vector<NetMessage> g_outbox;
std::deque<NetMessage> g_inbox;

constexpr size_t kSpeedMessageLength = 3;

bool IsNetworkGame() { return (g_gameState->networkFlags & kNetFlagNetworkGame) != 0; }

void Dispatch(const NetMessage& m) {
  if (m.bytes.empty()) return;
  if (m.bytes[0] == kMsgFeature) {
    Feature_ReceiveMessage(m.from, m.bytes.data(), int(m.bytes.size()));
  } else if (m.bytes[0] == kMsgGameSpeed) {
    // Speed and pause change every machine's game: only a playing member of the session may
    // ask for it, never a watcher, a local slot or a stranger.
    if (m.bytes.size() != kSpeedMessageLength || !Net_IsPlayingRemote(m.from)) return;
    Game_ApplySpeedMessage(m.bytes.data());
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

std::vector<NetMessage>& Net_Outbox() { return g_outbox; }

void Net_Deliver(int32_t from, const uint8_t* bytes, int length) {
  g_inbox.push_back({from, -1, std::vector<uint8_t>(bytes, bytes + length)});
}
