/*
 * Takes one machine through the steps into a session, from a chosen or lobby-given address to a
 * player in a slot, using sockets on 127.0.0.1. The steps share g_gameState: Choose leaves a
 * compound address in its connect block, Net_InitConnection carries that over to netContext, and
 * the results show in players and playerCount. Order matters, since the connection must be
 * initialised before a session is created, and Net_AddPlayer needs the dpid that
 * Net_AddLocalPlayer obtained. A lobby launch starts from the KELVANE_LOBBY environment variable
 * instead of from Choose.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/bytes.h"
#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "net/connectscreens.h"
#include "net/deroruv.h"
#include "net/online.h"
#include "net/pacing.h"
#include "net/session.h"
#include "platform/session.h"
#include "session/campaign.h"
#include "tests/support/session_fixture.h"
#include "world/player.h"

namespace {

const uint8_t kApp[16] = {0x61, 0x62};

// The connection steps of the session over our loopback service.
class Connection : public ::testing::Test {
 protected:
  void SetUp() override {
    Fixture_FreshGameState();
    FakeClock_Install();
    Online_GetConfig() = {};
    Player_ResetAll();
    // Version 3.1 and the 800 by 600 display come back later in the player's info and in the
    // session's description, so the expected values there depend on these lines.
    g_gameState->header.versionMajor = 3;
    g_gameState->header.versionMinor = 1;
    Env_SetDisplaySize(800, 600);
  }
  void TearDown() override {
    // The variable belongs to the whole process; left set, it would make the next test's
    // Net_InitLobbiedLaunch see a lobby.
    unsetenv("KELVANE_LOBBY");
    NetGui_FreeConnection();
    DERORUV_uninitmultiplay(&g_gameState->netContext);
    Online_GetConfig() = {};
    FakeClock_Remove();
  }
  NetContext* C() { return &g_gameState->netContext; }
  // The chosen connection: the provider and, for TCP/IP, an address.
  void Choose(const uint8_t provider[16], const char* address) {
    DERORUV_initmultiplay(C(), provider, kApp);
    NetAddressElement e[2] = {};
    std::memcpy(e[0].kind, kDpAddressProvider, 16);
    e[0].size = 16;
    e[0].data = provider;
    std::memcpy(e[1].kind, kDpAddressINet, 16);
    // The terminating zero counts as data, so an empty address still makes an element, of one
    // byte.
    e[1].size = uint32_t(std::strlen(address) + 1);
    e[1].data = address;
    uint32_t size = 0;
    // A null buffer only asks for the size, hence the error code is the expected answer; the
    // second call below fills the block.
    ASSERT_EQ(DERORUV_createcompoundaddress(C(), e, 2, nullptr, &size), kDpErrBufferTooSmall);
    NetConnectState& s = g_gameState->connect;
    // Releases the address of an earlier Choose, since a test may choose twice, before the pointer
    // is overwritten.
    NetGui_FreeConnection();
    s.connectionAddress = static_cast<uint8_t*>(std::malloc(size));
    s.connectionAddressSize = size;
    ASSERT_EQ(DERORUV_createcompoundaddress(C(), e, 2, s.connectionAddress, &size), kDpOk);
    std::memcpy(s.connectionProvider, provider, 16);
  }
  Player& Local() { return g_gameState->players[0]; }
};

TEST_F(Connection, OnlyATcpIpConnectionIsInitialised) {
  // The address is built as well-formed as the TCP/IP one, so the refusal comes from the provider.
  Choose(kDpProviderIpx, "");
  EXPECT_EQ(Net_InitConnection(), 0);
  Choose(kDpProviderTcpIp, "127.0.0.1:47333");
  EXPECT_EQ(Net_InitConnection(), 1);
  EXPECT_STREQ(C()->address, "127.0.0.1:47333");
  EXPECT_EQ(C()->maxPlayers, 10);
  EXPECT_EQ(C()->enumTimeout, 1500);
}

TEST_F(Connection, TheHostCreatesTheSessionAndItsPlayer) {
  // Port 0 lets the system pick a free port, which is why the search further down asks
  // Sess_GetPort for the real one.
  Choose(kDpProviderTcpIp, "127.0.0.1:0");
  ASSERT_EQ(Net_InitConnection(), 1);
  std::strcpy(g_gameState->gameName, "Grimfen");
  std::strcpy(g_gameState->nickname, "Quillon");
  std::strcpy(g_gameState->sessionPassword, "reed");
  // The start of the player's info holds the map name as text; it returns as the second half of
  // the session's listed name.
  std::strcpy(reinterpret_cast<char*>(Local().info), "saltmarsh");
  // A stale count, to show that creating a session sets it back to 0.
  g_gameState->playerCount = 5;
  ASSERT_EQ(Net_CreateSession(), 1);
  EXPECT_EQ(g_gameState->playerCount, 0);
  ASSERT_EQ(Net_AddLocalPlayer(0, kControllerHuman), 1);
  const Player& p = Local();
  EXPECT_NE(p.dpid, -1);
  EXPECT_EQ(p.controller, kControllerHuman);
  EXPECT_NE(Player_GetInfoWord(&p, kNetInfoFlags) & kNetInfoHostBit, 0);  // the first slot with it keeps it
  EXPECT_EQ(p.info[kNetInfoLogo], kNoLogo);
  EXPECT_EQ(Player_GetInfoWord(&p, kNetInfoUnitsPerPlayer), 100);
  EXPECT_EQ(Player_GetInfoWord(&p, 139), 800);
  EXPECT_EQ(Player_GetInfoWord(&p, 141), 600);
  EXPECT_EQ(p.info[kNetInfoVersion], 3);
  EXPECT_EQ(p.info[kNetInfoVersion + 1], 1);
  EXPECT_NE(Player_GetInfoWord(&p, kNetInfoPasswordWord) & kNetInfoPasswordBit, 0);
  // Adding the local player only obtains a dpid and fills in the info; this call puts the player
  // into use and counts it.
  Net_AddPlayer(p.dpid);
  EXPECT_TRUE(Local().inUse);
  EXPECT_STREQ(Local().name, "Quillon");
  EXPECT_EQ(g_gameState->playerCount, 1);
  // What another machine sees: the game and map names padded, and our version.
  std::vector<SessDesc> found;
  ASSERT_EQ(Sess_Enumerate("127.0.0.1:" + std::to_string(Sess_GetPort(C()->service)), kApp, 2000, &found, nullptr),
            SESS_OK);
  ASSERT_EQ(found.size(), 1u);
  // The game name is padded to 16 characters and the map name to 15: 7 letters and 9 spaces, then
  // 9 letters and 6 spaces.
  EXPECT_EQ(found[0].name, "Grimfen         saltmarsh      ");
  // The upper half holds the major version in its low byte and the minor in its high byte: 3 + 256
  // = 259 for 3.1.
  EXPECT_EQ(found[0].user[3] >> 16, 3u | 1u << 8);
  // The units per player come with the player, after the session was described.
  EXPECT_EQ(found[0].user[3] & 0xFFFF, 0u);
  // The player's data carries the session password for the host to check.
  SessPlayer seen;
  ASSERT_EQ(Sess_GetPlayer(C()->service, p.dpid, &seen), SESS_OK);
  ASSERT_EQ(seen.data.size(), size_t(kDpPlayerDataSize));
  // The password sits at the start of the block and the protocol version at byte 19.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(seen.data.data())), "reed");
  EXPECT_EQ(Bytes_GetU16(seen.data.data() + 19), kDpProtocolVersion);
}

TEST_F(Connection, AComputerPlayerIsNamedAfterTheLocalPlayer) {
  Choose(kDpProviderTcpIp, "127.0.0.1:0");
  ASSERT_EQ(Net_InitConnection(), 1);
  std::strcpy(g_gameState->nickname, "Quillon");
  ASSERT_EQ(Net_CreateSession(), 1);
  ASSERT_EQ(Net_AddLocalPlayer(0, kControllerHuman), 1);
  Net_AddPlayer(Local().dpid);
  ASSERT_EQ(Net_AddLocalPlayer(1, kControllerComputer), 1);
  const Player& computer = g_gameState->players[1];
  // The human in slot 0 already holds the host bit, so the second player on the same machine does
  // not get it.
  EXPECT_EQ(Player_GetInfoWord(&computer, kNetInfoFlags) & kNetInfoHostBit, 0);
  SessPlayer seen;
  ASSERT_EQ(Sess_GetPlayer(C()->service, computer.dpid, &seen), SESS_OK);
  EXPECT_EQ(seen.longName, "AI:Quillon");
}

TEST_F(Connection, APlayerTheSessionRefusesLeavesTheSlotFree) {
  // No session is open: the player cannot be created.
  Choose(kDpProviderTcpIp, "127.0.0.1:0");
  // The failure is reported on stderr as well as by the return value, so the text is caught for
  // the checks below.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Net_AddLocalPlayer(0, kControllerHuman), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  // The failed attempt must not leave the requested controller behind, or the slot would look
  // taken.
  EXPECT_EQ(Local().controller, kControllerNone);
  EXPECT_NE(said.find("Direct Play failed to add new player."), std::string::npos) << said;
  EXPECT_NE(said.find("re-join the game session."), std::string::npos) << said;
  EXPECT_EQ(Net_AddLocalPlayer(10, kControllerHuman), 0);
}

TEST_F(Connection, JoiningNeedsTheLocalSlotAndAnAnsweringSession) {
  Choose(kDpProviderTcpIp, "127.0.0.1:0");
  ASSERT_EQ(Net_InitConnection(), 1);
  const uint8_t none[16] = {};
  EXPECT_EQ(Net_JoinGame(none, 1), 0);  // not the local slot
  EXPECT_EQ(Net_JoinGame(none, 0), 0);  // nothing answers
  // Neither refusal may mark the slot as used.
  EXPECT_FALSE(Local().inUse);
}

TEST_F(Connection, ALobbyLaunchNamesTheGameOnce) {
  EXPECT_EQ(Net_InitLobbiedLaunch(), 0);  // not started by a lobby
  setenv("KELVANE_LOBBY", "join 127.0.0.1:47334", 1);
  std::strcpy(Online_GetConfig().gameName, "Saltwater");  // 9 characters: no time suffix
  ASSERT_EQ(Net_InitLobbiedLaunch(), 1);
  EXPECT_STREQ(g_gameState->gameName, "Saltwater");
  EXPECT_EQ(Campaign_GetGameType(), kGameTypeMultiplayer);
  EXPECT_EQ(C()->maxPlayers, 10);
  // A marker value: a second run of the launch would put "Saltwater" back over it.
  std::strcpy(g_gameState->gameName, "kept");
  EXPECT_EQ(Net_InitLobbiedLaunch(), 1);  // settings held: nothing is done again
  EXPECT_STREQ(g_gameState->gameName, "kept");

  // Drops the lobby settings held in the context, so that the next call does its work again; the
  // environment variable is still set.
  DERORUV_uninitmultiplay(C());
  Online_GetConfig() = {};
  // With the game name cleared from the config, the name is built from the player's: 3 letters, an
  // underscore and 6 digits make 10.
  std::strcpy(Online_GetConfig().playerName, "Fen");
  ASSERT_EQ(Net_InitLobbiedLaunch(), 1);
  const std::string name = g_gameState->gameName;
  ASSERT_EQ(name.size(), 10u) << name;  // "Fen" and "_hhmmss"
  EXPECT_EQ(name.substr(0, 4), "Fen_");
  for (char c : name.substr(4)) EXPECT_TRUE(c >= '0' && c <= '9') << name;
}

}  // namespace

namespace {

TEST_F(Connection, ALobbyThatAsksToCreateMakesThisMachineTheHost) {
  setenv("KELVANE_LOBBY", "host 127.0.0.1:0", 1);
  ASSERT_EQ(Net_InitLobbiedLaunch(), 1);
  std::strcpy(g_gameState->nickname, "Quillon");
  const uint8_t none[16] = {};
  // The lobby's "host" turns the join into a creation. The same call also adds the local player,
  // which takes separate calls when a session is created by hand.
  ASSERT_EQ(Net_JoinGame(none, 0), 1);
  ASSERT_NE(C()->service, nullptr);
  EXPECT_TRUE(Sess_IsHost(C()->service));
  const Player& p = Local();
  EXPECT_TRUE(p.inUse);
  EXPECT_NE(Player_GetInfoWord(&p, kNetInfoFlags) & kNetInfoHostBit, 0);
  EXPECT_STREQ(p.name, "Quillon");
  EXPECT_EQ(g_gameState->playerCount, 1);
}

}  // namespace
