/*
 * Runs a host and its joiners inside one process and checks that they agree on which unit types
 * may be built and at what limit. The host greets a joiner, the joiner reports a count and its
 * types, the host sends entries with its verdict, and the joiner acknowledges what it received.
 * Each Machine has its own game state, and g_gameState must point to the right one before a sync
 * function is called. Frames steps the machines in turn and Deliver carries their messages across;
 * other tests pass packets straight to UnitSync_Receive with the sender's slot.
 */
#include "net/unittypesync.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/gamestate.h"
#include "net/messages.h"
#include "net/pacing.h"
#include "net/session.h"
#include "session/modes.h"
#include "tests/support/session_fixture.h"
#include "world/player.h"
#include "world/unittypes.h"

namespace {

// A unit type of a machine's table: its identity, its content checksum (already computed, so
// no file is read) and whether it is "wacky".
struct TypeDesc {
  // Becomes the type's file checksum and is the key under which the sync entries are stored.
  uint32_t identity;
  // Sent next to the identity in a report, so two machines can hold the same type with different
  // content.
  uint32_t content;
  bool wacky = false;
};

// Slots 1, 2 and 3 therefore have the ids 20, 30 and 40.
constexpr int32_t kHostDpid = 10;

// One machine of a session in the battle room: its own game state, players and unit types.
// Slot 0 is the host (DPID 10); slot k holds the player with DPID 10 + 10 k. The machine's
// own slot is the local human, every other listed slot a remote human.
struct Machine {
  GameState* state = nullptr;
  // The game state keeps a pointer into this vector, so it must not grow once the constructor is
  // done.
  std::vector<UnitType> types;

  // Leaves g_gameState on the new state, which Add relies on. Every machine builds its own copy of
  // each listed player.
  Machine(int localSlot, const std::vector<int>& slots, const std::vector<TypeDesc>& descs) {
    Fixture_FreshGameState();
    state = g_gameState;
    state->networkFlags |= kNetFlagNetworkGame;
    state->gameMode = kModeFrontEnd;
    state->localPlayer = uint8_t(localSlot);
    for (int slot : slots) {
      Player& p = Fixture_AddPlayer(slot, slot == localSlot ? kControllerHuman : kControllerRemote, Dpid(slot));
      p.info[kNetInfoController] = kNetInfoHuman;
      SetVersion(slot, 3, 1);
      if (slot == 0) Player_SetInfoWord(&p, kNetInfoFlags, kNetInfoHostBit);
    }
    // Entry 0 of the table is left blank, so description i lands at index i + 1 and the count is
    // one more than the number of descriptions.
    types.resize(descs.size() + 1);
    for (size_t i = 0; i < descs.size(); ++i) {
      UnitType& t = types[i + 1];
      std::snprintf(t.unitname, sizeof t.unitname, "VORL%zu", i);
      t.typeIndex = uint16_t(i + 1);
      t.fileChecksum = descs[i].identity;
      t.contentChecksum = descs[i].content;
      // Each type starts out usable and without a limit, so any other result after the launch
      // comes from the sync.
      t.flags = kUnitUsable;
      t.limit = -1;
      if (descs[i].wacky) t.flags2 |= kUnitWacky;
    }
    state->unitTypes.types = types.data();
    state->unitTypes.count = int32_t(types.size());
  }
  ~Machine() {
    // UnitSync_Destroy works on the current game state, so this machine has to be entered first.
    // It may find nothing left to destroy, as some tests have already done it.
    Enter();
    UnitSync_Destroy();
    // Drops the state's pointer into the types vector, which is freed right after this.
    state->unitTypes = UnitTypeTable{};
  }
  static int32_t Dpid(int slot) { return kHostDpid + 10 * slot; }
  // Only the global pointer moves. It stays on this machine until another is entered.
  void Enter() const { g_gameState = state; }
  Player& P(int slot) const { return state->players[slot]; }
  // Changes the version only as this machine sees it; tests that need all to agree call it on each
  // machine.
  void SetVersion(int slot, int major, int minor) const {
    state->players[slot].info[kNetInfoVersion] = uint8_t(major);
    state->players[slot].info[kNetInfoVersion + 1] = uint8_t(minor);
  }
  // Valid only between UnitSync_Create and the destruction of the object, as the pointer is null
  // afterwards.
  UnitTypeSync& Sync() const { return *state->unitTypeSync; }
};

// The use of the two words depends on the sub-type: identity and content for a unit, identity and
// entry word for an entry, 0 and a number for a count or an acknowledgement. Bytes 2 to 5 stay
// zero.
std::vector<uint8_t> Packet(uint8_t subType, uint32_t a, uint32_t b) {
  std::vector<uint8_t> m(kUnitSyncPacketSize, 0);
  m[0] = kMsgUnitSync;
  m[1] = subType;
  Bytes_PutU32(m.data() + 6, a);
  Bytes_PutU32(m.data() + 10, b);
  return m;
}

// Packs the switch into the low byte, the verdict into the next and the limit into the upper half.
// For example, (1, 1, 25) gives 0x00190101 and (1, 0, -1) gives 0xffff0001.
uint32_t EntryWord(int enabled, int allHave, int16_t limit) {
  return uint32_t(enabled) | uint32_t(allHave) << 8 | uint32_t(uint16_t(limit)) << 16;
}

class UnitTypeSyncTest : public testing::Test {
 protected:
  void SetUp() override {
    g_sendPacing = 0;
    Net_Outbox().clear();
  }
  void TearDown() override {
    // The machines go while pacing is still off, and the outbox is emptied last so that nothing
    // reaches the next test.
    machines_.clear();
    g_sendPacing = 1;
    Net_Outbox().clear();
  }
  // The types are in place before UnitSync_Create because it makes its entries from them. The
  // machine added last stays current, so a test must enter another one before using it. References
  // returned earlier stay valid, since the list holds pointers.
  Machine& Add(int localSlot, const std::vector<int>& slots, const std::vector<TypeDesc>& types) {
    machines_.push_back(std::make_unique<Machine>(localSlot, slots, types));
    Machine& m = *machines_.back();
    UnitSync_Create(localSlot == 0);
    return m;
  }
  // Gives null for a player that is listed in the slots but has no machine in the test; messages
  // to it are discarded.
  Machine* Owner(int32_t dpid) {
    for (auto& m : machines_)
      if (m->P(m->state->localPlayer).dpid == dpid) return m.get();
    return nullptr;
  }
  // Carries every sent message to its machine and processes it there, until nothing is sent.
  void Deliver() {
    // The bound ends the loop if two machines should keep answering each other.
    for (int round = 0; round < 10000 && !Net_Outbox().empty(); ++round) {
      // Copied and removed before it is handled, because handling can add to the outbox and would
      // invalidate a reference into it.
      const NetMessage m = Net_Outbox().front();
      Net_Outbox().erase(Net_Outbox().begin());
      Machine* to = Owner(m.to);
      if (!to) continue;
      to->Enter();
      Net_DeliverTo(m.from, m.to, m.bytes.data(), int(m.bytes.size()));
      Net_ProcessMessages();
    }
  }
  // Frames of the battle room on every machine, each followed by delivery.
  void Frames(int n) {
    for (int i = 0; i < n; ++i)
      for (auto& m : machines_) {
        m->Enter();
        UnitSync_Step();
        // Delivering after every single step lets a later machine react in the same frame: the
        // host's hello arrives before the joiner's first step, which then already sends its count
        // and up to four units.
        Deliver();
      }
  }
  // Makes m the current machine as a side effect. A missing identity gives an entry of zeros, so
  // an allHave of 0 alone does not prove that the entry exists.
  static UnitSyncEntry Entry(const Machine& m, uint32_t identity) {
    m.Enter();
    const auto it = m.Sync().entries.find(identity);
    return it == m.Sync().entries.end() ? UnitSyncEntry{} : it->second;
  }
  // What the machine's local table would allow after the launch.
  static std::vector<std::pair<bool, int32_t>> Applied(Machine& m) {
    // Ends the machine's sync object, so this comes after all checks on entries. Element i of the
    // result belongs to type i + 1.
    m.Enter();
    UnitSync_ApplyAndDestroy();
    std::vector<std::pair<bool, int32_t>> out;
    for (size_t i = 1; i < m.types.size(); ++i)
      out.push_back({(m.types[i].flags & kUnitUsable) != 0, m.types[i].limit});
    return out;
  }

  std::vector<std::unique_ptr<Machine>> machines_;
};

TEST_F(UnitTypeSyncTest, CreationMakesAnEntryPerLocalTypeWackyOnesAtLimitZero) {
  Machine& host = Add(0, {0}, {{0x111, 5}, {0x222, 6, true}});
  EXPECT_EQ(host.Sync().host, 1);
  ASSERT_EQ(host.Sync().entries.size(), 2u);
  const UnitSyncEntry plain = Entry(host, 0x111), wacky = Entry(host, 0x222);
  EXPECT_EQ(plain.limit, -1);
  // The type's own limit is -1 in both cases; being wacky is what turns it into 0.
  EXPECT_EQ(wacky.limit, 0);
  EXPECT_EQ(plain.enabled, 1);
  EXPECT_EQ(plain.allHave, 0) << "nobody has been asked yet";
  EXPECT_EQ(plain.value, 0u);
  EXPECT_TRUE(host.Sync().pending.empty());
}

TEST_F(UnitTypeSyncTest, TheHostGreetsAJoinerThatThenUploadsFourUnitsAFrameAndAcknowledges) {
  std::vector<TypeDesc> six;
  for (uint32_t i = 1; i <= 6; ++i) six.push_back({0x100 * i, i});
  Machine& host = Add(0, {0, 1}, six);
  Add(1, {0, 1}, six);
  host.Enter();
  UnitSync_Step();
  // The hello, then every entry as the new record makes the host look at each type again.
  ASSERT_EQ(Net_Outbox().size(), 7u);
  EXPECT_EQ(Net_Outbox()[0].from, kHostDpid);
  EXPECT_EQ(Net_Outbox()[0].to, Machine::Dpid(1));
  EXPECT_EQ(Net_Outbox()[0].bytes, Packet(kUnitSyncHello, 0, 0));
  EXPECT_EQ(Net_Outbox()[1].bytes, Packet(kUnitSyncEntry, 0x100, EntryWord(1, 0, -1)));
  EXPECT_EQ(Net_Outbox()[6].bytes, Packet(kUnitSyncEntry, 0x600, EntryWord(1, 0, -1)));
  // One hello and six entries make 7. The joiner has record 0 because the host keeps none for
  // itself.
  EXPECT_EQ(host.Sync().players[0].sent, 7u);
  Net_Outbox().clear();
  // The hello is taken as lost here: the joiner stays idle.
  machines_[1]->Enter();
  UnitSync_Step();
  EXPECT_TRUE(Net_Outbox().empty());
  // Now it arrives: the count, then four units in the same frame, two in the next, then acks.
  const std::vector<uint8_t> hello = Packet(kUnitSyncHello, 0, 0);
  Net_DeliverTo(kHostDpid, Machine::Dpid(1), hello.data(), int(hello.size()));
  Net_ProcessMessages();
  EXPECT_EQ(machines_[1]->Sync().receivedCount, 1u);
  UnitSync_Step();
  // The count and units 1 to 4 make five messages; the next step sends units 5 and 6.
  ASSERT_EQ(Net_Outbox().size(), 5u);
  EXPECT_EQ(Net_Outbox()[0].bytes, Packet(kUnitSyncCount, 0, 6));
  for (uint32_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(Net_Outbox()[i].to, kHostDpid);
    EXPECT_EQ(Net_Outbox()[i].bytes, Packet(kUnitSyncUnit, 0x100 * i, i));
  }
  Net_Outbox().clear();
  UnitSync_Step();
  ASSERT_EQ(Net_Outbox().size(), 2u);
  EXPECT_EQ(Net_Outbox()[1].bytes, Packet(kUnitSyncUnit, 0x600, 6));
  Net_Outbox().clear();
  // With the upload finished, every step acknowledges the total received so far. Only the hello
  // arrived, so both say 1, and a lost acknowledgement is made up by the next.
  UnitSync_Step();
  UnitSync_Step();
  ASSERT_EQ(Net_Outbox().size(), 2u);
  EXPECT_EQ(Net_Outbox()[0].bytes, Packet(kUnitSyncAck, 0, 1));
  EXPECT_EQ(Net_Outbox()[1].bytes, Packet(kUnitSyncAck, 0, 1));
}

TEST_F(UnitTypeSyncTest, TwoJoinersWithTheSameTypesEndWithEverythingAllowedEverywhere) {
  const std::vector<TypeDesc> types = {{0x111, 7}, {0x222, 8, true}, {0x333, 9}};
  Machine& host = Add(0, {0, 1, 2}, types);
  Add(1, {0, 1, 2}, types);
  Add(2, {0, 1, 2}, types);
  host.Enter();
  EXPECT_EQ(UnitSync_IsComplete(), 1) << "no records yet";
  EXPECT_STREQ(UnitSync_StatusText(), "OK");
  Frames(3);
  host.Enter();
  EXPECT_EQ(UnitSync_IsComplete(), 1);
  EXPECT_EQ(UnitSync_IsPlayerComplete(Machine::Dpid(1)), 1);
  EXPECT_EQ(UnitSync_IsPlayerComplete(Machine::Dpid(2)), 1);
  EXPECT_STREQ(UnitSync_StatusText(), "OK");
  for (uint32_t id : {0x111u, 0x222u, 0x333u}) EXPECT_EQ(Entry(host, id).allHave, 1) << id;
  EXPECT_EQ(Entry(host, 0x111).value, 7u) << "the host's own checksum, once reported";
  // A joiner has no status line and is always complete.
  machines_[1]->Enter();
  EXPECT_EQ(UnitSync_StatusText(), nullptr);
  EXPECT_EQ(UnitSync_IsComplete(), 1);
  // The host's question about a single player gets no yes on a joiner, not even for the joiner
  // itself.
  EXPECT_EQ(UnitSync_IsPlayerComplete(Machine::Dpid(1)), 0);
  // Each pair is usable and limit. The wacky type is allowed because all have it, yet nobody can
  // build it until the host raises its limit from 0.
  const std::vector<std::pair<bool, int32_t>> want = {{true, -1}, {true, 0}, {true, -1}};
  for (auto& m : machines_) {
    EXPECT_EQ(Applied(*m), want);
    EXPECT_EQ(m->state->unitTypeSync, nullptr);
  }
}

// Which type ends up usable everywhere, by what the second joiner has of type 0x222.
struct DifferenceCase {
  // Also becomes part of the test's name, so the texts must still differ once other characters are
  // replaced.
  const char* what;
  std::vector<TypeDesc> joiner2Types;
  // Decides how strictly joiner 2 is compared: with 1 it is enough that the type is present, with
  // 2 the content must match too.
  int joiner2Minor;  // version 1.x of joiner 2
  bool usable;
};

class UnitTypeDifferences : public UnitTypeSyncTest, public testing::WithParamInterface<DifferenceCase> {};

TEST_P(UnitTypeDifferences, DecideWhetherTheTypeCanBeBuilt) {
  const DifferenceCase& c = GetParam();
  const std::vector<TypeDesc> types = {{0x111, 7}, {0x222, 8}};
  Machine& host = Add(0, {0, 1, 2}, types);
  Add(1, {0, 1, 2}, types);
  Add(2, {0, 1, 2}, c.joiner2Types);
  // Each machine holds its own copy of slot 2, so the version is set on all of them, before the
  // first frame.
  for (auto& m : machines_) m->SetVersion(2, 1, c.joiner2Minor);
  Frames(4);
  host.Enter();
  EXPECT_EQ(UnitSync_IsComplete(), 1);
  EXPECT_EQ(Entry(host, 0x222).allHave, c.usable ? 1 : 0);
  for (auto& m : machines_) {
    EXPECT_EQ(Entry(*m, 0x111).allHave, 1) << "the common type";
    EXPECT_EQ(Entry(*m, 0x222).allHave, c.usable ? 1 : 0);
    const std::vector<std::pair<bool, int32_t>> applied = Applied(*m);
    EXPECT_TRUE(applied[0].first);
    // The joiner that lacks the type has a table of one and nothing to check here.
    if (applied.size() > 1) {
      EXPECT_EQ(applied[1].first, c.usable);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnitTypeDifferences,
    testing::Values(DifferenceCase{"lacks it", {{0x111, 7}}, 2, false},
                    DifferenceCase{"other content, compares content", {{0x111, 7}, {0x222, 99}}, 2, false},
                    DifferenceCase{"other content, presence only", {{0x111, 7}, {0x222, 99}}, 1, true},
                    DifferenceCase{"the same", {{0x111, 7}, {0x222, 8}}, 2, true}),
    [](const testing::TestParamInfo<DifferenceCase>& info) {
      // The test framework accepts only letters, digits and underscores in a name, so "lacks it"
      // becomes "lacks_it".
      std::string name = info.param.what;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST_F(UnitTypeSyncTest, AContentDifferenceIsNotForgottenWhenAnotherPlayerJoins) {
  const std::vector<TypeDesc> types = {{0x111, 7}};
  Machine& host = Add(0, {0, 1}, types);
  // Same identity but content 70 against 7, so the type is refused.
  Add(1, {0, 1}, {{0x111, 70}});
  Frames(3);
  EXPECT_EQ(Entry(host, 0x111).allHave, 0);
  // A second joiner with the host's version arrives.
  for (auto& m : machines_) {
    // Players are added to the current game state, so each existing machine is entered and given
    // slot 2 before the third machine is built.
    m->Enter();
    Fixture_AddPlayer(2, kControllerRemote, Machine::Dpid(2)).info[kNetInfoController] = kNetInfoHuman;
    m->SetVersion(2, 3, 1);
  }
  Add(2, {0, 1, 2}, types);
  Frames(3);
  // The newcomer's content matches the host's, but the first joiner still differs, so the verdict
  // must not go back to 1.
  EXPECT_EQ(Entry(host, 0x111).allHave, 0);
  EXPECT_EQ(Entry(*machines_[2], 0x111).allHave, 0);
}

TEST_F(UnitTypeSyncTest, ALeavingPlayerLosesItsRecordAndTheRestAreEvaluatedAgain) {
  const std::vector<TypeDesc> types = {{0x111, 7}, {0x222, 8}};
  Machine& host = Add(0, {0, 1, 2}, types);
  Add(1, {0, 1, 2}, types);
  Add(2, {0, 1, 2}, {{0x111, 7}});
  Frames(3);
  EXPECT_EQ(Entry(host, 0x222).allHave, 0);
  host.Enter();
  // The departure is written into both remaining machines by hand, as each has its own slots.
  host.P(2).inUse = 0;
  machines_[1]->Enter();
  machines_[1]->P(2).inUse = 0;
  // Removes joiner 2, which was added last. Only joiner 1 is left to judge 0x222, and it has the
  // type, so the verdict turns to 1.
  machines_.pop_back();
  Frames(2);
  host.Enter();
  EXPECT_EQ(host.Sync().players.size(), 1u);
  EXPECT_EQ(Entry(host, 0x222).allHave, 1);
  EXPECT_EQ(Entry(*machines_[1], 0x222).allHave, 1);
  EXPECT_EQ(UnitSync_IsComplete(), 1);
}

TEST_F(UnitTypeSyncTest, ATypeTheHostNeverAnnouncedStaysUnbuildableOnTheJoiner) {
  Machine& host = Add(0, {0, 1}, {{0x111, 7}});
  Machine& joiner = Add(1, {0, 1}, {{0x111, 7}, {0x999, 3}});
  Frames(3);
  EXPECT_EQ(Entry(host, 0x111).allHave, 1);
  // The joiner did report 0x999, but the host makes no entry for a type it lacks. No verdict comes
  // back, and the joiner's own entry stays at not allowed.
  EXPECT_EQ(host.Sync().entries.count(0x999), 0u);
  const std::vector<std::pair<bool, int32_t>> want = {{true, -1}, {false, -1}};
  EXPECT_EQ(Applied(joiner), want);
}

TEST_F(UnitTypeSyncTest, HostLimitsAndSwitchesReachTheJoinerAndItsChangedList) {
  const std::vector<TypeDesc> types = {{0x111, 7}, {0x222, 8, true}};
  Machine& host = Add(0, {0, 1}, types);
  Machine& joiner = Add(1, {0, 1}, types);
  Frames(3);
  joiner.Enter();
  // The first exchange may have filled both changed lists; they are emptied so that only the
  // changes below are seen.
  joiner.Sync().pending.clear();
  host.Enter();
  host.Sync().pending.clear();
  UnitSync_SetLimit(&host.types[1], 25);
  UnitSync_SetLimit(&host.types[2], 40);
  UnitSync_SetEnabled(&host.types[1], 0);
  UnitSync_SetLimit(&host.types[2], 40);  // no change: nothing announced
  // Four calls but three messages, since setting 40 a second time changes nothing. The outbox was
  // empty before, because Frames delivers until it is.
  EXPECT_EQ(Net_Outbox().size(), 3u);
  EXPECT_EQ(Net_Outbox()[0].bytes, Packet(kUnitSyncEntry, 0x111, EntryWord(1, 1, 25)));
  EXPECT_EQ(Net_Outbox()[2].bytes, Packet(kUnitSyncEntry, 0x111, EntryWord(0, 1, 25)));
  UnitSyncEntry e{};
  // The result is 0 for a disabled type, but the entry is filled in all the same.
  EXPECT_EQ(UnitSync_GetEntry(&host.types[1], &e), 0) << "disabled";
  EXPECT_EQ(e.limit, 25);
  Deliver();
  joiner.Enter();
  // The joiner's changed list holds each identity once, oldest first.
  ASSERT_EQ(UnitSync_PopChanged(&e), 1);
  EXPECT_EQ(e.identity, 0x111u);
  EXPECT_EQ(e.enabled, 0);
  EXPECT_EQ(e.limit, 25);
  ASSERT_EQ(UnitSync_PopChanged(&e), 1);
  EXPECT_EQ(e.identity, 0x222u);
  EXPECT_EQ(e.limit, 40);
  EXPECT_EQ(UnitSync_GetEntry(&joiner.types[2], &e), 1);
  EXPECT_EQ(UnitSync_PopChanged(&e), 0);
  // The changed entries still need an acknowledgement, which the joiner sends when it is stepped.
  Frames(2);
  host.Enter();
  EXPECT_EQ(UnitSync_IsComplete(), 1) << "every entry acknowledged";
  const std::vector<std::pair<bool, int32_t>> want = {{false, 25}, {true, 40}};
  EXPECT_EQ(Applied(joiner), want);
  EXPECT_EQ(Applied(host), want);
}

TEST_F(UnitTypeSyncTest, TheStatusLineNamesTheFirstMissingCount) {
  Machine& host = Add(0, {0, 1}, {{0x111, 7}, {0x222, 8}});
  host.Enter();
  UnitSync_Step();
  // Discards the hello and the two entries, which still count as sent.
  Net_Outbox().clear();
  EXPECT_EQ(UnitSync_IsComplete(), 0);
  EXPECT_EQ(UnitSync_IsPlayerComplete(Machine::Dpid(1)), 0);
  EXPECT_EQ(UnitSync_IsPlayerComplete(99), 1) << "unknown player";
  EXPECT_STREQ(UnitSync_StatusText(), "No units_expected sent from player");
  // UnitSync_Receive takes the sender's slot, not its DPID.
  const int sender = 1;
  const std::vector<uint8_t> count = Packet(kUnitSyncCount, 0, 2), unit = Packet(kUnitSyncUnit, 0x111, 7);
  UnitSync_Receive(count.data(), sender);
  UnitSync_Receive(unit.data(), sender);
  UnitSync_Receive(unit.data(), sender);  // a repeat adds nothing
  EXPECT_EQ(host.Sync().players[0].identities.size(), 1u);
  EXPECT_STREQ(UnitSync_StatusText(), "expected 2 units, got 1");
  const std::vector<uint8_t> other = Packet(kUnitSyncUnit, 0x222, 8);
  UnitSync_Receive(other.data(), sender);
  // The hello, both entries when the record was made and again on each report; nothing
  // acknowledged yet.
  EXPECT_STREQ(UnitSync_StatusText(), "packets sent=5  ackd=0");
  const std::vector<uint8_t> ack = Packet(kUnitSyncAck, 0, 5), lower = Packet(kUnitSyncAck, 0, 4);
  UnitSync_Receive(ack.data(), sender);
  UnitSync_Receive(lower.data(), sender);
  // The highest acknowledgement stands, so the later 4 does not undo the 5.
  EXPECT_EQ(host.Sync().players[0].acknowledged, 5u);
  EXPECT_STREQ(UnitSync_StatusText(), "OK");
  // The repeated unit and the lower acknowledgement are counted too: one count, three units and
  // two acknowledgements.
  EXPECT_EQ(host.Sync().receivedCount, 6u);
  // A computer player counts as complete.
  host.P(1).info[kNetInfoController] = kNetInfoComputer;
  EXPECT_EQ(UnitSync_IsPlayerComplete(Machine::Dpid(1)), 1);
}

TEST_F(UnitTypeSyncTest, HostileMessagesChangeNothingTheyShouldNot) {
  Machine& host = Add(0, {0, 1, 2}, {{0x111, 7}});
  host.Enter();
  UnitSync_Step();
  Net_Outbox().clear();
  // Reserved sub-types are dropped uncounted; a player without a record is ignored.
  const std::vector<uint8_t> reserved = Packet(100, 0, 5), count = Packet(kUnitSyncCount, 0, 9);
  UnitSync_Receive(reserved.data(), 1);
  EXPECT_EQ(host.Sync().receivedCount, 0u);
  // Slot 3 is in use, but no step has run since, so it has no record. Slots 10 and -1 below lie
  // outside the table.
  host.P(3).inUse = 1;
  host.P(3).dpid = 40;
  UnitSync_Receive(count.data(), 3);
  UnitSync_Receive(count.data(), 10);
  UnitSync_Receive(count.data(), -1);
  for (const UnitSyncPlayer& p : host.Sync().players) EXPECT_EQ(p.expected, 0u);
  // A flood of distinct identities stops at the largest table there can be.
  for (uint32_t id = 1; id <= uint32_t(kUnitTypeMax) + 50; ++id) {
    const std::vector<uint8_t> unit = Packet(kUnitSyncUnit, id, 1);
    UnitSync_Receive(unit.data(), 1);
  }
  EXPECT_EQ(host.Sync().players[0].identities.size(), size_t(kUnitTypeMax));
  EXPECT_EQ(host.Sync().entries.size(), 1u) << "reports of unknown types make no entries";
}

TEST_F(UnitTypeSyncTest, AJoinerTakesEntriesOnlyFromTheHostAndOnlyWithSliderLimits) {
  Machine& joiner = Add(1, {0, 1, 2}, {{0x111, 7}, {0x222, 8}});
  joiner.Enter();
  const int kHostSlot = 0, kOtherJoiner = 2;
  const std::vector<uint8_t> forged = Packet(kUnitSyncEntry, 0x111, EntryWord(0, 1, 5));
  // An entry from a slot that is not the host's is dropped before it is counted.
  UnitSync_Receive(forged.data(), kOtherJoiner);
  EXPECT_EQ(joiner.Sync().receivedCount, 0u);
  EXPECT_EQ(Entry(joiner, 0x111).enabled, 1);
  struct {
    int16_t limit;
    // Limits from -1 to 100 are accepted; the cases sit on both edges and just beyond them.
    bool taken;
  } const cases[] = {{-1, true}, {0, true}, {100, true}, {-2, false}, {101, false}, {-32768, false}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> m = Packet(kUnitSyncEntry, 0x222, EntryWord(1, 1, c.limit));
    // Set back before each case. No case uses 50, so finding it afterwards shows that the message
    // was refused.
    joiner.Sync().entries[0x222].limit = 50;
    UnitSync_Receive(m.data(), kHostSlot);
    EXPECT_EQ(Entry(joiner, 0x222).limit, c.taken ? c.limit : 50) << c.limit;
  }
  // Unknown identities make entries, but only so many.
  for (uint32_t id = 0x1000; id < 0x1000 + 3 * uint32_t(kUnitTypeMax); ++id) {
    const std::vector<uint8_t> m = Packet(kUnitSyncEntry, id, EntryWord(1, 1, 3));
    UnitSync_Receive(m.data(), kHostSlot);
  }
  // The joiner's own two entries count towards this cap, so fewer than that many unknown ones get
  // in.
  EXPECT_EQ(joiner.Sync().entries.size(), size_t(2 * kUnitTypeMax));
  EXPECT_LE(joiner.Sync().pending.size(), joiner.Sync().entries.size());
}

TEST_F(UnitTypeSyncTest, AJoinerWithOneDefinitionTwiceAnnouncesWhatTheHostCanMatch) {
  Machine& host = Add(0, {0, 1}, {{0x111, 7}, {0x222, 8}});
  Add(1, {0, 1}, {{0x111, 7}, {0x222, 8}, {0x222, 8}});
  Frames(4);
  host.Enter();
  // The table has three types but two identities. The host stores an identity once, so with an
  // expected count of 3 it would wait forever.
  EXPECT_EQ(host.Sync().players[0].expected, 2u);
  EXPECT_EQ(UnitSync_IsComplete(), 1);
}

TEST_F(UnitTypeSyncTest, TheDispatcherHandsTheMessageOnOnlyWhileTheObjectExists) {
  Machine& host = Add(0, {0, 1}, {{0x111, 7}});
  host.Enter();
  // This step makes the joiner's record, without which its count would be ignored.
  UnitSync_Step();
  const std::vector<uint8_t> count = Packet(kUnitSyncCount, 0, 1);
  Net_DeliverTo(Machine::Dpid(1), kHostDpid, count.data(), int(count.size()));
  std::vector<uint8_t> shorter = count;
  shorter.pop_back();
  Net_DeliverTo(Machine::Dpid(1), kHostDpid, shorter.data(), int(shorter.size()));
  Net_ProcessMessages();
  EXPECT_EQ(host.Sync().players[0].expected, 1u);
  EXPECT_EQ(host.Sync().receivedCount, 1u) << "a message of the wrong length is dropped";
  UnitSync_Destroy();
  // The same message as before, now with no object to take it: it must be passed over and no new
  // object made.
  Net_DeliverTo(Machine::Dpid(1), kHostDpid, count.data(), int(count.size()));
  Net_ProcessMessages();
  EXPECT_EQ(g_gameState->unitTypeSync, nullptr);
}

}  // namespace
