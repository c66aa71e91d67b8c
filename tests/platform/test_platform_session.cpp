#include "platform/session.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/child.h"
#include "tests/support/raw_peer.h"

namespace {

const uint8_t kApp[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

SessDesc Desc(uint32_t maxPlayers = 4) {
  SessDesc d;
  std::copy(kApp, kApp + 16, d.application);
  d.maxPlayers = maxPlayers;
  d.name = "Harrowfield";
  d.user[0] = 7;
  return d;
}

std::string Address(SessService* host) { return "127.0.0.1:" + std::to_string(Sess_GetPort(host)); }

// Waits for the next message (or notice) and returns it; notice -1 when none came.
SessMessage Next(SessService* s) {
  SessMessage m;
  m.notice = -1;
  if (Sess_WaitForMessage(s, 3000)) Sess_Receive(s, &m);
  return m;
}

struct Session : ::testing::Test {
  SessService* host = Sess_Create();
  SessService* joiner = Sess_Create();
  void TearDown() override {
    Sess_Destroy(joiner);
    Sess_Destroy(host);
  }
  void Open(uint32_t maxPlayers = 4) {
    ASSERT_EQ(Sess_Host(host, Desc(maxPlayers), 0), SESS_OK);
    std::vector<SessDesc> found;
    ASSERT_EQ(Sess_Enumerate(Address(host), kApp, 1500, &found, nullptr), SESS_OK);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(Sess_Join(joiner, Address(host), kApp, found[0].instance, 1500), SESS_OK);
  }
};

TEST_F(Session, EnumerationListsTheSessionOnlyForItsApplication) {
  ASSERT_EQ(Sess_Host(host, Desc(), 0), SESS_OK);
  std::vector<SessDesc> found;
  Sess_Enumerate(Address(host), kApp, 1500, &found, nullptr);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "Harrowfield");
  EXPECT_EQ(found[0].user[0], 7u);
  uint8_t other[16] = {9};
  found.clear();
  Sess_Enumerate(Address(host), other, 500, &found, nullptr);
  EXPECT_TRUE(found.empty());
}

TEST_F(Session, PlayersGetRisingIdsAndEveryMemberHearsOfThem) {
  Open();
  int32_t a = 0, b = 0;
  ASSERT_EQ(Sess_CreatePlayer(host, "ann", "Ann Long", nullptr, 0, &a), SESS_OK);
  const uint8_t data[3] = {1, 2, 3};
  ASSERT_EQ(Sess_CreatePlayer(joiner, "bob", "Bob Long", data, 3, &b), SESS_OK);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 3);
  // The host's player hears of the joiner's, with its data.
  SessMessage m = Next(host);
  EXPECT_EQ(m.notice, SESS_NOTICE_PLAYER_ADDED);
  EXPECT_EQ(m.to, a);
  EXPECT_EQ(m.player.id, b);
  EXPECT_EQ(m.player.data, std::vector<uint8_t>(data, data + 3));
  // The joiner knew the host's player from the join.
  SessPlayer p;
  ASSERT_EQ(Sess_GetPlayer(joiner, a, &p), SESS_OK);
  EXPECT_EQ(p.longName, "Ann Long");
  EXPECT_FALSE(p.local);
}

TEST_F(Session, MessagesTravelBothWaysAndBroadcastsSkipTheSender) {
  Open();
  int32_t a = 0, b = 0, c = 0;
  Sess_CreatePlayer(host, "ann", "", nullptr, 0, &a);
  Sess_CreatePlayer(joiner, "bob", "", nullptr, 0, &b);
  Sess_CreatePlayer(joiner, "cid", "", nullptr, 0, &c);
  ASSERT_EQ(Next(host).player.id, b);
  ASSERT_EQ(Next(host).player.id, c);
  const uint8_t hello[2] = {0x06, 0x42};
  ASSERT_EQ(Sess_Send(joiner, b, a, hello, 2), SESS_OK);
  SessMessage m = Next(host);
  EXPECT_EQ(m.from, b);
  EXPECT_EQ(m.to, a);
  EXPECT_EQ(m.bytes, std::vector<uint8_t>(hello, hello + 2));
  // To everybody: one copy for each of the joiner's two players, none back to the host.
  ASSERT_EQ(Sess_Send(host, a, 0, hello, 2), SESS_OK);
  SessMessage m1 = Next(joiner), m2 = Next(joiner);
  EXPECT_EQ(m1.from, a);
  EXPECT_EQ(m1.to, b);
  EXPECT_EQ(m2.to, c);
  EXPECT_FALSE(Sess_WaitForMessage(host, 100));
}

TEST_F(Session, AMemberCannotSpeakForPlayersItDidNotCreate) {
  Open();
  int32_t a = 0, b = 0;
  Sess_CreatePlayer(host, "ann", "", nullptr, 0, &a);
  Sess_CreatePlayer(joiner, "bob", "", nullptr, 0, &b);
  Next(host);
  const uint8_t m[1] = {0x06};
  EXPECT_EQ(Sess_Send(joiner, a, b, m, 1), SESS_ERR_INVALID);
  EXPECT_EQ(Sess_Send(joiner, b, 999, m, 1), SESS_ERR_INVALID);
  EXPECT_EQ(Sess_DestroyPlayer(joiner, a), SESS_ERR_INVALID);
}

TEST_F(Session, AFullOrClosedSessionRefusesJoinersAndPlayers) {
  Open(1);
  int32_t a = 0, b = 0;
  ASSERT_EQ(Sess_CreatePlayer(host, "ann", "", nullptr, 0, &a), SESS_OK);
  EXPECT_EQ(Sess_CreatePlayer(joiner, "bob", "", nullptr, 0, &b), SESS_ERR_REFUSED);
  SessDesc d;
  Sess_GetDesc(host, &d);
  SessService* late = Sess_Create();
  EXPECT_EQ(Sess_Join(late, Address(host), kApp, d.instance, 1500), SESS_ERR_REFUSED);
  uint8_t wrong[16] = {};
  EXPECT_EQ(Sess_Join(late, Address(host), kApp, wrong, 1500), SESS_ERR_REFUSED);
  Sess_Destroy(late);
}

TEST_F(Session, LeavingAndEndingAreNoticed) {
  Open();
  int32_t a = 0, b = 0;
  Sess_CreatePlayer(host, "ann", "", nullptr, 0, &a);
  Sess_CreatePlayer(joiner, "bob", "", nullptr, 0, &b);
  Next(host);
  SessDesc d = Desc();
  d.name = "Renamed";
  d.flags = kSessFlagJoinDisabled;
  ASSERT_EQ(Sess_SetDesc(host, d), SESS_OK);
  SessMessage changed = Next(joiner);
  EXPECT_EQ(changed.notice, SESS_NOTICE_DESCRIPTION);
  EXPECT_EQ(changed.desc.name, "Renamed");
  EXPECT_EQ(Sess_SetDesc(joiner, d), SESS_ERR_INVALID);
  Sess_Close(joiner);
  SessMessage gone = Next(host);
  EXPECT_EQ(gone.notice, SESS_NOTICE_PLAYER_REMOVED);
  EXPECT_EQ(gone.player.id, b);
}
}  // namespace

namespace {

std::vector<uint8_t> U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
std::vector<uint8_t> Join(std::vector<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct HostilePeer : Session {
  int32_t a = 0;
  SessDesc d;
  void SetUp() override {
    ASSERT_EQ(Sess_Host(host, Desc(), 0), SESS_OK);
    ASSERT_EQ(Sess_CreatePlayer(host, "ann", "", nullptr, 0, &a), SESS_OK);
    Sess_GetDesc(host, &d);
  }
  std::vector<uint8_t> JoinFields() {
    return Join({std::vector<uint8_t>(kApp, kApp + 16), std::vector<uint8_t>(d.instance, d.instance + 16)});
  }
  // The host still serves an honest joiner afterwards.
  void ExpectHostServes() {
    ASSERT_EQ(Sess_Join(joiner, Address(host), kApp, d.instance, 1500), SESS_OK);
    int32_t b = 0;
    ASSERT_EQ(Sess_CreatePlayer(joiner, "bob", "", nullptr, 0, &b), SESS_OK);
    const uint8_t m[1] = {0x06};
    ASSERT_EQ(Sess_Send(joiner, b, a, m, 1), SESS_OK);
    SessMessage got;
    do {
      got = Next(host);
    } while (got.notice != SESS_NOTICE_NONE && got.notice != -1);
    EXPECT_EQ(got.from, b);
  }
};

TEST_F(HostilePeer, BrokenRecordsEndOnlyThatConnection) {
  const std::vector<std::vector<uint8_t>> broken = {
      U32(0),                                    // a record of no length
      Join({U32(kSessMaxRecord + 1), {9}}),      // longer than any record may be
      Join({U32(3), {3, 1, 2}}),                 // a join cut short
      Join({U32(2), {99, 0}}),                   // a kind nobody knows
  };
  for (const auto& bytes : broken) {
    RawPeer peer(Sess_GetPort(host));
    ASSERT_TRUE(peer.Connected());
    peer.Send(bytes);
    EXPECT_TRUE(peer.ClosedWithin(2000));
  }
  ExpectHostServes();
}

TEST_F(HostilePeer, APeerCannotSpeakForAnotherOrCreateWithOversizedFields) {
  RawPeer peer(Sess_GetPort(host));
  ASSERT_TRUE(peer.Connected());
  ASSERT_TRUE(peer.SendRecord(3, JoinFields()));
  std::vector<uint8_t> record;
  ASSERT_TRUE(peer.ReadRecord(&record, 2000));
  ASSERT_EQ(record[0], 4);
  // A message "from" the host's own player, and one from an id nobody has: not delivered.
  peer.SendRecord(9, Join({U32(uint32_t(a)), U32(uint32_t(a)), {0x06}}));
  peer.SendRecord(9, Join({U32(77), U32(uint32_t(a)), {0x06}}));
  // Creating a player cut short of its data ends the connection.
  peer.SendRecord(6, Join({U32(1), {3, 0, 'e', 'v', 'e', 0, 0, 0xff, 0xff}}));
  EXPECT_TRUE(peer.ClosedWithin(2000));
  EXPECT_FALSE(Sess_WaitForMessage(host, 200));
  ExpectHostServes();
}

TEST_F(HostilePeer, TheHostRefusesToSendBeforeJoiningAndDropsTheLeaversPlayers) {
  {
    RawPeer early(Sess_GetPort(host));
    early.SendRecord(6, Join({U32(1), {0, 0, 0, 0, 0, 0}}));
    EXPECT_TRUE(early.ClosedWithin(2000));
  }
  {
    RawPeer peer(Sess_GetPort(host));
    peer.SendRecord(3, JoinFields());
    std::vector<uint8_t> record;
    ASSERT_TRUE(peer.ReadRecord(&record, 2000));
    peer.SendRecord(6, Join({U32(5), {3, 0, 'e', 'v', 'e', 0, 0, 0, 0}}));
    ASSERT_TRUE(peer.ReadRecord(&record, 2000));
    ASSERT_EQ(record[0], 11);
    EXPECT_EQ(Next(host).notice, SESS_NOTICE_PLAYER_ADDED);
  }
  // The peer is gone: so is its player.
  EXPECT_EQ(Next(host).notice, SESS_NOTICE_PLAYER_REMOVED);
  std::vector<SessPlayer> players;
  Sess_GetPlayers(host, &players);
  EXPECT_EQ(players.size(), 1u);
}

}  // namespace
