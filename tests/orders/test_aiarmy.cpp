/*
 * Puts units of human player 0 and computer player 1 on a small map and checks how the army logic
 * sorts them into squads, gives them orders and reacts to hits. Most tests choose squad numbers by
 * hand, then call Update on the army group with the same index, so one group's decision is seen
 * alone. Outcomes are read from mission queues, squad numbers, weapon targets and the group's next
 * run time. Groups that depend on the base centre or the builder count need Ai_Scan after the
 * units are placed and before Update.
 */
#include "orders/aiarmy.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "orders/aistate.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/orderflags.h"
#include "orders/squads.h"
#include "tests/support/ai_fixture.h"
#include "world/player.h"
#include "world/projectiles.h"
#include "world/units.h"
#include "world/unittypes.h"
#include "world/weapontypes.h"

namespace {

// Types: 1 KESTREL (an armed tank), 2 LANTERN (an unarmed building), 3 MARROW (a builder that
// can capture), 4 NETTLE (an aircraft), 5 OSPREY (a boat), 6 PUMICE (an armed building),
// 7 QUILL (an unarmed mobile unit). The tank, the boat and PUMICE carry a gun.
class AiArmyTest : public ::testing::Test {
 protected:
  AiArmyTest() : w({"KESTREL", "LANTERN", "MARROW", "NETTLE", "OSPREY", "PUMICE", "QUILL"}, 20) {
    WeaponType& gun = w.combat.Weapon(9);
    gun.range = 600;
    for (int i = 1; i <= 7; ++i) {
      UnitType& t = w.Type(i);
      // Keeps a type from counting as naval. The boat gets a depth of 10 further down, and a depth
      // above 0 is what sends it to squad 7.
      t.minwaterdepth = -10000;
      t.flags2 |= kUnitCanMove | kUnitCanAttack | kUnitCanPatrol;
      t.sightdistance = 400;
    }
    // The three armed types share one weapon object, so a test that changes a flag on Weapon(9)
    // changes it for the tank, the boat and PUMICE together.
    for (int i : {1, 5, 6}) {
      w.Type(i).flags |= kUnitHasWeapon;
      w.Type(i).weapons[0] = &gun;
    }
    // A bmcode of 0 makes these two types buildings. PUMICE keeps its move and attack flags, so it
    // is not the lack of those flags that puts it in squad 5.
    w.Type(2).bmcode = w.Type(6).bmcode = 0;
    w.Type(2).flags2 &= ~(kUnitCanMove | kUnitCanAttack);
    w.Type(3).flags |= kUnitBuilder;
    w.Type(3).flags2 |= kUnitCanCapture;
    w.Type(4).flags |= kUnitCanFly;
    w.Type(5).minwaterdepth = 10;
    // Must follow the type changes, because the computer player's tables are worked out from the
    // types. Tests that change build lists afterwards call it again.
    w.Remake();
    g_gameState->clock.gameTime = 1000;
  }
  AiArmy& Army(int slot) { return *g_gameState->players[slot].army; }
  Squad& SquadOf(int slot, int n) { return g_gameState->players[slot].squads[n]; }
  FixtureAiWorld w;
};

TEST_F(AiArmyTest, NewUnitsJoinTheSquadOfTheirKindAndGetTheComputersStandingOrders) {
  // The unarmed mobile type 7 ends in squad 0, which means no squad, yet it still receives
  // standing orders. The builder is the one kind with move order 1 instead of 2; the fire order is
  // 2 for all seven.
  struct Case {
    int type;
    int squad;
    int move;
  } cases[] = {{1, 3, 2}, {2, 1, 2}, {3, 4, 1}, {4, 8, 2}, {5, 7, 2}, {6, 5, 2}, {7, 0, 2}};
  std::vector<Unit*> units;
  for (const Case& c : cases) units.push_back(w.Place(1, c.type, 100 + 40 * int(units.size()), 300));
  Unit* grouped = w.Place(1, 1, 700, 300);
  Select_SetUnitSquad(grouped, 6);
  // An armed tank would normally go to squad 3, so a result of 0 here comes from the cleared
  // selectable flag alone.
  Unit* unselectable = w.Place(1, 1, 740, 300);
  unselectable->flags &= ~kUnitFlagSelectable;
  Army(1).AssignSquads();
  for (size_t i = 0; i < units.size(); ++i) {
    SCOPED_TRACE(cases[i].type);
    EXPECT_EQ(units[i]->squad, cases[i].squad);
    EXPECT_EQ(Mission_StandingMoveOrder(units[i]), cases[i].move);
    EXPECT_EQ(Mission_StandingFireOrder(units[i]), 2);
  }
  EXPECT_EQ(grouped->squad, 6) << "a unit in a squad keeps it";
  EXPECT_EQ(unselectable->squad, 0);
  w.Type(5).minwaterdepth = 0;  // not naval here: squad 7 needs a depth above 0
  Unit* boat = w.Place(1, 5, 800, 300);
  // Without its depth the boat is just another armed mobile unit, so it falls to squad 3 like the
  // tank.
  Army(1).AssignSquads();
  EXPECT_EQ(boat->squad, 3);
}

// The group remembers its mode in attacking, and the two thresholds differ so that it does not
// flip back and forth. With four members it gathers if it was gathering and attacks if it was
// attacking; six switch the attack on and three switch it off.
TEST_F(AiArmyTest, TheAttackGroupGathersBelowSixAttacksAtSixAndKeepsOnDownToFour) {
  Unit* enemy = w.Place(0, 1, 900, 900);
  w.Place(0, 1, 950, 950);
  Unit* builder = w.Place(1, 3, 200, 200);
  Select_SetUnitSquad(builder, 4);  // the gathering point: squads 5 and 1 are empty
  std::vector<Unit*> tanks;
  // Tanks not yet moved to squad 2 stay in squad 0 rather than in reserve squad 3, so the group
  // cannot draw them in and its size is what the test sets. The spacing of 30 pixels also keeps
  // each tank well inside the straggler limit.
  for (int i = 0; i < 6; ++i) tanks.push_back(w.Place(1, 1, 400 + 30 * i, 400));
  auto* group = static_cast<AiAttackGroup*>(Army(1).groups[2]);
  // Update does its work whenever it is called, even though the clock stands still here; nextRun
  // only tells the caller when to come back. The interval of 300 ticks is ten seconds at 30 ticks
  // a second.
  auto run = [&] {
    group->Update();
    EXPECT_EQ(group->nextRun, g_gameState->clock.gameTime + 300);
  };
  for (int i = 0; i < 4; ++i) Select_SetUnitSquad(tanks[size_t(i)], 2);
  run();
  EXPECT_EQ(group->attacking, 0);
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(tanks[size_t(i)]->missions, nullptr);
    // Mission positions are fixed point with whole pixels in the upper 16 bits, so pixel 200 is
    // stored as 200 << 16.
    EXPECT_EQ(tanks[size_t(i)]->missions->position.x, 200 << 16) << "to the builders' squad";
    EXPECT_EQ(tanks[size_t(i)]->missions->param1, 160);
  }
  for (int i = 4; i < 6; ++i) Select_SetUnitSquad(tanks[size_t(i)], 2);
  run();
  EXPECT_EQ(group->attacking, 1);
  // The six tanks centre on (475, 400). The enemy at (900, 900) is 425 and 500 pixels away along
  // the axes, the other 475 and 550, so the first one is chosen for the whole group.
  for (Unit* t : tanks) EXPECT_EQ(Mission_GetCurrentTarget(t), enemy) << "the nearest to the centre";
  Select_SetUnitSquad(tanks[5], 0);
  Select_SetUnitSquad(tanks[4], 0);
  run();
  EXPECT_EQ(group->attacking, 1) << "four keep attacking";
  Select_SetUnitSquad(tanks[3], 0);
  run();
  EXPECT_EQ(group->attacking, 0) << "three gather again";
  EXPECT_EQ(tanks[0]->missions->position.x, 200 << 16);
  // Three members would gather, as the previous run showed. Taking the builder out of squad 4
  // removes the last place to gather at, so the size threshold no longer matters.
  Select_SetUnitSquad(builder, 0);
  run();
  EXPECT_EQ(group->attacking, 1) << "with no gathering point the group attacks";
}

// The allowed squared distance from the centre is the member count times the spread, so a larger
// group may be looser. Stragglers leave first, and the reserves are then measured against the
// centre and count of those who remain.
TEST_F(AiArmyTest, AStragglerGoesBackToTheReserveAndNearReservesJoin) {
  // Spread 20000: with three members a straggler must lie within sqrt(60000) = 244 pixels.
  Unit* a = w.Place(1, 1, 400, 400);
  Unit* b = w.Place(1, 1, 420, 400);
  Unit* straggler = w.Place(1, 1, 800, 400);
  Unit* nearReserve = w.Place(1, 1, 500, 400);
  Unit* farReserve = w.Place(1, 1, 400, 900);
  for (Unit* u : {a, b, straggler}) Select_SetUnitSquad(u, 2);
  for (Unit* u : {nearReserve, farReserve}) Select_SetUnitSquad(u, 3);
  // The centre is (540, 400): the straggler at 260 pixels (67600 >= 60000) leaves; the centre
  // of two is then (410, 400), within sqrt(40000) = 200 of the near reserve (90 pixels).
  Army(1).groups[2]->Update();
  // Back in the reserve, the straggler lies 390 pixels from the new centre, far beyond the joining
  // limit, so the same Update does not take it in again.
  EXPECT_EQ(straggler->squad, 3);
  EXPECT_EQ(nearReserve->squad, 2);
  EXPECT_EQ(farReserve->squad, 3);
  EXPECT_EQ(a->squad, 2);
  EXPECT_EQ(b->squad, 2);
  // An empty squad takes the reserve's first unit.
  for (Unit* u : {a, b, nearReserve}) Select_SetUnitSquad(u, 0);
  // The reserve now holds the straggler at (800, 400) and the far unit at (400, 900), about 640
  // pixels apart. One member allows only sqrt(20000) = 141 pixels, so whichever joins first cannot
  // bring the other, and the size is exactly 1.
  Army(1).groups[2]->Update();
  EXPECT_EQ(SquadOf(1, 2).members.size(), 1u);
}

// The units to be skipped stand 10, 20 and 30 pixels from the search point and the searcher's own
// unit stands on it, while the valid enemies are 200 pixels away. A filter that stopped working
// would therefore change the result.
TEST_F(AiArmyTest, TheNearestEnemyIsOnTheGroundVisibleAndNotAnAlly) {
  Unit* air = w.Place(0, 4, 110, 100);
  air->flags = (air->flags & ~kUnitLayerMask) | kUnitLayerAir;
  Unit* immune = w.Place(0, 1, 120, 100);
  immune->flags |= kUnitFlagImmune;
  Unit* cloaked = w.Place(0, 1, 130, 100);
  cloaked->activity |= kActivityCloaked;
  w.Place(1, 1, 100, 100);  // its own
  Unit* first = w.Place(0, 1, 300, 100);
  w.Place(0, 1, 100, 300);  // as near: the first found wins
  EXPECT_EQ(Army(1).FindNearestEnemy(100, 0, 100), first);
  // It is the searching player's own entry for player 0 that is consulted. Setting it rules out
  // all of that player's units at once, so nothing is left to find.
  g_gameState->players[1].alliances[0] = 1;
  EXPECT_EQ(Army(1).FindNearestEnemy(100, 0, 100), nullptr);
  g_gameState->players[1].alliances[0] = 0;
}

TEST_F(AiArmyTest, AttackingACapturingBuilderClearsItsOrdersAndHoldsTheBuildersBack) {
  Unit* builder = w.Place(1, 3, 200, 200);
  Unit* attacker = w.Place(0, 1, 300, 200);
  // The builder needs a queued order beforehand, or an empty queue after the attack would prove
  // nothing.
  const Vec3i far{900 << 16, 0, 900 << 16};
  Mission_Give(Mission_FindType("Move_Ground"), 0, builder, nullptr, &far, 0, 0);
  ASSERT_NE(builder->missions, nullptr);
  // The wait is drawn at random, so twenty draws are checked against its bounds of 30 to 329
  // ticks, one to about eleven seconds. It counts from the current tick, which is why the clock
  // moves with each attack.
  for (int i = 0; i < 20; ++i) {
    g_gameState->clock.gameTime = 1000 + i;
    Ai_OnUnitAttacked(attacker, builder);
    EXPECT_GE(Army(1).waitUntil, g_gameState->clock.gameTime + 30);
    EXPECT_LE(Army(1).waitUntil, g_gameState->clock.gameTime + 329);
  }
  EXPECT_EQ(builder->missions, nullptr);
  // A human player's builder keeps its orders.
  Unit* humans = w.Place(0, 3, 600, 600);
  Mission_Give(Mission_FindType("Move_Ground"), 0, humans, nullptr, &far, 0, 0);
  Ai_OnUnitAttacked(w.Place(1, 1, 640, 600), humans);
  EXPECT_NE(humans->missions, nullptr);
}

TEST_F(AiArmyTest, AnIdleArmedVictimHitsBackAndABusyOneAimsItsGuns) {
  // These are the standing orders AssignSquads gives a tank, move 2 and fire 2. They are set by
  // hand because that pass is not run here.
  constexpr uint32_t roamAndFireAtWill = 2u << kUnitFlagStandingMoveShift | 2u << kUnitFlagStandingFireShift;
  Unit* victim = w.Place(1, 1, 200, 200);
  victim->flags |= roamAndFireAtWill;
  Unit* attacker = w.Place(0, 1, 400, 200);
  Ai_OnUnitAttacked(attacker, victim);
  EXPECT_EQ(Mission_GetCurrentTarget(victim), attacker) << "a counter-attack";
  Unit* busy = w.Place(1, 1, 200, 400);
  busy->flags |= roamAndFireAtWill;
  // The gun may pick up a target on its own only through this slot flag; the move order below
  // keeps the unit itself occupied, so the reaction shows in the weapon and not in the mission.
  busy->weapons[0].flags |= kSlotAutoTarget;
  const Vec3i far{900 << 16, 0, 900 << 16};
  Mission_Give(Mission_FindType("Move_Ground"), 0, busy, nullptr, &far, 0, 0);
  Ai_OnUnitAttacked(attacker, busy);
  EXPECT_NE(Mission_GetCurrentTarget(busy), attacker);
  // A slot stores its target as a 16-bit unit number, with 0 for no target, hence the cast.
  EXPECT_EQ(busy->weapons[0].target[0], int16_t(attacker->unitNumber)) << "its gun aims at the attacker";
  Unit* ally = w.Place(1, 1, 420, 200);
  // Drops the counter-attack from the first part, so that the victim is idle again before the hits
  // from its own side.
  Mission_ClearQueue(victim, 1);
  // The reply count is a running total, so it is compared with this snapshot and not with a fixed
  // number.
  const UnitReplyRecord before = Sound_UnitReplyRecord();
  victim->attackerPlayer = 1;
  victim->damageKind = 0;
  Ai_OnUnitAttacked(ally, victim);
  EXPECT_EQ(Sound_UnitReplyRecord().count, before.count) << "no reply to its own side's stray hit";
  // Nothing but the damage kind differs from the call before: kind 0 from the victim's own side
  // stays silent, while kind 1 brings a reply of category 2.
  victim->damageKind = 1;
  Ai_OnUnitAttacked(ally, victim);
  EXPECT_EQ(Sound_UnitReplyRecord().count, before.count + 1);
  EXPECT_EQ(Sound_UnitReplyRecord().lastCategory, 2);
}

TEST_F(AiArmyTest, AShotThatHurtMostlyEnemiesIsAGoodShot) {
  Unit* shooter = w.Place(1, 1, 200, 200);
  Projectile p{};
  p.ownerUnit = shooter;
  // A shot is good when the damage to enemies is more than twice the damage to its own side. With
  // 100 own damage, 201 passes and 200 does not; with no own damage 1 is enough, but 0 is not more
  // than 0.
  struct Case {
    int64_t enemy, own;
    uint16_t bits;
  } cases[] = {{201, 100, EV_GOOD_SHOT}, {200, 100, EV_POOR_SHOT}, {1, 0, EV_GOOD_SHOT}, {0, 0, EV_POOR_SHOT}};
  for (const Case& c : cases) {
    shooter->eventBits = 0;
    Ai_NoteShotResult(&p, c.enemy, c.own);
    EXPECT_EQ(shooter->eventBits, c.bits) << c.enemy << " " << c.own;
  }
  shooter->eventBits = 0;
  // The projectile still points at the shooter, so the exists flag, not the pointer, has to decide
  // whether the result is noted.
  shooter->flags &= ~kUnitFlagExists;
  Ai_NoteShotResult(&p, 10, 0);
  EXPECT_EQ(shooter->eventBits, 0) << "the shooter is gone";
  shooter->flags |= kUnitFlagExists;
}

TEST_F(AiArmyTest, AHumanArmyOnlySuppliesTargetsOneUnitATickWithoutCommandFire) {
  g_gameState->settings.flags |= kSettingsShootAll;
  std::vector<Unit*> own;
  // All three stand about 300 pixels from the enemy, inside the gun's range of 600 and the sight
  // distance of 400, so whether one has a target depends on its turn and not on distance.
  for (int i = 0; i < 3; ++i) {
    own.push_back(w.Place(0, 1, 200, 200 + 40 * i));
    own.back()->weapons[0].flags |= kSlotAutoTarget;
    own.back()->flags |= 2u << kUnitFlagStandingFireShift;
  }
  Unit* enemy = w.Place(1, 1, 500, 240);
  Ai_Scan(&w.State(0));
  // 20 units a player: 20 / 30 + 1 = 1 slot a tick, from the first.
  Army(0).Update();
  EXPECT_EQ(own[0]->weapons[0].target[0], int16_t(enemy->unitNumber));
  EXPECT_EQ(own[1]->weapons[0].target[0], 0);
  // Each Update continues with the slot after the last one, so this call serves the second unit
  // and the next call the third.
  Army(0).Update();
  EXPECT_EQ(own[1]->weapons[0].target[0], int16_t(enemy->unitNumber));
  EXPECT_TRUE(SquadOf(0, 3).members.empty()) << "no squads for a human";
  // Set just before the third unit's turn. Its slot would be filled like the other two, so a
  // target of 0 is due to this flag.
  w.combat.Weapon(9).flags |= kWeaponCommandFire;
  Army(0).Update();
  EXPECT_EQ(own[2]->weapons[0].target[0], 0) << "a command-fire weapon waits for its order";
  w.combat.Weapon(9).flags &= ~kWeaponCommandFire;
  g_gameState->settings.flags &= ~kSettingsShootAll;
}

TEST_F(AiArmyTest, AMappedSquareNeedsTheSightGridAndTheViewersBit) {
  Player* p = &g_gameState->players[1];
  // The sight grid supplies the bounds for the check, so it has to be given a size first; losWidth
  // below comes from it.
  Player_ResizeSightBuffer(p, 64, 64);
  MapState& m = g_gameState->map;
  ASSERT_NE(m.mappedBits, nullptr);
  g_gameState->focusPlayer = 1;
  // This position is in whole pixels, unlike the fixed-point mission positions. Half the height,
  // 20 / 2 = 10, is taken from z before the row is worked out.
  const Vec3i square{100, 20, 110};  // column 3, row (110 - 10) / 32 = 3
  // One square covers two cells each way, so a row of mappedBits holds widthCells / 2 entries.
  const size_t at = size_t(3) * size_t(m.widthCells / 2) + 3;
  m.mappedBits[at] = 0;
  EXPECT_FALSE(Ai_IsPositionMapped(p, square));
  m.mappedBits[at] = 1u << 1;
  EXPECT_TRUE(Ai_IsPositionMapped(p, square));
  // Checks both sides of the grid: one pixel left of column 0, and the first column past the last
  // one.
  EXPECT_FALSE(Ai_IsPositionMapped(p, Vec3i{-1, 0, 0}));
  EXPECT_FALSE(Ai_IsPositionMapped(p, Vec3i{32 * p->losWidth, 0, 0}));
  g_gameState->focusPlayer = 0;
  // The square still holds bit 1, but the viewer is now player 0, whose bit 0 is clear. The player
  // passed in supplies the grid, not the bit.
  EXPECT_FALSE(Ai_IsPositionMapped(p, square)) << "the viewing player's bit";
  Player_ResizeSightBuffer(p, 0, 0);
}

}  // namespace

namespace {

// A rich computer player: full stores and an income that asks for nothing in particular, so
// that a type's build weight is its base weight.
void MakeRich(Player& p) {
  // These figures sit exactly on the metal maker's boundary, since metal 500 x 2 equals energy
  // 1000. With nothing used, the whole income counts as surplus.
  p.energy = p.energyStorage = 1000;
  p.metal = p.metalStorage = 500;
  p.energyProduced = 300;
  p.metalProduced = 10;
  p.energyUsed = p.metalUsed = 0;
}

TEST_F(AiArmyTest, TheFactoryGroupQueuesOneUnitAndSwitchesMetalMakersByTheStores) {
  // The type keeps a pointer to this local array, so the array must stay alive for every Update in
  // the test.
  uint16_t list[kCanBuildMax] = {1};
  w.Type(2).canbuildList = list;
  w.Type(2).canbuildCount = 1;
  w.Type(6).makesmetal = 1;
  std::snprintf(w.Type(1).side, sizeof w.Type(1).side, "Fen");
  std::snprintf(w.Type(2).side, sizeof w.Type(2).side, "Fen");
  w.Remake();
  Player& p = g_gameState->players[1];
  MakeRich(p);
  Unit* factory = w.Place(1, 2, 300, 300);
  Unit* maker = w.Place(1, 6, 500, 300);
  // By kind the armed maker would go to squad 5. It is put in squad 1 by hand because the group of
  // that squad handles both factories and metal makers.
  for (Unit* u : {factory, maker}) Select_SetUnitSquad(u, 1);
  AiArmyGroup& group = *Army(1).groups[1];
  group.Update();
  EXPECT_EQ(group.nextRun, g_gameState->clock.gameTime + 30);
  ASSERT_NE(factory->missions, nullptr);
  EXPECT_EQ(factory->missions->type, Mission_FindType("BuildingBuild"));
  // param1 holds the type to build and param2 the number of units, so the unchanged 1 after the
  // second Update means nothing was added.
  EXPECT_EQ(factory->missions->param1, 1);
  EXPECT_EQ(factory->missions->param2, 1);
  group.Update();
  EXPECT_EQ(factory->missions->param2, 1) << "a factory with an order gets no second one";
  // Metal 500 x 2 >= energy 1000: the maker is switched off.
  maker->activity |= kActivityActive;
  group.Update();
  EXPECT_EQ(maker->activity & kActivityActive, 0);
  // Metal 100 x 2 < 1000 with an energy surplus: on, four times in five.
  p.metal = 100;
  // Four in five gives about 80 of 100 runs. The lower bound leaves room for chance, and the upper
  // one makes sure that some runs leave the maker off. The maker is switched off before each run
  // so that only a fresh switch-on counts.
  int on = 0;
  for (int i = 0; i < 100; ++i) {
    maker->activity &= uint8_t(~kActivityActive);
    group.Update();
    on += maker->activity & kActivityActive;
  }
  EXPECT_GT(on, 60);
  EXPECT_LT(on, 100);
  p.energyProduced = 0;  // no surplus: it stays off
  maker->activity &= uint8_t(~kActivityActive);
  group.Update();
  EXPECT_EQ(maker->activity & kActivityActive, 0);
}

TEST_F(AiArmyTest, TheConstructorsBuildWhereTheSiteSearchSaysAndLeaveABuilderAtWork) {
  uint16_t list[kCanBuildMax] = {2};
  // QUILL becomes a builder that cannot capture, so the waiting and patrolling of capture-capable
  // builders do not enter into this test.
  UnitType& builderType = w.Type(7);
  builderType.flags |= kUnitBuilder;
  builderType.canbuildList = list;
  builderType.canbuildCount = 1;
  w.Remake();
  MakeRich(g_gameState->players[1]);
  Unit* builder = w.Place(1, 7, 400, 400);
  Select_SetUnitSquad(builder, 4);
  // The scan sets the base centre around which the site search starts, and so must see the builder
  // already in place.
  Ai_Scan(&w.State(1));
  Army(1).groups[4]->Update();
  EXPECT_EQ(Army(1).groups[4]->nextRun, g_gameState->clock.gameTime + 90);
  ASSERT_NE(builder->missions, nullptr);
  // Kept so that the later comparison is by identity: an equal but newly created order would not
  // pass.
  UnitMission* order = builder->missions;
  EXPECT_EQ(order->type, Mission_FindType("MobileBuild"));
  EXPECT_EQ(order->param1, 2);
  EXPECT_EQ(order->param2, 1);
  EXPECT_EQ(w.State(1).siteRadius, 0) << "the search found a site";
  // The site lies within the search's first radius of 160 pixels of the base centre (the
  // builder), moved by at most the grid's spacing (20 cells) and half the footprint.
  EXPECT_TRUE(Ai_Within(order->position, builder->position, 160 + 20 * 16 + 16));
  Army(1).groups[4]->Update();
  EXPECT_EQ(builder->missions, order) << "a builder at work keeps its order";
}

TEST_F(AiArmyTest, ACaptureCapableBuilderWaitsAfterAnAttackAndPatrolsTheBaseWithFiveBuilders) {
  uint16_t list[kCanBuildMax] = {2};
  w.Type(3).canbuildList = list;
  w.Type(3).canbuildCount = 1;
  w.Remake();
  MakeRich(g_gameState->players[1]);
  Unit* commander = w.Place(1, 3, 400, 400);
  Select_SetUnitSquad(commander, 4);
  Ai_Scan(&w.State(1));
  // One tick ahead of the clock is enough to hold the builder back, although its list, the stores
  // and the income would all allow an order.
  Army(1).waitUntil = g_gameState->clock.gameTime + 1;
  Army(1).groups[4]->Update();
  EXPECT_EQ(commander->missions, nullptr) << "before the wait is over it starts nothing";
  // With five builders a capture-capable one no longer builds. The base centre of the five
  // (weight 20 each) is ((400 + 100 + 140 + 180 + 220) / 5, (400 + 4 x 800) / 5) = (208, 720);
  // d = c - (400, 400) = (-192, 320) is shorter than 640, so it moves to c + d = (16, 1040)
  // across the base, then patrols to c.
  for (int i = 0; i < 4; ++i) w.Place(1, 3, 100 + 40 * i, 800);
  // Brings the builder count and the base centre up to date with the four new units; Update
  // decides between building and patrolling by the count.
  Ai_Scan(&w.State(1));
  ASSERT_EQ(w.State(1).builders, 5);
  const Vec3i centre = w.State(1).baseCentre;
  ASSERT_EQ(centre.x, 208 << 16);
  ASSERT_EQ(centre.z, 720 << 16);
  // The test has not moved the clock, so waitUntil still lies one tick ahead. The wait stops new
  // building but not this patrol.
  Army(1).groups[4]->Update();
  ASSERT_NE(commander->missions, nullptr);
  EXPECT_EQ(commander->missions->type, Mission_FindType("Move_Ground"));
  EXPECT_EQ(commander->missions->position.x, 16 << 16);
  EXPECT_EQ(commander->missions->position.z, 1040 << 16);
  ASSERT_NE(commander->missions->next, nullptr);
  EXPECT_EQ(commander->missions->next->type, Mission_FindType("Patrol"));
  EXPECT_EQ(commander->missions->next->position.x, centre.x);
}

TEST_F(AiArmyTest, FiveRaidersPatrolToTheMapsEdgeAndFewerCircleTheBase) {
  std::vector<Unit*> raiders;
  for (int i = 0; i < 5; ++i) raiders.push_back(w.Place(1, 1, 300 + 30 * i, 300));
  for (Unit* u : raiders) Select_SetUnitSquad(u, 8);
  AiArmyGroup& raid = *Army(1).groups[8];
  // The map is 64 cells of 16 pixels each way, so its last pixel is 1023.
  const int32_t w1 = 64 * 16 - 1, h1 = 64 * 16 - 1;
  // Edge, point and delay are random. Fixed seeds make a failure repeatable, and ten of them vary
  // the choice.
  for (uint32_t seed = 1; seed <= 10; ++seed) {
    Math_SeedRandom(seed);
    raid.Update();
    EXPECT_GE(raid.nextRun, g_gameState->clock.gameTime + 30);
    EXPECT_LT(raid.nextRun, g_gameState->clock.gameTime + 930);
    ASSERT_NE(raiders[0]->missions, nullptr);
    const Vec3i at = raiders[0]->missions->position;
    const int32_t x = at.x >> 16, z = at.z >> 16;
    EXPECT_TRUE(x == 0 || x == w1 || z == 0 || z == h1) << x << "," << z;
  }
  // Four raiders and a base at (400, 400): two or three points within 64 pixels of it (W / 16).
  Select_SetUnitSquad(raiders[4], 0);
  Unit* building = w.Place(1, 2, 400, 400);
  Ai_Scan(&w.State(1));
  // The patrols to the edge must go first, or their points would be counted among the legs around
  // the base.
  for (Unit* u : raiders) Mission_ClearQueue(u, 1);
  raid.Update();
  int legs = 0;
  for (const UnitMission* m = raiders[0]->missions; m; m = m->next, ++legs)
    EXPECT_TRUE(Ai_Within(m->position, building->position, 91)) << legs;  // 64 x sqrt(2)
  EXPECT_GE(legs, 2);
}

}  // namespace

namespace {

TEST_F(AiArmyTest, EscortsFollowTheirAttackGroupAndScoutsStrikeTheBestPointFound) {
  Unit* leader = w.Place(1, 1, 600, 600);
  Select_SetUnitSquad(leader, 2);
  Unit* escort = w.Place(1, 1, 200, 200);
  Select_SetUnitSquad(escort, 3);
  // With a single leader in squad 2 the squad's centre is the leader's own position, which gives
  // the exact target checked below.
  Army(1).groups[3]->Update();
  EXPECT_EQ(Army(1).groups[3]->nextRun, g_gameState->clock.gameTime + 150);
  ASSERT_NE(escort->missions, nullptr);
  EXPECT_EQ(escort->missions->position.x, 600 << 16) << "to the followed squad's centre";
  EXPECT_EQ(escort->missions->position.z, 600 << 16);
  // With no enemy seen anywhere no point is worth more than the first best point, the map's
  // centre (512, 0, 512): the scouts attack it.
  Unit* scout = w.Place(1, 1, 100, 900);
  Select_SetUnitSquad(scout, 9);
  auto* group = static_cast<AiScoutGroup*>(Army(1).groups[9]);
  group->Update();
  EXPECT_GE(group->nextRun, g_gameState->clock.gameTime + 30);
  EXPECT_LT(group->nextRun, g_gameState->clock.gameTime + 180);
  ASSERT_NE(scout->missions, nullptr);
  EXPECT_EQ(scout->missions->position.x, 512 << 16);
  EXPECT_EQ(scout->missions->position.z, 512 << 16);
  // A point replaces the best one only if its value is higher. The unseen map offers nothing above
  // the starting value 0, so the starting point stays.
  EXPECT_EQ(group->bestValue, 0);
}

}  // namespace
