/*
 * Checks how units are selected, cycled through, listed, picked under the mouse and given orders
 * as a group. Selection is a bit in each unit's flags, so the tests set and read that bit
 * directly, while the other inputs and results pass through the global game state: unit ranges,
 * the unit under the cursor, the on-screen list, camera and refresh flags. SelectionTest holds one
 * player's units and squads. GroupTest adds an enemy, a view and mouse events, and PickTest
 * extends it with a model to hit. State shared between tests is set up in the constructors, and
 * pointers into a fixture's own members are taken back in its destructor.
 */
#include "orders/selection.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/gamestate.h"
#include "audio/sound.h"
#include "foundation/mouse.h"
#include "graphics/camera.h"
#include "orders/missiontypes.h"
#include "orders/motion.h"
#include "orders/orderchoice.h"
#include "orders/squads.h"
#include "session/game.h"
#include "tests/support/k3d_builder.h"
#include "tests/support/mission_fixture.h"
#include "tests/support/unit_fixture.h"
#include "world/model.h"
#include "world/player.h"
#include "world/unitrefs.h"
#include "world/unittypes.h"

namespace {

constexpr int kUnits = 7;  // units 1..6 belong to player 0
// The type number that the fixture enters in the CTRL_F category; units belong to the category
// only when a test gives them this type index.
constexpr uint16_t kCtrlFType = 2;

// A world of six units of the local player, all selectable and in squad 0 when a test begins.
class SelectionTest : public ::testing::Test {
 protected:
  SelectionTest() {
    g_gameState->localPlayer = 0;
    p.firstUnit = &w.unit(1);
    // The range includes its last unit, so this is unit 6. Slot 0 is left out, as the number 0
    // stands for no unit.
    p.lastUnit = &w.unit(kUnits - 1);
    Select_CreateSquads(&p);
    for (int i = 1; i < kUnits; ++i) {
      w.unit(i).flags |= kUnitFlagSelectable;
      Select_SetUnitSquad(&w.unit(i), 0);
    }
    uint32_t* ctrlF = UnitType_GetCategory("CTRL_F");
    // A category is a set of bits indexed by type number: type 2 is bit 2 of the first word.
    ctrlF[0] |= 1u << kCtrlFType;
  }
  // Squads and categories are allocated outside the fixture, so they are freed here and the next
  // test starts with its own.
  ~SelectionTest() override {
    Select_FreeSquads(&p);
    UnitType_FreeCategories();
  }
  // Walks the units by number, so the result is in rising order whatever order they were selected
  // in. The expected lists have to be written the same way.
  std::vector<int> Selected() {
    std::vector<int> out;
    for (int i = 1; i < kUnits; ++i)
      if (w.unit(i).flags & kUnitFlagSelected) out.push_back(i);
    return out;
  }
  // Sets the bits directly, without asking whether a unit may be selected. Some tests use this to
  // mark units that the code itself would refuse.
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
    // A zeroed unit outside the world will do, since its flags, build state, capture lock and
    // carrier are all that is varied.
    Unit u{};
    u.flags = c.flags;
    u.buildFractionLeft = c.buildLeft;
    u.captureLock = c.captureLock;
    carrier.flags = c.carrierFlags;
    // Being carried rules a unit out unless its carrier has the air base flag. The value ~0u in
    // the table leads to a null carrier, so the odd flags just stored in the carrier are not
    // reached.
    u.transporter = c.carrierFlags == ~0u ? nullptr : &carrier;
    EXPECT_EQ(Select_IsSelectable(&u), c.expected) << c.what;
  }
}

TEST_F(SelectionTest, WithoutAddOnlyTheSquadStaysSelected) {
  for (int i : {2, 4}) Select_SetUnitSquad(&w.unit(i), 3);
  SelectOnly({1, 5});
  // Set to a nonzero value, and the flags below to zero, so that the checks can tell that the call
  // itself reset the one and raised the refresh bit in the other.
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
  // The second argument is the add switch: with 1, units 1 and 5 keep their bits although they are
  // not in squad 3.
  EXPECT_EQ(Select_SelectSquad(3, 1), 1);
  EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 4, 5}));
}

TEST_F(SelectionTest, GoesByNumberAndSkipsUnselectableMembers) {
  // Unit 2 is selected all the same, because the call looks at the number stored in each unit and
  // not at the squad's own list.
  w.unit(2).squad = 6;  // number copied without joining the array
  Select_SetUnitSquad(&w.unit(3), 6);
  // An unfinished unit cannot be selected, but it is not deselected either: the bit set below
  // survives even without the add switch.
  w.unit(3).buildFractionLeft = 0.25f;
  SelectOnly({3});
  EXPECT_EQ(Select_SelectSquad(6, 0), 1);
  EXPECT_EQ(Selected(), (std::vector<int>{2, 3}));  // the unfinished unit's bit is left alone
}

TEST_F(SelectionTest, AnEmptySquadSelectsNothingAndHostileNumbersChangeNothing) {
  SelectOnly({1});
  EXPECT_EQ(Select_SelectSquad(8, 1), 0);
  EXPECT_EQ(Selected(), (std::vector<int>{1}));
  // A number outside the squads is refused before the selection is touched, even without add. That
  // differs from the valid but empty squad 8 further down, which returns 0 too but clears the
  // selection.
  for (int32_t bad : {-1, 10, 1000}) {
    EXPECT_EQ(Select_SelectSquad(bad, 0), 0) << bad;
    EXPECT_EQ(Selected(), (std::vector<int>{1})) << bad;
  }
  EXPECT_EQ(Select_SelectSquad(8, 0), 0);
  EXPECT_TRUE(Selected().empty());
}

// The armed member that drives out the CTRL_F units may be the CTRL_F unit itself. Alone and
// armed, unit 1 is left out, nothing remains to select and the call returns 0; beside an unarmed
// unit 2 both are taken.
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
    // All units go back to squad 0 first, or unit 2 would still be in squad 5 from an earlier
    // case.
    for (int i = 1; i < kUnits; ++i) Select_SetUnitSquad(&w.unit(i), 0);
    SelectOnly({});
    w.unit(1).typeIndex = kCtrlFType;
    // Only the weapon bit is replaced; the selectable bit set by the fixture has to stay, or the
    // unit would be refused for another reason.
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
  // The search starts after the first selected unit, so {1, 5} leads to 3, and a selected unit
  // that is not selectable still serves as the start, so {2} leads to 3. Starting from nothing, or
  // wrapping from 5 round to 1, leaves shownUnit at 7; a plain step forward sets it to 0.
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
  // Unit 3 is still selectable, so the call must change nothing and must not ask for a refresh of
  // the orders.
  Select_DropIfUnselectable(&w.unit(3));
  EXPECT_EQ(g_gameState->inGameFlags & kInGameRefreshOrders, 0);
  Select_DropIfUnselectable(&w.unit(2));
  EXPECT_EQ(Selected(), (std::vector<int>{3}));
  EXPECT_TRUE(g_gameState->inGameFlags & kInGameRefreshOrders);
  // The transport is a local of this test, while the unit belongs to the fixture, which is torn
  // down later. The pointer is cleared before it can dangle.
  w.unit(2).transporter = nullptr;
}

TEST_F(SelectionTest, ListingGivesTheLocalSelectedUnitsInOrder) {
  SelectOnly({5, 2, 4});
  // Type 0 marks an empty slot, so unit 4 must not be listed although its selected bit is set.
  w.unit(4).typeIndex = 0;
  // The list starts with a unit that is not selected, which shows that the call replaces the
  // contents and does not append to them.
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
  // Unit 3 is capture-locked, so its bit can only be set by hand. From here on it stays in each
  // expected list, because the calls neither select nor deselect a unit that is not selectable.
  SelectOnly({2, 3});
  Select_SelectByCategory("CTRL_F", 1);
  EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3, 4}));
  Select_SelectByCategory("ctrl_f", 0);  // names compare without case; the locked unit keeps its bit
  EXPECT_EQ(Selected(), (std::vector<int>{1, 3, 4}));
  // An unknown category matches no unit, yet the old selection is still cleared, apart from the
  // locked unit 3.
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
  // The start need not be selected itself: going back from 3 finds 2, and going back from 1 wraps
  // to 5. Without a start, forwards begins at the first selected unit and backwards at the last.
  for (const Case& c : cases) {
    Unit* got = Select_NextSelectedUnit(c.from ? &w.unit(c.from) : nullptr, c.backwards);
    EXPECT_EQ(got, c.expected ? &w.unit(c.expected) : nullptr) << c.from << " " << c.backwards;
  }
  SelectOnly({4});
  EXPECT_EQ(Select_NextSelectedUnit(&w.unit(4), 0), &w.unit(4));  // round to itself
  Unit outside{};
  // A start that is not one of the player's units is accepted as well, and the search still finds
  // the selected one.
  EXPECT_EQ(Select_NextSelectedUnit(&outside, 1), &w.unit(4));
  SelectOnly({});
  EXPECT_EQ(Select_NextSelectedUnit(&w.unit(4), 0), nullptr);
}

// --- Clicks, rectangles, picking, group orders and the cursor --------------------------------

constexpr int kGroupUnits = 13;  // units 1..10 are player 0's, 11 and 12 player 1's

// Two players' units, a screen view, a radar picture and a map. The lists of units on screen and
// on the radar are plain buffers in the fixture that tests fill by hand.
class GroupTest : public ::testing::Test {
 protected:
  GroupTest() {
    GameState& gs = *g_gameState;
    gs.localPlayer = gs.focusPlayer = 0;
    Player& enemy = g_gameState->players[1];
    enemy.firstUnit = &w.unit(11);
    enemy.lastUnit = &w.unit(12);
    p.firstUnit = &w.unit(1);
    p.lastUnit = &w.unit(10);
    for (int i = 1; i < kGroupUnits; ++i) {
      Unit& u = w.unit(i);
      u.flags |= kUnitFlagSelectable | kUnitFlagExists;
      u.owner = i <= 10 ? &p : &enemy;
      u.ownerNumber = i <= 10 ? 0 : 1;
      // All units share one motion object owned by the fixture.
      u.motion = &motion;
    }
    w.unitType.flags2 = kUnitCanMove | kUnitCanPatrol | kUnitCanGuard;
    gs.unitArray.unitsPerPlayer = 4;
    gs.unitArray.hotUnits = hot;
    gs.unitArray.hotRadarUnits = radar;
    gs.camera = CameraState{};
    // The corners belong to the rectangle: 639 - 128 + 1 = 512 wide and 479 - 32 + 1 = 448 high.
    // Half of these, 256 and 224, is what the camera tests subtract.
    gs.view.viewport = GfxRect{128, 32, 639, 479};  // 512 x 448 pixels
    gs.radar.pictureRect = GfxRect{0, 0, 100, 100};
    gs.map.widthPixels = gs.map.heightPixels = 2048;
    // Both sound records are global and outlive a test, so their counts start from zero here.
    Sound_UnitReplyRecord() = {};
    Sound_PlayRecord() = {};
  }
  ~GroupTest() override {
    GameState& gs = *g_gameState;
    gs.unitArray.hotUnits = gs.unitArray.hotRadarUnits = nullptr;
    gs.map.widthPixels = gs.map.heightPixels = 0;
    gs.unitArray.hotUnitCount = 0;
    gs.unitTypes.models = nullptr;
    // The motion object is destroyed before the world, because members go in reverse order of
    // declaration, so no unit may still point at it by then.
    for (int i = 1; i < kGroupUnits; ++i) w.unit(i).motion = nullptr;
  }
  // Takes whole pixels with the height last, and stores them in the order x, y, z as 16.16 fixed
  // point.
  void At(int i, int32_t x, int32_t z, int32_t y = 0) { w.unit(i).position = Vec3i{x << 16, y << 16, z << 16}; }
  void SelectOnly(std::initializer_list<int> units) {
    for (int i = 1; i < kGroupUnits; ++i) w.unit(i).flags &= ~kUnitFlagSelected;
    for (int i : units) w.unit(i).flags |= kUnitFlagSelected;
  }
  std::vector<int> Selected() {
    std::vector<int> out;
    for (int i = 1; i < kGroupUnits; ++i)
      if (w.unit(i).flags & kUnitFlagSelected) out.push_back(i);
    return out;
  }
  // Writes the list of units on screen as 16-bit numbers and sets its count. The list may hold
  // units of either player; telling them apart is up to the code under test.
  void Hot(std::initializer_list<uint16_t> units) {
    uint16_t* list = reinterpret_cast<uint16_t*>(hot);
    int n = 0;
    for (uint16_t u : units) list[n++] = u;
    g_gameState->unitArray.hotUnitCount = uint16_t(n);
  }
  // The head of the unit's queue, or null.
  UnitMission* Head(int i) { return w.unit(i).missions; }

  MissionWorld w{kGroupUnits};
  Player& p = g_gameState->players[0];
  UnitMotion motion;
  // This block has room for 40 unit numbers of 16 bits, and the factor 4 in both sizes matches
  // unitsPerPlayer in the constructor. Tests that set a larger count expect the reader to stop at
  // the end of the block.
  alignas(8) uint8_t hot[4 * 20] = {};
  alignas(8) uint8_t radar[4 * 100] = {};
  MouseEvent plain{0, 0, 0, 0, MOUSE_LBUTTONDOWN, 0};
  // Differs from the plain event only in the third field, where 4 means that Shift is held.
  MouseEvent shift{0, 0, 4, 0, MOUSE_LBUTTONDOWN, 0};
};

TEST_F(GroupTest, ATightGroupKeepsItsFormationAndAFarUnitGoesToThePointItself) {
  // Nine units on a 20-pixel grid round (1000, 1000) and one 200 pixels east of it: the centre is
  // (1020, 1000); the far unit is 180 pixels out, 32,400 > 30,000.
  int n = 1;
  for (int dz : {-20, 0, 20})
    for (int dx : {-20, 0, 20}) At(n++, 1000 + dx, 1000 + dz, 7);
  At(10, 1200, 1000, 7);
  SelectOnly({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  const Vec3i point{3000 << 16, 10 << 16, 2000 << 16};
  // The centre of all ten includes the far unit, x = (9 x 1000 + 1200) / 10 = 1020, so even the
  // near units are shifted: unit 1 at (980, 980) is sent to (2960, 1980).
  Select_GiveOrder(&shift, 0, MissionWorld::Type("Move_Ground"), &point, 0, 0);
  for (int i = 1; i <= 9; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(Head(i), nullptr);
    EXPECT_EQ(Head(i)->type, MissionWorld::Type("Move_Ground"));
    EXPECT_EQ(Head(i)->position.x, (3000 + (w.unit(i).position.x >> 16) - 1020) << 16);
    EXPECT_EQ(Head(i)->position.z, (2000 + (w.unit(i).position.z >> 16) - 1000) << 16);
    // The height comes from the point clicked, 10, and not from the units, which stand at 7.
    EXPECT_EQ(Head(i)->position.y, 10 << 16);
  }
  ASSERT_NE(Head(10), nullptr);
  EXPECT_EQ(Head(10)->position.x, point.x);
  EXPECT_EQ(Head(10)->position.z, point.z);
  // The same queued order again takes each one back.
  Select_GiveOrder(&shift, 0, MissionWorld::Type("Move_Ground"), &point, 0, 0);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(Head(i), nullptr) << i;
}

TEST_F(GroupTest, TheUnitUnderTheCursorIsLeftOutOfTheOrderAndTheCentre) {
  At(1, 160, 100);
  At(2, 200, 100);
  At(3, 240, 100);
  At(4, 1000, 100);
  SelectOnly({1, 2, 3, 4});
  // Unit 4 is both selected and under the mouse. If it counted, the centre would move to x = (160
  // + 200 + 240 + 1000) / 4 = 400 and the other three would be sent too far to the left.
  g_gameState->selection.unitUnderCursor = 4;
  const Vec3i point{500 << 16, 0, 500 << 16};
  // Patrol takes the unit under the mouse as its target; without it the centre is (200, 100)
  // and each offset is 40 pixels (1,600 <= 9,000).
  Select_GiveOrder(&plain, kActionPatrol, 0, &point, 0, 0);
  EXPECT_EQ(Head(4), nullptr);
  const int32_t expectedX[] = {460, 500, 540};
  for (int i = 1; i <= 3; ++i) {
    ASSERT_NE(Head(i), nullptr) << i;
    EXPECT_EQ(Head(i)->type, MissionWorld::Type("Patrol"));
    EXPECT_EQ(Head(i)->position.x, expectedX[i - 1] << 16) << i;
    EXPECT_EQ(Head(i)->position.z, 500 << 16) << i;
  }
}

TEST_F(GroupTest, AnOrderThatTakesNoTargetIgnoresTheUnitUnderTheCursor) {
  SelectOnly({1, 2});
  g_gameState->selection.unitUnderCursor = 2;
  // A stop order has no use for a target, so unit 2 is not taken out of the group although the
  // mouse is on it.
  Select_GiveOrder(&plain, kActionStop, 0, nullptr, 0, 0);
  for (int i : {1, 2}) {
    ASSERT_NE(Head(i), nullptr) << i;
    EXPECT_EQ(Head(i)->type, MissionWorld::Type("Stop"));
  }
  Mission_ClearQueue(&w.unit(1), 1);
  // Type numbers run from 0, so the count itself is the first one that names no type. The call
  // must give no order.
  Select_GiveOrder(&plain, 0, uint8_t(Mission_TypeCount()), nullptr, 0, 0);  // no such type
  EXPECT_EQ(Head(1), nullptr);
  SelectOnly({2});  // only the target selected: nobody to order
  Mission_ClearQueue(&w.unit(2), 1);
  Select_GiveOrder(&plain, kActionGuard, 0, nullptr, 0, 0);
  EXPECT_EQ(Head(2), nullptr);
}

TEST_F(GroupTest, StandingOrdersGoOnlyToTypesThatTakeThem) {
  // Only the type of unit 3 takes standing fire orders; unit 2 keeps the shared type, which lacks
  // the flag.
  w.unitTypes[1].flags2 = kUnitFireStandOrders;
  w.unit(3).type = &w.unitTypes[1];
  SelectOnly({2, 3});
  Select_GiveOrder(&plain, 0, MissionWorld::Type("Standing_FireOrder"), nullptr, 1, 0);
  EXPECT_EQ(Head(2), nullptr);
  ASSERT_NE(Head(3), nullptr);
  EXPECT_EQ(Head(3)->type, MissionWorld::Type("Standing_FireOrder"));
  // Taking fire orders does not imply taking move orders: both units refuse this one, and unit 3
  // still has its earlier order at the head.
  Select_GiveOrder(&plain, 0, MissionWorld::Type("Standing_MoveOrder"), nullptr, 1, 0);
  EXPECT_EQ(Head(2), nullptr);
  EXPECT_EQ(Head(3)->type, MissionWorld::Type("Standing_FireOrder"));
}

// The result is a cursor number. Each unit in the selection proposes one and the lowest wins, so
// one unit able to carry out the action is enough to show its cursor.
TEST_F(GroupTest, TheCursorIsTheSmallestOverTheSelectionWithoutTheTarget) {
  SelectOnly({});
  g_gameState->selection.unitUnderCursor = 5;
  EXPECT_EQ(Select_GetCursorAction(kActionDefault), 15);  // one's own selectable unit
  EXPECT_EQ(Select_GetCursorAction(kActionPatrol), 19);
  g_gameState->selection.unitUnderCursor = 11;
  EXPECT_EQ(Select_GetCursorAction(kActionDefault), 19);  // someone else's
  g_gameState->selection.unitUnderCursor = 0;
  EXPECT_EQ(Select_GetCursorAction(kActionDefault), 19);
  w.unit(5).buildFractionLeft = 0.5f;
  g_gameState->selection.unitUnderCursor = 5;
  EXPECT_EQ(Select_GetCursorAction(kActionDefault), 19);  // not selectable while unfinished
  w.unit(5).buildFractionLeft = 0.0f;
  // Patrol: 7 for a unit that can patrol, 19 for one that cannot; the smaller wins.
  w.unitTypes[1].flags2 = 0;
  w.unit(3).type = &w.unitTypes[1];
  SelectOnly({3});
  g_gameState->selection.unitUnderCursor = 0;
  EXPECT_EQ(Select_GetCursorAction(kActionPatrol), 19);
  SelectOnly({2, 3});
  EXPECT_EQ(Select_GetCursorAction(kActionPatrol), 7);
  // The target alone selected: the list is empty.
  SelectOnly({5});
  g_gameState->selection.unitUnderCursor = 5;
  // Unit 5 is the target and so is dropped from the group, which leaves nobody; the answer is the
  // same 15 as with no selection over one's own unit.
  EXPECT_EQ(Select_GetCursorAction(kActionDefault), 15);
}

TEST_F(GroupTest, ClickingSelectsOneUnitAndShiftTogglesIt) {
  SelectOnly({1, 2});
  g_gameState->selection.unitUnderCursor = 11;  // an enemy: nothing changes
  Select_ClickSelect(&plain);
  EXPECT_EQ(Selected(), (std::vector<int>{1, 2}));
  w.unit(3).buildFractionLeft = 0.5f;
  g_gameState->selection.unitUnderCursor = 3;  // unfinished: nothing changes
  Select_ClickSelect(&plain);
  EXPECT_EQ(Selected(), (std::vector<int>{1, 2}));
  EXPECT_EQ(Sound_UnitReplyRecord().count, 0);

  // A nonzero value, so that the reset caused by the deselection below can be seen.
  g_gameState->shownUnit = 7;
  g_gameState->selection.unitUnderCursor = 2;  // Shift on a selected unit: off, no reply
  Select_ClickSelect(&shift);
  EXPECT_EQ(Selected(), (std::vector<int>{1}));
  EXPECT_EQ(Sound_UnitReplyRecord().count, 0);
  EXPECT_EQ(g_gameState->shownUnit, 0);
  Select_ClickSelect(&shift);  // and on again, with its reply
  EXPECT_EQ(Selected(), (std::vector<int>{1, 2}));
  EXPECT_EQ(Sound_UnitReplyRecord().count, 1);
  EXPECT_EQ(Sound_UnitReplyRecord().lastCategory, 1);

  // Unit 6, which is clicked next, is not in the list: the visited marks go by what is on screen
  // and not by what was clicked.
  Hot({4, 11});
  g_gameState->selection.unitUnderCursor = 6;  // without Shift: that unit alone
  Select_ClickSelect(&plain);
  EXPECT_EQ(Selected(), (std::vector<int>{6}));
  EXPECT_EQ(Sound_UnitReplyRecord().lastUnit, &w.unit(6));
  EXPECT_TRUE(w.unit(4).flags & kUnitFlagCycleVisited);    // the local units on screen
  EXPECT_FALSE(w.unit(11).flags & kUnitFlagCycleVisited);  // not the enemy's
  EXPECT_TRUE(g_gameState->inGameFlags & kInGameRefreshOrders);
}

TEST_F(GroupTest, ARectangleSelectsTheUnitsWhoseScreenPointsLieInside) {
  // The view at (0, 0): a unit at (x, y, z) shows at (x + 128, z - y / 2 + 32).
  At(1, 100, 100);      // (228, 132)
  At(2, 150, 120, 40);  // (278, 132)
  At(3, 400, 400);      // far away
  At(11, 120, 110);     // an enemy inside
  // Stores the corners as map positions in whole pixels, in the order x, y, z, with the height
  // left at 0. They are not screen positions.
  auto drag = [](int32_t x0, int32_t z0, int32_t x1, int32_t z1) {
    int32_t(&c)[2][3] = g_gameState->selection.dragCorners;
    c[0][0] = x0, c[0][1] = 0, c[0][2] = z0;
    c[1][0] = x1, c[1][1] = 0, c[1][2] = z1;
  };
  // What is heard depends on the selection afterwards: a single unit answers itself, several give
  // the common sound, none gives silence. That is why Shift over empty ground with two units
  // selected still plays the sound and returns 1. Unit 2 counts as inside because its height of 40
  // lifts it 20 pixels, to where ground at z 100 is shown.
  struct Case {
    const char* what;
    std::vector<int> before;
    int x0, z0, x1, z1;
    bool shift;
    int result;
    std::vector<int> after;
    int replies;      // unit replies heard
    int multiPlays;   // "SelectMultipleUnits" plays
  } cases[] = {
      {"one unit", {3}, 90, 90, 110, 110, false, 1, {1}, 1, 0},
      {"two units, corners in either order", {}, 160, 130, 90, 90, false, 1, {1, 2}, 0, 1},
      {"the edge counts", {}, 100, 100, 100, 100, false, 1, {1}, 1, 0},
      {"nothing", {1, 3}, 600, 600, 650, 650, false, 0, {}, 0, 0},
      {"Shift, nothing caught", {1, 3}, 600, 600, 650, 650, true, 1, {1, 3}, 0, 1},
      {"Shift toggles", {1}, 90, 90, 160, 130, true, 1, {2}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SelectOnly({});
    for (int i : c.before) w.unit(i).flags |= kUnitFlagSelected;
    // Cleared for each case so that the counts are those of one call.
    Sound_UnitReplyRecord() = {};
    Sound_PlayRecord() = {};
    drag(c.x0, c.z0, c.x1, c.z1);
    EXPECT_EQ(Select_SelectInRectangle(c.shift ? &shift : &plain), c.result);
    EXPECT_EQ(Selected(), c.after);
    EXPECT_EQ(Sound_UnitReplyRecord().count, c.replies);
    EXPECT_EQ(Sound_PlayRecord().count, c.multiPlays);
    if (c.multiPlays) {
      EXPECT_STREQ(Sound_PlayRecord().lastName, "SelectMultipleUnits");
    }
  }
}

TEST_F(GroupTest, OnScreenSameTypesAndTheCommander) {
  Hot({2, 4, 11});
  SelectOnly({1});
  Select_SelectAllOnScreen();
  EXPECT_EQ(Selected(), (std::vector<int>{2, 4}));
  Hot({11});
  Select_SelectAllOnScreen();  // nothing of ours on screen: deselected all the same
  EXPECT_EQ(Selected(), (std::vector<int>{}));

  w.unit(5).type = &w.unitTypes[2];
  w.unit(5).typeIndex = 2;
  w.unit(7).type = &w.unitTypes[2];
  w.unit(7).typeIndex = 2;
  // A capture lock makes unit 7 unselectable, so the first call leaves it out and the second, with
  // the lock gone, takes it in.
  w.unit(7).captureLock = 5;
  w.unit(12).typeIndex = 2;  // the enemy's, of the same type
  SelectOnly({5});
  Select_SelectSameTypes();
  EXPECT_EQ(Selected(), (std::vector<int>{5}));  // 7 is capture-locked
  w.unit(7).captureLock = 0;
  Select_SelectSameTypes();
  EXPECT_EQ(Selected(), (std::vector<int>{5, 7}));

  // The commander of the focus player's side: side 1 names "BRAVO".
  uint8_t info[kPlayerNetInfoSize] = {};
  info[kNetInfoSide] = 1;
  // This points at a local array, so it is set back to null at the end of the test.
  p.info = info;
  SideTable& sides = g_gameState->gameData.sides;
  sides.count = 2;
  std::strcpy(sides.records[1].commander, "BRAVO");
  At(5, 300, 400, 20);  // the first unit of that type
  // The camera follows some unit beforehand, to show that centring on the commander ends the
  // following.
  g_gameState->camera.trackedUnit = &w.unit(3);
  SelectOnly({1, 2});
  // With 0 only the view moves and the selection stays; with 1, further down, the commander also
  // becomes the selection. Units 5 and 7 share the type and the lower number is taken.
  Select_CenterOnCommander(0);
  EXPECT_EQ(Selected(), (std::vector<int>{1, 2}));
  EXPECT_EQ(g_gameState->camera.trackedUnit, nullptr);
  // The view glides to centre (300, 400 - 20 / 2) in the 512 x 448 view.
  EXPECT_EQ(g_gameState->camera.targetX, 300 - 256);
  EXPECT_EQ(g_gameState->camera.targetY, 390 - 224);
  Select_CenterOnCommander(1);
  EXPECT_EQ(Selected(), (std::vector<int>{5}));
  std::strcpy(sides.records[1].commander, "bravo");  // byte-exact: no commander
  SelectOnly({1});
  Select_CenterOnCommander(1);
  EXPECT_EQ(Selected(), (std::vector<int>{1}));
  p.info = nullptr;
}

TEST_F(GroupTest, CentringOnTheNextUnitVisitsEachLocalUnitOnceThenStartsAgain) {
  // Farther apart than the view is wide: no unit is in view of another, so none is visited by being in view.
  for (int i = 1; i <= 10; ++i) At(i, 550 * i, 5);
  // Type 0 empties these slots, which leaves units 1 to 3 to visit.
  for (int i = 4; i <= 10; ++i) w.unit(i).typeIndex = 0;  // three units: 1, 2, 3
  SelectOnly({2});
  std::vector<int> visited;
  // One call more than there are units: the fourth finds all of them visited and starts over at
  // unit 1. Unit 1 at x 550 puts the left edge of the view at 550 - 256 = 294.
  for (int n = 0; n < 4; ++n) {
    Select_CenterOnNextUnit();
    visited.push_back(g_gameState->selection.lastCentredUnit);
    EXPECT_EQ(g_gameState->camera.targetX, 550 * visited.back() - 256);
  }
  EXPECT_EQ(visited, (std::vector<int>{1, 2, 3, 1}));
  // Moving the view along must not alter the selection, which stays as it was set above.
  EXPECT_EQ(Selected(), (std::vector<int>{2}));
}

TEST_F(GroupTest, TheInViewTestReadsTheHotList) {
  Hot({3, 11});
  EXPECT_EQ(Select_IsUnitInView(&w.unit(3)), 1);
  // Units of the enemy count as well: the test is about being on screen and not about ownership.
  EXPECT_EQ(Select_IsUnitInView(&w.unit(11)), 1);
  EXPECT_EQ(Select_IsUnitInView(&w.unit(4)), 0);
  EXPECT_EQ(Select_IsUnitInView(nullptr), 0);
  g_gameState->unitArray.hotUnitCount = 60000;  // more than the block holds: read no further
  EXPECT_EQ(Select_IsUnitInView(&w.unit(4)), 0);
}

// Puts units 2 and 3, of types 1 and 2, on the same spot with the same model, so that only their
// order in the list and their box sizes tell them apart.
class PickTest : public GroupTest {
 protected:
  PickTest() {
    // A flat box 20 pixels long on x (10..30) and 10 across (z -5..5); with the origin the box
    // spans x 0..30, z -5..5.
    K3dPieceDesc root;
    root.vertices = {{10 << 16, 0, -5 << 16}, {30 << 16, 0, -5 << 16}, {30 << 16, 0, 5 << 16}, {10 << 16, 0, 5 << 16}};
    root.primitives = {K3dPrimitiveDesc{0, {0, 1, 2, 3}, "", 0}};
    std::vector<uint8_t> bytes = BuildK3dFile({root});
    model.reset(Model_Parse(bytes.data(), bytes.size()));
    // The table is indexed by type number and holds plain pointers; the model itself is owned by
    // the member next to it.
    models[1] = models[2] = model.get();
    g_gameState->unitTypes.models = models;
    // These sizes rank units that overlap. The area that the mouse can hit follows the model: the
    // tests hit unit 2 at 22 pixels from its centre, outside a box 10 pixels wide.
    w.unitTypes[1].box.sizeX = w.unitTypes[1].box.sizeZ = 10 << 16;  // small
    w.unitTypes[2].box.sizeX = w.unitTypes[2].box.sizeZ = 40 << 16;  // large
    for (int i : {2, 3}) {
      w.unit(i).typeIndex = uint16_t(i - 1);
      w.unit(i).type = &w.unitTypes[size_t(i - 1)];
      At(i, 200, 200);
    }
  }
  ModelPtr model;
  Model* models[3] = {};
};

TEST_F(PickTest, ARotatedOffCentreBoxIsPickedWhereItIsDrawn) {
  Hot({2});
  // Unturned, the box covers screen x 328..358 and y 227..237 (model z points up the screen).
  EXPECT_EQ(Select_PickUnitAtCursor(350, 232), 2);
  EXPECT_EQ(Select_PickUnitAtCursor(328 + 1, 212), 0);
  // A quarter turn: model (x, z) becomes (-z, x); the box covers x 323..333 and y 202..232.
  w.unit(2).angles[1] = 16384;
  EXPECT_EQ(Select_PickUnitAtCursor(328, 212), 2);
  EXPECT_EQ(Select_PickUnitAtCursor(350, 232), 0);
  // The view moved 50 pixels right and 20 down moves the picture with it.
  g_gameState->camera.viewX = 50;
  g_gameState->camera.viewY = 20;
  // The same spot on the unit as (328, 212) before the view moved: 328 - 50 = 278 and 212 - 20 =
  // 192.
  EXPECT_EQ(Select_PickUnitAtCursor(278, 192), 2);
  EXPECT_EQ(Select_PickUnitAtCursor(328, 212), 0);
}

TEST_F(PickTest, TheSmallerOfTwoUnitsUnderTheMouseWins) {
  // The larger unit is listed first, so a search that stopped at the first hit would return 3.
  Hot({3, 2});
  EXPECT_EQ(Select_PickUnitAtCursor(350, 232), 2);
  w.unitTypes[1].box = w.unitTypes[2].box;  // equal sizes: the first in the list
  EXPECT_EQ(Select_PickUnitAtCursor(350, 232), 3);
  w.unit(3).typeIndex = 0;  // a slot without a unit is never picked
  EXPECT_EQ(Select_PickUnitAtCursor(350, 232), 2);
}

TEST_F(PickTest, OnTheRadarTheNearestDotWithinTwoPixels) {
  // Each dot gives a unit number and its place on the radar picture: unit 4 at (50, 50) and unit 5
  // at (51, 51). The distances in the comments below are squared.
  const HotRadarDot dots[] = {{4, 0, 50, 50}, {5, 0, 51, 51}};
  std::memcpy(radar, dots, sizeof dots);
  g_gameState->selection.hotRadarUnitCount = 2;
  EXPECT_EQ(Select_PickUnitAtCursor(51, 50), 4);  // both 1 away: the first
  EXPECT_EQ(Select_PickUnitAtCursor(50, 52), 5);  // 4 from dot 4, 2 from dot 5
  EXPECT_EQ(Select_PickUnitAtCursor(53, 53), 0);  // 8 from dot 5
  EXPECT_EQ(Select_PickUnitAtCursor(700, 10), 0); // neither the view nor the radar
  // The rest of the block is zeros, which read as dots at (0, 0), too far from the mouse to be
  // picked, so the answer must be the same as with the true count.
  g_gameState->selection.hotRadarUnitCount = 1000;  // more than the block holds
  EXPECT_EQ(Select_PickUnitAtCursor(51, 50), 4);
}

}  // namespace
