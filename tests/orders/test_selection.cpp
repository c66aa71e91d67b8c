#include "orders/selection.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/gamestate.h"
#include "orders/squads.h"
#include "session/game.h"
#include "tests/support/mission_fixture.h"
#include "world/player.h"
#include "world/unitrefs.h"

namespace {

constexpr int kUnits = 7;  // units 1..6 belong to player 0
constexpr uint16_t kCtrlFType = 2;

class SelectionTest : public ::testing::Test {
 protected:
  SelectionTest() {
    g_gameState->localPlayer = 0;
    p.firstUnit = &w.unit(1);
    p.lastUnit = &w.unit(kUnits - 1);
    Select_CreateSquads(&p);
    for (int i = 1; i < kUnits; ++i) {
      w.unit(i).flags |= kUnitFlagSelectable;
      Select_SetUnitSquad(&w.unit(i), 0);
    }
    uint32_t* ctrlF = UnitType_GetCategory("CTRL_F");
    ctrlF[0] |= 1u << kCtrlFType;
  }
  ~SelectionTest() override {
    Select_FreeSquads(&p);
    UnitType_FreeCategories();
  }
  std::vector<int> Selected() {
    std::vector<int> out;
    for (int i = 1; i < kUnits; ++i)
      if (w.unit(i).flags & kUnitFlagSelected) out.push_back(i);
    return out;
  }
  void SelectOnly(std::initializer_list<int> units) {
    for (int i = 1; i < kUnits; ++i) w.unit(i).flags &= ~kUnitFlagSelected;
    for (int i : units) w.unit(i).flags |= kUnitFlagSelected;
  }

  MissionWorld w{kUnits};
  Player& p = g_gameState->players[0];
};

TEST_F(SelectionTest, SelectableNeedsTheFlagAFinishedUncapturedUnitAndNoTransportButAnAirBase) {
  Unit carrier{};
  struct Case {
    const char* what;
    uint32_t flags;
    float buildLeft;
    int32_t captureLock;
    uint32_t carrierFlags;  // ~0u: not carried
    bool expected;
  } cases[] = {
      {"plain", kUnitFlagSelectable, 0.0f, 0, ~0u, true},
      {"no flag", 0, 0.0f, 0, ~0u, false},
      {"unfinished", kUnitFlagSelectable, 0.5f, 0, ~0u, false},
      {"capture lock", kUnitFlagSelectable, 0.0f, 3, ~0u, false},
      {"in a transport", kUnitFlagSelectable, 0.0f, 0, 0, false},
      {"on an air base", kUnitFlagSelectable, 0.0f, 0, kUnitFlagAirBase, true},
  };
  for (const Case& c : cases) {
    Unit u{};
    u.flags = c.flags;
    u.buildFractionLeft = c.buildLeft;
    u.captureLock = c.captureLock;
    carrier.flags = c.carrierFlags;
    u.transporter = c.carrierFlags == ~0u ? nullptr : &carrier;
    EXPECT_EQ(Select_IsSelectable(&u), c.expected) << c.what;
  }
}

TEST_F(SelectionTest, WithoutAddOnlyTheSquadStaysSelected) {
  for (int i : {2, 4}) Select_SetUnitSquad(&w.unit(i), 3);
  SelectOnly({1, 5});
  g_gameState->shownUnit = 5;
  g_gameState->inGameFlags = 0;
  EXPECT_EQ(Select_SelectSquad(3, 0), 1);
  EXPECT_EQ(Selected(), (std::vector<int>{2, 4}));
  EXPECT_EQ(g_gameState->shownUnit, 0);
  EXPECT_TRUE(g_gameState->inGameFlags & kInGameRefreshOrders);
}

TEST_F(SelectionTest, WithAddTheSelectionOutsideTheSquadIsKept) {
  for (int i : {2, 4}) Select_SetUnitSquad(&w.unit(i), 3);
  SelectOnly({1, 5});
  EXPECT_EQ(Select_SelectSquad(3, 1), 1);
  EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 4, 5}));
}

TEST_F(SelectionTest, GoesByNumberAndSkipsUnselectableMembers) {
  w.unit(2).squad = 6;  // number copied without joining the array
  Select_SetUnitSquad(&w.unit(3), 6);
  w.unit(3).buildFractionLeft = 0.25f;
  SelectOnly({3});
  EXPECT_EQ(Select_SelectSquad(6, 0), 1);
  EXPECT_EQ(Selected(), (std::vector<int>{2, 3}));  // the unfinished unit's bit is left alone
}

TEST_F(SelectionTest, AnEmptySquadSelectsNothingAndHostileNumbersChangeNothing) {
  SelectOnly({1});
  EXPECT_EQ(Select_SelectSquad(8, 1), 0);
  EXPECT_EQ(Selected(), (std::vector<int>{1}));
  for (int32_t bad : {-1, 10, 1000}) {
    EXPECT_EQ(Select_SelectSquad(bad, 0), 0) << bad;
    EXPECT_EQ(Selected(), (std::vector<int>{1})) << bad;
  }
  EXPECT_EQ(Select_SelectSquad(8, 0), 0);
  EXPECT_TRUE(Selected().empty());
}

TEST_F(SelectionTest, CtrlFMembersAreLeftOutOnlyBesideAnArmedMember) {
  struct Case {
    const char* what;
    bool fArmed, otherArmed, withOther;
    std::vector<int> expected;
    int result;
  } cases[] = {
      {"alone, unarmed", false, false, false, {1}, 1},
      {"alone, armed", true, false, false, {}, 0},
      {"beside an unarmed unit", false, false, true, {1, 2}, 1},
      {"beside an armed unit", false, true, true, {2}, 1},
  };
  for (const Case& c : cases) {
    for (int i = 1; i < kUnits; ++i) Select_SetUnitSquad(&w.unit(i), 0);
    SelectOnly({});
    w.unit(1).typeIndex = kCtrlFType;
    w.unit(1).flags = (w.unit(1).flags & ~kUnitFlagHasWeapons) | (c.fArmed ? kUnitFlagHasWeapons : 0);
    w.unit(2).flags = (w.unit(2).flags & ~kUnitFlagHasWeapons) | (c.otherArmed ? kUnitFlagHasWeapons : 0);
    Select_SetUnitSquad(&w.unit(1), 5);
    if (c.withOther) Select_SetUnitSquad(&w.unit(2), 5);
    EXPECT_EQ(Select_SelectSquad(5, 0), c.result) << c.what;
    EXPECT_EQ(Selected(), c.expected) << c.what;
  }
}

TEST_F(SelectionTest, CyclingMovesToTheNextSelectableUnitAndWraps) {
  // Units 1, 3 and 5 selectable; the others are not.
  for (int i : {2, 4, 6}) w.unit(i).flags &= ~kUnitFlagSelectable;
  g_gameState->focusPlayer = 0;
  struct Case {
    std::vector<int> before, after;
    bool menuReset;
  } cases[] = {{{3}, {5}, true}, {{5}, {1}, false}, {{}, {1}, false}, {{1, 5}, {3}, true}, {{2}, {3}, true}};
  for (const Case& c : cases) {
    for (int i = 1; i < kUnits; ++i) w.unit(i).flags &= ~kUnitFlagSelected;
    for (int i : c.before) w.unit(i).flags |= kUnitFlagSelected;
    g_gameState->shownUnit = 7;
    g_gameState->inGameFlags = 0;
    Select_CycleSelection();
    EXPECT_EQ(Selected(), c.after) << c.before.size();
    EXPECT_EQ(g_gameState->shownUnit == 0, c.menuReset) << c.before.size();
    EXPECT_TRUE(g_gameState->inGameFlags & kInGameRefreshOrders);
  }
}

TEST_F(SelectionTest, ClearingDeselectsAndClearsTheCycleBits) {
  w.unit(2).flags |= kUnitFlagSelected | kUnitFlagCycleVisited | kUnitFlagCycleClear;
  w.unit(4).flags |= kUnitFlagSelected;
  Select_ClearSelection();
  for (int i = 1; i < kUnits; ++i)
    EXPECT_EQ(w.unit(i).flags & (kUnitFlagSelected | kUnitFlagCycleVisited | kUnitFlagCycleClear), 0u) << i;
}

TEST_F(SelectionTest, AUnitThatBoardsATransportIsDropped) {
  Unit transport{};
  SelectOnly({2, 3});
  w.unit(2).transporter = &transport;
  g_gameState->inGameFlags = 0;
  Select_DropIfUnselectable(&w.unit(3));
  EXPECT_EQ(g_gameState->inGameFlags & kInGameRefreshOrders, 0);
  Select_DropIfUnselectable(&w.unit(2));
  EXPECT_EQ(Selected(), (std::vector<int>{3}));
  EXPECT_TRUE(g_gameState->inGameFlags & kInGameRefreshOrders);
  w.unit(2).transporter = nullptr;
}

TEST_F(SelectionTest, ListingGivesTheLocalSelectedUnitsInOrder) {
  SelectOnly({5, 2, 4});
  w.unit(4).typeIndex = 0;
  std::vector<Unit*> list{&w.unit(1)};
  Select_ListSelectedUnits(&list);
  EXPECT_EQ(list, (std::vector<Unit*>{&w.unit(2), &w.unit(5)}));
}

TEST_F(SelectionTest, AllAndByCategorySelectOnlySelectableLocalUnits) {
  w.unit(3).captureLock = 5;
  w.unit(1).typeIndex = kCtrlFType;
  w.unit(4).typeIndex = kCtrlFType;
  Select_SelectAll();
  EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 4, 5, 6}));
  SelectOnly({2, 3});
  Select_SelectByCategory("CTRL_F", 1);
  EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3, 4}));
  Select_SelectByCategory("ctrl_f", 0);  // names compare without case; the locked unit keeps its bit
  EXPECT_EQ(Selected(), (std::vector<int>{1, 3, 4}));
  Select_SelectByCategory("NO_SUCH_CATEGORY", 0);
  EXPECT_EQ(Selected(), (std::vector<int>{3}));
}

TEST_F(SelectionTest, NextSelectedUnitWrapsBothWays) {
  SelectOnly({2, 5});
  struct Case {
    int from;  // 0: none
    int backwards;
    int expected;  // 0: none
  } cases[] = {{2, 0, 5}, {5, 0, 2}, {0, 0, 2}, {3, 1, 2}, {2, 1, 5}, {1, 1, 5}, {0, 1, 5}};
  for (const Case& c : cases) {
    Unit* got = Select_NextSelectedUnit(c.from ? &w.unit(c.from) : nullptr, c.backwards);
    EXPECT_EQ(got, c.expected ? &w.unit(c.expected) : nullptr) << c.from << " " << c.backwards;
  }
  SelectOnly({4});
  EXPECT_EQ(Select_NextSelectedUnit(&w.unit(4), 0), &w.unit(4));  // round to itself
  Unit outside{};
  EXPECT_EQ(Select_NextSelectedUnit(&outside, 1), &w.unit(4));
  SelectOnly({});
  EXPECT_EQ(Select_NextSelectedUnit(&w.unit(4), 0), nullptr);
}

}  // namespace
