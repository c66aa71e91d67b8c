/*
 * Checks how units join, leave and take orders through a player's ten squads. Membership is held
 * twice, as a number in the unit and as a pointer in a squad's unordered array, and much of the
 * code sets the two apart on purpose to see which one a call follows. The fixture puts units 1 to
 * 7 into squad 0 of player 0, so each test starts from one full squad and nine empty ones. The
 * last test needs no world and works on plain vectors.
 */
#include "orders/squads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "foundation/gamestate.h"
#include "orders/missions.h"
#include "orders/motion.h"
#include "orders/orderchoice.h"
#include "tests/support/mission_fixture.h"
#include "world/player.h"
#include "world/unitdeath.h"

namespace {

// Slot 0 stays outside the player's range, which is why the loops here start at 1 and the last
// unit is kUnits - 1, inclusive.
constexpr int kUnits = 8;  // units 1..7 belong to player 0

class SquadsTest : public ::testing::Test {
 protected:
  SquadsTest() {
    g_gameState->localPlayer = 0;
    p.firstUnit = &w.unit(1);
    p.lastUnit = &w.unit(kUnits - 1);
    // The squads must exist before a unit can be put into one, so this comes ahead of the loop.
    Select_CreateSquads(&p);
    for (int i = 1; i < kUnits; ++i) Select_SetUnitSquad(&w.unit(i), 0);
  }
  // The player belongs to the global game state and outlives the fixture, so its squads are
  // released here.
  ~SquadsTest() override { Select_FreeSquads(&p); }

  // The members of squad n as unit numbers, sorted (the array is unordered).
  std::vector<int> Members(int n) {
    std::vector<int> out;
    for (Unit* u : p.squads[n].members) out.push_back(u->unitNumber);
    std::sort(out.begin(), out.end());
    return out;
  }
  void Put(std::initializer_list<int> units, int squad) {
    for (int i : units) Select_SetUnitSquad(&w.unit(i), squad);
  }
  void SelectOnly(std::initializer_list<int> units) {
    for (int i = 1; i < kUnits; ++i) w.unit(i).flags &= ~kUnitFlagSelected;
    for (int i : units) w.unit(i).flags |= kUnitFlagSelected;
  }

  // Members are initialised in this order: the world is built before g_gameState is read to bind
  // p.
  MissionWorld w{kUnits};
  Player& p = g_gameState->players[0];
};

TEST_F(SquadsTest, CreateGivesTenNumberedEmptySquadsAndFreeIsSafeTwice) {
  Player other{};
  Select_CreateSquads(&other);
  ASSERT_NE(other.squads, nullptr);
  for (int i = 0; i < kSquadCount; ++i) {
    EXPECT_EQ(other.squads[i].number, i);
    EXPECT_EQ(other.squads[i].owner, &other);
    EXPECT_TRUE(other.squads[i].members.empty());
  }
  Select_FreeSquads(&other);
  EXPECT_EQ(other.squads, nullptr);
  // This second call meets the null pointer that the first one left behind.
  Select_FreeSquads(&other);
  EXPECT_EQ(other.squads, nullptr);
}

TEST_F(SquadsTest, SetUnitSquadMovesTheUnitBetweenArraysOnce) {
  EXPECT_EQ(Members(0), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  Put({2, 5}, 3);
  EXPECT_EQ(Members(0), (std::vector<int>{1, 3, 4, 6, 7}));
  EXPECT_EQ(Members(3), (std::vector<int>{2, 5}));
  EXPECT_EQ(w.unit(5).squad, 3);
  Put({5}, 3);  // joining its own squad again keeps one entry
  EXPECT_EQ(Members(3), (std::vector<int>{2, 5}));
  Put({2}, kNoSquad);
  EXPECT_EQ(w.unit(2).squad, -1);
  EXPECT_EQ(Members(3), (std::vector<int>{5}));
  // Looks through all ten arrays, so a pointer to unit 2 left behind in any of them fails the
  // test.
  for (int n = 0; n < kSquadCount; ++n)
    EXPECT_EQ(std::count(p.squads[n].members.begin(), p.squads[n].members.end(), &w.unit(2)), 0) << n;
  Put({2}, 9);  // from none: only joins
  EXPECT_EQ(Members(9), (std::vector<int>{2}));
}

TEST_F(SquadsTest, HostileSquadNumbersBecomeSquadZero) {
  // -1 (no squad) and 0 to 9 pass unchanged; 10 and -2, the nearest values outside, already give
  // 0.
  struct Case {
    int32_t given, expected;
  } cases[] = {{-1, -1}, {0, 0}, {9, 9}, {10, 0}, {12, 0}, {-2, 0}, {-5, 0}, {INT32_MIN, 0}, {INT32_MAX, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Select_CheckSquadNumber(c.given), c.expected) << c.given;
    // Brings unit 4 back from wherever the previous case left it, so each case is a real move out
    // of squad 7.
    Put({4}, 7);
    Select_SetUnitSquad(&w.unit(4), c.given);
    EXPECT_EQ(w.unit(4).squad, c.expected) << c.given;
    EXPECT_TRUE(Members(7).empty()) << c.given;
    // Squad 0 holds all seven units only if unit 4 landed there; for -1 and 9 its list lacks the
    // 4.
    const bool inZero = Members(0) == std::vector<int>{1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(inZero, c.expected == 0) << c.given;
  }
}

TEST_F(SquadsTest, AUnitWhoseNumberWasCopiedIsStillFoundWhenItLeaves) {
  // The number now says 5 while the pointer still sits in the array of squad 0, so looking in
  // squad 5 alone would miss it.
  w.unit(6).squad = 5;  // a factory's number copied without moving the unit
  Select_SetUnitSquad(&w.unit(6), kNoSquad);
  EXPECT_EQ(Members(0), (std::vector<int>{1, 2, 3, 4, 5, 7}));
  EXPECT_TRUE(Members(5).empty());
}

TEST_F(SquadsTest, ADeadUnitLeavesItsSquad) {
  Put({3}, 2);
  Unit_Kill(&w.unit(3), 1);
  EXPECT_EQ(w.unit(3).squad, -1);
  EXPECT_TRUE(Members(2).empty());
}

TEST_F(SquadsTest, AssignMovesTheSelectionInAndTheOldUnselectedMembersToZero) {
  Put({6, 7}, 2);
  Put({5}, 4);
  // Unit 5 comes from squad 4 and units 1 and 3 from squad 0, while 6 and 7 are members left
  // unselected.
  SelectOnly({1, 3, 5});
  Select_AssignSquad(2);
  EXPECT_EQ(Members(2), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(Members(0), (std::vector<int>{2, 4, 6, 7}));
  EXPECT_TRUE(Members(4).empty());
  for (int i : {6, 7}) EXPECT_EQ(w.unit(i).squad, 0) << i;
}

TEST_F(SquadsTest, AssignSkipsFreeSlotsAndRefusesHostileNumbers) {
  w.unit(2).typeIndex = 0;  // a free slot, selected bit left over
  SelectOnly({2, 3});
  Select_AssignSquad(1);
  EXPECT_EQ(Members(1), (std::vector<int>{3}));
  // Select_SetUnitSquad would turn 10 into squad 0. Assigning ignores the number instead: unit 3
  // is still selected and yet stays in squad 1.
  for (int32_t bad : {-1, 10, 100}) {
    Select_AssignSquad(bad);
    EXPECT_EQ(Members(1), (std::vector<int>{3})) << bad;
    EXPECT_EQ(w.unit(3).squad, 1) << bad;
  }
}

TEST_F(SquadsTest, AssignTouchesOnlyTheLocalPlayersUnits) {
  g_gameState->localPlayer = 1;  // player 1 owns no range here
  SelectOnly({1, 2});
  Select_AssignSquad(3);
  EXPECT_TRUE(Members(3).empty());
}

TEST_F(SquadsTest, OrderSquadGoesByNumberAndGivesEvenTheIdleOrder) {
  const uint8_t a = MissionWorld::Type("ScriptA");
  // Each unit starts with one known mission, so a replaced queue can be told from an untouched
  // one.
  for (int i = 1; i < kUnits; ++i) w.Give("ScriptA", 0, i);
  Put({2, 4}, 4);
  w.unit(6).squad = 4;  // by number, not by array
  w.unit(4).typeIndex = 0;
  UnitMotion motion;  // the members move
  w.unitType.flags2 |= kUnitCanMove;
  for (int i : {2, 6}) w.unit(i).motion = &motion;
  const Vec3i point{100 << 16, 0, 200 << 16};
  // The expected type comes from the same chooser. It must not be 0, since 0 is the idle order
  // checked further down.
  const uint8_t move = Order_ChooseMissionType(kActionMove, &w.unit(2), nullptr, &point);
  ASSERT_NE(move, 0);
  Select_OrderSquad(&p, 4, kActionMove, 0, nullptr, &point, 0, 0);
  EXPECT_EQ(MissionWorld::Types(w.unit(2).missions), (std::vector<uint8_t>{move}));
  EXPECT_EQ(MissionWorld::Types(w.unit(6).missions), (std::vector<uint8_t>{move}));
  EXPECT_EQ(MissionWorld::Types(w.unit(4).missions), (std::vector<uint8_t>{a}));  // free slot
  EXPECT_EQ(MissionWorld::Types(w.unit(1).missions), (std::vector<uint8_t>{a}));
  // An action with no mission for the unit: the idle order still replaces the queue.
  Select_OrderSquad(&p, 0, 0, 0, nullptr, nullptr, 0, 0);
  // Unit 6 is still in the array of squad 0 but carries number 4, so it is not among the units
  // that go idle.
  for (int i : {1, 3, 5, 7}) EXPECT_EQ(MissionWorld::Types(w.unit(i).missions), (std::vector<uint8_t>{0})) << i;
  EXPECT_EQ(MissionWorld::Types(w.unit(2).missions), (std::vector<uint8_t>{move}));
  // The fixture's world outlives this test body, so the pointers to the local motion are cleared
  // before it goes out of scope.
  for (int i : {2, 6}) w.unit(i).motion = nullptr;
}

TEST_F(SquadsTest, OrderSquadRefusesHostileNumbers) {
  const uint8_t a = MissionWorld::Type("ScriptA");
  w.Give("ScriptA", 0, 1);
  // Written directly, so that unit 1 does match the order for squad 12 and only a range check can
  // keep its queue as it was.
  w.unit(1).squad = 12;
  for (int32_t bad : {12, -1, 10}) Select_OrderSquad(&p, bad, kActionMove, 0, nullptr, nullptr, 0, 0);
  EXPECT_EQ(MissionWorld::Types(w.unit(1).missions), (std::vector<uint8_t>{a}));
}

// Removing index 0 of four moves the last entry into the gap, giving 3, 1, 2. Index 4 equals the
// size and changes nothing.
TEST(SquadArrays, RemovalsFillTheGapWithTheLast) {
  Unit u[4];
  struct Case {
    size_t index;
    std::vector<Unit*> expected;
  } cases[] = {{0, {&u[3], &u[1], &u[2]}}, {2, {&u[0], &u[1], &u[3]}}, {3, {&u[0], &u[1], &u[2]}},
               {4, {&u[0], &u[1], &u[2], &u[3]}}};
  for (const Case& c : cases) {
    std::vector<Unit*> v{&u[0], &u[1], &u[2], &u[3]};
    Select_RemoveUnitAt(v, c.index);
    EXPECT_EQ(v, c.expected) << c.index;
  }
  // With a duplicate, one call takes out one entry and leaves the other.
  std::vector<Unit*> v{&u[0], &u[1], &u[1]};
  EXPECT_TRUE(Select_RemoveUnit(v, &u[1]));
  EXPECT_EQ(v, (std::vector<Unit*>{&u[0], &u[1]}));
  EXPECT_FALSE(Select_RemoveUnit(v, &u[2]));
  EXPECT_EQ(v.size(), 2u);
  std::vector<Unit*> empty;
  EXPECT_FALSE(Select_RemoveUnit(empty, &u[0]));
  Select_RemoveUnitAt(empty, 0);
  EXPECT_TRUE(empty.empty());
}

}  // namespace
