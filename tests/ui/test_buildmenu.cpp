/*
 * Drives the build and order side panel through real panel layouts written to a temporary folder,
 * with a small world of seven units behind it. A test usually sets unit types and flags, selects
 * units, calls BuildMenu_UpdateForSelection and then reads the top panel's gadgets, the mission
 * queues and the sound record. Clicks pass through the gadget handler and end in one of three
 * ways: an armed cursor action, a queued mission, or a request bit in inGameFlags that a later
 * call carries out. Most of this state is global, reached through g_gameState, so the order of
 * select, update, click and refresh matters. Types, weapons and menus made inside a test are
 * locals that the global state points to, and are unhooked before they go out of scope.
 */
#include "ui/buildmenu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "foundation/keyboard.h"
#include "foundation/mouse.h"
#include "orders/missions.h"
#include "orders/motion.h"
#include "orders/orderchoice.h"
#include "platform/window.h"
#include "session/game.h"
#include "session/viewmouse.h"
#include "tests/support/ascii_map.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/mission_fixture.h"
#include "tests/support/session_fixture.h"
#include "ui/gui/access.h"
#include "ui/gui/manager.h"
#include "world/construction.h"
#include "world/projectiles.h"
#include "world/unitdamage.h"
#include "world/unitstart.h"
#include "world/weapons.h"
#include "world/weapontypes.h"

namespace {

// Unit types, in name order: a mobile builder with two build pages, a factory building with one,
// a mobile fighter and a building to place.
enum : uint16_t { kCrawler = 1, kFoundry, kSkimmer, kTower, kTypeCount };
// Indexed by the enum above. Entry 0 stays empty because type index 0 means no type. The names
// also form the layout file names: page 2 of CRAWLER is CRAWLER2.GUI.
const char* const kTypeNames[] = {"", "CRAWLER", "FOUNDRY", "SKIMMER", "TOWER"};

// Orders panel buttons, 40 x 16 each, in rows of three from (2, 2) of the panel at (0, 128).
const char* const kOrderNames[] = {"MOVE", "STOP",    "ATTACK",  "DEFEND",  "PATROL", "RECLAIM", "REPAIR", "CAPTURE",
                                   "BLAST", "LOAD", "UNLOAD", "MOVEORD", "FIREORD", "ONOFF",  "CLOAK",  "BUILD", "ORDERS"};

// Places a button by slot number in the three-column grid and gives it the stages its name calls
// for. Slot 4 is column 1 of row 1, so it lands at (2 + 42, 2 + 18) = (44, 20).
FixtureGadget OrderButton(const std::string& name, int slot) {
  FixtureGadget g = GuiFixture_Button(name, 2 + (slot % 3) * 42, 2 + (slot / 3) * 18, 40, 16, name);
  // Stages 0 to 2 are the standing orders themselves and stage 3 shows a mixed selection, hence
  // four labels.
  if (name == "MOVEORD" || name == "FIREORD") {
    g.keys["text"] = "a|b|c|d";
    g.keys["stages"] = "4";
  } else if (name == "ONOFF" || name == "CLOAK") {
    // Stage 2 is the mixed state here, so these buttons need three labels where the standing
    // orders need four.
    g.keys["text"] = "off|on|mixed";
    g.keys["stages"] = "3";
  } else if (name != "STOP") {
    // Stage 0 is the idle button and stage 1 the armed one. STOP gets no stages at all, since it
    // orders at once and has nothing to stay armed for.
    g.keys["text"] = name + "|[" + name + "]";
    g.keys["stages"] = "2";
  }
  return g;
}

// The empty panel that the main panel, the orders panel and the build pages all start from, so
// that they cover the same rectangle and can replace one another.
FixtureLayout SideBarPanel() {
  FixtureLayout l;
  l.x = 0, l.y = 128, l.width = 128, l.height = 352;
  return l;
}

// The slot of a button is its index in kOrderNames, so reordering that table moves the buttons.
// The last one, ORDERS at index 16, lands in row 5, column 1.
FixtureLayout OrdersLayout() {
  FixtureLayout l = SideBarPanel();
  for (int i = 0; i < int(std::size(kOrderNames)); ++i) l.gadgets.push_back(OrderButton(kOrderNames[i], i));
  return l;
}

// A build page: ORDERS, PREV and NEXT on top, then the build buttons 60 x 40 from (2, 40).
FixtureLayout BuildPage(const std::vector<std::string>& builds) {
  FixtureLayout l = SideBarPanel();
  l.gadgets.push_back(OrderButton("ORDERS", 0));
  l.gadgets.push_back(GuiFixture_Button("PREV", 44, 2, 40, 16, "<"));
  l.gadgets.push_back(GuiFixture_Button("NEXT", 86, 2, 40, 16, ">"));
  // Two columns: build 0 is at (2, 40), build 1 at (64, 40) and build 2 at (2, 82).
  for (size_t i = 0; i < builds.size(); ++i) {
    FixtureGadget g = GuiFixture_Button(builds[i], 2 + int(i % 2) * 62, 40 + int(i / 2) * 42, 60, 40);
    // This attribute marks the gadget as a build button. It gets no label of its own, because the
    // queue count such as "+3" is written into its text.
    g.commonattribs = kGadgetBuildButton;
    l.gadgets.push_back(g);
  }
  return l;
}

// Sets up a local player with units 1 to 7, four unit types, the layout files and an open main
// panel. Tests change types and flags freely through the helpers; the helpers do not update the
// panel themselves, except Refresh.
class BuildMenuTest : public ::testing::Test {
 protected:
  BuildMenuTest() {
    GameState& gs = *g_gameState;
    gs.localPlayer = gs.focusPlayer = 0;
    // The player's units are 1 to 7. Index 0 is left out because a shownUnit of 0 means that no
    // unit is shown.
    p.firstUnit = &w.unit(1);
    p.lastUnit = &w.unit(7);
    // The global type table and the units' type pointers point into this vector, so it must not be
    // resized after this.
    w.unitTypes.resize(kTypeCount);
    for (uint16_t i = 1; i < kTypeCount; ++i) {
      UnitType& t = w.unitTypes[i];
      std::strcpy(t.unitname, kTypeNames[i]);
      t.typeIndex = i;
      // A bmcode of 1 makes a mobile type and 0 a building; SetType derives the building flag from
      // it.
      t.bmcode = 1;
    }
    gs.unitTypes.types = w.unitTypes.data();
    gs.unitTypes.count = kTypeCount;
    Type(kCrawler).flags = kUnitBuilder;
    Type(kCrawler).flags2 = kUnitCanMove | kUnitCanStop | kUnitCanReclamate | kUnitCanRepair;
    // The count includes the orders panel as page 0: two page files give 3, and the foundry's
    // single file gives 2.
    Type(kCrawler).buildPages = 3;
    Type(kFoundry).bmcode = 0;
    Type(kFoundry).flags = kUnitBuilder;
    Type(kFoundry).flags2 = kUnitCanStop;
    Type(kFoundry).buildPages = 2;
    // No load, d-gun, cloak or on/off ability here: tests that need one add it, either to this
    // shared type or to a copy for a single unit.
    Type(kSkimmer).flags2 = kUnitCanMove | kUnitCanStop | kUnitCanAttack | kUnitCanGuard | kUnitCanPatrol |
                            kUnitMobileStandOrders | kUnitFireStandOrders;
    Type(kTower).bmcode = 0;
    // Every unit starts as a selectable fighter, so a test calls SetType just for the units that
    // should be something else.
    for (int i = 1; i <= 7; ++i) {
      w.unit(i).flags |= kUnitFlagSelectable;
      SetType(i, kSkimmer);
    }
    Input_InitKeys(kKeyRingSlots);
    Input_InitMouse(32, 0);
    FakeClock_Install();
    folder_ = std::make_unique<GuiLayoutFolder>();
    // The layouts have to be in the folder before a panel is opened from them. A test may
    // overwrite one later, as long as it does so before that page opens.
    EXPECT_TRUE(folder_->Write("MAIN2.GUI", SideBarPanel()));
    EXPECT_TRUE(folder_->Write("GEN.GUI", OrdersLayout()));
    EXPECT_TRUE(folder_->Write("CRAWLER1.GUI", BuildPage({"FOUNDRY", "TOWER"})));
    EXPECT_TRUE(folder_->Write("CRAWLER2.GUI", BuildPage({"TOWER"})));
    EXPECT_TRUE(folder_->Write("FOUNDRY1.GUI", BuildPage({"SKIMMER", "NOSUCHTYPE"})));
    // The name tells the menu code which panel is the bottom of the stack, the one that stays when
    // the orders panel or a build page closes.
    std::snprintf(gs.loading.mainPanelName, sizeof gs.loading.mainPanelName, "MAIN2.GUI");
    EXPECT_NE(Gui_OpenPanel(&gs.gui, "MAIN2.GUI", GUI_NO_SAVE_UNDER), nullptr);
    gs.selection.armedAction = kActionDefault;
    // The sound record is global, so it is cleared to keep a sound of an earlier test from being
    // read as this one's.
    Sound_PlayRecord() = {};
  }
  // Keys, mouse events and the clock live outside the fixture, so they are put back here.
  // Otherwise a held shift key would turn single builds into fives in a later test.
  ~BuildMenuTest() override {
    folder_.reset();
    Win_SetKeyHeld(WIN_KEY_SHIFT, false);
    Input_ClearKeys();
    Input_ClearMouseEvents();
    FakeClock_Remove();
  }
  UnitType& Type(uint16_t index) { return w.unitTypes[index]; }
  Unit& U(int i) { return w.unit(i); }
  // Keeps type pointer, type index and building flag in step and leaves the other flags, such as
  // selection and page, alone. It also brings a unit back to the shared type after a test has
  // pointed it at a local copy.
  void SetType(int i, uint16_t type) {
    U(i).type = &Type(type);
    U(i).typeIndex = type;
    U(i).flags = (U(i).flags & ~kUnitFlagBuilding) | (Type(type).bmcode == 0 ? kUnitFlagBuilding : 0);
  }
  // Replaces the selection rather than adding to it. Only the flags change: the panel follows at
  // the next BuildMenu_UpdateForSelection.
  void Select(std::initializer_list<int> units) {
    for (int i = 1; i <= 7; ++i) U(i).flags &= ~kUnitFlagSelected;
    for (int i : units) U(i).flags |= kUnitFlagSelected;
  }
  GuiManager* Gui() { return &g_gameState->gui; }
  // Gadget 0 is the panel's own record and carries the layout's name, so the first real button is
  // gadget 1.
  std::string TopName() { return Gui()->top ? Gui()->top->gadgets[0].name : ""; }
  Gadget* Find(const char* name) { return Gui_FindGadgetRecord(Gui()->top->gadgets, name); }
  // Bit 0 is the grayed state. The gadget must exist on the top panel, as the result of Find is
  // used unchecked.
  bool Grayed(const char* name) { return Find(name)->button.grayed & 1; }
  void Click(const char* name, bool right = false) { GuiFixture_ClickGadget(name, right); }
  // The in-game frame's refresh, as often as it is asked for.
  void Refresh() {
    // The limit of four rounds ends the loop even if each update asks for another one, so such a
    // fault shows as a failed check and not as a hang.
    for (int i = 0; i < 4 && (g_gameState->inGameFlags & kInGameRefreshOrders); ++i) {
      // Cleared before the update, so that a request raised during it survives and causes another
      // round.
      g_gameState->inGameFlags &= uint16_t(~kInGameRefreshOrders);
      BuildMenu_UpdateForSelection();
    }
  }
  // The type codes of the unit's missions from the head of the queue on, for comparing a whole
  // queue at once.
  std::vector<uint8_t> Queue(int i) { return MissionWorld::Types(U(i).missions); }

  MissionWorld w{8};
  Player& p = g_gameState->players[0];
  std::unique_ptr<GuiLayoutFolder> folder_;
};

// How one unit is prepared for a merge case; the orders are the raw values that go into its
// standing order bits.
struct UnitSetup {
  uint16_t type;
  int moveOrder, fireOrder;
  bool cloakWanted, active;
};

// One selection and the state it should merge to. For move and fire, 0 to 2 is the shared order, 3
// is mixed and 4 means that no unit has standing orders. For cloak and on/off, 0 is off, 1 on, 2
// mixed and 3 means that no unit has the ability.
struct MergeCase {
  const char* name;
  std::vector<UnitSetup> units;
  uint32_t cloakable;  // bit per unit index: its type can cloak
  uint32_t onOff;      // bit per unit index: its type is onoffable
  int move, fire, cloak, onOffState;
  uint16_t abilities;
};

// Abilities are joined over the selection, while a tri-state takes into account just the units
// that have the ability. So a crawler at move order 0 beside a fighter at 2 gives 2, not mixed.
TEST_F(BuildMenuTest, TheSelectionMergesIntoTriStatesAndAbilities) {
  const uint16_t skimmer = kOrderCanMove | kOrderCanStop | kOrderCanAttack | kOrderCanGuard | kOrderCanPatrol;
  const uint16_t crawler = kOrderCanMove | kOrderCanStop | kOrderCanReclaim | kOrderCanRepair;
  const MergeCase cases[] = {
      {"two agreeing fighters", {{kSkimmer, 1, 2, false, false}, {kSkimmer, 1, 2, false, false}}, 0, 0, 1, 2, 3, 3, skimmer},
      {"different move orders are mixed", {{kSkimmer, 0, 2, false, false}, {kSkimmer, 2, 2, false, false}}, 0, 0, 3, 2, 3, 3, skimmer},
      {"a builder has no standing orders", {{kCrawler, 1, 1, false, false}}, 0, 0, 4, 4, 3, 3, crawler},
      {"only the units with the ability count", {{kCrawler, 0, 0, false, false}, {kSkimmer, 2, 0, false, false}}, 0, 0, 2, 0, 3, 3,
       uint16_t(skimmer | crawler)},
      {"cloak on and off is mixed", {{kSkimmer, 0, 0, true, false}, {kSkimmer, 0, 0, false, false}}, 0b11, 0, 0, 0, 2, 3, skimmer},
      {"one cloaking unit", {{kSkimmer, 0, 0, true, false}, {kSkimmer, 0, 0, false, false}}, 0b01, 0, 0, 0, 1, 3, skimmer},
      {"active and inactive are mixed", {{kSkimmer, 0, 0, false, true}, {kSkimmer, 0, 0, false, false}}, 0, 0b11, 0, 0, 3, 2, skimmer},
      {"both active", {{kSkimmer, 0, 0, false, true}, {kSkimmer, 0, 0, false, true}}, 0, 0b11, 0, 0, 3, 1, skimmer},
  };
  for (const MergeCase& c : cases) {
    // Each unit gets its own copy of the type, since an ability set on the shared one would reach
    // its neighbour too. The vector has its full size from the start, so the pointers taken below
    // stay valid.
    std::vector<UnitType> own(c.units.size());
    for (size_t k = 0; k < c.units.size(); ++k) {
      Unit& u = U(int(k) + 1);
      const UnitSetup& s = c.units[k];
      own[k] = Type(s.type);
      // Bit k belongs to units[k], which is unit k + 1: 0b01 lets only unit 1 cloak.
      if (c.cloakable >> k & 1) own[k].flags2 |= kUnitCanCloak;
      if (c.onOff >> k & 1) own[k].flags2 |= kUnitOnOffable;
      u.type = &own[k];
      u.typeIndex = s.type;
      // The four-bit mask at the move shift has to cover the fire order as well, so that no order
      // of the previous case remains under the new values.
      u.flags = (u.flags & ~(0xFu << kUnitFlagStandingMoveShift) & ~kUnitFlagCloakWanted) |
                uint32_t(s.moveOrder) << kUnitFlagStandingMoveShift | uint32_t(s.fireOrder) << kUnitFlagStandingFireShift |
                (s.cloakWanted ? kUnitFlagCloakWanted : 0);
      u.activity = s.active ? kActivityActive : 0;
    }
    Select({1, 2});
    // Select replaces the selection, so a one-unit case drops unit 2 again.
    if (c.units.size() == 1) Select({1});
    g_gameState->shownUnit = 0;
    BuildMenu_UpdateForSelection();
    // The word packs move in bits 0 to 2, cloak in 3 and 4, on/off in 5 and 6 and the abilities
    // from bit 7 up. Mixed moves with no cloak and no on/off give 3 + (3 << 3) + (3 << 5) = 123
    // below the abilities.
    const uint16_t states = g_gameState->buildMenu.orderStates;
    EXPECT_EQ(states & 7, c.move) << c.name;
    EXPECT_EQ(states >> 3 & 3, c.cloak) << c.name;
    EXPECT_EQ(states >> 5 & 3, c.onOffState) << c.name;
    EXPECT_EQ(states & 0xFF80, c.abilities) << c.name;
    // The fire order is kept apart from the others, in bits 12 to 14 of inGameFlags.
    EXPECT_EQ(g_gameState->inGameFlags >> 12 & 7, c.fire) << c.name;
    EXPECT_EQ(g_gameState->buildMenu.orderStates2, 0) << c.name;
    // The copies die at the end of this round, so the units must point at the shared types again
    // before that.
    for (int i = 1; i <= 2; ++i) SetType(i, kSkimmer);
  }
  // The d-gun ability has its own word, orderStates2, which the cases above expect to be 0.
  Type(kSkimmer).flags2 |= kUnitCanDgun;
  Select({3});
  g_gameState->shownUnit = 0;
  BuildMenu_UpdateForSelection();
  EXPECT_EQ(g_gameState->buildMenu.orderStates2, kOrder2CanDgun);
}

TEST_F(BuildMenuTest, TheSelectionOpensTheOrdersPanelOrTheBuildersPage) {
  Select({1, 2});
  BuildMenu_UpdateForSelection();
  EXPECT_EQ(TopName(), "GEN.GUI");
  // Two units share the orders panel without either being the shown unit; only a single selected
  // unit becomes that.
  EXPECT_EQ(g_gameState->shownUnit, 0);
  EXPECT_EQ(Gui()->top->handler, BuildMenu_HandlePanel);
  EXPECT_TRUE(Grayed("BUILD")) << "no single builder";

  Select({2});
  g_gameState->shownUnit = 0;
  BuildMenu_UpdateForSelection();
  EXPECT_EQ(TopName(), "GEN.GUI");
  EXPECT_EQ(g_gameState->shownUnit, 2);
  EXPECT_EQ(g_gameState->buildMenu.shownUnitType, kSkimmer);

  // A builder keeps its page in its flags: the build menu shown on page 2.
  SetType(3, kCrawler);
  // The page number sits in a bit field of the unit's flags beside the flag that says whether the
  // build menu is up. The 2 picks CRAWLER2.GUI.
  U(3).flags |= kUnitFlagBuildMenu | 2u << kUnitFlagBuildPageShift;
  Select({3});
  g_gameState->shownUnit = 0;
  BuildMenu_UpdateForSelection();
  EXPECT_EQ(TopName(), "CRAWLER2.GUI");
  EXPECT_EQ(g_gameState->shownUnit, 3);
  EXPECT_EQ(g_gameState->buildMenu.shownUnitType, kCrawler);
  EXPECT_EQ(Gui()->top->next->gadgets[0].name, std::string("MAIN2.GUI")) << "the page replaced the orders panel";

  // With its build menu hidden the builder shows the orders panel as its own.
  U(3).flags &= ~kUnitFlagBuildMenu;
  // The shown unit is not reset this time: the update alone has to notice that the unit's build
  // menu flag has changed.
  BuildMenu_UpdateForSelection();
  EXPECT_EQ(TopName(), "GEN.GUI");
  EXPECT_EQ(g_gameState->shownUnit, 3);
  // The two buttons work as tabs: ORDERS stands pressed while the orders panel is up and BUILD is
  // released.
  EXPECT_EQ(Find("ORDERS")->button.stage, 1);
  EXPECT_EQ(Find("BUILD")->button.stage, 0);

  // An unfinished builder gets no page; nothing selected closes down to the main panel.
  U(3).flags |= kUnitFlagBuildMenu;
  // Any fraction above 0 means still under construction. The unit then gets neither its page nor
  // the orders panel, and does not count as shown.
  U(3).buildFractionLeft = 0.5f;
  g_gameState->shownUnit = 0;
  BuildMenu_UpdateForSelection();
  EXPECT_EQ(TopName(), "MAIN2.GUI");
  EXPECT_EQ(g_gameState->shownUnit, 0);
  Select({});
  BuildMenu_UpdateForSelection();
  EXPECT_EQ(TopName(), "MAIN2.GUI");
  EXPECT_FALSE(g_gameState->inGameFlags & kInGameReopenOrders);
}

TEST_F(BuildMenuTest, ShownUnitThatDiedClearsTheShownUnit) {
  Select({2});
  BuildMenu_UpdateForSelection();
  ASSERT_EQ(g_gameState->shownUnit, 2);
  // A type index of 0 marks the unit slot as empty, which is how the update recognises that the
  // shown unit is gone.
  U(2).typeIndex = 0;
  BuildMenu_UpdateForSelection();
  EXPECT_EQ(g_gameState->shownUnit, 0);
  EXPECT_EQ(TopName(), "GEN.GUI") << "the panel stays until the next refresh";
  U(2).typeIndex = kSkimmer;
}

TEST_F(BuildMenuTest, OrderButtonsFollowTheAbilitiesOfTheSelection) {
  Select({1});
  BuildMenu_UpdateForSelection();
  for (const char* grayed : {"RECLAIM", "REPAIR", "CAPTURE", "UNLOAD", "BLAST", "ONOFF", "CLOAK"})
    EXPECT_TRUE(Grayed(grayed)) << grayed;
  for (const char* usable : {"MOVE", "STOP", "ATTACK", "DEFEND", "PATROL", "MOVEORD", "FIREORD"})
    EXPECT_FALSE(Grayed(usable)) << usable;
  // LOAD and BLAST share a place on the panel, so exactly one is active. BLAST holds it here
  // although it is grayed: an inactive button is hidden, a grayed one is visible but unusable.
  EXPECT_EQ(Find("LOAD")->active, 0);
  EXPECT_EQ(Find("BLAST")->active, 1);

  // A transport takes the d-gun's place with its load buttons; a crawler has no standing orders.
  Type(kSkimmer).flags2 |= kUnitCanLoad;
  SetType(2, kCrawler);
  Select({1, 2});
  g_gameState->shownUnit = 0;
  BuildMenu_UpdateForSelection();
  EXPECT_EQ(Find("BLAST")->active, 0);
  EXPECT_EQ(Find("LOAD")->active, 1);
  // The two units complement each other: the fighter type brings the load ability and the crawler
  // brings reclaim, and one able unit is enough to enable a button.
  EXPECT_FALSE(Grayed("UNLOAD"));
  EXPECT_FALSE(Grayed("RECLAIM"));
}

TEST_F(BuildMenuTest, MixedStandingOrdersShowStageThreeAndAClickSetsAllToZero) {
  // Shifting 0 changes no bit; it spells out that unit 1 stands at order 0 against unit 2's order
  // 2, which makes the selection mixed.
  U(1).flags |= 0u << kUnitFlagStandingMoveShift;
  U(2).flags |= 2u << kUnitFlagStandingMoveShift;
  Select({1, 2});
  BuildMenu_UpdateForSelection();
  EXPECT_EQ(Find("MOVEORD")->button.stage, 3);
  Click("MOVEORD");
  // The button has four stages, so the click moves on from the mixed stage 3 and wraps to 0.
  EXPECT_EQ(Find("MOVEORD")->button.stage, 0);
  // The panel's state changes with the click, while the units just receive a mission carrying the
  // new order. The next click therefore counts on from the panel's 0.
  EXPECT_EQ(g_gameState->buildMenu.orderStates & 7, 0);
  EXPECT_STREQ(Sound_PlayRecord().lastName, "setmoveorders");
  for (int i : {1, 2}) {
    ASSERT_NE(U(i).missions, nullptr) << i;
    EXPECT_EQ(U(i).missions->type, MissionWorld::Type("Standing_MoveOrder")) << i;
    EXPECT_EQ(U(i).missions->param1, 0) << i;
  }
  // From 0 the next click gives 1, then 2.
  for (int want : {1, 2}) {
    // Emptied first, so that the mission at the head is the one from this click.
    Mission_ClearQueue(&U(1), 1);
    Click("MOVEORD");
    EXPECT_EQ(Find("MOVEORD")->button.stage, want);
    ASSERT_NE(U(1).missions, nullptr);
    EXPECT_EQ(U(1).missions->param1, want);
  }
}

TEST_F(BuildMenuTest, OnOffOfAMixedSelectionActivatesBoth) {
  // Copies with the on/off ability for these two units; the shared fighter type stays without it.
  std::vector<UnitType> own(2, Type(kSkimmer));
  for (int i : {1, 2}) {
    own[size_t(i - 1)].flags2 |= kUnitOnOffable;
    U(i).type = &own[size_t(i - 1)];
  }
  U(1).activity = kActivityActive;
  Select({1, 2});
  BuildMenu_UpdateForSelection();
  EXPECT_EQ(Find("ONOFF")->button.stage, 2);
  Click("ONOFF");
  // A mixed selection goes to on. Simply stepping through the three stages would have wrapped from
  // 2 to 0 and switched both units off.
  EXPECT_EQ(Find("ONOFF")->button.stage, 1);
  EXPECT_STREQ(Sound_PlayRecord().lastName, "specialorders");
  for (int i : {1, 2}) {
    ASSERT_NE(U(i).missions, nullptr) << i;
    EXPECT_EQ(U(i).missions->type, MissionWorld::Type("Activate")) << i;
  }
  // The copies are about to be destroyed, so the units return to the shared type.
  for (int i : {1, 2}) SetType(i, kSkimmer);
}

TEST_F(BuildMenuTest, OrderButtonsArmTheCursorOrOrderAtOnce) {
  Type(kSkimmer).flags2 |= kUnitCanLoad;
  Select({1});
  BuildMenu_UpdateForSelection();
  // A selection rectangle is under way, to show that arming an order ends it.
  g_gameState->viewMouse.cursorFlags = kCursorRectDrag;
  Click("MOVE");
  EXPECT_EQ(g_gameState->selection.armedAction, kActionMove);
  EXPECT_EQ(g_gameState->viewMouse.cursorFlags & kCursorRectDrag, 0);
  EXPECT_STREQ(Sound_PlayRecord().lastName, "immediateorders");
  Click("MOVE");  // back to stage 0
  EXPECT_EQ(g_gameState->selection.armedAction, kActionDefault);

  const struct {
    const char* name;
    int action;
    const char* sound;
  } cases[] = {{"ATTACK", kActionAttack, "immediateorders"}, {"DEFEND", kActionGuard, "immediateorders"},
               {"PATROL", kActionPatrol, "immediateorders"}, {"UNLOAD", kActionUnload, "specialorders"},
               {"LOAD", kActionLoad, "immediateorders"}};
  for (const auto& c : cases) {
    Click(c.name);
    EXPECT_EQ(g_gameState->selection.armedAction, c.action) << c.name;
    EXPECT_STREQ(Sound_PlayRecord().lastName, c.sound) << c.name;
    // The second click takes the button back to stage 0 and disarms it, so that the next case
    // starts from an idle panel.
    Click(c.name);
  }
  Click("STOP");
  EXPECT_EQ(g_gameState->selection.armedAction, kActionDefault);
  // STOP arms nothing and goes straight into the unit's queue.
  ASSERT_NE(U(1).missions, nullptr);
  EXPECT_EQ(U(1).missions->type, MissionWorld::Type("Stop"));
  EXPECT_EQ(TopName(), "GEN.GUI") << "every activation keeps the panel open";
}

TEST_F(BuildMenuTest, FactoryButtonsQueueAndCountBuilds) {
  SetType(4, kFoundry);
  U(4).flags |= kUnitFlagBuildMenu | 1u << kUnitFlagBuildPageShift;
  Select({4});
  BuildMenu_UpdateForSelection();
  ASSERT_EQ(TopName(), "FOUNDRY1.GUI");
  EXPECT_TRUE(Grayed("NOSUCHTYPE")) << "a button for no known type";
  EXPECT_FALSE(Grayed("SKIMMER"));
  const uint8_t build = MissionWorld::Type("BuildingBuild");

  for (int i = 0; i < 3; ++i) Click("SKIMMER");
  // Clicks for the same type in a row add up: three clicks make a single mission with a count of
  // 3.
  EXPECT_STREQ(Find("SKIMMER")->button.text, "+3");
  EXPECT_STREQ(Sound_PlayRecord().lastName, "addbuild");
  // Another type queued between, then four more: two missions of the fighter.
  BuildMenu_AddToBuildQueue("TOWER", &U(4), 1);
  // With shift a click adds five and the plain right click below takes one off the last mission: 3
  // + 5 - 1 = 7 in total, of which 4 are in the third mission.
  Win_SetKeyHeld(WIN_KEY_SHIFT, true);
  Click("SKIMMER");
  Win_SetKeyHeld(WIN_KEY_SHIFT, false);
  Click("SKIMMER", true);
  EXPECT_STREQ(Find("SKIMMER")->button.text, "+7");
  ASSERT_EQ(Queue(4), (std::vector<uint8_t>{build, build, build}));
  EXPECT_EQ(U(4).missions->next->next->param2, 4);

  // Shift and the right button take five: the last mission's four, then one of the first.
  Win_SetKeyHeld(WIN_KEY_SHIFT, true);
  Click("SKIMMER", true);
  Win_SetKeyHeld(WIN_KEY_SHIFT, false);
  EXPECT_STREQ(Sound_PlayRecord().lastName, "subbuild");
  // The last mission is used up and leaves the queue; 7 - 5 = 2 fighters remain, ahead of the
  // tower.
  ASSERT_EQ(Queue(4), (std::vector<uint8_t>{build, build}));
  EXPECT_EQ(U(4).missions->param1, kSkimmer);
  EXPECT_EQ(U(4).missions->param2, 2);
  EXPECT_EQ(U(4).missions->next->param1, kTower);
  EXPECT_STREQ(Find("SKIMMER")->button.text, "+2");

  // An unselected factory queues nothing from its page.
  Select({});
  // The page is still open, as no update has run since the selection was cleared. The click is
  // refused because of the selection, not because of the panel.
  Click("SKIMMER");
  EXPECT_EQ(Mission_CountQueuedBuilds(&U(4), kSkimmer), 2);
}

TEST_F(BuildMenuTest, AddingToTheQueueChoosesTheMissionByTheFactory) {
  UnitMotion motion;
  SetType(1, kCrawler);
  U(1).motion = &motion;
  BuildMenu_AddToBuildQueue("SKIMMER", &U(1), 2);
  // The motion record is a local, so the unit lets go of it as soon as the call is done.
  U(1).motion = nullptr;
  ASSERT_NE(U(1).missions, nullptr);
  EXPECT_EQ(U(1).missions->type, MissionWorld::Type("MobileBuild"));
  EXPECT_EQ(U(1).missions->param2, 2);

  SetType(2, kFoundry);
  BuildMenu_AddToBuildQueue("MAKENUKE", &U(2), 1);
  // The stockpile order may be in the background queue or in the ordinary one; the test accepts
  // both.
  ASSERT_NE(U(2).backgroundMissions ? U(2).backgroundMissions : U(2).missions, nullptr);
  // A stockpile build names no unit type, so it is counted under type 0.
  EXPECT_EQ(Mission_CountQueuedBuilds(&U(2), 0), 1);
  BuildMenu_AddToBuildQueue("NOSUCHTYPE", &U(3), 1);
  EXPECT_EQ(U(3).missions, nullptr);
  // Only the viewing player hears it.
  Sound_PlayRecord() = {};
  U(3).owner = &g_gameState->players[1];
  BuildMenu_AddToBuildQueue("SKIMMER", &U(3), 1);
  EXPECT_EQ(Sound_PlayRecord().count, 0);
  U(3).owner = &p;
}

TEST_F(BuildMenuTest, ABuildingButtonArmsItsPlacement) {
  SetType(1, kCrawler);
  U(1).flags |= kUnitFlagBuildMenu | 1u << kUnitFlagBuildPageShift;
  Select({1});
  BuildMenu_UpdateForSelection();
  ASSERT_EQ(TopName(), "CRAWLER1.GUI");
  Click("TOWER");
  // For a building to place, the click only remembers the type and arms the cursor. No mission
  // exists until a site is chosen, as the last check shows.
  EXPECT_EQ(g_gameState->selection.armedAction, kActionBuild);
  EXPECT_EQ(g_gameState->buildMenu.buildTypeToPlace, kTower);
  EXPECT_STREQ(Sound_PlayRecord().lastName, "addbuild");
  EXPECT_EQ(U(1).missions, nullptr);
}

TEST_F(BuildMenuTest, PageButtonsAndRequestsTurnTheBuildersPages) {
  SetType(1, kCrawler);
  U(1).flags |= kUnitFlagBuildMenu | 1u << kUnitFlagBuildPageShift;
  Select({1});
  BuildMenu_UpdateForSelection();
  Click("NEXT");
  // Turning a page takes three steps: the click sets a request bit, BuildMenu_ApplyPageRequest
  // consumes it and changes the unit's page, and the refresh opens the matching layout.
  EXPECT_TRUE(g_gameState->inGameFlags & kInGameNextPageRequest);
  BuildMenu_ApplyPageRequest();
  EXPECT_FALSE(g_gameState->inGameFlags & kInGameNextPageRequest);
  Refresh();
  EXPECT_EQ(TopName(), "CRAWLER2.GUI");
  Click("NEXT");  // the last page wraps to the first
  BuildMenu_ApplyPageRequest();
  Refresh();
  EXPECT_EQ(TopName(), "CRAWLER1.GUI");
  Click("PREV");  // and back from the first to the last
  BuildMenu_ApplyPageRequest();
  Refresh();
  EXPECT_EQ(TopName(), "CRAWLER2.GUI");
  Click("ORDERS");
  EXPECT_STREQ(Sound_PlayRecord().lastName, "ordersbutton");
  BuildMenu_ApplyPageRequest();
  Refresh();
  EXPECT_EQ(TopName(), "GEN.GUI");
  Click("BUILD");
  EXPECT_STREQ(Sound_PlayRecord().lastName, "buildbutton");
  BuildMenu_ApplyPageRequest();
  Refresh();
  // The orders panel did not disturb the page number in the unit's flags, so the builder comes
  // back on page 2.
  EXPECT_EQ(TopName(), "CRAWLER2.GUI");

  // One request per frame: next before previous before the build menu before the orders.
  g_gameState->inGameFlags |= kInGameShowOrdersRequest | kInGamePrevPageRequest;
  BuildMenu_ApplyPageRequest();
  // The call used up the previous-page request, taking the unit from page 2 to 1, and left the
  // orders request waiting for the next call.
  EXPECT_EQ(g_gameState->inGameFlags & (kInGameShowOrdersRequest | kInGamePrevPageRequest), kInGameShowOrdersRequest);
  EXPECT_EQ(U(1).flags >> kUnitFlagBuildPageShift & 7, 1u);
  BuildMenu_ApplyPageRequest();
  EXPECT_FALSE(U(1).flags & kUnitFlagBuildMenu);
}

TEST_F(BuildMenuTest, TheKeysStepThroughTheOrdersAndEveryPage) {
  SetType(1, kCrawler);
  Select({1});
  BuildMenu_UpdateForSelection();
  ASSERT_EQ(g_gameState->shownUnit, 1);
  // The unit starts on the orders panel, and the keys run through a ring of three: orders, page 1,
  // page 2. The page buttons, in contrast, skip the orders panel when they wrap.
  const std::vector<std::string> forward = {"CRAWLER1.GUI", "CRAWLER2.GUI", "GEN.GUI", "CRAWLER1.GUI"};
  for (const std::string& want : forward) {
    Sound_PlayRecord() = {};
    BuildMenu_NextPage(1);
    EXPECT_STREQ(Sound_PlayRecord().lastName, "nextbuildmenu");
    EXPECT_TRUE(g_gameState->inGameFlags & kInGameRefreshOrders);
    Refresh();
    EXPECT_EQ(TopName(), want);
  }
  const std::vector<std::string> backward = {"GEN.GUI", "CRAWLER2.GUI", "CRAWLER1.GUI", "GEN.GUI"};
  for (const std::string& want : backward) {
    BuildMenu_PrevPage(1);
    Refresh();
    EXPECT_EQ(TopName(), want);
  }
  // The digit keys: a page past the menus is ignored, 0 is the orders.
  Sound_PlayRecord() = {};
  // With a buildPages of 3 the valid pages are 0 to 2, so 3 causes neither a refresh nor a sound.
  BuildMenu_SetPage(3);
  EXPECT_FALSE(g_gameState->inGameFlags & kInGameRefreshOrders);
  EXPECT_EQ(Sound_PlayRecord().count, 0);
  BuildMenu_SetPage(2);
  Refresh();
  EXPECT_EQ(TopName(), "CRAWLER2.GUI");
  BuildMenu_SetPage(2);
  EXPECT_FALSE(g_gameState->inGameFlags & kInGameRefreshOrders) << "no change";
  BuildMenu_SetPage(0);
  Refresh();
  EXPECT_EQ(TopName(), "GEN.GUI");

  // Without a shown unit only the sound plays.
  Select({1, 2});
  // Two selected units leave no shown unit, so there is no unit whose page the key could turn.
  g_gameState->shownUnit = 0;
  BuildMenu_UpdateForSelection();
  const uint32_t before = U(1).flags;
  Sound_PlayRecord() = {};
  BuildMenu_NextPage(1);
  EXPECT_EQ(Sound_PlayRecord().count, 1);
  EXPECT_EQ(U(1).flags, before);
}

TEST_F(BuildMenuTest, AMissingPageFallsBackToTheDownloadPageWithItsButtons) {
  FixtureLayout download = SideBarPanel();
  download.gadgets.push_back(OrderButton("ORDERS", 0));
  for (int i = 0; i < 5; ++i) download.gadgets.push_back(GuiFixture_Button("SLOT" + std::to_string(i), 2, 40 + i * 20, 60, 16));
  ASSERT_TRUE(folder_->Write("DL.GUI", download));
  // An entry gives the unit type, the menu number, the position on the page and the name to put
  // there. Menu numbers run one ahead of the pages, so menu 2 is page 1.
  BuildMenuEntry entries[3] = {{kSkimmer, 2, 1, "TOWER"}, {kSkimmer, 3, 0, "CRAWLER"}, {kSkimmer, 2, 200, "FOUNDRY"}};
  BuildMenu menu{3, {entries[0], entries[1], entries[2]}};
  g_gameState->buildMenus = {1, &menu};
  // Gives the fighter one build page. No SKIMMER1.GUI exists, which forces the fallback to DL.GUI.
  Type(kSkimmer).buildPages = 2;
  U(1).flags |= kUnitFlagBuildMenu | 1u << kUnitFlagBuildPageShift;
  Select({1});
  BuildMenu_UpdateForSelection();
  // The table points at a local menu, so it is unhooked before an assertion can leave the test
  // early.
  g_gameState->buildMenus = {};
  ASSERT_EQ(TopName(), "DL");
  const Gadget* g = Gui()->top->gadgets;
  // Button 1 of menu 2 (page 1) is gadget 5; menu 3 belongs to page 2; position 200 is no gadget.
  EXPECT_STREQ(g[5].name, "TOWER");
  EXPECT_EQ(g[5].commonattribs, kGadgetBuildButton);
  EXPECT_EQ(g[5].gadgetFlags & 1, 1);
  for (int i : {2, 3, 4, 6}) EXPECT_EQ(std::string(g[i].name).rfind("SLOT", 0), 0u) << i;
  Click("TOWER");
  EXPECT_EQ(g_gameState->selection.armedAction, kActionBuild);
}

TEST_F(BuildMenuTest, CountsRefreshOnlyForTheShownUnitsPage) {
  SetType(4, kFoundry);
  U(4).flags |= kUnitFlagBuildMenu | 1u << kUnitFlagBuildPageShift;
  Select({4});
  BuildMenu_UpdateForSelection();
  BuildMenu_AddToBuildQueue("SKIMMER", &U(4), 2);
  // Adding to the queue directly does not touch the panel. The text changes only once a refresh is
  // asked for with the unit that the panel shows.
  EXPECT_STREQ(Find("SKIMMER")->button.text, "");
  BuildMenu_RefreshForUnit(&U(3));
  EXPECT_STREQ(Find("SKIMMER")->button.text, "");
  BuildMenu_RefreshForUnit(&U(4));
  EXPECT_STREQ(Find("SKIMMER")->button.text, "+2");
}

TEST_F(BuildMenuTest, AFinishedUnitRefreshesTheCountsOfItsBuilderWhenItIsShown) {
  // A local list, taken off the type again at the end of the test. It makes the fighter a product
  // of the foundry type.
  uint16_t list[1] = {kSkimmer};
  Type(kFoundry).canbuildList = list;
  Type(kFoundry).canbuildCount = 1;
  SetType(4, kFoundry);
  SetType(6, kFoundry);
  U(4).flags |= kUnitFlagBuildMenu | 1u << kUnitFlagBuildPageShift;
  Select({4});
  BuildMenu_UpdateForSelection();
  BuildMenu_AddToBuildQueue("SKIMMER", &U(4), 2);
  EXPECT_STREQ(Find("SKIMMER")->button.text, "");
  // A fraction of 1 is a unit with all its construction still to do; finishing brings it to 0.
  U(5).buildFractionLeft = U(7).buildFractionLeft = 1.0f;
  BuildMenu_FinishConstruction(&U(6), &U(5));  // a builder the panel does not show
  EXPECT_EQ(U(5).buildFractionLeft, 0.0f);
  EXPECT_STREQ(Find("SKIMMER")->button.text, "");
  BuildMenu_FinishConstruction(&U(4), &U(7));
  EXPECT_EQ(U(7).buildFractionLeft, 0.0f);
  // The count appears because the builder is the shown unit. It is still 2, so finishing a unit
  // does not itself take one from the queue.
  EXPECT_STREQ(Find("SKIMMER")->button.text, "+2");
  Mission_ClearQueue(&U(4), 1);
  Type(kFoundry).canbuildList = nullptr;
  Type(kFoundry).canbuildCount = 0;
}

// The foundry's build page with a stockpile button "MAKENUKE".
void WriteStockpilePage(GuiLayoutFolder& folder) {
  // Overwrites the foundry page that the fixture wrote, so it must run before that page is opened.
  FixtureLayout page = BuildPage({});
  FixtureGadget nuke = GuiFixture_Button("MAKENUKE", 2, 40, 60, 40);
  nuke.commonattribs = kGadgetStockpileButton;
  page.gadgets.push_back(nuke);
  ASSERT_TRUE(folder.Write("FOUNDRY1.GUI", page));
}

TEST_F(BuildMenuTest, StockpileButtonsShowTheStockAndTheQueue) {
  // A failed assertion inside the helper returns from the helper alone; this wrapper makes it end
  // the test as well.
  ASSERT_NO_FATAL_FAILURE(WriteStockpilePage(*folder_));
  WeaponType silo{};
  silo.flags = kWeaponStockpile;
  SetType(4, kFoundry);
  U(4).weapons[0].weaponType = &silo;
  U(4).flags |= kUnitFlagBuildMenu | 1u << kUnitFlagBuildPageShift;
  Select({4});
  BuildMenu_UpdateForSelection();
  const struct {
    int stock, queued;
    const char* text;
  } cases[] = {{0, 0, ""}, {3, 0, "3"}, {0, 2, " +2"}, {3, 2, "3 +2"}};
  for (const auto& c : cases) {
    // Emptied for each case, because the counts of further orders would otherwise add up.
    Mission_ClearQueue(&U(4), 1);
    U(4).weapons[0].stockpileCount = uint8_t(c.stock);
    if (c.queued) BuildMenu_AddToBuildQueue("MAKENUKE", &U(4), c.queued);
    BuildMenu_UpdateCounts(Gui(), &U(4));
    EXPECT_STREQ(Find("MAKENUKE")->button.text, c.text) << c.stock << " " << c.queued;
  }
  Mission_ClearQueue(&U(4), 1);
  // The weapon type is a local, so the slot goes back to the first entry of the global table.
  U(4).weapons[0].weaponType = &g_gameState->weaponTypes[0];
}

// A shot from the stockpile lowers the stock that the shown unit's button reads.
TEST_F(BuildMenuTest, AShotFromTheStockpileRefreshesTheShownStock) {
  ASSERT_NO_FATAL_FAILURE(WriteStockpilePage(*folder_));
  // Positions and speeds are fixed-point numbers with 16 fraction bits, so one pixel is 65536.
  constexpr int32_t kPixel = 65536;
  WeaponType silo{};
  silo.flags = kWeaponStockpile | kWeaponLineOfSight;
  silo.slot = 9;
  silo.range = 1000;
  silo.weaponVelocity = 20 * kPixel;
  silo.tolerance = 30000;  // any direction from the silo
  // Comes after the flags are set, as the routine is chosen from the weapon type's own data.
  Weapon_ChooseFireRoutine(&silo);
  SetType(4, kFoundry);
  Unit& u = U(4);
  u.position = {100 * kPixel, 10 * kPixel, 100 * kPixel};  // above the sea
  u.weapons[0].weaponType = &silo;
  u.weapons[0].flags |= kSlotHasWeapon;
  u.weapons[0].stockpileCount = 3;
  // The target lies 50 pixels from the silo along z, well inside the range of 1000.
  const Vec3i ground = {100 * kPixel, 0, 50 * kPixel};
  Unit_SetWeaponTargetPoint(&u, &ground, 0);
  u.flags |= kUnitFlagBuildMenu | 1u << kUnitFlagBuildPageShift;
  Select({4});
  BuildMenu_UpdateForSelection();
  EXPECT_STREQ(Find("MAKENUKE")->button.text, "3");
  // The shot needs the projectile storage, so it is allocated before the weapon update and freed
  // after the checks.
  Weapon_AllocProjectiles();
  Weapon_UpdateUnit(&u);
  EXPECT_EQ(g_gameState->projectiles.count, 1);
  EXPECT_EQ(u.weapons[0].stockpileCount, 2);
  // The test calls no menu function after the shot, so the new text shows that firing refreshed
  // the button itself.
  EXPECT_STREQ(Find("MAKENUKE")->button.text, "2");
  Weapon_FreeProjectiles();
  Unit_ResetWeaponTarget(&u, 0);
  // Clears the whole slot, which drops the pointer to the local weapon type along with the stock
  // and flags.
  u.weapons[0] = WeaponSlot{};
  u.weapons[0].weaponType = &g_gameState->weaponTypes[0];
}

TEST_F(BuildMenuTest, RefreshIfSelectedOnlyForTheLocalPlayersSelectedUnits) {
  const struct {
    bool selected;
    int owner;
    bool refresh;
  } cases[] = {{true, 0, true}, {false, 0, false}, {true, 1, false}};
  for (const auto& c : cases) {
    // Starts from no flags at all, so that the comparison below also catches any other bit being
    // set.
    g_gameState->inGameFlags = 0;
    U(5).flags = c.selected ? U(5).flags | kUnitFlagSelected : U(5).flags & ~kUnitFlagSelected;
    U(5).owner = &g_gameState->players[c.owner];
    BuildMenu_RefreshIfSelected(&U(5));
    EXPECT_EQ(g_gameState->inGameFlags == kInGameRefreshOrders, c.refresh);
  }
  U(5).owner = &p;
  // A null unit is accepted and ignored.
  BuildMenu_RefreshIfSelected(nullptr);
}

// The build site: the footprint centred on the cursor, rounded to the 16-pixel grid; a site at
// column or row 0 or off the map is refused.
TEST_F(BuildMenuTest, ThePlacementRoundsTheFootprintToTheGrid) {
  AsciiMap map(32, 32, {});
  p.losWidth = p.losHeight = 16;
  // Sixteen cells are enough for the largest footprint of the cases, 4 x 4.
  uint8_t yard[16];
  std::memset(yard, 0x08, sizeof yard);
  UnitType& tower = Type(kTower);
  tower.yardMap = yard;
  tower.maxslope = 8;
  // The wide depth limits keep water from deciding the outcome, so that the position of the site
  // does.
  tower.minwaterdepth = -255;
  tower.maxwaterdepth = 255;
  g_gameState->buildMenu.buildTypeToPlace = kTower;
  const struct {
    int32_t x, z;
    int w, d;
    int32_t left, top;
    bool allowed;
  } cases[] = {
      {100, 100, 4, 4, 64, 64, true},   // (100 - 32 + 8) div 16 = 4
      {100, 100, 1, 1, 96, 96, true},   // (100 - 8 + 8) div 16 = 6
      {100, 40, 2, 3, 80, 16, true},    // (40 - 24 + 8) div 16 = 1
      {20, 100, 2, 2, 0, 80, false},    // (20 - 16 + 8) div 16 = 0: column 0
      {-20, 100, 2, 2, -32, 80, false},  // floor of -28 / 16
  };
  for (const auto& c : cases) {
    tower.footprintx = int16_t(c.w);
    tower.footprintz = int16_t(c.d);
    g_gameState->selection.orderPoint = Vec3i{c.x << 16, 32 << 16, c.z << 16};
    EXPECT_EQ(BuildMenu_UpdatePlacement(), c.allowed ? 1 : 0) << c.x << "," << c.z;
    EXPECT_EQ((g_gameState->viewMouse.cursorFlags & kCursorSiteValid) != 0, c.allowed) << c.x;
    // Corner 0 is the left top and corner 1 the right bottom, each as x, height, z in whole
    // pixels. They are checked for refused sites too. The rounding is down, not toward zero: -28 /
    // 16 gives -2 and a left edge of -32, where truncation would give -16.
    const int32_t(*k)[3] = g_gameState->selection.dragCorners;
    EXPECT_EQ((std::vector<int32_t>{k[0][0], k[0][2], k[1][0], k[1][2]}),
              (std::vector<int32_t>{c.left, c.top, c.left + c.w * 16, c.top + c.d * 16}))
        << c.x << "," << c.z;
    if (c.allowed) {
      EXPECT_EQ(k[0][1], 32);
    }
  }
  // Nothing armed to place: never allowed.
  g_gameState->buildMenu.buildTypeToPlace = 0;
  EXPECT_EQ(BuildMenu_UpdatePlacement(), 0);
  // The yard map is a local array, so the type must not keep pointing at it.
  tower.yardMap = nullptr;
}

TEST_F(BuildMenuTest, TheMobileBuildGoesToTheSelectedBuildersOnly) {
  Type(kTower).footprintx = 2;
  Type(kTower).footprintz = 3;
  g_gameState->buildMenu.buildTypeToPlace = kTower;
  int32_t(*k)[3] = g_gameState->selection.dragCorners;
  // The left top corner and the height of the site, set by hand in place of a call to
  // BuildMenu_UpdatePlacement.
  k[0][0] = 64, k[0][1] = 40, k[0][2] = 96;
  SetType(1, kCrawler);
  SetType(2, kCrawler);
  // Changes the type that units 3 to 7 share, so each of them is a flying builder until the flags
  // are cleared below.
  Type(kSkimmer).flags |= kUnitCanFly | kUnitBuilder;  // a flying builder
  Select({1, 3, 4});
  const MouseEvent shift{0, 0, 4, 0, MOUSE_LBUTTONDOWN, 0};
  BuildMenu_OrderMobileBuild(&shift);
  ASSERT_NE(U(1).missions, nullptr);
  EXPECT_EQ(U(1).missions->type, MissionWorld::Type("MobileBuild"));
  EXPECT_EQ(U(1).missions->param1, kTower);
  const Vec3i& at = U(1).missions->position;
  // The mission aims at the middle of the footprint: 64 + 2 * 16 / 2 = 80 and 96 + 3 * 16 / 2 =
  // 120, turned into fixed point.
  EXPECT_EQ((std::vector<int32_t>{at.x, at.y, at.z}), (std::vector<int32_t>{80 << 16, 40 << 16, 120 << 16}));
  EXPECT_EQ(U(2).missions, nullptr) << "not selected";
  ASSERT_NE(U(3).missions, nullptr);
  EXPECT_EQ(U(3).missions->type, MissionWorld::Type("VTOL_MobileBuild"));
  Type(kSkimmer).flags = 0;
  SetType(5, kSkimmer);
  Select({5});
  BuildMenu_OrderMobileBuild(&shift);
  // Being selected is not enough: once the builder flag is gone, the order passes the unit by.
  EXPECT_EQ(U(5).missions, nullptr) << "no builder";
}

// Names from data may hold an order's word: the gadget of the exact name is the order button,
// and a build button named after a unitname is always a build button.
TEST_F(BuildMenuTest, OrderWordsInsideOtherNamesDoNotMisleadTheButtons) {
  FixtureLayout l = SideBarPanel();
  // The longer names come first on purpose of the check: a search by part of a name would find
  // UNLOAD when asked for LOAD, and MOVEORD when asked for MOVE.
  for (const char* name : {"UNLOAD", "LOAD", "MOVEORD", "MOVE", "BLAST"}) l.gadgets.push_back(OrderButton(name, int(l.gadgets.size())));
  ASSERT_TRUE(folder_->Write("GEN.GUI", l));
  Select({1});
  BuildMenu_UpdateForSelection();
  EXPECT_EQ(Find("LOAD")->active, 0) << "LOAD is hidden without a transport";
  EXPECT_EQ(Find("UNLOAD")->active, 1);
  EXPECT_TRUE(Grayed("UNLOAD"));
  EXPECT_FALSE(Grayed("MOVE"));

  // A factory whose product is called "MOVEBOT": its button queues, it arms no move.
  std::strcpy(Type(kSkimmer).unitname, "MOVEBOT");
  // Type and page have to agree on the new name before the page opens, since a build button is
  // matched to its type by unitname.
  ASSERT_TRUE(folder_->Write("FOUNDRY1.GUI", BuildPage({"MOVEBOT"})));
  SetType(4, kFoundry);
  U(4).flags |= kUnitFlagBuildMenu | 1u << kUnitFlagBuildPageShift;
  Select({4});
  g_gameState->shownUnit = 0;
  BuildMenu_UpdateForSelection();
  ASSERT_EQ(TopName(), "FOUNDRY1.GUI");
  Click("MOVEBOT");
  // The word MOVE inside the name must not arm a move; the click counts as a build of the renamed
  // type, as the next check confirms.
  EXPECT_EQ(g_gameState->selection.armedAction, kActionDefault);
  EXPECT_EQ(Mission_CountQueuedBuilds(&U(4), kSkimmer), 1);
  std::strcpy(Type(kSkimmer).unitname, "SKIMMER");
}

}  // namespace
