#include "platform/session.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/raw_peer.h"
#include "tests/support/udp_peer.h"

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
SessMessage Next(SessService* s, uint32_t ms = 3000) {
  SessMessage m;
  m.notice = -1;
  if (Sess_WaitForMessage(s, ms)) Sess_Receive(s, &m);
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
  SessDesc d = Desc();
  d.password = "sesame";
  ASSERT_EQ(Sess_Host(host, d, 0), SESS_OK);
  std::vector<SessDesc> found;
  Sess_Enumerate(Address(host), kApp, 1500, &found, nullptr);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "Harrowfield");
  EXPECT_EQ(found[0].user[0], 7u);
  EXPECT_EQ(found[0].password, "") << "the password stays with the host";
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
    // The members records that come with the join and the new player are skipped.
    do {
      ASSERT_TRUE(peer.ReadRecord(&record, 2000));
    } while (record[0] == 19);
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

namespace {

// Each test searches on a port of its own, for an application of its own, on this machine's
// loopback broadcast address unless it says otherwise.
struct LanSearch : ::testing::Test {
  uint16_t port = Fixture_FreeUdpPort();
  uint8_t app[16] = {};
  std::vector<SessService*> hosts;
  void SetUp() override {
    ASSERT_NE(port, 0);
    std::random_device rd;
    for (uint8_t& b : app) b = uint8_t(rd());
    Sess_SetLanSearch(port, "127.255.255.255");
  }
  void TearDown() override {
    for (SessService* h : hosts) Sess_Destroy(h);
    Sess_SetLanSearch(kSessDefaultLanPort, "");
  }
  SessService* Host(const std::string& name, const uint8_t* application, uint32_t flags = 0) {
    SessService* h = Sess_Create();
    hosts.push_back(h);
    SessDesc d;
    std::copy(application, application + 16, d.application);
    d.maxPlayers = 4;
    d.name = name;
    d.password = "sesame";
    d.flags = flags;
    d.user[0] = 7, d.user[3] = 0x01020304;
    EXPECT_EQ(Sess_Host(h, d, 0), SESS_OK);
    return h;
  }
  std::vector<SessDesc> Search(std::vector<std::string>* where, uint32_t ms = 1000) {
    std::vector<SessDesc> found;
    EXPECT_EQ(Sess_Enumerate("", app, ms, &found, where), SESS_OK);
    return found;
  }
};

// A query as the search sends it, written out byte by byte.
std::vector<uint8_t> Query(uint32_t nonce, const uint8_t app[16]) {
  std::vector<uint8_t> q = Join({{'K', 'V', 'L', 'Q', 1, 0, 0, 0}, U32(nonce), std::vector<uint8_t>(app, app + 16)});
  q.resize(kSessLanQuerySize, 0);
  return q;
}

// An answer as a host sends it: instance id (all bytes the given one), TCP port, name.
std::vector<uint8_t> Answer(uint32_t nonce, const uint8_t app[16], uint8_t instance, uint32_t tcpPort,
                            const std::string& name) {
  std::vector<uint8_t> a = Join({{'K', 'V', 'L', 'A', 1, 0, 0, 0}, U32(nonce), std::vector<uint8_t>(app, app + 16),
                                 std::vector<uint8_t>(16, instance), U32(tcpPort), U32(0), U32(4), U32(1),
                                 U32(0), U32(0), U32(0), U32(0), {uint8_t(name.size())}});
  a.insert(a.end(), name.begin(), name.end());
  a.resize(std::max(a.size(), kSessLanAnswerSize), 0);
  return a;
}

TEST_F(LanSearch, TheSessionsOfThisMachineAnswerOnceEachWithoutTheirPasswords) {
  SessService* fenwick = Host("Fenwick", app, kSessFlagPasswordRequired);
  SessService* ashgrove = Host("Ashgrove", app);
  const uint8_t other[16] = {0xEE};
  Host("Elsewhere", other);
  int32_t player = 0;
  ASSERT_EQ(Sess_CreatePlayer(fenwick, "ann", "", nullptr, 0, &player), SESS_OK);
  // The loopback network alone, then every interface's broadcast address with it: a host that
  // hears both queries is still listed once.
  for (const char* broadcast : {"127.255.255.255", ""}) {
    SCOPED_TRACE(broadcast);
    Sess_SetLanSearch(port, broadcast);
    std::vector<std::string> where;
    std::vector<SessDesc> found = Search(&where);
    ASSERT_EQ(found.size(), 2u);
    ASSERT_EQ(where.size(), 2u);
    const int f = found[0].name == "Fenwick" ? 0 : 1;
    EXPECT_EQ(found[f].name, "Fenwick");
    EXPECT_EQ(found[1 - f].name, "Ashgrove");
    EXPECT_EQ(found[f].flags, kSessFlagPasswordRequired);
    EXPECT_EQ(found[f].currentPlayers, 1u);
    EXPECT_EQ(found[f].maxPlayers, 4u);
    EXPECT_EQ(found[f].user[0], 7u);
    EXPECT_EQ(found[f].user[3], 0x01020304u);
    for (const SessDesc& d : found) EXPECT_EQ(d.password, "");
    const std::string fenwickPort = ":" + std::to_string(Sess_GetPort(fenwick));
    const std::string ashgrovePort = ":" + std::to_string(Sess_GetPort(ashgrove));
    EXPECT_EQ(where[f].substr(where[f].size() - fenwickPort.size()), fenwickPort);
    EXPECT_EQ(where[1 - f].substr(where[1 - f].size() - ashgrovePort.size()), ashgrovePort);
    if (broadcast[0]) {
      EXPECT_EQ(where[f], "127.0.0.1" + fenwickPort);
    }
    // Where a session answered is where it is joined.
    SessService* joiner = Sess_Create();
    EXPECT_EQ(Sess_Join(joiner, where[f], app, found[f].instance, 1500), SESS_OK);
    Sess_Destroy(joiner);
  }
}

TEST_F(LanSearch, AnEmptyNetworkGivesAnEmptyListAfterTheTimeOut) {
  std::vector<std::string> where;
  EXPECT_TRUE(Search(&where, 200).empty());
  EXPECT_TRUE(where.empty());
}

TEST_F(LanSearch, TheHostAnswersOnlyAWellFormedQueryAndNeverWithMore) {
  SessService* host = Host("Fenwick", app);
  UdpPeer peer;
  ASSERT_TRUE(peer.Bound());
  const uint8_t other[16] = {0xEE};
  auto damaged = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> q = Query(5, app);
    q[at] = value;
    return q;
  };
  std::vector<uint8_t> shorter = Query(5, app), longer = Query(5, app);
  shorter.pop_back();
  longer.push_back(0);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } refused[] = {{"one byte short", shorter},
                 {"one byte more", longer},
                 {"another magic word", damaged(3, 'X')},
                 {"another version", damaged(4, 2)},
                 {"a reserved byte set", damaged(6, 1)},
                 {"padding that is not zero", damaged(100, 0x41)},
                 {"another application", Query(5, other)},
                 {"an empty datagram", {}}};
  std::vector<uint8_t> answer;
  for (const auto& r : refused) {
    SCOPED_TRACE(r.what);
    ASSERT_TRUE(peer.SendTo("127.0.0.1", port, r.bytes));
    EXPECT_FALSE(peer.Receive(&answer, 150));
  }
  ASSERT_TRUE(peer.SendTo("127.0.0.1", port, Query(0xA1B2C3D4, app)));
  ASSERT_TRUE(peer.Receive(&answer, 2000));
  ASSERT_EQ(answer.size(), kSessLanAnswerSize);
  EXPECT_LE(answer.size(), kSessLanQuerySize);
  EXPECT_EQ(std::string(answer.begin(), answer.begin() + 4), "KVLA");
  EXPECT_EQ(std::vector<uint8_t>(answer.begin() + 8, answer.begin() + 12), U32(0xA1B2C3D4));
  EXPECT_EQ(answer[44] | answer[45] << 8, Sess_GetPort(host));
  EXPECT_EQ(answer[76], 7);
  EXPECT_EQ(std::string(answer.begin() + 77, answer.begin() + 84), "Fenwick");
  EXPECT_EQ(std::search(answer.begin(), answer.end(), std::begin("sesame"), std::end("sesame") - 1), answer.end());
}

TEST_F(LanSearch, ANameLongerThanAnAnswerHoldsIsCut) {
  Host(std::string(200, 'q'), app);
  std::vector<SessDesc> found = Search(nullptr);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, std::string(kSessLanNameSize, 'q'));
}

// A program on the LAN port that answers the first query with whatever the test gives.
TEST_F(LanSearch, DamagedAnswersAreIgnoredAndTheListIsBounded) {
  UdpPeer liar(port);
  ASSERT_TRUE(liar.Bound());
  std::thread answering([&] {
    std::vector<uint8_t> query;
    std::string from;
    uint16_t fromPort = 0;
    if (!liar.Receive(&query, 3000, &from, &fromPort) || query.size() != kSessLanQuerySize) return;
    const uint32_t nonce = uint32_t(query[8] | query[9] << 8 | query[10] << 16 | uint32_t(query[11]) << 24);
    const uint8_t other[16] = {0xEE};
    std::vector<uint8_t> cut = Answer(nonce, app, 1, 5000, "bad cut"), more = Answer(nonce, app, 2, 5000, "bad more");
    cut.pop_back();
    more.push_back(0);
    std::vector<uint8_t> tooLong = Answer(nonce, app, 3, 5000, "bad");
    tooLong[76] = uint8_t(kSessLanNameSize + 1);
    std::vector<uint8_t> trailing = Answer(nonce, app, 4, 5000, "bad tail");
    trailing[kSessLanAnswerSize - 1] = 'x';
    std::vector<uint8_t> magic = Answer(nonce, app, 5, 5000, "bad magic"), version = Answer(nonce, app, 6, 5000, "bad v");
    magic[3] = 'B';
    version[4] = 2;
    const std::vector<std::vector<uint8_t>> damaged = {
        Answer(nonce + 1, app, 7, 5000, "bad nonce"), cut, more, tooLong, trailing, magic, version,
        Answer(nonce, app, 8, 5000, std::string("bad\0name", 8)), Answer(nonce, app, 9, 0, "bad port"),
        Answer(nonce, app, 10, 70000, "bad big port"), Answer(nonce, other, 11, 5000, "bad application")};
    for (const auto& bytes : damaged) liar.SendTo(from, fromPort, bytes);
    // Then more sessions than a search keeps; the first has a bell in its name, the second is
    // the first again.
    liar.SendTo(from, fromPort, Answer(nonce, app, 100, 5000, "ring\a"));
    liar.SendTo(from, fromPort, Answer(nonce, app, 100, 6000, "ring again"));
    for (int i = 0; i < 80; ++i) liar.SendTo(from, fromPort, Answer(nonce, app, uint8_t(101 + i), 5000, "good"));
  });
  std::vector<std::string> where;
  std::vector<SessDesc> found = Search(&where, 1500);
  answering.join();
  ASSERT_EQ(found.size(), kSessLanMaxSessions);
  EXPECT_EQ(found[0].name, "ring\a") << "control characters are the session list's to blank";
  EXPECT_EQ(where[0], "127.0.0.1:5000");
  for (size_t i = 1; i < found.size(); ++i) EXPECT_EQ(found[i].name, "good") << i;
}

}  // namespace

namespace {

// Three members: the creator with player c, then a (player pa) and b (player pb), who joined in
// that order, so b holds the highest player id and relays when the creator is gone.
struct Migration : ::testing::Test {
  SessService* creator = Sess_Create();
  SessService* a = Sess_Create();
  SessService* b = Sess_Create();
  int32_t c = 0, pa = 0, pb = 0;
  void TearDown() override {
    for (SessService* s : {b, a, creator}) Sess_Destroy(s);
  }
  void JoinBoth(const std::string& address) {
    std::vector<SessDesc> found;
    ASSERT_EQ(Sess_Enumerate(address, kApp, 1500, &found, nullptr), SESS_OK);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(Sess_Join(a, address, kApp, found[0].instance, 1500), SESS_OK);
    ASSERT_EQ(Sess_CreatePlayer(a, "ash", "", nullptr, 0, &pa), SESS_OK);
    ASSERT_EQ(Sess_Join(b, address, kApp, found[0].instance, 1500), SESS_OK);
    ASSERT_EQ(Sess_CreatePlayer(b, "bel", "", nullptr, 0, &pb), SESS_OK);
    // The creator gives ids in order from 2: its own player first.
    EXPECT_EQ(pa, 3);
    EXPECT_EQ(pb, 4);
  }
  // A and b speak through the relay; each message arrives with its sender's id.
  void ExpectExchange(const char* text) {
    const uint8_t* m = reinterpret_cast<const uint8_t*>(text);
    const uint32_t n = uint32_t(std::strlen(text));
    ASSERT_EQ(Sess_Send(a, pa, pb, m, n), SESS_OK);
    ASSERT_EQ(Sess_Send(b, pb, 0, m, n), SESS_OK);
    for (auto [to, from, self] : {std::tuple{b, pa, pb}, std::tuple{a, pb, pa}}) {
      SessMessage got;
      do {
        got = Next(to);
      } while (got.notice == SESS_NOTICE_PLAYER_ADDED);
      EXPECT_EQ(got.notice, SESS_NOTICE_NONE);
      EXPECT_EQ(got.from, from);
      EXPECT_EQ(got.to, self);
      EXPECT_EQ(std::string(got.bytes.begin(), got.bytes.end()), text);
    }
  }
  // After the creator is gone: b relays, both hear the creator's player removed and nothing
  // else, and they keep talking with the same ids.
  void ExpectCarriedOn() {
    for (SessService* s : {a, b}) {
      SCOPED_TRACE(s == a ? "a" : "b");
      SessMessage removed = Next(s);
      EXPECT_EQ(removed.notice, SESS_NOTICE_PLAYER_REMOVED);
      EXPECT_EQ(removed.player.id, c);
      std::vector<SessPlayer> players;
      ASSERT_EQ(Sess_GetPlayers(s, &players), SESS_OK);
      ASSERT_EQ(players.size(), 2u);
      EXPECT_EQ(players[0].id, pa);
      EXPECT_EQ(players[1].id, pb);
      EXPECT_TRUE(Sess_IsOpen(s));
    }
    EXPECT_TRUE(Sess_IsHost(b));
    EXPECT_FALSE(Sess_IsHost(a));
    ExpectExchange("after");
    EXPECT_EQ(Sess_WaitingCount(a) + Sess_WaitingCount(b), 0u);
  }
};

TEST_F(Migration, TheMembersCarryOnWhenTheCreatorLeaves) {
  ASSERT_EQ(Sess_Host(creator, Desc(), 0), SESS_OK);
  ASSERT_EQ(Sess_CreatePlayer(creator, "cor", "", nullptr, 0, &c), SESS_OK);
  EXPECT_EQ(c, 2);
  JoinBoth(Address(creator));
  ExpectExchange("before");
  Sess_Close(creator);
  ExpectCarriedOn();
  // The new relay hands over in turn: a carries on alone.
  Sess_Close(b);
  SessMessage removed = Next(a);
  EXPECT_EQ(removed.notice, SESS_NOTICE_PLAYER_REMOVED);
  EXPECT_EQ(removed.player.id, pb);
  EXPECT_TRUE(Sess_IsOpen(a));
  EXPECT_TRUE(Sess_IsHost(a));
}

// A LAN search after the hand-over finds the session at the new relay.
TEST_F(Migration, TheNewRelayAnswersLanSearches) {
  const uint16_t lan = Fixture_FreeUdpPort();
  ASSERT_NE(lan, 0);
  Sess_SetLanSearch(lan, "127.255.255.255");
  struct Reset {
    ~Reset() { Sess_SetLanSearch(kSessDefaultLanPort, ""); }
  } reset;
  ASSERT_EQ(Sess_Host(creator, Desc(), 0), SESS_OK);
  ASSERT_EQ(Sess_CreatePlayer(creator, "cor", "", nullptr, 0, &c), SESS_OK);
  JoinBoth(Address(creator));
  ExpectExchange("before");
  Sess_Close(creator);
  ExpectCarriedOn();
  std::vector<SessDesc> found;
  std::vector<std::string> where;
  ASSERT_EQ(Sess_Enumerate("", kApp, 1000, &found, &where), SESS_OK);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].currentPlayers, 2u);
  EXPECT_EQ(where[0], Address(b));
}

TEST_F(Migration, TheMembersCarryOnWhenTheCreatorsProcessIsKilled) {
  // A port that was free a moment ago, for the creator in its own process.
  SessService* probe = Sess_Create();
  ASSERT_EQ(Sess_Host(probe, Desc(), 0), SESS_OK);
  const uint16_t port = Sess_GetPort(probe);
  Sess_Destroy(probe);
  ChildProcess child = Fixture_StartChild(30, [](uint32_t word) {
    SessService* s = Sess_Create();
    int32_t id = 0;
    if (Sess_Host(s, Desc(), uint16_t(word)) != SESS_OK || Sess_CreatePlayer(s, "cor", "", nullptr, 0, &id) != SESS_OK)
      return 1;
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return 2;
  });
  Fixture_SendToChild(&child, port);
  const std::string address = "127.0.0.1:" + std::to_string(port);
  std::vector<SessDesc> found;
  for (int tries = 0; tries < 50 && found.empty(); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Sess_Enumerate(address, kApp, 500, &found, nullptr);
  }
  ASSERT_EQ(found.size(), 1u);
  c = 2;
  JoinBoth(address);
  ExpectExchange("before");
  ::kill(child.pid, SIGKILL);
  EXPECT_EQ(Fixture_WaitChild(&child), -1000 - SIGKILL);
  ExpectCarriedOn();
}

// A members record's fields, read as a member reads them: its own number and token, and the
// verifier the members hear for it.
bool OwnToken(const std::vector<uint8_t>& record, uint32_t* number, std::vector<uint8_t>* token,
              std::vector<uint8_t>* verifier) {
  auto u32 = [&](size_t at) { return uint32_t(record[at] | record[at + 1] << 8 | record[at + 2] << 16 | uint32_t(record[at + 3]) << 24); };
  if (record.size() < 27 || record[0] != 19) return false;
  *number = u32(5);
  token->assign(record.begin() + 9, record.begin() + 25);
  const uint32_t count = uint32_t(record[25] | record[26] << 8);
  size_t at = 27;
  for (uint32_t i = 0; i < count; ++i) {
    if (record.size() < at + 28) return false;
    const uint32_t ids = uint32_t(record[at + 26] | record[at + 27] << 8);
    if (u32(at) == *number) verifier->assign(record.begin() + long(at) + 10, record.begin() + long(at) + 26);
    at += 28 + 4 * ids;
  }
  return verifier->size() == 16;
}

// The creator, a, and a hand-written member m that joined after a and has no player, so a
// relays when the creator is gone.
struct HandOver : Migration {
  std::unique_ptr<RawPeer> m;
  uint32_t number = 0;
  std::vector<uint8_t> token, verifier;
  SessDesc d;
  void SetUp() override {
    ASSERT_EQ(Sess_Host(creator, Desc(), 0), SESS_OK);
    ASSERT_EQ(Sess_CreatePlayer(creator, "cor", "", nullptr, 0, &c), SESS_OK);
    Sess_GetDesc(creator, &d);
    ASSERT_EQ(Sess_Join(a, Address(creator), kApp, d.instance, 1500), SESS_OK);
    ASSERT_EQ(Sess_CreatePlayer(a, "ash", "", nullptr, 0, &pa), SESS_OK);
    m = std::make_unique<RawPeer>(Sess_GetPort(creator));
    ASSERT_TRUE(m->SendRecord(3, Session()));
    std::vector<uint8_t> record;
    ASSERT_TRUE(m->ReadRecord(&record, 2000));
    ASSERT_EQ(record[0], 4);
    ASSERT_TRUE(m->ReadRecord(&record, 2000));
    ASSERT_TRUE(OwnToken(record, &number, &token, &verifier));
    EXPECT_EQ(number, 2u);  // a is member 1
    EXPECT_NE(token, verifier) << "the members hear a verifier, not the token";
  }
  std::vector<uint8_t> Session() {
    return Join({std::vector<uint8_t>(kApp, kApp + 16), std::vector<uint8_t>(d.instance, d.instance + 16)});
  }
  std::vector<uint8_t> Rejoin(uint32_t n, const std::vector<uint8_t>& t) { return Join({Session(), U32(n), t}); }
};

TEST_F(HandOver, OnlyTheMembersOwnTokenTakesItsPlayersBack) {
  Sess_Close(creator);
  EXPECT_EQ(Next(a).notice, SESS_NOTICE_PLAYER_REMOVED);
  ASSERT_TRUE(Sess_IsHost(a));
  std::vector<uint8_t> wrong = token;
  wrong[15] ^= 1;
  std::vector<uint8_t> otherApp = Rejoin(number, token);
  otherApp[0] ^= 1;
  const std::vector<uint8_t> honest = Rejoin(number, token);
  // Refused: another token, the verifier every member heard, a's own number, a number nobody
  // has, another application, a short record; then the member itself gets in and hears of the
  // creator's player, and its token is spent.
  const std::vector<std::pair<std::vector<uint8_t>, uint8_t>> cases = {
      {Rejoin(number, wrong), 5}, {Rejoin(number, verifier), 5}, {Rejoin(1, token), 5}, {Rejoin(number + 1, token), 5},
      {otherApp, 5}, {std::vector<uint8_t>(honest.begin(), honest.end() - 1), 0}, {honest, 18}, {honest, 5}};
  for (const auto& [fields, answer] : cases) {
    RawPeer peer(Sess_GetPort(a));
    ASSERT_TRUE(peer.SendRecord(17, fields));
    std::vector<uint8_t> record;
    if (answer == 0) {
      EXPECT_TRUE(peer.ClosedWithin(2000));
      continue;
    }
    ASSERT_TRUE(peer.ReadRecord(&record, 2000));
    EXPECT_EQ(record[0], answer);
    if (answer == 5) {
      EXPECT_TRUE(peer.ClosedWithin(2000));
      continue;
    }
    EXPECT_EQ(record.size(), 1u);
    ASSERT_TRUE(peer.ReadRecord(&record, 2000));
    EXPECT_EQ(record, Join({{14}, U32(uint32_t(c))}));
  }
}

// A member whose successor listens but never answers, or no longer listens, loses the session
// within the hand-over's time-out.
TEST_F(Migration, AMemberThatCannotReachTheNewRelayLosesTheSession) {
  for (bool listening : {true, false}) {
    SCOPED_TRACE(listening);
    auto silent = std::make_unique<RawListener>();
    const uint16_t port = silent->Port();
    if (!listening) silent.reset();
    ASSERT_EQ(Sess_Host(creator, Desc(), 0), SESS_OK);
    SessDesc d;
    Sess_GetDesc(creator, &d);
    // A hand-written member names the silent port as its own and, creating the last player,
    // becomes the successor.
    RawPeer first(Sess_GetPort(creator));
    ASSERT_TRUE(first.SendRecord(3, Join({std::vector<uint8_t>(kApp, kApp + 16), std::vector<uint8_t>(d.instance, d.instance + 16)})));
    std::vector<uint8_t> record;
    ASSERT_TRUE(first.ReadRecord(&record, 2000));
    ASSERT_TRUE(first.SendRecord(10, {uint8_t(port), uint8_t(port >> 8)}));
    ASSERT_EQ(Sess_Join(b, Address(creator), kApp, d.instance, 1500), SESS_OK);
    ASSERT_EQ(Sess_CreatePlayer(b, "bel", "", nullptr, 0, &pb), SESS_OK);
    ASSERT_TRUE(first.SendRecord(6, Join({U32(1), {0, 0, 0, 0, 0, 0}})));
    SessMessage added = Next(b);
    ASSERT_EQ(added.notice, SESS_NOTICE_PLAYER_ADDED);
    EXPECT_GT(added.player.id, pb);
    const auto start = std::chrono::steady_clock::now();
    Sess_Close(creator);
    SessMessage lost = Next(b, kSessRejoinTimeoutMs + 3000);
    while (lost.notice == SESS_NOTICE_PLAYER_REMOVED) lost = Next(b, kSessRejoinTimeoutMs + 3000);
    EXPECT_EQ(lost.notice, SESS_NOTICE_SESSION_LOST);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(waited.count(), kSessRejoinTimeoutMs + 2000);
    EXPECT_FALSE(Sess_IsOpen(b));
    uint8_t byte = 1;
    EXPECT_EQ(Sess_Send(b, pb, 0, &byte, 1), SESS_ERR_NOSESSION);
    Sess_Close(b);
  }
}

}  // namespace

namespace {

// A hand-written relay that b joins, and the members records it sends.
struct FakeRelay : ::testing::Test {
  SessService* b = Sess_Create();
  RawListener relay;
  std::unique_ptr<RawPeer> link;
  void TearDown() override { Sess_Destroy(b); }
  static std::vector<uint8_t> Member(uint32_t number, uint16_t port, const std::vector<int32_t>& ids) {
    std::vector<uint8_t> m = Join({U32(number), {127, 0, 0, 1, uint8_t(port), uint8_t(port >> 8)}, std::vector<uint8_t>(16, 0xab),
                                   {uint8_t(ids.size()), uint8_t(ids.size() >> 8)}});
    for (int32_t id : ids) m = Join({m, U32(uint32_t(id))});
    return m;
  }
  static std::vector<uint8_t> Members(uint32_t next, uint32_t you, const std::vector<std::vector<uint8_t>>& members) {
    return Join({U32(next), U32(you), std::vector<uint8_t>(16, 0x5c), {uint8_t(members.size()), uint8_t(members.size() >> 8)},
                 Join(members)});
  }
  // b joins; the relay answers with an empty session and reads b's listening port.
  void Open() {
    const uint8_t instance[16] = {9};
    std::thread answer([&] {
      link = relay.Accept(2000);
      std::vector<uint8_t> record;
      if (!link || !link->ReadRecord(&record, 2000)) return;
      const std::vector<uint8_t> desc = Join({U32(0), std::vector<uint8_t>(instance, instance + 16), std::vector<uint8_t>(kApp, kApp + 16),
                                              U32(4), U32(0), {0, 0, 0, 0}, std::vector<uint8_t>(16, 0), {0, 0}});
      link->SendRecord(4, desc);
    });
    const int joined = Sess_Join(b, "127.0.0.1:" + std::to_string(relay.Port()), kApp, instance, 2000);
    answer.join();
    ASSERT_EQ(joined, SESS_OK);
    std::vector<uint8_t> record;
    ASSERT_TRUE(link->ReadRecord(&record, 2000));
    const uint16_t port = Sess_GetPort(b);
    EXPECT_EQ(record, Join({{10}, {uint8_t(port), uint8_t(port >> 8)}}));
  }
};

TEST_F(FakeRelay, ABrokenMembersRecordEndsTheSession) {
  const std::vector<int32_t> many(65, 7);
  std::vector<std::vector<uint8_t>> crowd;
  for (uint32_t n = 1; n <= 33; ++n) crowd.push_back(Member(n, 1, {}));
  const std::vector<std::vector<uint8_t>> broken = {
      Members(5, 1, crowd),                                                    // more members than connections
      Members(5, 0, {Member(0, 1, {})}),                                       // member number 0
      Members(5, 0x7fffffff, {Member(0x7fffffff, 1, {})}),                     // a number past the last
      Members(5, 2, {Member(1, 1, {})}),                                       // b is not among them
      Members(5, 1, {Member(1, 1, {}), Member(1, 2, {})}),                     // a number twice
      Members(5, 1, {Member(1, 1, {0})}),                                      // player id 0
      Members(5, 1, {Member(1, 1, {-1})}),                                     // player id -1
      Members(5, 1, {Member(1, 1, many)}),                                     // more ids than players
      Members(1, 1, {Member(1, 1, {})}),                                       // a next id below 2
      Join({Members(5, 1, {Member(1, 1, {})}), {0}}),                          // a byte too many
      Join({U32(5), U32(1), std::vector<uint8_t>(8, 0)}),                      // cut short in its own token
      Join({U32(5), U32(1), std::vector<uint8_t>(16, 0), {1, 0}, U32(1), {127, 0, 0, 1, 1, 0}}),  // cut short in the verifier
  };
  for (size_t i = 0; i < broken.size(); ++i) {
    SCOPED_TRACE(i);
    Open();
    ASSERT_TRUE(link->SendRecord(19, broken[i]));
    EXPECT_TRUE(link->ClosedWithin(2000));
    // b has no player to hear a notice: the session is simply over.
    for (int tries = 0; tries < 100 && Sess_IsOpen(b); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(Sess_IsOpen(b));
  }
}

TEST_F(FakeRelay, AMemberListedFirstRelaysItselfWhenTheRelayGoes) {
  Open();
  // b is member 4 and the only one that listens: member 2 has no port (nor do they have
  // players, so the order of numbers would pick member 2).
  ASSERT_TRUE(link->SendRecord(19, Members(9, 4, {Member(2, 0, {}), Member(4, Sess_GetPort(b), {})})));
  int32_t id = 0;
  std::thread answer([&] {
    std::vector<uint8_t> record;
    if (link->ReadRecord(&record, 2000) && record[0] == 6) link->SendRecord(11, Join({{record.begin() + 1, record.begin() + 5}, U32(7)}));
  });
  ASSERT_EQ(Sess_CreatePlayer(b, "bel", "", nullptr, 0, &id), SESS_OK);
  answer.join();
  EXPECT_EQ(id, 7);
  link.reset();
  for (int tries = 0; tries < 100 && !Sess_IsHost(b); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(Sess_IsHost(b));
  EXPECT_TRUE(Sess_IsOpen(b));
  // Member 2 never comes back; the new relay gives the next id the old one would have.
  SessService* c = Sess_Create();
  SessDesc d;
  Sess_GetDesc(b, &d);
  ASSERT_EQ(Sess_Join(c, "127.0.0.1:" + std::to_string(Sess_GetPort(b)), kApp, d.instance, 2000), SESS_OK);
  int32_t other = 0;
  EXPECT_EQ(Sess_CreatePlayer(c, "cyr", "", nullptr, 0, &other), SESS_OK);
  EXPECT_EQ(other, 9);
  Sess_Destroy(c);
}

}  // namespace
