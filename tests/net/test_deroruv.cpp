#include "net/deroruv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>

#include "foundation/bytes.h"
#include "platform/session.h"
#include "tests/support/udp_peer.h"

namespace {

const uint8_t kApp[16] = {0x11, 0x22, 0x33};

// One machine's wrapper context, opened on the TCP/IP provider.
struct Machine {
  NetContext c{};
  Machine() {
    DERORUV_initmultiplaydefaults(&c);
    // This limit is published with a created session and is what the joiner later reads as
    // entries[0].maxPlayers.
    c.maxPlayers = 10;
    uint8_t guids[4][16];
    NetConnection connections[4];
    char text[4 * 128] = {};
    // The names are written 128 bytes apart, so the name of connection i starts at text + 128 * i.
    EXPECT_EQ(DERORUV_getconnections(&c, guids, connections, text, 4, kApp), 1);
    // TCP/IP first; IPX, modem and serial are listed but cannot connect on our service.
    EXPECT_EQ(c.connectionCount, 4);
    EXPECT_STREQ(text, "TCP/IP");
    EXPECT_STREQ(text + 128, "IPX");
    EXPECT_STREQ(text + 256, "Modem");
    EXPECT_STREQ(text + 384, "Serial");
    EXPECT_EQ(std::memcmp(guids[0], kDpProviderTcpIp, 16), 0);
    EXPECT_EQ(std::memcmp(guids[3], kDpProviderSerial, 16), 0);
    EXPECT_EQ(DERORUV_initmultiplay(&c, guids[0], kApp), 1);
    // The three refusals come first on purpose of the check: they must leave the context fit to
    // accept the TCP/IP connection afterwards.
    for (int i = 1; i < 4; ++i) EXPECT_EQ(DERORUV_initconnection(&c, connections[i].data, connections[i].size), 0) << i;
    EXPECT_EQ(DERORUV_initconnection(&c, connections[0].data, connections[0].size), 1);
    // Each connection's data is allocated for the caller, who has to free it.
    for (NetConnection& connection : connections) std::free(connection.data);
  }
  // Runs even when a failed ASSERT ends a test early, so no open session outlives its test.
  ~Machine() { DERORUV_uninitmultiplay(&c); }
  // Waits for and takes the next message; its result code.
  int32_t Take(uint8_t* buffer, uint32_t* size) {
    // The wait's own result is not needed: if nothing came in time, the receive returns
    // kDpErrNoMessages. The size is the buffer's capacity on entry and the message's length on
    // return, so callers set it again before each call.
    Sess_WaitForMessage(c.service, 3000);
    return DERORUV_receivepacket(&c, buffer, size);
  }
};

struct Wrapper : ::testing::Test {
  Machine host, joiner;
  int32_t hostPlayer = 0, joinerPlayer = 0;
  void Open() {
    // The host takes whatever port is free; the joiner's address is then made from the port
    // actually opened.
    std::strcpy(host.c.address, "127.0.0.1:0");
    // The four user values 1 to 4 travel with the description, so user[2] reads 3 in the listing.
    ASSERT_EQ(DERORUV_createnewgame(&host.c, "Quillmoor", "", 1, 2, 3, 4), 1);
    std::string at = "127.0.0.1:" + std::to_string(Sess_GetPort(host.c.service));
    std::strcpy(joiner.c.address, at.c_str());
    NetSessionEntry entries[20];
    ASSERT_EQ(DERORUV_getgames(&joiner.c, entries, 20), 1);
    EXPECT_STREQ(entries[0].name, "Quillmoor");
    EXPECT_EQ(entries[0].user[2], 3u);
    EXPECT_EQ(entries[0].maxPlayers, 10u);
    // The instance from the listing selects the session, so getgames has to come before joingame.
    ASSERT_EQ(DERORUV_joingame(&joiner.c, entries[0].instance), 1);
    EXPECT_STREQ(joiner.c.gameName, "Quillmoor");
    EXPECT_EQ(std::memcmp(joiner.c.sessionDesc + kDpDescInstance, host.c.sessionDesc + kDpDescInstance, 16), 0);
    // The host's player is added while the joiner still has none. Later tests rely on the joiner
    // having no message waiting after Open, while the host has exactly the joiner's arrival.
    ASSERT_EQ(DERORUV_addplayer(&host.c, &hostPlayer, "Host Long", "host", "", 0, 80), 1);
    ASSERT_EQ(DERORUV_addplayer(&joiner.c, &joinerPlayer, "Joiner Long", "joiner", "secret", 0, 80), 1);
  }
};

TEST_F(Wrapper, ANewPlayerReachesTheHostAsASystemMessageWithItsPlayerData) {
  Open();
  uint8_t buffer[256];
  uint32_t size = sizeof buffer;
  ASSERT_EQ(host.Take(buffer, &size), kDpOk);
  // Sender 0 marks a message from the session itself; it is addressed to the player on the
  // receiving machine.
  EXPECT_EQ(host.c.senderDpid, 0);
  EXPECT_EQ(host.c.receiverDpid, hostPlayer);
  // The message is a fixed header followed by the whole player data block, whose length is
  // repeated at byte 12.
  ASSERT_EQ(size, uint32_t(kDpSysDataOffset + kDpPlayerDataSize));
  EXPECT_EQ(Bytes_GetU32(buffer), kDpSysCreatePlayer);
  EXPECT_EQ(Bytes_GetS32(buffer + 8), joinerPlayer);
  EXPECT_EQ(Bytes_GetU32(buffer + 12), uint32_t(kDpPlayerDataSize));
  const uint8_t* data = buffer + kDpSysDataOffset;
  EXPECT_STREQ(reinterpret_cast<const char*>(data), "secret");
  EXPECT_EQ(data[16], 0);
  EXPECT_EQ(Bytes_GetU16(data + 17), 0);
  // The 80 is the last argument of addplayer in Open, carried at byte 19 of the player data.
  EXPECT_EQ(Bytes_GetU16(data + 19), 80);
}

TEST_F(Wrapper, AMessageTooBigForTheBufferWaitsForALargerOne) {
  Open();
  uint8_t buffer[64];
  uint32_t size = sizeof buffer;
  host.Take(buffer, &size);  // the joiner's arrival
  const uint8_t chat[10] = {0x05, 'h', 'e', 'l', 'l', 'o'};
  ASSERT_EQ(DERORUV_sendpacket(&joiner.c, joinerPlayer, hostPlayer, chat, 10), kDpOk);
  // Four bytes cannot hold the ten of the chat message. The call must fail, report the needed 10
  // and leave the message in the queue.
  size = 4;
  ASSERT_EQ(host.Take(buffer, &size), kDpErrBufferTooSmall);
  EXPECT_EQ(size, 10u);
  size = sizeof buffer;
  // No wait is needed for the second try, as the message has already arrived.
  ASSERT_EQ(DERORUV_receivepacket(&host.c, buffer, &size), kDpOk);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(std::memcmp(buffer, chat, 10), 0);
  EXPECT_EQ(host.c.senderDpid, joinerPlayer);
  EXPECT_EQ(host.c.receiverDpid, hostPlayer);
  // The successful receive removed the message, so it is delivered only once.
  EXPECT_EQ(DERORUV_receivepacket(&host.c, buffer, &size), kDpErrNoMessages);
}

TEST_F(Wrapper, NamesAndTheSessionDescriptionTravel) {
  Open();
  uint8_t buffer[256];
  uint32_t size = sizeof buffer;
  // Takes the joiner's arrival out of the way, or it would be read in place of the name change.
  host.Take(buffer, &size);
  // The structure begins with its own size and has the short name before the long one; the system
  // message carries the long name first.
  const NetPlayerName name = {sizeof(NetPlayerName), 0, "newshort", "New Long Name"};
  ASSERT_EQ(DERORUV_setplayername(&joiner.c, joinerPlayer, &name, 0), kDpOk);
  size = sizeof buffer;
  ASSERT_EQ(host.Take(buffer, &size), kDpOk);
  ASSERT_EQ(Bytes_GetU32(buffer), kDpSysPlayerName);
  EXPECT_STREQ(reinterpret_cast<char*>(buffer + kDpSysDataOffset), "New Long Name");
  EXPECT_STREQ(reinterpret_cast<char*>(buffer + kDpSysShortNameOffset), "newshort");
  ASSERT_EQ(DERORUV_updategameinfo(&host.c, "Renamed", "", 9, 8, 7, 6, kDpSessionJoinDisabled), 1);
  // Only the host may change the description, so the joiner's attempt fails and "Mine" goes
  // nowhere.
  EXPECT_EQ(DERORUV_updategameinfo(&joiner.c, "Mine", "", 0, 0, 0, 0, 0), 0);
  size = sizeof buffer;
  ASSERT_EQ(joiner.Take(buffer, &size), kDpOk);
  ASSERT_EQ(Bytes_GetU32(buffer), kDpSysSessionDesc);
  // The description follows the 32-bit message type, hence the offset of 4. The first user value
  // is now 9 instead of 1.
  EXPECT_EQ(Bytes_GetU32(buffer + 4 + kDpDescFlags), kDpSessionJoinDisabled);
  EXPECT_EQ(Bytes_GetU32(buffer + 4 + kDpDescUser), 9u);
  // A join-disabled session is no longer listed.
  NetSessionEntry entries[20];
  EXPECT_EQ(DERORUV_getgames(&joiner.c, entries, 20), 0);
  // getplayername asks for the size first.
  uint32_t need = 0;
  ASSERT_EQ(DERORUV_getplayername(&host.c, joinerPlayer, nullptr, &need), kDpErrBufferTooSmall);
  std::vector<uint8_t> block(need);
  ASSERT_EQ(DERORUV_getplayername(&host.c, joinerPlayer, block.data(), &need), kDpOk);
  NetPlayerName got;
  std::memcpy(&got, block.data(), sizeof got);
  EXPECT_STREQ(got.longName, "New Long Name");
}

TEST_F(Wrapper, APlayerThatLeavesIsAnnounced) {
  Open();
  uint8_t buffer[256];
  uint32_t size = sizeof buffer;
  host.Take(buffer, &size);
  ASSERT_EQ(DERORUV_removeplayer(&joiner.c, joinerPlayer), 1);
  // A machine can remove its own player but not one that belongs to another machine.
  EXPECT_EQ(DERORUV_removeplayer(&joiner.c, hostPlayer), 0);
  size = sizeof buffer;
  ASSERT_EQ(host.Take(buffer, &size), kDpOk);
  EXPECT_EQ(Bytes_GetU32(buffer), kDpSysDestroyPlayer);
  EXPECT_EQ(Bytes_GetU32(buffer + 4), kDpPlayerTypePlayer);
  EXPECT_EQ(Bytes_GetS32(buffer + 8), joinerPlayer);
  EXPECT_EQ(DERORUV_quitgame(&joiner.c), 1);
  // There is no session left to quit, so this returns 0; a context without an interface returns 1
  // instead, as a later test shows.
  EXPECT_EQ(DERORUV_quitgame(&joiner.c), 0);
}

// A third machine joins; when the creator quits, the other two carry on with the same player
// ids and each hears the creator's player destroyed.
TEST_F(Wrapper, TheOthersCarryOnWhenTheCreatorQuits) {
  // The third machine joins after Open and adds its player last, so the creator's departure is the
  // first message it gets.
  Open();
  Machine third;
  std::strcpy(third.c.address, joiner.c.address);
  NetSessionEntry entries[20];
  ASSERT_EQ(DERORUV_getgames(&third.c, entries, 20), 1);
  ASSERT_EQ(DERORUV_joingame(&third.c, entries[0].instance), 1);
  int32_t thirdPlayer = 0;
  ASSERT_EQ(DERORUV_addplayer(&third.c, &thirdPlayer, "Third Long", "third", "", 0, 80), 1);
  uint8_t buffer[256];
  uint32_t size = sizeof buffer;
  // The joiner hears of the third machine's player before anything else comes.
  ASSERT_EQ(joiner.Take(buffer, &size), kDpOk);
  EXPECT_EQ(Bytes_GetU32(buffer), kDpSysCreatePlayer);
  EXPECT_EQ(Bytes_GetS32(buffer + 8), thirdPlayer);
  ASSERT_EQ(DERORUV_quitgame(&host.c), 1);
  // Both remaining machines must hear of it, and the destroyed player's id is the one it had all
  // along.
  for (Machine* m : {&joiner, &third}) {
    size = sizeof buffer;
    ASSERT_EQ(m->Take(buffer, &size), kDpOk);
    EXPECT_EQ(m->c.senderDpid, 0);
    EXPECT_EQ(Bytes_GetU32(buffer), kDpSysDestroyPlayer);
    EXPECT_EQ(Bytes_GetS32(buffer + 8), hostPlayer);
  }
  const uint8_t hello[3] = {'h', 'e', 'y'};
  // Sent with the creator gone, so delivery no longer depends on its machine.
  ASSERT_EQ(DERORUV_sendpacket(&joiner.c, joinerPlayer, thirdPlayer, hello, 3), kDpOk);
  // Addressed to 0, which means everyone. The joiner still sees its own player id as the receiver,
  // as the table below expects. The lengths differ, 3 bytes and 2, so the two messages cannot be
  // confused.
  ASSERT_EQ(DERORUV_sendpacket(&third.c, thirdPlayer, 0, hello, 2), kDpOk);
  for (auto [m, from, to, length] : {std::tuple{&third, joinerPlayer, thirdPlayer, 3u}, std::tuple{&joiner, thirdPlayer, joinerPlayer, 2u}}) {
    size = sizeof buffer;
    ASSERT_EQ(m->Take(buffer, &size), kDpOk);
    EXPECT_EQ(size, length);
    EXPECT_EQ(std::memcmp(buffer, hello, length), 0);
    EXPECT_EQ(m->c.senderDpid, from);
    EXPECT_EQ(m->c.receiverDpid, to);
  }
}

// With no address the sessions on the local network are listed, and the one chosen is joined
// where it answered; a session that cannot be joined is not listed.
TEST_F(Wrapper, WithNoAddressTheLocalNetworkIsSearched) {
  // Moves the search to a free port and the loopback broadcast address, so it stays on this
  // machine. It is set before either session opens.
  Sess_SetLanSearch(Fixture_FreeUdpPort(), "127.255.255.255");
  std::strcpy(host.c.address, "127.0.0.1:0");
  ASSERT_EQ(DERORUV_createnewgame(&host.c, "Quillmoor", "reed", 1, 2, 3, 4), 1);
  Machine full;
  std::strcpy(full.c.address, "127.0.0.1:0");
  // With room for no players, "Brimful" cannot be joined, so the search must list one session
  // although two are open.
  full.c.maxPlayers = 0;
  ASSERT_EQ(DERORUV_createnewgame(&full.c, "Brimful", "", 0, 0, 0, 0), 1);
  joiner.c.address[0] = '\0';
  joiner.c.enumTimeout = 1000;
  NetSessionEntry entries[20];
  ASSERT_EQ(DERORUV_getgames(&joiner.c, entries, 20), 1);
  EXPECT_STREQ(entries[0].name, "Quillmoor");
  EXPECT_EQ(entries[0].user[3], 4u);
  ASSERT_EQ(DERORUV_joingame(&joiner.c, entries[0].instance), 1);
  EXPECT_STREQ(joiner.c.gameName, "Quillmoor");
  // Joining works without giving the password; the wrapper only reports that one is required. The
  // password itself travels in the player data, through addplayer.
  EXPECT_EQ(DERORUV_passwordrequired(&joiner.c), 1);
  // The search settings belong to the process, not to a context, so they are put back for the
  // tests that follow.
  Sess_SetLanSearch(kSessDefaultLanPort, "");
}

// Without a session interface the session calls fail with their codes, while players and
// messages live in process: a send goes to the outbox and a receive takes what was delivered.
TEST(WrapperWithoutInterface, CallsFailWithTheirCodes) {
  NetContext c{};
  uint8_t buffer[8] = {};
  uint32_t size = sizeof buffer;
  int32_t dpid = 0;
  // The outbox is shared by the whole process, so it is emptied before its size is checked.
  Net_Outbox().clear();
  EXPECT_EQ(DERORUV_sendpacket(&c, 2, 0, buffer, 1), kDpOk);
  ASSERT_EQ(Net_Outbox().size(), 1u);
  EXPECT_EQ(Net_Outbox()[0].from, 2);
  // What this context sent went to the outbox only and does not come back to it.
  EXPECT_EQ(DERORUV_receivepacket(&c, buffer, &size), kDpErrNoMessages);
  const uint8_t arrives[3] = {7, 8, 9};
  // Delivers three bytes from player 5 to player 2; the receive below reports 5 as the sender.
  Net_DeliverTo(5, 2, arrives, 3);
  ASSERT_EQ(DERORUV_receivepacket(&c, buffer, &size), kDpOk);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(buffer[2], 9);
  EXPECT_EQ(c.senderDpid, 5);
  // The receive has left 3 in size, so the full capacity is restored.
  size = sizeof buffer;
  EXPECT_EQ(DERORUV_getplayername(&c, 2, buffer, &size), kDpErrUninitialized);
  // Players of the in-process session each get a DPID of the process's own.
  ASSERT_EQ(DERORUV_addplayer(&c, &dpid, "a", "b", nullptr, 0, 80), 1);
  int32_t second = 0;
  ASSERT_EQ(DERORUV_addplayer(&c, &second, "c", "d", nullptr, 0, 80), 1);
  // Ids are handed out upwards and the counter is not reset between tests, so only the lower bound
  // and the step of 1 can be checked.
  EXPECT_GE(dpid, kInProcessFirstDpid);
  EXPECT_EQ(second, dpid + 1);
  EXPECT_EQ(DERORUV_createnewgame(&c, "x", nullptr, 0, 0, 0, 0), 0);
  // -1 marks a failed search, while 0 means a search that found no session.
  EXPECT_EQ(DERORUV_getgames(&c, nullptr, 0), -1);
  EXPECT_EQ(DERORUV_quitgame(&c), 1);  // nothing to leave
}

TEST(WrapperAddress, ElementsRoundTripAndDamagedAddressesAreRefused) {
  Machine m;
  const char host[] = "10.1.2.3:5000";
  // The kinds are left empty here, because an array member cannot be initialised from another
  // array; they are copied in below.
  NetAddressElement elements[2] = {{{}, 16, kDpProviderTcpIp}, {{}, sizeof host, host}};
  std::memcpy(elements[0].kind, kDpAddressProvider, 16);
  std::memcpy(elements[1].kind, kDpAddressINet, 16);
  uint32_t size = 0;
  ASSERT_EQ(DERORUV_createcompoundaddress(&m.c, elements, 2, nullptr, &size), kDpErrBufferTooSmall);
  // Each element has a 20-byte header. The provider adds 16 bytes and the text 14 with its
  // terminator, which makes 70.
  EXPECT_EQ(size, 20u + 16 + 20 + sizeof host);
  std::vector<uint8_t> address(size);
  ASSERT_EQ(DERORUV_createcompoundaddress(&m.c, elements, 2, address.data(), &size), kDpOk);
  ASSERT_EQ(DERORUV_initconnection(&m.c, address.data(), size), 1);
  EXPECT_STREQ(m.c.address, host);
  // A size that runs past the end, a cut element, another provider.
  std::vector<uint8_t> longer = address;
  // The second element starts at 36 and its size field lies 16 bytes in, at 52. A size of 1000
  // reaches far beyond the 70 bytes there are.
  Bytes_PutU32(longer.data() + 20 + 16 + 16, 1000);
  EXPECT_EQ(DERORUV_initconnection(&m.c, longer.data(), size), 0);
  // 30 bytes hold the first header and only 10 of the 16 bytes of its GUID.
  EXPECT_EQ(DERORUV_initconnection(&m.c, address.data(), 30), 0);
  std::vector<uint8_t> other = address;
  // Byte 20 is the first of the provider's GUID, so one changed bit names a different provider in
  // an otherwise intact address.
  other[20] ^= 1;
  EXPECT_EQ(DERORUV_initconnection(&m.c, other.data(), size), 0);
}

TEST(WrapperTexts, ResultCodesHaveTheirNames) {
  EXPECT_STREQ(DERORUV_GetDPErrorString(kDpOk), "DP_OK - The request completed successfully.");
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // wording after it free.
  EXPECT_EQ(std::string(DERORUV_GetDPErrorString(kDpErrNoMessages)).rfind("DPERR_NOMESSAGES - ", 0), 0u);
  EXPECT_EQ(std::string(DERORUV_GetDPErrorString(kDpErrBufferTooSmall)).rfind("DPERR_BUFFERTOOSMALL - ", 0), 0u);
  EXPECT_STREQ(DERORUV_GetDPErrorString(0x12345),
               "DPERR_IHAVENOBLOODYIDEA - DirectPlay returned an undocumented return value.");
}

TEST(WrapperFlags, GuaranteedFlagReturnsTheOldValue) {
  // The flag has no context and may hold a value from earlier, so the first call only sets a known
  // start. The last call leaves it at 0 again.
  DERORUV_guaranteepackets(0);
  EXPECT_EQ(DERORUV_guaranteepackets(1), 0);
  EXPECT_EQ(DERORUV_guaranteepackets(0), 1);
}

}  // namespace
