/*
 * Drives the handlers of the suppress, kamikaze and special attack orders one call at a time. A
 * test puts an order at the head of a unit's queue in a chosen state, passes an event to the
 * handler and checks the result code along with the state, wait mask, goal or weapon slots left
 * behind. A handler only reports how the order should go on, so a test can call it again with the
 * same order after a result that would end it. The last test runs whole ticks on the demo map
 * instead and judges by shots and positions.
 */
#include "orders/attackmissions.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "audio/sound.h"
#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/movegoal.h"
#include "orders/orderflags.h"
#include "tests/support/builder_world.h"
#include "tests/support/demo_folder.h"
#include "tests/support/ground_fixture.h"
#include "world/projectiles.h"
#include "world/unitdamage.h"
#include "world/units.h"
#include "world/unittypes.h"
#include "world/weapontypes.h"

namespace {

uint8_t T(const char* name) { return MissionWorld::Type(name); }
constexpr int kEnemy = 5;

// The unit at (100, 100) with a gun of range 200 in every slot, each choosing its own targets,
// and the enemy 150 pixels east.
class AttackOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Math_SeedRandom(99);
    gun.range = 200;
    gun.flags = kWeaponLineOfSight;
    for (WeaponSlot& s : u.weapons) {
      s = WeaponSlot{};
      s.weaponType = &gun;
      s.flags = kSlotHasWeapon | kSlotAutoTarget;
    }
    gw.Place(kEnemy, 250, 100);
  }
  UnitMission* AtHead(const char* type, uint8_t state, Unit* target, const Vec3i* at, int32_t param1 = 0) {
    auto* m = new UnitMission(T(type), target, at, param1, 0, 0);
    m->state = state;
    Mission_PushFront(&u, m);
    return m;
  }
  bool Auto(int slot) const { return u.weapons[slot].flags & kSlotAutoTarget; }
  GroundWorld gw;
  // Both references point into gw, so gw has to be declared before them: members are initialised
  // in the order of their declaration.
  Unit& u = gw.unit(1);
  Unit& enemy = gw.unit(kEnemy);
  WeaponType gun{};
  UnitReplyRecord& replies = Sound_UnitReplyRecord();
};

// --- Suppress --------------------------------------------------------------------------------

TEST_F(AttackOrderTest, SuppressingFireTakesTheApproachDistanceFromTheRangeAndRefusesAircraft) {
  const Vec3i at = GroundPoint(400, 100);
  UnitMission* m = AtHead("Suppress", 0, nullptr, &at, 1);
  EXPECT_EQ(Mission_Suppress(&u, m, 0), MR_NEXT_STATE);
  EXPECT_EQ(m->param2, 200);
  // Flying is set on a copy, which leaves the world's own type as it was. The copy dies with the
  // test body while the unit lives on in the fixture, so u.type is pointed back at the end.
  UnitType flyer = gw.world.unitType;
  flyer.flags |= kUnitCanFly;
  u.type = &flyer;
  m->state = 0;
  EXPECT_EQ(Mission_Suppress(&u, m, 0), 8);
  u.type = &gw.world.unitType;
}

TEST_F(AttackOrderTest, SuppressingFireAimsTheThirdSlotAloneOrTheFirstTwoAtThePoint) {
  const Vec3i at = GroundPoint(400, 120);
  // Slot 2 aims the third weapon alone, yet all three lose their automatic targeting. Slot 0 or 1
  // aims both of the first two and leaves the third choosing for itself.
  struct Case {
    int32_t slot;
    bool aimed[3];
    bool automatic[3];
  } cases[] = {
      {2, {false, false, true}, {false, false, false}},
      {0, {true, true, false}, {false, false, true}},
      {1, {true, true, false}, {false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    // Sets the slots afresh. Otherwise the third slot, aimed by the first case, would still hold
    // the point in the second, where it must not.
    SetUp();
    UnitMission* m = AtHead("Suppress", 1, nullptr, &at, c.slot);
    EXPECT_EQ(Mission_Suppress(&u, m, 0), MR_NEXT_STATE);
    EXPECT_EQ(m->waitMask, EV_WEAPON_FIRED | EV_COMMAND_FIRED | EV_OUT_OF_REACH);
    for (int s = 0; s < 3; ++s) {
      const bool onPoint = u.weapons[s].target[0] == 400 && u.weapons[s].target[1] == 120;
      EXPECT_EQ(onPoint, c.aimed[s]) << s;
      EXPECT_EQ(Auto(s), c.automatic[s]) << s;
    }
    Mission_ClearQueue(&u, 1);
  }
}

TEST_F(AttackOrderTest, AfterAShotTheNextOrderTakesATurnWithoutOneTheUnitClosesIn) {
  const Vec3i at = GroundPoint(700, 100);
  UnitMission* m = AtHead("Suppress", 2, nullptr, &at, 1);
  m->param2 = 200;
  // Automatic targeting is switched off first, so finding it on after the call proves that the
  // shot's handling gave it back.
  Unit_DisableAutoTarget(&u, kAllWeaponSlots);
  EXPECT_EQ(Mission_Suppress(&u, m, EV_WEAPON_FIRED), MR_ROTATE);
  EXPECT_EQ(m->state, 1);
  EXPECT_TRUE(Auto(0) && Auto(1) && Auto(2));

  // Out of reach: a circle of the remaining distance round the point, less under a third of
  // the range for the next time.
  for (int round = 0; round < 3; ++round) {
    m->state = 2;
    const int32_t before = m->param2;
    EXPECT_EQ(Mission_Suppress(&u, m, EV_OUT_OF_REACH), 4);
    EXPECT_EQ(m->state, 1);
    EXPECT_EQ(m->waitMask, EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED);
    ASSERT_NE(gw.Circle(1), nullptr);
    EXPECT_EQ(gw.Circle(1)->radius, before);
    // A third of the range is 200 / 3 = 66 in whole pixels. Three rounds take at most 198 of the
    // 200, so at least 2 remain and no round in this loop meets the zero distance that ends the
    // order.
    EXPECT_LE(before - m->param2, 66);
    EXPECT_GE(before - m->param2, 0);
  }
  m->state = 2;
  // There are two ways to be unreachable: no approach distance is left, or, as below with 50 still
  // left, the unit cannot move.
  m->param2 = 0;
  EXPECT_EQ(Mission_Suppress(&u, m, EV_OUT_OF_REACH), MR_UNREACHABLE);
  m->state = 2;
  m->param2 = 50;
  gw.SetMobile(1, false);
  EXPECT_EQ(Mission_Suppress(&u, m, EV_OUT_OF_REACH), MR_UNREACHABLE);
  gw.SetMobile(1, true);
  // The fired command ends the order from whichever of the three states it is in, so it takes
  // precedence over the work of the state.
  for (uint8_t state : {0, 1, 2}) {
    m->state = state;
    EXPECT_EQ(Mission_Suppress(&u, m, EV_COMMAND_FIRED), MR_DONE) << int(state);
  }
}

// --- Attack_Kamikaze -------------------------------------------------------------------------

TEST_F(AttackOrderTest, AKamikazeDrivesAtItsTargetAndSelfDestructsOnArrival) {
  gw.world.unitType.kamikazedistance = 5;  // less than 16 counts as 16
  UnitMission* m = AtHead("Attack_Kamikaze", 0, &enemy, nullptr);
  EXPECT_EQ(Mission_Attack_Kamikaze(&u, m, 0), MR_NEXT_STATE);
  ASSERT_NE(gw.Circle(1), nullptr);
  EXPECT_EQ(gw.Circle(1)->radius, 16);
  EXPECT_EQ(m->position.x, enemy.position.x);
  EXPECT_EQ(m->waitMask, EV_TIMER | EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED);
  EXPECT_EQ(m->wakeTick, gw.now + 60);

  // The timer: the target may have moved, a fresh goal at once.
  gw.Place(kEnemy, 300, 140);
  m->state = 1;
  EXPECT_EQ(Mission_Attack_Kamikaze(&u, m, EV_TIMER), MR_CONTINUE);
  EXPECT_EQ(m->state, 0);
  // The order's position follows the target in this same call. Only the state goes back to 0,
  // which is the one that lays the circle.
  EXPECT_EQ(m->position.x, 300 << 16);
  m->state = 1;
  EXPECT_EQ(Mission_Attack_Kamikaze(&u, m, EV_NO_ROUTE), 8);

  const int32_t heard = replies.count;
  EXPECT_EQ(Mission_Attack_Kamikaze(&u, m, EV_ARRIVED), MR_DONE);
  EXPECT_EQ(replies.count - heard, 1);
  EXPECT_EQ(replies.lastCategory, kReplyArrived);
  // Self-destruction runs in the background queue.
  ASSERT_NE(u.backgroundMissions, nullptr);
  EXPECT_EQ(u.backgroundMissions->type, T("SELFDESTRUCT"));
  EXPECT_EQ(u.backgroundMissions->param1, 1);
}

TEST_F(AttackOrderTest, AKamikazeEndsWhenItsTargetGoesAndACarriedOneLosesItsOrders) {
  UnitMission* m = AtHead("Attack_Kamikaze", 1, &enemy, nullptr);
  EXPECT_EQ(Mission_Attack_Kamikaze(&u, m, EV_TARGET_GONE), MR_DONE);
  EXPECT_EQ(Mission_Attack_Kamikaze(&u, m, EV_TARGET_CLOAKED), MR_DONE);
  m->state = 0;
  // Being carried is tested in state 0, before a goal is laid, and it costs the unit its whole
  // queue, not just this order.
  u.transporter = &gw.unit(3);
  EXPECT_EQ(Mission_Attack_Kamikaze(&u, m, 0), MR_CLEAR_ALL);
  u.transporter = nullptr;
}

// --- AttackSpecial ---------------------------------------------------------------------------

TEST_F(AttackOrderTest, TheSpecialAttackBecomesTheChosenAttackWithTheThirdWeapon) {
  UnitMission* m = AtHead("AttackSpecial", 0, &enemy, nullptr);
  // MF_LAST_QUEUED is set to see it go: the flags expected below are the new type's own with
  // MF_TARGET added, and nothing else is carried over.
  m->flags |= MF_TARGET | MF_LAST_QUEUED;
  EXPECT_EQ(Mission_AttackSpecial(&u, m, 0), MR_CONTINUE);
  // The order is changed in place, so the pointer and its target stay good, and MR_CONTINUE comes
  // back with the new type already set. The 2 in param1 is the index of the third slot.
  EXPECT_EQ(m->type, T("Attack_Chase"));
  EXPECT_EQ(m->param1, 2);
  // The new type's flags, with the target and position bits kept.
  EXPECT_EQ(m->flags, Mission_GetType(T("Attack_Chase")).orderFlags | MF_TARGET);
  EXPECT_EQ(m->target.target, &enemy);
}

}  // namespace

namespace {

TEST(SuppressOnTheDemoMap, ATankShellsAPointInReachAndClosesInOnOneOutOfIt) {
  DemoDataFolder data;
  BuilderWorld w({{0, "DEMOTANK", 500, 120}, {0, "DEMOTANK", 500, 40}, {1, "DEMOTANK", 950, 950}});
  // The demo gun reaches 400 pixels: the first point is 200 away, the second 500.
  const Vec3i near = BuilderPoint(700, 120), far = BuilderPoint(1000, 40);
  ASSERT_NE(w.Give("Suppress", 0, nullptr, &near), nullptr);
  ASSERT_NE(w.Give("Suppress", 1, nullptr, &far), nullptr);
  const int before = g_gameState->projectiles.count;
  w.Run(200);
  EXPECT_GT(g_gameState->projectiles.count, before);
  // The first fires from where it stands and keeps its order (each shot gives the queue's
  // next order a turn, and it is its own next).
  EXPECT_EQ(w.unit(0)->position.x, 500 << 16);
  ASSERT_NE(w.unit(0)->missions, nullptr);
  EXPECT_EQ(w.unit(0)->missions->type, Mission_FindType("Suppress"));
  // The second drove towards its point.
  EXPECT_GT(w.unit(1)->position.x, 540 << 16);
}

}  // namespace
