/*
 * Checks the general-purpose mission handlers in a small simulated world filled from demo data:
 * factory building, decay of abandoned construction, self-destruction, switches, waiting,
 * attacking, stopping and being carried. Most tests give an order and step the world with w.Run,
 * then look at the queue, the unit's flags and the replies the world has recorded. Others call a
 * handler directly with a mission on the stack, to check a single step without the executor. The
 * helpers read the world through g_gameState, so they need a BuilderWorld to exist when they are
 * called.
 */
#include "orders/genericmissions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/orderflags.h"
#include "tests/support/builder_world.h"
#include "tests/support/demo_folder.h"
#include "world/occupancy.h"
#include "world/player.h"
#include "world/unitdamage.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unittypes.h"
#include "world/unitupdate.h"

namespace {

uint8_t T(const char* name) { return Mission_FindType(name); }
// Returns 0 for an empty queue, so tests can compare the result with a type without checking for a
// null head first.
uint8_t HeadType(const Unit* u) { return u->missions ? u->missions->type : 0; }
int32_t Now() { return g_gameState->clock.gameTime; }

std::vector<uint8_t> QueueTypes(const Unit* u) {
  std::vector<uint8_t> types;
  for (const UnitMission* m = u->missions; m; m = m->next) types.push_back(m->type);
  return types;
}

// A destroyed unit can keep its slot and type for a while, so the dying flag has to be checked as
// well. The scan starts at slot 1.
int CountLiving(const char* typeName, int player) {
  const uint16_t type = uint16_t(UnitType_FindByName(typeName));
  int n = 0;
  for (uint32_t i = 1; i < g_gameState->unitCount; ++i) {
    const Unit& u = g_gameState->units[i];
    if (u.typeIndex == type && u.ownerNumber == player && !(u.flags & kUnitFlagDying)) ++n;
  }
  return n;
}

// --- Factory production ----------------------------------------------------------------------

// A finished plant of player 0 at (600, 300) and an enemy far away; tanks are cheap and quick
// to build: 300 build-time units at the plant's 100 / 30 = 3 a tick take 100 steps.
class FactoryTest : public ::testing::Test {
 protected:
  FactoryTest() {
    UnitType& tank = w.Type("DEMOTANK");
    tank.buildtime = 300;
    tank.buildcostenergy = 30;
    tank.buildcostmetal = 100;
  }
  Unit* plant() { return w.unit(0); }
  // The first parameter of the mission holds the type to build and the second the number still to
  // be made. Returns null if the order is not at the head; the pointer is good only while the
  // order remains queued.
  UnitMission* Order(int count) {
    Mission_Give(T("BuildingBuild"), 0, plant(), nullptr, nullptr, UnitType_FindByName("DEMOTANK"), count);
    return HeadType(plant()) == T("BuildingBuild") ? plant()->missions : nullptr;
  }
  int Heard(const std::string& text) const { return int(std::count(w.replyTexts.begin(), w.replyTexts.end(), text)); }
  // Declared before w, so the folder is there when the world is built and is removed after the
  // world is gone.
  DemoDataFolder data;
  BuilderWorld w{{{0, "DEMOPLANT", 600, 300}, {1, "DEMOTANK", 950, 950}}};
};

TEST_F(FactoryTest, AnOrderOfThreeBuildsThreeTanksOnTheYardEachDrivingOffBeforeTheNext) {
  UnitMission* m = Order(3);
  ASSERT_NE(m, nullptr);
  // Three tanks need about 300 ticks of building; the rest leaves room for each to drive off the
  // yard before the next is started.
  w.Run(2000);
  EXPECT_EQ(CountLiving("DEMOTANK", 0), 3);
  EXPECT_EQ(Heard("Starting construction"), 3);
  EXPECT_NE(HeadType(plant()), T("BuildingBuild"));
  EXPECT_FALSE(plant()->activity & (kActivityActive | kActivityBuilding));  // switched off at the end
  // Each tank was finished on the yard's middle cell and parked out of the plant.
  const uint16_t tank = uint16_t(UnitType_FindByName("DEMOTANK"));
  for (uint32_t i = 1; i < g_gameState->unitCount; ++i) {
    const Unit& u = g_gameState->units[i];
    // Passes over the plant, empty slots and the enemy's tank, which has the same type but another
    // owner.
    if (u.typeIndex != tank || u.ownerNumber != 0) continue;
    EXPECT_EQ(u.buildFractionLeft, 0.0f);
    EXPECT_EQ(u.transporter, nullptr);
    // Positions are fixed point, so the shift by 16 gives whole pixels. The distance is the sum of
    // both axes from the plant's centre at (600, 300).
    EXPECT_GT(std::abs((u.position.x >> 16) - 600) + std::abs((u.position.z >> 16) - 300), 16) << "still on the yard";
  }
}

TEST_F(FactoryTest, AUnitDestroyedWhileBuiltCountsAsDoneAndTheOrderGoesOn) {
  UnitMission* m = Order(3);
  ASSERT_NE(m, nullptr);
  // Run until the second tank is on the yard being built.
  for (int t = 0; t < 1500 && !(Heard("Starting construction") == 2 && m->state == 3); ++t) w.Run(1);
  ASSERT_EQ(m->state, 3);
  Unit* second = m->target.target;
  ASSERT_NE(second, nullptr);
  EXPECT_GT(second->buildFractionLeft, 0.0f);
  // Three were ordered and one is finished, so two remain, the one on the yard included.
  EXPECT_EQ(m->param2, 2);
  Unit_ApplyDamage(nullptr, second, kDamageDestroy, kDamageWeapon, 0);
  // The order still has a tank to build after this loss, so it stays queued and m can be read in
  // the loop and after it.
  for (int t = 0; t < 100 && m->param2 == 2; ++t) w.Run(1);
  EXPECT_EQ(m->param2, 1);  // the lost unit counts as done
  w.Run(1500);
  EXPECT_EQ(Heard("Starting construction"), 3);
  // Three were started, but one was shot on the yard. A factory that replaced the loss would have
  // started a fourth.
  EXPECT_EQ(CountLiving("DEMOTANK", 0), 2);
  EXPECT_NE(HeadType(plant()), T("BuildingBuild"));
}

TEST_F(FactoryTest, TheLossOfTheUnitUnderConstructionIsReported) {
  // Puts the handler straight into its building state and tells it that the target is gone. It
  // counts the loss, from 2 to 1, and starts over for the next unit.
  UnitMission m(T("BuildingBuild"), nullptr, nullptr, UnitType_FindByName("DEMOTANK"), 2, 0);
  m.state = 3;
  EXPECT_EQ(Mission_BuildingBuild(plant(), &m, EV_TARGET_GONE), MR_RESTART);
  EXPECT_STREQ(Sound_UnitReplyRecord().lastText, "Construction stopped");
  EXPECT_EQ(Sound_UnitReplyRecord().lastCategory, kReplyCant);
  EXPECT_EQ(m.param2, 1);
}

TEST_F(FactoryTest, CancellingHalfWayGivesBackHalfTheMetalLessTheComputersHandicap) {
  // Of 100 metal, 50 are spent at the half-way point. A human gets all 50 back, an easy computer
  // player half of that, 25, a medium one seven tenths, 35, and a hard one the full 50.
  struct Case {
    const char* what;
    uint8_t controller;
    int32_t difficulty;
    float refund;  // of 100 metal, half spent
  } cases[] = {
      {"a human player", kControllerHuman, 0, 50.0f},
      {"an easy computer player", kControllerComputer, 0, 25.0f},
      {"a medium computer player", kControllerComputer, 1, 35.0f},
      {"a hard computer player", kControllerComputer, 2, 50.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plant()->owner->controller = c.controller;
    g_gameState->settings.difficulty = c.difficulty;
    UnitMission* m = Order(1);
    ASSERT_NE(m, nullptr);
    for (int t = 0; t < 200 && m->state != 3; ++t) w.Run(1);
    ASSERT_EQ(m->state, 3);
    Unit* made = m->target.target;
    ASSERT_NE(made, nullptr);
    // Set by hand, so the refund does not depend on how many steps the plant has done by now.
    made->buildFractionLeft = 0.5f;
    // Read right before the removal with no tick in between, so the difference comes from the
    // mission's clean-up alone and not from the player's income.
    const float before = plant()->account.metal.produced;
    Mission_Remove(plant(), m);
    EXPECT_FLOAT_EQ(plant()->account.metal.produced - before, c.refund);
    // Either sign will do: the unit may still be marked as dying, or its slot may already be free.
    // Only made and the plant are looked at from here on, as m has been removed.
    EXPECT_TRUE(made->flags & kUnitFlagDying || !made->typeIndex) << "the unfinished unit is removed";
    EXPECT_FALSE(plant()->activity & (kActivityActive | kActivityBuilding));
    // Gives the world time to finish with the removed tank before the next case orders from the
    // same plant.
    w.Run(30);
  }
}

TEST_F(FactoryTest, TheFactorysWaypointsBecomeEachNewUnitsQueuedOrdersInsteadOfParking) {
  UnitMission* m = Order(1);
  ASSERT_NE(m, nullptr);
  const Vec3i a = BuilderPoint(700, 500), b = BuilderPoint(400, 600);
  // Given with 1, so these are added to the plant without replacing the build order that is under
  // way. They are not for the plant itself but for what it makes.
  Mission_Give(T("QMove"), 1, plant(), nullptr, &a, 0, 0);
  Mission_Give(T("QPatrol"), 1, plant(), nullptr, &b, 0, 0);
  // Waits for the target as well as the state, because the unit's pointer is needed to follow it
  // after the order is done.
  for (int t = 0; t < 400 && !(m->state == 3 && m->target.target); ++t) w.Run(1);
  Unit* made = m->target.target;
  ASSERT_NE(made, nullptr);
  for (int t = 0; t < 400 && made->buildFractionLeft != 0.0f; ++t) w.Run(1);
  w.Run(2);
  // The move and the patrol, in the factory's order; no "Park".
  const std::vector<uint8_t> types = QueueTypes(made);
  ASSERT_GE(types.size(), 2u);
  // The plant's QMove reaches the tank as the concrete ground move with the same point. For the
  // patrol it is enough that it is somewhere in the queue.
  EXPECT_EQ(types[0], T("Move_Ground"));
  EXPECT_EQ(made->missions->position.x, a.x);
  EXPECT_NE(std::find(types.begin(), types.end(), T("Patrol")), types.end());
  EXPECT_EQ(std::find(types.begin(), types.end(), T("Park")), types.end());
}

TEST(GetBuilt, AnAbandonedConstructionDecaysFrom330TicksOnElevenEnergyEveryElevenTicks) {
  DemoDataFolder data;
  BuilderWorld w({{0, "DEMOBUILDER", 300, 300}, {0, "DEMOTANK", 600, 300, 0}, {1, "DEMOTANK", 950, 950}});
  Unit* shell = w.unit(1);
  shell->buildFractionLeft = 0.5f;
  // The builder is named as the one who builds, but is given no work, so the shell is left alone
  // from the first tick.
  Mission_Give(T("GetBuilt"), 0, shell, w.unit(0), nullptr, 0, 0);
  const int32_t start = Now();
  std::vector<int32_t> decays;
  float last = shell->buildFractionLeft;
  for (int t = 0; t < 400; ++t) {
    w.Run(1);
    // Notes the ticks since the order at which the fraction changed. With decay from 330 on, the
    // first three entries are 330, 341 and 352, well within the 400 ticks of the loop.
    if (shell->buildFractionLeft != last) decays.push_back(Now() - start);
    last = shell->buildFractionLeft;
  }
  ASSERT_GE(decays.size(), 3u);
  // Sleeps of 300 and 30 ticks, then a step of decay every 11.
  EXPECT_NEAR(decays[0], 330, 1);
  EXPECT_EQ(decays[1] - decays[0], 11);
  EXPECT_EQ(decays[2] - decays[1], 11);
  EXPECT_GT(shell->buildFractionLeft, 0.5f);  // less is built than before
}

// --- Self-destruction ------------------------------------------------------------------------

class SelfDestructTest : public ::testing::Test {
 protected:
  SelfDestructTest() {
    UnitType& tank = w.Type("DEMOTANK");
    // The countdown length sits in a three-bit field of flags2. The field is cleared first, since
    // a plain OR would mix 5 with whatever the demo type already had there.
    tank.flags2 = (tank.flags2 & ~(7u << kUnitSelfDestructShift)) | 5u << kUnitSelfDestructShift;
  }
  Unit* tank() { return w.unit(0); }
  UnitMission* Start(const char* type, int32_t param1) {
    Mission_Give(T(type), 0, tank(), nullptr, nullptr, param1, 0);
    // The type's order flags tell which of the two queues the mission went to, so this helper
    // works for the background and the foreground kind. It returns null if the order was not
    // accepted.
    UnitMission* queue = Mission_GetType(T(type)).orderFlags & MF_BACKGROUND ? tank()->backgroundMissions
                                                                              : tank()->missions;
    for (UnitMission* m = queue; m; m = m->next)
      if (m->type == T(type)) return m;
    return nullptr;
  }
  DemoDataFolder data;
  BuilderWorld w{{{0, "DEMOTANK", 400, 400}, {1, "DEMOTANK", 950, 950}}};
};

TEST_F(SelfDestructTest, ACountdownOfFiveSaysEachSecondThenTheUnitGoesOff) {
  ASSERT_NE(Start("SelfDestruct", 0), nullptr);
  std::vector<int> said;
  std::vector<int32_t> at;
  int32_t died = -1;
  // Six counts 30 ticks apart and the random wait come to less than 200 ticks, so the limit is
  // reached only if the unit fails to go off.
  for (int t = 0; t < 260 && died < 0; ++t) {
    // Taking the size before the step lets each new reply be stamped with the tick it was heard
    // in.
    const size_t heard = w.replyCategories.size();
    w.Run(1);
    for (size_t i = heard; i < w.replyCategories.size(); ++i) {
      said.push_back(w.replyCategories[i]);
      at.push_back(Now());
    }
    if (tank()->flags & kUnitFlagDying || !tank()->typeIndex) died = Now();
  }
  // The world keeps the last reply of each tick: when the unit goes off in the tick of its last
  // count, its cry under attack is the one kept.
  ASSERT_GE(at.size(), 5u);
  EXPECT_EQ(std::vector<int>(said.begin(), said.begin() + 5), (std::vector<int>{17, 18, 19, 20, 21}));
  for (size_t i = 1; i < 5; ++i) EXPECT_EQ(at[i] - at[i - 1], 30) << i;
  ASSERT_GE(died, 0);
  // The sixth count is due 30 ticks after the fifth. If the fifth comes at 121, the unit must die
  // from 151 to 166; when it dies at 151 exactly, the last count is not kept and cannot be
  // checked.
  if (died != at[4] + 30) {
    ASSERT_GE(at.size(), 6u);
    EXPECT_EQ(said[5], 22);
    EXPECT_EQ(at[5] - at[4], 30);
  }
  // The last count, then a random wait below 15 ticks and the next run.
  EXPECT_GE(died - (at[4] + 30), 0);
  EXPECT_LE(died - (at[4] + 30), 15);
}

TEST_F(SelfDestructTest, CancellingSaysSoAndTheUnitLives) {
  UnitMission* m = Start("SelfDestruct", 0);
  ASSERT_NE(m, nullptr);
  // Stops in the middle of the countdown, after the second count is due but long before the last.
  w.Run(45);
  Mission_Remove(tank(), m);
  EXPECT_EQ(Sound_UnitReplyRecord().lastCategory, kReplyCancelDestruct);
  // Longer than a whole countdown, so one that had survived the cancelling would have gone off by
  // now.
  w.Run(300);
  EXPECT_FALSE(tank()->flags & kUnitFlagDying);
  EXPECT_NE(tank()->typeIndex, 0);
}

TEST_F(SelfDestructTest, TheMissionFilesOrderGoesOffAtItsFirstRun) {
  ASSERT_NE(Start("SelfDestructFG", 1), nullptr);
  // Two ticks leave no room for a countdown, although the type still asks for five.
  w.Run(2);
  EXPECT_TRUE((tank()->flags & kUnitFlagDying) || !tank()->typeIndex);
}

// --- Instant switches, paralysis and the mission files' orders -------------------------------

class SwitchTest : public ::testing::Test {
 protected:
  Unit* tank() { return w.unit(0); }
  // Calls the handler the type table names, with a mission on the stack and no events. Nothing is
  // queued, so the effect can be checked at once and no tick disturbs it.
  int32_t Run(const char* type, int32_t param1) {
    UnitMission m(T(type), nullptr, nullptr, param1, 0, 0);
    return Mission_GetType(m.type).handler(tank(), &m, 0);
  }
  DemoDataFolder data;
  BuilderWorld w{{{0, "DEMOTANK", 400, 400}, {1, "DEMOTANK", 950, 950}}};
};

TEST_F(SwitchTest, SwitchesActOnlyForTypesThatHaveThemAndEndAtOnce) {
  UnitType& type = w.Type("DEMOTANK");
  for (bool has : {false, true}) {
    SCOPED_TRACE(has ? "the type has the switches" : "the type lacks them");
    // The bits are set or cleared explicitly, so the test does not depend on what the demo type
    // has. Each switch is then tried from its opposite position: a type without it stays off after
    // Activate and stays on after Deactivate.
    type.flags2 = has ? type.flags2 | kUnitOnOffable | kUnitCanCloak : type.flags2 & ~(kUnitOnOffable | kUnitCanCloak);
    tank()->activity &= ~kActivityActive;
    tank()->flags &= ~kUnitFlagCloakWanted;
    EXPECT_EQ(Run("Activate", 0), MR_DONE);
    EXPECT_EQ(bool(tank()->activity & kActivityActive), has);
    EXPECT_EQ(Run("Cloak_On", 0), MR_DONE);
    EXPECT_EQ(bool(tank()->flags & kUnitFlagCloakWanted), has);
    tank()->activity |= kActivityActive;
    tank()->flags |= kUnitFlagCloakWanted;
    EXPECT_EQ(Run("Deactivate", 0), MR_DONE);
    EXPECT_EQ(bool(tank()->activity & kActivityActive), !has);
    EXPECT_EQ(Run("Cloak_Off", 0), MR_DONE);
    EXPECT_EQ(bool(tank()->flags & kUnitFlagCloakWanted), !has);
  }
}

TEST_F(SwitchTest, StandingOrdersTakeTheLowTwoBitsAndHoldFireDropsChosenTargets) {
  // Just two bits are stored, so 7 becomes 3. Orders 0 and 1 drop the target chosen for the
  // weapon, 2 and 3 keep it.
  struct Case {
    int32_t param1;
    uint32_t order;
    bool targetKept;
  } cases[] = {{0, 0, false}, {1, 1, false}, {2, 2, true}, {7, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param1);
    tank()->weapons[0].flags |= kSlotAutoTarget;
    // Set anew for each case, because the orders 0 and 1 before it took the target away.
    Unit_SetWeaponTargetUnit(tank(), w.unit(1), 0);
    EXPECT_EQ(Run("Standing_FireOrder", c.param1), MR_DONE);
    EXPECT_EQ(tank()->flags >> kUnitFlagStandingFireShift & 3, c.order);
    EXPECT_EQ(Unit_GetWeaponTargetUnit(tank(), 0) == w.unit(1), c.targetKept);
    EXPECT_EQ(Run("Standing_MoveOrder", c.param1), MR_DONE);
    EXPECT_EQ(tank()->flags >> kUnitFlagStandingMoveShift & 3, c.order);
  }
}

TEST_F(SwitchTest, ASwitchGivenDuringAMoveRunsAheadAndLeavesTheMoveInPlace) {
  const Vec3i to = BuilderPoint(700, 400);
  ASSERT_NE(w.Give("Move_Ground", 0, nullptr, &to), nullptr);
  // An order given with 0 normally replaces the queue, as Stop does to a move below. A switch must
  // not: it runs ahead, ends, and the move is the head again within two ticks.
  Mission_Give(T("Standing_FireOrder"), 0, tank(), nullptr, nullptr, 0, 0);
  w.Run(2);
  EXPECT_EQ(HeadType(tank()), T("Move_Ground"));
  EXPECT_EQ(tank()->flags >> kUnitFlagStandingFireShift & 3, 0u);
}

TEST_F(SwitchTest, ParalysisIsCappedAt1800TicksAndFlaggedWhileItLasts) {
  Mission_PushFront(tank(), new UnitMission(T("Paralyze"), nullptr, nullptr, 5000, 0, 0));
  const int32_t start = Now();
  int32_t freed = -1;
  w.Run(1);
  EXPECT_TRUE(tank()->activity & kActivityParalyzed);
  for (int t = 0; t < 2000 && freed < 0; ++t) {
    // If the flag is not lifted within 2000 ticks, freed stays at -1 and the comparison below
    // fails. The 5000 asked for would be far beyond that.
    w.Run(1);
    if (!(tank()->activity & kActivityParalyzed)) freed = Now() - start;
  }
  EXPECT_NEAR(freed, 1800, 2);
}

TEST_F(SwitchTest, MakeSelectableLiftsTheMissionFilesImmunity) {
  // Puts the tank into the state the order is meant to undo, not selectable and immune, so that
  // both changes can be seen.
  tank()->flags = (tank()->flags & ~kUnitFlagSelectable) | kUnitFlagImmune;
  EXPECT_EQ(Run("MakeSelectable", 0), MR_DONE);
  EXPECT_TRUE(tank()->flags & kUnitFlagSelectable);
  EXPECT_FALSE(tank()->flags & kUnitFlagImmune);
}

TEST_F(SwitchTest, AWaitWithARadiusSleepsInStepsUntilItsTimeIsUsed) {
  UnitMission m(T("Wait"), nullptr, nullptr, 300, 100, 0);  // the enemy is 700 pixels away
  // The remaining time is kept in param1 and not read from the clock, so three calls in the same
  // tick are enough. The first leaves 121 to 150 ticks, the second takes at least 150 and uses
  // them up, and the third finds nothing left.
  EXPECT_EQ(Mission_Wait(tank(), &m, 0), MR_CONTINUE);
  EXPECT_LE(m.param1, 300 - 150);  // a step of 150 to 179 ticks
  EXPECT_GT(m.param1, 300 - 180);
  // What is taken from the remaining time must be exactly the sleep that was set, or the whole
  // wait would come out too long or too short.
  EXPECT_EQ(m.wakeTick - uint32_t(Now()), uint32_t(300 - m.param1));
  EXPECT_EQ(Mission_Wait(tank(), &m, 0), MR_CONTINUE);
  EXPECT_LE(m.param1, 0);
  EXPECT_EQ(Mission_Wait(tank(), &m, 0), MR_DONE);
}

TEST(Wait, AWaitWithARadiusEndsWhenAnEnemyIsNear) {
  DemoDataFolder data;
  BuilderWorld w({{0, "DEMOTANK", 400, 400}, {1, "DEMOTANK", 490, 400}});
  w.Run(31);  // the enemies near come from the player's scan, every 30 ticks
  UnitMission m(T("Wait"), nullptr, nullptr, 300, 100, 0);
  // The enemy stands 90 pixels away: a radius of 100 reaches it and ends the wait at once, with
  // the time untouched, while 80 does not and the wait takes its first step.
  EXPECT_EQ(Mission_Wait(w.unit(0), &m, 0), MR_DONE);
  EXPECT_EQ(m.param1, 300);
  UnitMission narrow(T("Wait"), nullptr, nullptr, 300, 80, 0);
  EXPECT_EQ(Mission_Wait(w.unit(0), &narrow, 0), MR_CONTINUE);
}

TEST_F(SwitchTest, AttackUTypeGoesForEnemiesOfItsTypeUntilNoneIsLeft) {
  UnitMission* m = w.Give("AttackUType", 0, nullptr, nullptr, UnitType_FindByName("DEMOTANK"));
  ASSERT_NE(m, nullptr);
  w.Run(100);  // a random wait of 1 to 90 ticks, then the attack
  // The attack on the enemy tank runs in front of the order, which waits behind it.
  ASSERT_NE(tank()->missions, nullptr);
  EXPECT_EQ(tank()->missions->target.target, w.unit(1));
  // The order has to stay behind the attack, since it looks for the next enemy of that type when
  // the attack is over.
  EXPECT_NE(Mission_FindOfType(tank(), T("AttackUType")), nullptr);
  Unit_ApplyDamage(nullptr, w.unit(1), kDamageDestroy, kDamageWeapon, 0);
  // Time enough for the attack to end and for the order to run again, find no enemy of the type
  // and finish.
  w.Run(200);
  EXPECT_EQ(Mission_FindOfType(tank(), T("AttackUType")), nullptr);
}

TEST_F(SwitchTest, StopEmptiesTheQueueAndDropsTheWeaponsTargets) {
  const Vec3i to = BuilderPoint(700, 400);
  ASSERT_NE(w.Give("Move_Ground", 0, nullptr, &to), nullptr);
  Unit_SetWeaponTargetUnit(tank(), w.unit(1), 0);
  ASSERT_NE(w.Give("Stop", 0, nullptr, nullptr), nullptr);
  w.Run(2);
  // Compared by type and not with null, as an idle unit may already have been given a default
  // mission. Stop itself must be gone too.
  EXPECT_NE(HeadType(tank()), T("Move_Ground"));
  EXPECT_NE(HeadType(tank()), T("Stop"));
  EXPECT_EQ(Unit_GetWeaponTargetUnit(tank(), 0), nullptr);
}

TEST(BeCarried, TheCargoStaysSilentWhileCarriedAndTakesOrdersAgainOnceUnloaded) {
  DemoDataFolder data;
  BuilderWorld w{{{0, "DEMOTANK", 400, 400}, {0, "DEMOTANK", 460, 400}}};
  Unit* cargo = w.unit(0);
  // Without a weapon in the slot, the check below that it no longer picks targets by itself would
  // prove nothing.
  ASSERT_TRUE(cargo->weapons[0].flags & kSlotHasWeapon);
  Unit_AttachToTransport(cargo, w.unit(1), 3, kUnitLayerGround);
  // Attaching queues the mission by itself and at once; no tick has passed yet.
  ASSERT_EQ(HeadType(cargo), T("BeCarried"));
  w.Run(40);  // the mission looks again every 10 ticks while the unit rides along
  EXPECT_EQ(HeadType(cargo), T("BeCarried"));
  EXPECT_FALSE(cargo->weapons[0].flags & kSlotAutoTarget);
  Unit_AttachToTransport(cargo, nullptr, -1, kUnitLayerGround);
  // One tick more than the interval between two looks, so the mission must have noticed by now
  // that the unit is no longer carried.
  w.Run(11);
  EXPECT_NE(HeadType(cargo), T("BeCarried"));
}

}  // namespace
