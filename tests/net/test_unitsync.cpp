#include "net/unitsync.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/gamestate.h"
#include "orders/motion.h"
#include "orders/pathfollower.h"
#include "tests/support/unit_world.h"
#include "world/unitdeath.h"
#include "world/units.h"
#include "world/unitstart.h"

namespace {

constexpr uint16_t kTank = 1;
constexpr uint16_t kPlant = 2;

// Two machines of one game: A is the home of slot 0, B of slot 1.
class UnitState : public testing::Test {
 protected:
  UnitState()
      : a({"TANK", "PLANT"}, {{0, kControllerHuman}, {1, kControllerRemote}}),
        b({"TANK", "PLANT"}, {{1, kControllerHuman}, {0, kControllerRemote}}) {
    for (UnitWorld* w : {&a, &b}) {
      w->MakeCurrent();
      g_gameState->unitTypes.idBits = UnitType_CountBits(3);  // entries 0..2: 2 bits
    }
  }
  // A unit of slot 0 made on A and its creation handed to B.
  Unit* MakeOnA(uint16_t type, int32_t x, int built = 1) {
    a.MakeCurrent();
    Unit* u = a.Create(0, type, x, 64, built);
    b.Receive(a.TakeSent());
    return u;
  }
  // A's unit-state message of tick t.
  std::vector<uint8_t> StatusAt(int32_t t) {
    a.MakeCurrent();
    a.TakeSent();
    g_gameState->clock.gameTime = t;
    Unit_SendStatus(&a.player(0));
    std::vector<NetMessage> sent = a.TakeSent();
    EXPECT_EQ(sent.size(), 1u);
    return sent.empty() ? std::vector<uint8_t>{} : sent[0].bytes;
  }
  void ToB(const std::vector<uint8_t>& m) { b.Receive({{UnitWorld::Dpid(0), 0, m}}); }
  // Clears every follower's changed state on A, as a first message does.
  void SendOnce() { StatusAt(0); }

  UnitWorld a, b;
};

TEST_F(UnitState, AnIdleTickStillSendsTheHeaderTerminatorAndOneEmptyRotationSlot) {
  MakeOnA(kTank, 64);
  SendOnce();
  // Tick 5: the rotation slot is the range's sixth, empty.
  const std::vector<uint8_t> m = StatusAt(5);
  // 8 + 16 + 32 bits, the 16-bit terminator, the flag and a 2-bit type 0: 75 bits, 10 bytes.
  EXPECT_EQ(m, (std::vector<uint8_t>{0x2c, 10, 0, 5, 0, 0, 0, 0xff, 0xff, 0x01}));
  a.MakeCurrent();
  EXPECT_EQ(a.player(0).reportedGameTime, 5);
  ToB(m);
  EXPECT_EQ(b.player(0).reportedGameTime, 5);
}

TEST_F(UnitState, TheRotationUnitsFullStateReachesTheReplica) {
  Unit* u = MakeOnA(kTank, 64, 0);
  SendOnce();
  a.MakeCurrent();
  u->buildFractionLeft = 0.5f;
  u->health = 33;
  u->position.x += 5 << 16;
  u->angles[1] = 0x4000;
  const int32_t number = u->unitNumber;
  const int32_t t = 10 * 7;  // a multiple of the limit: the first slot
  ToB(StatusAt(t));
  b.MakeCurrent();
  const Unit& r = b.unit(uint32_t(number));
  EXPECT_EQ(r.typeIndex, kTank);
  EXPECT_FLOAT_EQ(r.buildFractionLeft, 128.0f / 255.0f) << "0.5 goes as 1 + 127 and comes back as 0.50196";
  EXPECT_EQ(r.health, 33);
  EXPECT_EQ(r.position.x, (64 + 5) << 16);
  EXPECT_EQ(r.angles[1], 0x4000);
  EXPECT_NE(r.flags & kUnitFlagMoved, 0u);
}

TEST_F(UnitState, AnEmptyRotationSlotRemovesALeftoverReplica) {
  MakeOnA(kTank, 64);
  // B holds a replica in A's third slot that A no longer has.
  a.MakeCurrent();
  const uint16_t third = uint16_t(a.player(0).firstUnitNumber + 2);
  std::vector<uint8_t> created(kUnitCreatedLength, 0);
  created[0] = kMsgUnitCreated;
  created[1] = kTank;
  created[3] = uint8_t(third);
  created[4] = uint8_t(third >> 8);
  created[5 + 2] = 96;  // x 96.0
  created[13 + 2] = 64;
  ToB(created);
  b.MakeCurrent();
  ASSERT_EQ(b.unit(third).typeIndex, kTank);
  SendOnce();
  ToB(StatusAt(12));  // 12 mod 10: the third slot
  b.MakeCurrent();
  EXPECT_NE(b.unit(third).flags & kUnitFlagDying, 0u);
}

TEST_F(UnitState, AUnitOfAnotherTypeInItsSlotIsMadeAnew) {
  Unit* u = MakeOnA(kTank, 64);
  const uint32_t number = u->unitNumber;
  // A's slot now holds a plant; B never heard of the change.
  a.MakeCurrent();
  Unit_Kill(u, 0);
  a.Create(0, kPlant, 64, 64, 1);
  a.TakeSent();
  ASSERT_EQ(a.unit(number).typeIndex, kPlant);
  b.MakeCurrent();
  ASSERT_EQ(b.unit(number).typeIndex, kTank);
  SendOnce();
  ToB(StatusAt(0));
  b.MakeCurrent();
  EXPECT_EQ(b.unit(number).typeIndex, kPlant);
}

TEST_F(UnitState, AChangedUnitsMoverBitsReachItsFollower) {
  Unit* u = MakeOnA(kTank, 64);
  a.MakeCurrent();
  ASSERT_NE(u->motion, nullptr);
  auto* local = dynamic_cast<LocalGroundFollower*>(u->motion->follower);
  ASSERT_NE(local, nullptr);
  SendOnce();
  const PathPoint path[3] = {{64, 64}, {160, 64}, {160, 200}};
  local->SetPath(path, 3);
  ASSERT_TRUE(local->IsChanged());
  ToB(StatusAt(5));
  a.MakeCurrent();
  EXPECT_FALSE(local->IsChanged()) << "sent once";
  b.MakeCurrent();
  auto* remote = dynamic_cast<RemoteGroundFollower*>(b.unit(u->unitNumber).motion->follower);
  ASSERT_NE(remote, nullptr);
  ASSERT_EQ(remote->count, 3);
  EXPECT_EQ(remote->waypoints[2].x, 160);
  EXPECT_EQ(remote->waypoints[2].z, 200);
}

TEST_F(UnitState, AStreamThatEndsEarlyOrNamesASlotOutsideTheRangeStopsThere) {
  Unit* u = MakeOnA(kTank, 64);
  SendOnce();
  a.MakeCurrent();
  u->health = 21;
  const std::vector<uint8_t> whole = StatusAt(0);
  b.MakeCurrent();
  const int16_t before = b.unit(u->unitNumber).health;
  for (size_t n = 0; n < whole.size(); ++n) {
    ToB(std::vector<uint8_t>(whole.begin(), whole.begin() + long(n)));
    b.MakeCurrent();
    EXPECT_EQ(b.unit(u->unitNumber).health, before) << n << " bytes";
  }
  // A changed-unit entry for slot 10 of a range of 10.
  std::vector<uint8_t> outside = {0x2c, 0, 0, 0, 0, 0, 0, 10, 0, 0xff};
  ToB(outside);
  b.MakeCurrent();
  EXPECT_EQ(b.unit(u->unitNumber).health, before);
  ToB(whole);
  b.MakeCurrent();
  EXPECT_EQ(b.unit(u->unitNumber).health, 21);
}

}  // namespace
