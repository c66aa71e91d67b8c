// One process per player: a host and two joiners meet on loopback and exchange game messages
// through the whole send path (pacing, condenser, wrapper, session service).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/gamestate.h"
#include "net/deroruv.h"
#include "net/pacing.h"
#include "platform/session.h"
#include "tests/support/child.h"
#include "tests/support/session_fixture.h"

namespace {

const uint8_t kApplication[16] = {'p', 'r', 'o', 'c', 'e', 's', 's'};
constexpr uint8_t kStart = 0x08;
constexpr uint8_t kChat = 0x05;

NetContext& Context() { return g_gameState->netContext; }

void Prepare() {
  Fixture_FreshGameState();
  g_sendPacing = 1;
  DERORUV_initmultiplaydefaults(&Context());
  Context().maxPlayers = 10;
  DERORUV_initmultiplay(&Context(), kDpProviderTcpIp, kApplication);
  NetPace_Start(2, 100);
}

struct Received {
  int32_t from;
  std::vector<uint8_t> bytes;
};

// Receives through the paced side until want() holds or 10 s pass.
bool ReceiveUntil(std::vector<Received>* got, const std::function<bool()>& want) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  uint8_t buffer[512];
  while (!want()) {
    if (std::chrono::steady_clock::now() > end) return false;
    uint32_t size = sizeof buffer;
    if (NetPace_Receive(&Context(), buffer, &size) == kDpOk) {
      got->push_back({Context().senderDpid, std::vector<uint8_t>(buffer, buffer + size)});
    } else {
      Sess_WaitForMessage(Context().service, 50);
    }
  }
  return true;
}

std::vector<uint8_t> ChatFrom(int index) {
  std::vector<uint8_t> m(65, 0);
  m[0] = kChat;
  std::snprintf(reinterpret_cast<char*>(m.data() + 1), 64, "from joiner %d", index);
  return m;
}

bool Has(const std::vector<Received>& got, const std::vector<uint8_t>& bytes) {
  for (const Received& r : got)
    if (r.bytes == bytes) return true;
  return false;
}

// A joiner: joins, waits for the start, says who it is, and waits to hear the other joiner.
int Joiner(int index, uint16_t port) {
  Prepare();
  std::snprintf(Context().address, sizeof Context().address, "127.0.0.1:%u", unsigned(port));
  NetSessionEntry entries[20];
  if (DERORUV_getgames(&Context(), entries, 20) != 1) return 10;
  if (DERORUV_joingame(&Context(), entries[0].instance) != 1) return 11;
  int32_t me = 0;
  if (DERORUV_addplayer(&Context(), &me, "Joiner", "joiner", "", 0, kDpProtocolVersion) != 1) return 12;
  std::vector<Received> got;
  if (!ReceiveUntil(&got, [&] { return Has(got, {kStart}); })) return 13;
  const std::vector<uint8_t> mine = ChatFrom(index);
  if (NetPace_QueueBroadcast(me, mine.data(), int(mine.size())) != 1 || NetPace_PumpQueues(1) != 1) return 14;
  if (!ReceiveUntil(&got, [&] { return Has(got, ChatFrom(3 - index)); })) return 15;
  return 0;
}

struct SessionProcesses : ::testing::Test {
  ChildProcess joiners[2] = {Fixture_StartChild(30, [](uint32_t port) { return Joiner(1, uint16_t(port)); }),
                             Fixture_StartChild(30, [](uint32_t port) { return Joiner(2, uint16_t(port)); })};
  // Whatever the test found, the joiners end and the session closes.
  void TearDown() override {
    for (ChildProcess& c : joiners) Fixture_WaitChild(&c);
    DERORUV_uninitmultiplay(&Context());
  }
};

TEST_F(SessionProcesses, AHostAndTwoJoinersInTheirOwnProcessesExchangeMessages) {
  Prepare();
  std::strcpy(Context().address, "127.0.0.1:0");
  ASSERT_EQ(DERORUV_createnewgame(&Context(), "Threeway", "", 0, 0, 0, 0), 1);
  int32_t host = 0;
  ASSERT_EQ(DERORUV_addplayer(&Context(), &host, "Host", "host", "", 0, kDpProtocolVersion), 1);
  for (ChildProcess& c : joiners) Fixture_SendToChild(&c, Sess_GetPort(Context().service));
  // Both joiners' players are announced, with rising ids.
  std::vector<Received> got;
  ASSERT_TRUE(ReceiveUntil(&got, [&] { return got.size() >= 2; }));
  std::vector<int32_t> joined;
  for (const Received& r : got) {
    EXPECT_EQ(r.from, 0);
    ASSERT_GE(r.bytes.size(), 16u);
    EXPECT_EQ(Bytes_GetU32(r.bytes.data()), kDpSysCreatePlayer);
    joined.push_back(Bytes_GetS32(r.bytes.data() + 8));
  }
  EXPECT_GT(joined[0], host);
  EXPECT_GT(joined[1], joined[0]);
  const uint8_t start[1] = {kStart};
  ASSERT_EQ(NetPace_QueueBroadcast(host, start, 1), 1);
  ASSERT_EQ(NetPace_PumpQueues(1), 1);
  // The host hears both joiners' chat lines, each from its own player.
  ASSERT_TRUE(ReceiveUntil(&got, [&] { return Has(got, ChatFrom(1)) && Has(got, ChatFrom(2)); }));
  for (const Received& r : got) {
    if (!r.bytes.empty() && r.bytes[0] == kChat) {
      EXPECT_TRUE(r.from == joined[0] || r.from == joined[1]);
    }
  }
  for (ChildProcess& c : joiners) EXPECT_EQ(Fixture_WaitChild(&c), 0);
}

}  // namespace
