// The orders and build menus on the demo data's own layouts: the demo builder puts down a plant
// from its build page, and the plant builds a tank from its own.
#include <gtest/gtest.h>

#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "foundation/keyboard.h"
#include "foundation/mouse.h"
#include "orders/missions.h"
#include "orders/orderchoice.h"
#include "session/game.h"
#include "session/viewmouse.h"
#include "tests/support/builder_world.h"
#include "tests/support/demo_folder.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/session_fixture.h"
#include "ui/buildmenu.h"
#include "ui/gui/access.h"
#include "ui/gui/manager.h"
#include "world/sides.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unittypes.h"

namespace {

// The demo world with the side's in-game main panel open, as a game start leaves it.
class DemoMenus : public ::testing::Test {
 protected:
  // The body runs once data and w are built, so the world already exists when the side data and
  // the GUI are set up. Gui_Init comes before the folder is set and the main panel opened, since
  // both work on the manager it prepares. The armed action is put at kActionDefault last, so a
  // later change of it comes from the test's own clicks.
  explicit DemoMenus(const std::vector<PlacedUnit>& units) : w(units) {
    GameState& gs = *g_gameState;
    Input_InitKeys(kKeyRingSlots);
    Input_InitMouse(32, 0);
    FakeClock_Install();
    Env_SetDisplaySize(640, 480);
    GameData_LoadSideData();
    Gui_Init(&gs.gui);
    Gui_SetGuiFolder(&gs.gui, "guis");
    std::snprintf(gs.loading.mainPanelName, sizeof gs.loading.mainPanelName, "DMMAIN2.GUI");
    EXPECT_NE(Gui_OpenPanel(&gs.gui, gs.loading.mainPanelName, GUI_NO_SAVE_UNDER), nullptr);
    gs.selection.armedAction = kActionDefault;
  }
  // Panels are closed while the side data is still loaded. The members w and data go after this
  // body, in the reverse of their declaration, so the world is still there while the panels come
  // down.
  ~DemoMenus() override {
    while (Gui_IsPanelOpen(&g_gameState->gui)) Gui_ClosePanel(&g_gameState->gui);
    GameData_FreeSideData();
    Input_ClearKeys();
    Input_ClearMouseEvents();
    FakeClock_Remove();
  }
  // The loop includes lastUnit, which is the last valid unit and not one past it. With the other
  // flags cleared and shownUnit at 0, the update picks the panel from this one unit, and TopName
  // can then tell which panel that was.
  void SelectOnly(Unit* unit) {
    for (Unit* u = g_gameState->players[0].firstUnit; u <= g_gameState->players[0].lastUnit; ++u)
      u->flags &= ~kUnitFlagSelected;
    unit->flags |= kUnitFlagSelected;
    g_gameState->shownUnit = 0;
    BuildMenu_UpdateForSelection();
  }
  std::string TopName() { return g_gameState->gui.top ? g_gameState->gui.top->gadgets[0].name : ""; }
  // Counts player 0's units of a type that are not dying. A unit still being built counts too,
  // since buildFractionLeft is not looked at.
  int CountOwn(const char* type) {
    const uint16_t index = uint16_t(UnitType_FindByName(type));
    int n = 0;
    for (const Unit* u = g_gameState->players[0].firstUnit; u <= g_gameState->players[0].lastUnit; ++u)
      if (u->typeIndex == index && !(u->flags & kUnitFlagDying)) ++n;
    return n;
  }

  // Must stay declared before w: members are built in this order, so the demo data folder is in
  // place when the world is made.
  DemoDataFolder data;
  BuilderWorld w;
};

class DemoBuilderMenu : public DemoMenus {
 protected:
  // The builder is first in the list, so the tests reach it as w.unit(0).
  DemoBuilderMenu() : DemoMenus({{0, "DEMOBUILDER", 600, 200}, {1, "DEMOTANK", 950, 950}}) {}
};

TEST_F(DemoBuilderMenu, TheBuilderPutsDownThePlantPlacedFromItsBuildPage) {
  SelectOnly(w.unit(0));
  ASSERT_EQ(TopName(), "DEMOBUILDER1.GUI") << "a builder starts on its first build page";
  GuiFixture_ClickGadget("DEMOPLANT");
  ASSERT_EQ(g_gameState->selection.armedAction, kActionBuild);
  ASSERT_EQ(g_gameState->buildMenu.buildTypeToPlace, UnitType_FindByName("DEMOPLANT"));

  // The cursor over (600, 260): the 3 x 3 plant's site starts at cell (36, 15).
  g_gameState->selection.orderPoint = BuilderPoint(600, 260);
  ASSERT_EQ(BuildMenu_UpdatePlacement(), 1);
  // A cell is 16 units wide: 36 x 16 = 576 and 15 x 16 = 240 give the corner of the site.
  EXPECT_EQ(g_gameState->selection.dragCorners[0][0], 576);
  EXPECT_EQ(g_gameState->selection.dragCorners[0][2], 240);
  const MouseEvent click{0, 0, 0, 0, MOUSE_LBUTTONDOWN, 0};
  BuildMenu_OrderMobileBuild(&click);
  // Enough steps for the order to be carried out and the plant finished; the checks below need the
  // end result, not a half-built plant.
  w.Run(700);
  const uint16_t plantType = uint16_t(UnitType_FindByName("DEMOPLANT"));
  const Unit* plant = nullptr;
  for (const Unit* u = g_gameState->players[0].firstUnit; u <= g_gameState->players[0].lastUnit; ++u)
    if (u->typeIndex == plantType) plant = u;
  ASSERT_NE(plant, nullptr);
  // Positions are fixed point with 16 fraction bits. The plant stands at the middle of its 48 unit
  // wide site: 576 + 24 = 600 and 240 + 24 = 264, so z is 264 although the cursor was at 260.
  EXPECT_EQ(plant->position.x, 600 << 16);
  EXPECT_EQ(plant->position.z, 264 << 16);
  EXPECT_EQ(plant->buildFractionLeft, 0.0f);
}

TEST_F(DemoBuilderMenu, TheBuildersOrdersPanelAndPagesTurnByTheirButtons) {
  SelectOnly(w.unit(0));
  GuiFixture_ClickGadget("ORDERS");
  // The click leaves a page request that this call carries out. No game loop runs here, so the
  // test clears the refresh flag and updates the menu itself before it looks at the top panel.
  BuildMenu_ApplyPageRequest();
  g_gameState->inGameFlags &= uint16_t(~kInGameRefreshOrders);
  BuildMenu_UpdateForSelection();
  ASSERT_EQ(TopName(), "DMGEN.GUI");
  const Gadget* g = g_gameState->gui.top->gadgets;
  // Bit 0 of grayed marks a button that cannot be used, so the orders this builder can take must
  // have it clear and the four below must have it set.
  for (const char* name : {"MOVE", "STOP", "ATTACK", "DEFEND", "PATROL", "RECLAIM", "REPAIR", "CAPTURE", "MOVEORD", "FIREORD"})
    EXPECT_FALSE(Gui_FindGadgetRecord(const_cast<Gadget*>(g), name)->button.grayed & 1) << name;
  for (const char* name : {"ONOFF", "CLOAK", "BLAST", "UNLOAD"})
    EXPECT_TRUE(Gui_FindGadgetRecord(const_cast<Gadget*>(g), name)->button.grayed & 1) << name;
  // The demo builder stands with manoeuvre and fire at will.
  EXPECT_EQ(Gui_GetButtonStage(&g_gameState->gui, "MOVEORD"), 1);
  EXPECT_EQ(Gui_GetButtonStage(&g_gameState->gui, "FIREORD"), 2);
  GuiFixture_ClickGadget("MOVE");
  EXPECT_EQ(g_gameState->selection.armedAction, kActionMove);
  GuiFixture_ClickGadget("BUILD");
  BuildMenu_ApplyPageRequest();
  g_gameState->inGameFlags &= uint16_t(~kInGameRefreshOrders);
  BuildMenu_UpdateForSelection();
  EXPECT_EQ(TopName(), "DEMOBUILDER1.GUI");
  // With one page the next page wraps round to it.
  GuiFixture_ClickGadget("DMNEXT");
  BuildMenu_ApplyPageRequest();
  // The shift binds tighter than the mask, so this reads the three-bit page number out of the
  // flags: still 1 after the turn.
  EXPECT_EQ(w.unit(0)->flags >> kUnitFlagBuildPageShift & 7, 1u);
  EXPECT_TRUE(w.unit(0)->flags & kUnitFlagBuildMenu);
}

class DemoPlantMenu : public DemoMenus {
 protected:
  DemoPlantMenu() : DemoMenus({{0, "DEMOPLANT", 600, 300}, {1, "DEMOTANK", 950, 950}}) {
    // Cheap and quick: 100 steps of the plant's 100 / 30 a tick.
    UnitType& tank = w.Type("DEMOTANK");
    // 100 / 30 in whole numbers is 3 a tick, and 300 / 3 gives the 100 steps.
    tank.buildtime = 300;
    tank.buildcostenergy = 30;
    tank.buildcostmetal = 100;
  }
};

TEST_F(DemoPlantMenu, ThePlantBuildsTheTanksQueuedOnItsPage) {
  SelectOnly(w.unit(0));
  ASSERT_EQ(TopName(), "DEMOPLANT1.GUI");
  GuiFixture_ClickGadget("DEMOTANK");
  GuiFixture_ClickGadget("DEMOTANK");
  // Two clicks make a queue of two, shown on the button. Nothing is built until the world runs, so
  // the count of tanks is still 0 here.
  EXPECT_STREQ(Gui_GetGadgetText(&g_gameState->gui, "DEMOTANK", nullptr), "+2");
  EXPECT_EQ(CountOwn("DEMOTANK"), 0);
  // Far more than the 200 build steps two tanks need, which leaves time for each to get out of the
  // plant. The queue must be empty afterwards, so no third tank follows.
  w.Run(2000);
  EXPECT_EQ(CountOwn("DEMOTANK"), 2);
  EXPECT_EQ(Mission_CountQueuedBuilds(w.unit(0), UnitType_FindByName("DEMOTANK")), 0);
}

}  // namespace
