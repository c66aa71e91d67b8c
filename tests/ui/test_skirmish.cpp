#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "foundation/keyboard.h"
#include "foundation/mouse.h"
#include "foundation/settings.h"
#include "graphics/anm.h"
#include "platform/registry.h"
#include "session/campaign.h"
#include "session/game.h"
#include "session/skirmish.h"
#include "tests/support/anm_builder.h"
#include "tests/support/archive_builder.h"
#include "tests/support/demo_folder.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/session_fixture.h"
#include "tests/support/skirmish_layouts.h"
#include "ui/frontend.h"
#include "ui/frontend_mainmenu.h"
#include "ui/gui/access.h"
#include "ui/gui/art.h"
#include "ui/gui/manager.h"
#include "ui/skirmish.h"
#include "world/player.h"
#include "world/sides.h"

namespace {

// The set-up over the demo maps (greenvale with two start positions, twinfork with four), with
// the screens' layouts built by the fixtures, an in-memory settings store and two sides.
class SkirmishTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Fixture_FreshGameState();
    FakeClock_Install();
    Input_InitKeys(kKeyRingSlots);
    Input_InitMouse(32, 0);
    RegStore_SetBackend(&store_);
    demo_ = std::make_unique<DemoDataFolder>();
    ASSERT_TRUE(Fixture_WriteTree(demo_->Content(""), {{"guis/SKIRMISH.GUI", Layout(SkirmishFixture_Layout())},
                                                       {"guis/SELMAP.GUI", Layout(SkirmishFixture_MapLayout(true))},
                                                       {"guis/MSGBOX.GUI", Layout(SkirmishFixture_MessageBox())}}));
    Env_SetDisplaySize(640, 480);
    Game_CreateOffscreen();
    Gui_Init(Gui());
    Gui_SetGuiFolder(Gui(), "guis");
    FrontEnd_ResetBackgroundCache();
    GameState& gs = *g_gameState;
    for (int i = 0; i < kSkirmishSlots; ++i) skirmish_.slots[i] = SkirmishSlot{0, 0, 5, 1000, 1000, i};
    std::strcpy(skirmish_.mapName, "greenvale");
    gs.skirmishInfo = &skirmish_;
    gs.numSkirmishPlayers = 4;
    SideTable& sides = gs.gameData.sides;
    std::strcpy(sides.records[0].name, "ORMEK");
    std::strcpy(sides.records[1].name, "VESPARI");
    sides.count = 2;
    Campaign_Free();  // the map list of another test's data goes
    Campaign_Create(kGameTypeSkirmish);
  }
  void TearDown() override {
    while (Gui()->top) Gui_ClosePanel(Gui());
    g_gameState->skirmishInfo = nullptr;
    Campaign_Free();
    FrontEnd_FreeBackgrounds();
    Game_FreeOffscreen();
    demo_.reset();
    RegStore_SetBackend(nullptr);
    Input_ClearKeys();
    Input_ClearMouseEvents();
    FakeClock_Remove();
  }
  static std::vector<uint8_t> Layout(const FixtureLayout& l) { return Fixture_Text(GuiFixture_LayoutText(l)); }
  GuiManager* Gui() { return &g_gameState->gui; }
  Gadget* Top() { return Gui()->top->gadgets; }
  int Count() { return Top()[0].header.count; }
  Gadget& G(const std::string& name) {
    const int index = Gui_FindGadget(Top(), name.c_str());
    EXPECT_GT(index, 0) << name;
    return Top()[index > 0 ? index : 0];
  }
  std::string Text(const std::string& name) {
    char buffer[kGadgetTextLength] = {};
    return Gui_GetGadgetText(Gui(), name.c_str(), buffer) ? buffer : "";
  }
  uint8_t Request() { return g_gameState->frontEnd.requestedSubState; }
  void Open() {
    SpMenu_OpenSkirmish();
    ASSERT_TRUE(Gui_IsTopPanel(Gui(), "SKIRMISH.GUI"));
  }
  // Activates a gadget as the GUI does, with the mouse button of the press: the handler, then
  // the close when the handler did not keep the panel.
  void Activate(const std::string& name, uint32_t button = 1) {
    const int index = Gui_FindGadget(Top(), name.c_str());
    ASSERT_GT(index, 0) << name;
    Gui_SetPressButton(Gui(), button);
    Gui()->activated = index;
    Gui()->top->handler(Gui());
    if (Gui()->activated >= 0 && Gui()->top) Gui_ClosePanel(Gui());
  }
  // The message box on top: its lines one after another.
  std::string Message() {
    if (!Gui_IsTopPanel(Gui(), "MSGBOX.GUI")) return "";
    std::string text;
    for (int i = 1; i <= Count(); ++i)
      if (Top()[i].kind == GADGET_LABEL) text += Top()[i].label.text;
    return text;
  }
  void Type(const std::string& keys) {
    for (char c : keys) {
      Input_PushKey(uint32_t(uint8_t(c)));
      Gui_ProcessFrame(Gui());
    }
  }
  SkirmishSlot& Slot(int i) { return skirmish_.slots[i]; }
  void Use(int slot, int32_t controller, int32_t group = 5) {
    Slot(slot).controller = controller;
    Slot(slot).allyGroup = group;
  }

  FatalTrap trap_;
  MemoryRegistry store_;
  SkirmishInfo skirmish_{};
  std::unique_ptr<DemoDataFolder> demo_;
};

// Rows of n slots: pitch 200 / n, the first at (180 - pitch x (n - 1)) / 2 + 79.
TEST_F(SkirmishTest, RowsAreSpreadOverTheSlotArea) {
  struct Case {
    int slots, pitch, first;
  } cases[] = {{3, 66, 103}, {4, 50, 94}, {7, 28, 85}, {10, 20, 79}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slots);
    g_gameState->numSkirmishPlayers = c.slots;
    Open();
    const int statics = int(SkirmishFixture_Layout().gadgets.size());
    EXPECT_EQ(skirmish_.staticGadgetCount, statics);
    EXPECT_EQ(Count(), statics + 6 * c.slots);
    const int last = c.slots - 1;
    EXPECT_EQ(G("Player0").ypos, c.first);
    EXPECT_EQ(G("Energy" + std::to_string(last)).ypos, c.first + last * c.pitch);
    const struct {
      const char* base;
      int x, width, kind;
    } columns[] = {{"Player", 45, 112, GADGET_BUTTON}, {"Side", 163, 45, GADGET_BUTTON},  {"Color", 214, 20, GADGET_HOTAREA},
                   {"Allies", 241, 40, GADGET_HOTAREA}, {"Metal", 286, 45, GADGET_BUTTON}, {"Energy", 337, 45, GADGET_BUTTON}};
    for (const auto& col : columns) {
      const Gadget& g = G(col.base + std::to_string(last));
      EXPECT_EQ(g.xpos, col.x) << col.base;
      EXPECT_EQ(g.width, col.width) << col.base;
      EXPECT_EQ(g.height, 20) << col.base;
      EXPECT_EQ(g.kind, col.kind) << col.base;
    }
    EXPECT_EQ(G("Metal0").attribs, 0x10002u);
    EXPECT_EQ(G("Allies0").hot.hotFlags & 1, 1);
    Gui_ClosePanel(Gui());
  }
}

// The panel's own art: a row button takes the size of its sequence's first frame, the icons
// of the groups lose their origins, the side pictures replace the side names.
TEST_F(SkirmishTest, RowArtOfThePanelSetsSizesAndPictures) {
  auto frames = [](int count, uint16_t w, uint16_t h, int16_t origin) {
    AnmSequenceDesc s;
    for (int i = 0; i < count; ++i) {
      AnmFrameDesc f = MakeFrameDesc(w, h, 0, [i](int, int) { return 40 + i; });
      f.originX = f.originY = origin;
      s.frames.push_back(f);
      s.durations.push_back(1);
    }
    return s;
  };
  AnmSequenceDesc name = frames(2, 100, 22, 3), side = frames(2, 40, 18, 0), icons = frames(12, 40, 20, 5),
                  amount = frames(2, 50, 16, 0);
  name.name = "skirmname", side.name = "SIDEx", icons.name = "TEAMICONSx", amount.name = "skirmmet";
  ASSERT_TRUE(Fixture_WriteTree(demo_->Content(""), {{"art/SKIRMISH.GUI.ANM", BuildAnmFile({name, side, icons, amount})}}));
  Gui_SetArtFolder(Gui(), "art");
  Use(0, 1, 2);
  Use(1, 2, 2);
  Open();
  EXPECT_EQ(G("Player1").width, 100);
  EXPECT_EQ(G("Player1").height, 22);
  EXPECT_EQ(G("Player1").xpos, 45);
  EXPECT_EQ(G("Side1").width, 40);
  EXPECT_EQ(G("Energy1").width, 50);
  EXPECT_EQ(G("Color1").width, 20);  // hot areas keep theirs
  EXPECT_STREQ(G("Side1").button.text, "");  // the pictures show the sides
  const AnmSequence* art = G("Allies1").hot.hotArt;
  ASSERT_NE(art, nullptr);
  EXPECT_EQ(G("Allies1").hot.hotFrame, 4);  // group 2 of two slots
  for (int f = 0; f < Anm_SequenceFrameCount(art); ++f) {
    EXPECT_EQ(Anm_SequenceFrame(art, f)->originX, 0) << f;
    EXPECT_EQ(Anm_SequenceFrame(art, f)->originY, 0) << f;
  }
}

// With every slot open the human takes the first and a computer the second; open rows show
// only their type.
TEST_F(SkirmishTest, OpeningFillsTheRowsFromTheBlock) {
  Slot(0).metal = 200;
  Slot(1).energy = 10000;
  Slot(1).side = 1;
  Open();
  EXPECT_EQ(Slot(0).controller, 1);
  EXPECT_EQ(Slot(1).controller, 2);
  EXPECT_EQ(Text("Player0"), "Player");
  EXPECT_EQ(Text("Player1"), "Computer");
  EXPECT_EQ(Text("Player2"), "Open");
  EXPECT_EQ(Text("Metal0"), "200");
  EXPECT_EQ(Text("Energy1"), "10000");
  EXPECT_EQ(Gui_GetButtonStage(Gui(), "Side1"), 1);
  // Without side pictures each stage names its side.
  const char* stages = G("Side1").button.text;
  EXPECT_STREQ(stages, "ORMEK");
  EXPECT_STREQ(stages + std::strlen(stages) + 1, "VESPARI");
  EXPECT_EQ(G("Color1").hot.hotFrame, 1);
  for (const char* name : {"Side2", "Allies2", "Metal2", "Energy2", "Color2"}) EXPECT_EQ(G(name).active, 0) << name;
  EXPECT_EQ(G("Metal1").active, 1);
  EXPECT_EQ(Text("MapName"), "greenvale");
  EXPECT_EQ(Campaign_GetMissionName(), std::string("greenvale"));
  EXPECT_TRUE(Gui_GetPanelTakesKeys(Gui()));
}

// A stored map that cannot be selected gives way to the first playable one.
TEST_F(SkirmishTest, AMissingStoredMapGivesWayToTheFirstMap) {
  std::strcpy(skirmish_.mapName, "..\\nowhere");
  Open();
  EXPECT_TRUE(std::string(skirmish_.mapName) == "greenvale" || std::string(skirmish_.mapName) == "twinfork")
      << skirmish_.mapName;
  EXPECT_EQ(Campaign_GetMissionName(), std::string(skirmish_.mapName));
  EXPECT_EQ(Text("MapName"), skirmish_.mapName);
}

// Stored values past the sides and the slot block are kept within them.
TEST_F(SkirmishTest, HostileStoredValuesStayWithinTheTables) {
  g_gameState->numSkirmishPlayers = 50;
  Use(0, 1);
  Use(1, 2);
  Slot(1).side = 4;  // the data has two sides
  Open();
  EXPECT_EQ(Count(), skirmish_.staticGadgetCount + 6 * kSkirmishSlots);
  EXPECT_EQ(Slot(1).side, 0);
  g_gameState->gameData.sides.count = 0;
  Activate("Side1");  // no sides at all: nothing to divide by
  EXPECT_EQ(Slot(1).side, 0);
}

TEST_F(SkirmishTest, MetalAndEnergyClimbAndFallOnTheirLadder) {
  struct Case {
    int32_t amount;
    uint32_t button;
    int32_t expected;
  } cases[] = {{200, 1, 500},     {500, 1, 1000},     {9500, 1, 10000},  {10000, 1, 10000}, {1000, 2, 500},
               {500, 2, 200},     {200, 2, 200},      {700, 2, 200},     {INT32_MAX, 1, 10000},
               {INT32_MIN, 2, 200}, {INT32_MIN, 1, INT32_MIN + 500}};
  Use(0, 1);
  Use(1, 2);
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.amount) + (c.button == 1 ? " up" : " down"));
    Slot(1).metal = Slot(1).energy = c.amount;
    Activate("Metal1", c.button);
    Activate("Energy1", c.button);
    EXPECT_EQ(Slot(1).metal, c.expected);
    EXPECT_EQ(Slot(1).energy, c.expected);
    EXPECT_EQ(Text("Metal1"), std::to_string(c.expected));
    EXPECT_EQ(skirmish_.currentSlot, 1);
    ASSERT_TRUE(Gui_IsTopPanel(Gui(), "SKIRMISH.GUI"));  // kept open
  }
}

// Through the GUI's frames: a right click on a row's amount or colour counts backwards.
TEST_F(SkirmishTest, RightClicksOnTheRowsCountBackwards) {
  Use(0, 1);
  Use(1, 2);
  Open();
  auto click = [](int x, int y, uint32_t down, uint32_t up, uint32_t buttons) {
    for (const auto& [message, held] : {std::pair{down, buttons}, {up, 0u}}) {
      const MouseEvent e{x, y, held, Env_GetTicks(), message, 0};
      Input_PushMouseEvent(e);
      Input_SetMouseState({x, y, held, Env_GetTicks(), 512, 0});
      Gui_ProcessFrame(&g_gameState->gui);
    }
  };
  const int row1 = 144;  // four rows: 94, 144, ...
  click(300, row1 + 10, 516, 517, 2);  // right on Metal1
  EXPECT_EQ(Slot(1).metal, 500);
  click(300, row1 + 10, 513, 514, 1);  // left
  EXPECT_EQ(Slot(1).metal, 1000);
  click(220, 100, 513, 514, 1);  // left on Color0: 1 is slot 1's
  EXPECT_EQ(Slot(0).colour, 2);
  click(220, 100, 516, 517, 2);
  EXPECT_EQ(Slot(0).colour, 0);
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "SKIRMISH.GUI"));
}

TEST_F(SkirmishTest, SlotTypeCyclesAndTheOneHumanMovesAround) {
  Use(0, 1);
  Use(1, 2);
  Open();
  Activate("Player1");  // computer -> open, since slot 0 is the player
  EXPECT_EQ(Slot(1).controller, 0);
  EXPECT_EQ(G("Side1").active, 0);
  Activate("Player0");  // the player -> open
  EXPECT_EQ(Slot(0).controller, 0);
  Activate("Player1");  // open -> computer
  EXPECT_EQ(Slot(1).controller, 2);
  Activate("Player1");  // computer -> the player, nobody being it
  EXPECT_EQ(Slot(1).controller, 1);
  EXPECT_EQ(Text("Player1"), "Player");
  EXPECT_EQ(G("Side1").active, 1);
}

// A slot taking part with the colour of another takes the lowest colour no used slot has.
TEST_F(SkirmishTest, ANewlyUsedSlotLeavesTheTakenColours) {
  Use(0, 1);
  Use(1, 2);
  Slot(2).colour = 0;
  Open();
  Activate("Player2");
  EXPECT_EQ(Slot(2).controller, 2);
  EXPECT_EQ(Slot(2).colour, 2);
  EXPECT_EQ(G("Color2").hot.hotFrame, 2);
  Slot(3).colour = 7;
  Activate("Player3");  // its own colour is free: kept
  EXPECT_EQ(Slot(3).colour, 7);
}

TEST_F(SkirmishTest, ColoursStepOverTakenOnesBothWays) {
  Use(0, 1);
  Use(1, 2);
  Slot(1).colour = 2;
  Open();
  Activate("Color0");  // 1 is free
  EXPECT_EQ(Slot(0).colour, 1);
  Activate("Color0");  // 2 is slot 1's
  EXPECT_EQ(Slot(0).colour, 3);
  Slot(0).colour = 0;
  Activate("Color0", 2);  // backwards from 0 wraps to the last frame
  EXPECT_EQ(Slot(0).colour, 9);
  EXPECT_EQ(G("Color0").hot.hotFrame, 9);
}

TEST_F(SkirmishTest, WithTenUsedSlotsAColourComesBackToItself) {
  g_gameState->numSkirmishPlayers = 10;
  Use(0, 1);
  for (int i = 1; i < 10; ++i) Use(i, 2);
  Open();
  SpMenu_CycleSlotColour(4, 0);
  EXPECT_EQ(Slot(4).colour, 4);
  SpMenu_CycleSlotColour(4, 1);
  EXPECT_EQ(Slot(4).colour, 4);
}

// Icon of a slot in group g: 10 when no used slot is in g, g x 2 + 1 when one is, g x 2 when more.
TEST_F(SkirmishTest, AllyIconsCountTheUsedSlotsOfEachGroup) {
  g_gameState->numSkirmishPlayers = 6;
  Use(0, 1, 2);
  Use(1, 2, 2);
  Use(2, 2, 3);
  Use(3, 0, 3);  // open: not counted
  Use(4, 2, 5);
  Use(5, 0, 0);
  Open();
  const int expected[] = {4, 4, 7, 7, 11, 10};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(G("Allies" + std::to_string(i)).hot.hotFrame, expected[i]) << i;
  Activate("Allies4");  // 5 -> 0: slot 4 joins nobody in group 0
  EXPECT_EQ(Slot(4).allyGroup, 0);
  EXPECT_EQ(G("Allies4").hot.hotFrame, 1);
  EXPECT_EQ(G("Allies5").hot.hotFrame, 1);
  Slot(2).allyGroup = 4;
  Activate("Allies2");  // 4 -> 5
  EXPECT_EQ(Slot(2).allyGroup, 5);
  EXPECT_EQ(G("Allies2").hot.hotFrame, 11);
}

TEST_F(SkirmishTest, SideStepsThroughTheSides) {
  Use(0, 1);
  Use(1, 2);
  Open();
  Activate("Side0");
  EXPECT_EQ(Slot(0).side, 1);
  EXPECT_EQ(Gui_GetButtonStage(Gui(), "Side0"), 1);
  Activate("Side0");
  EXPECT_EQ(Slot(0).side, 0);
}

TEST_F(SkirmishTest, RuleButtonsFlipTheirFlagsAndExplainThemselves) {
  Open();
  skirmish_.location = 1;
  Activate("StartLocation");
  EXPECT_EQ(skirmish_.location, 0);
  EXPECT_EQ(Gui_GetButtonStage(Gui(), "StartLocation"), 1);
  EXPECT_STREQ(G("StartLocation").help, "Commanders are randomly placed on the battle field.");
  Activate("CommanderDeath");
  EXPECT_EQ(skirmish_.rules.commanderDeath, 1);
  EXPECT_STREQ(G("CommanderDeath").help, "Game ends when commander is destroyed.");
  Activate("Mapping");
  EXPECT_EQ(skirmish_.rules.mapping, 1);
  EXPECT_EQ(Gui_GetButtonStage(Gui(), "Mapping"), 0);
  EXPECT_STREQ(G("Mapping").help, "Terrain is blacked out until explored.");
}

// Off -> on with elevations -> on without -> off, the type back to 1.
TEST_F(SkirmishTest, LineOfSightCyclesThroughItsThreeChoices) {
  struct Step {
    int32_t lineOfSight, losType, stage;
    const char* help;
  } steps[] = {{1, 1, 1, "Terrain elevations affect a unit's view."},
               {1, 0, 2, "Terrain elevations do not affect a unit's view."},
               {0, 1, 0, "All mapped terrain is visible."}};
  skirmish_.rules = GameRules{0, 0, 0, 1};
  Open();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.help);
    Activate("LineOfSight");
    EXPECT_EQ(skirmish_.rules.lineOfSight, s.lineOfSight);
    EXPECT_EQ(skirmish_.rules.losType, s.losType);
    EXPECT_EQ(Gui_GetButtonStage(Gui(), "LineOfSight"), s.stage);
    EXPECT_STREQ(G("LineOfSight").help, s.help);
  }
}

TEST_F(SkirmishTest, DifficultyCyclesInTheSettingsAndTheBlock) {
  skirmish_.difficulty = 1;
  Open();
  EXPECT_EQ(g_gameState->settings.difficulty, 1);
  EXPECT_EQ(Gui_GetButtonStage(Gui(), "Difficulty"), 1);
  for (int expected : {2, 0, 1}) {
    Activate("Difficulty");
    EXPECT_EQ(skirmish_.difficulty, expected);
    EXPECT_EQ(g_gameState->settings.difficulty, expected);
    EXPECT_EQ(Gui_GetButtonStage(Gui(), "Difficulty"), expected);
  }
}

TEST_F(SkirmishTest, StartIsRefusedWithTheFirstFailingCheck) {
  struct Case {
    const char* what;
    const char* map;
    std::vector<std::pair<int32_t, int32_t>> slots;  // controller, group
    const char* message;
  } cases[] = {
      {"missing map", "nowhere", {{1, 5}, {2, 5}}, "The terrain for the selected map does not exist."},
      {"no computer", "greenvale", {{1, 5}, {0, 5}}, "There must be at least one player and one computer opponent"},
      {"no human", "greenvale", {{2, 5}, {2, 5}}, "There must be at least one player and one computer opponent"},
      {"three on two positions", "greenvale", {{1, 5}, {2, 5}, {2, 5}}, "There are too many players enabled for this map"},
      {"five on four positions", "twinfork", {{1, 5}, {2, 5}, {2, 5}, {2, 5}, {2, 5}},
       "There are too many players enabled for this map"},
      {"one group", "greenvale", {{1, 2}, {2, 2}, {0, 3}}, "All players may not be in the same allied group."},
  };
  g_gameState->numSkirmishPlayers = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 5; ++i) Use(i, 0);
    for (size_t i = 0; i < c.slots.size(); ++i) Use(int(i), c.slots[i].first, c.slots[i].second);
    Open();
    std::strcpy(skirmish_.mapName, c.map);
    g_gameState->frontEnd.requestedSubState = 0;
    Activate("Start");
    EXPECT_EQ(Message(), c.message);
    EXPECT_EQ(Request(), 0);
    while (Gui()->top) Gui_ClosePanel(Gui());
  }
}

// All slots apart (group 5) may start, and so may four players on the four positions of twinfork;
// the start sets the players up, resets the campaign progress and stores the options.
TEST_F(SkirmishTest, AValidStartSetsUpThePlayersAndAsksForTheGame) {
  g_gameState->numSkirmishPlayers = 4;
  Use(0, 2);
  Use(1, 1);
  Use(2, 2);
  Use(3, 2);
  std::strcpy(skirmish_.mapName, "twinfork");
  std::memset(g_gameState->endGame.campaignProgress, 'W', 25);
  Open();
  Activate("Start");
  EXPECT_EQ(Message(), "");
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
  EXPECT_EQ(Request(), kFrontEndStart);
  EXPECT_EQ(g_gameState->playerCount, 4);
  EXPECT_EQ(g_gameState->localPlayer, 1);
  EXPECT_EQ(g_gameState->players[1].controller, kControllerHuman);
  EXPECT_EQ(g_gameState->endGame.campaignProgress[0], 'U');
  char stored[256] = {};
  ASSERT_EQ(Reg_ReadValue(kProductSubKey, "SkirmishMap", stored, sizeof stored - 1), 1);
  EXPECT_STREQ(stored, "twinfork");
}

TEST_F(SkirmishTest, PrevMenuAsksToGoBackAndCloses) {
  Open();
  Activate("PrevMenu");
  EXPECT_EQ(Request(), kFrontEndBack);
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
}

// A name ending in a digit that is no shown slot is a gadget of the screen, not a row.
TEST_F(SkirmishTest, AnActivationPastTheShownSlotsTouchesNoSlot) {
  Open();
  Gui_RenameGadget(Gui(), "SelectMap", "Player7");
  const SkirmishInfo before = skirmish_;
  Activate("Player7");
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "SKIRMISH.GUI"));
  EXPECT_EQ(std::memcmp(&before.slots, &skirmish_.slots, sizeof before.slots), 0);
  EXPECT_EQ(skirmish_.currentSlot, before.currentSlot);
}

// The code is the prefix and a numeral from III to X; V, VI and VII keep the typed keys, so
// that typing on extends the numeral.
TEST_F(SkirmishTest, TheSlotCountCodeChangesTheRowsAndIsStored) {
  Open();
  const int statics = skirmish_.staticGadgetCount;
  const std::string prefix(1, kSlotCountCodePrefix);
  struct Step {
    std::string keys;
    int slots;
  } steps[] = {{prefix + "V", 5}, {"I", 6}, {"I", 7}, {"I", 8}, {prefix + "X", 10}, {prefix + "III", 3},
               {prefix + "IX", 9}, {prefix + "IV", 4}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.keys);
    Type(s.keys);
    EXPECT_EQ(g_gameState->numSkirmishPlayers, s.slots);
    EXPECT_EQ(Count(), statics + 6 * s.slots);
    EXPECT_EQ(skirmish_.staticGadgetCount, statics);
    uint32_t stored = 0;
    ASSERT_EQ(Reg_ReadDword(kProductSubKey, "NumSkirmishPlayers", &stored), 1);
    EXPECT_EQ(stored, uint32_t(s.slots));
  }
  Type("I");  // VIII emptied the history: "IVI" is no code
  EXPECT_EQ(g_gameState->numSkirmishPlayers, 4);
}

TEST_F(SkirmishTest, SlotsBecomePlayersWithSidesLogosAndAlliances) {
  g_gameState->numSkirmishPlayers = 5;
  skirmish_.slots[0] = SkirmishSlot{2, 1, 1, 1000, 1000, 4};
  skirmish_.slots[1] = SkirmishSlot{0, 0, 1, 1000, 1000, 5};
  skirmish_.slots[2] = SkirmishSlot{1, 0, 1, 1000, 1000, 7};
  skirmish_.slots[3] = SkirmishSlot{2, 1, 5, 1000, 1000, 8};
  skirmish_.slots[4] = SkirmishSlot{2, 0, 5, 1000, 1000, 9};
  Campaign_Create(kGameTypeSkirmish);
  SpMenu_SetUpSkirmishPlayers();
  const GameState& gs = *g_gameState;
  const uint8_t controllers[] = {2, 0, 1, 2, 2};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(gs.players[i].controller, controllers[i]) << i;
  EXPECT_EQ(gs.localPlayer, 2);
  EXPECT_EQ(gs.focusPlayer, 2);
  EXPECT_EQ(gs.players[0].info[kNetInfoLogo], 4);
  EXPECT_EQ(gs.players[0].info[kNetInfoSide], 1);
  EXPECT_EQ(gs.players[2].info[kNetInfoLogo], 7);
  // 0 and 2 share group 1 (1 is open); 3 and 4 have none: each is allied with itself only.
  const uint8_t allied[5][5] = {{1, 0, 1, 0, 0}, {0, 1, 0, 0, 0}, {1, 0, 1, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}};
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) EXPECT_EQ(gs.players[i].alliances[j], allied[i][j]) << i << "," << j;
}

TEST_F(SkirmishTest, TheDestroyedSideIsAnnouncedByItsSideName) {
  Player& p = g_gameState->players[3];
  p.playerNumber = 3;
  const std::vector<std::string> phrases = {"forces have been obliterated", "vermin have been exterminated",
                                            "forces have gone to a better place"};
  for (const auto& [side, name] : {std::pair{1, "Zede"}, {0, "Raz"}}) {
    p.info[kNetInfoSide] = uint8_t(side);
    SpMenu_AnnounceSideDestroyed(&p);
    const PlayerMessageRing& ring = g_gameState->messages;
    const PlayerMessage& m = ring.entries[(ring.head + kMessageRingSize - 1) % kMessageRingSize];
    const std::string text = m.text;
    const std::string prefix = std::string(name) + " ";
    ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
    EXPECT_NE(std::find(phrases.begin(), phrases.end(), text.substr(prefix.size())), phrases.end()) << text;
    EXPECT_EQ(m.sender, 3);
    EXPECT_EQ(m.flags & kMessageKindMask, 4);
  }
}

// The picker lists the maps sorted, marks the set-up's map, and a choice comes back to the set-up.
TEST_F(SkirmishTest, TheMapPickerChoosesTheSetUpsMap) {
  Open();
  Activate("SelectMap");
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "SELMAP.GUI"));
  const Gadget& list = G("MAPNAMES");
  ASSERT_EQ(list.list.itemCount, 2);
  EXPECT_STREQ(list.list.items, "greenvale");
  EXPECT_EQ(list.list.selected, 0);
  EXPECT_EQ(Text("MAPNAME"), "greenvale");
  Gui_GetListBox(Top(), "MAPNAMES")->list.selected = 1;
  SpMenu_OnMapListChange(Gui(), nullptr);
  EXPECT_EQ(Text("MAPNAME"), "twinfork");
  EXPECT_STREQ(skirmish_.mapName, "greenvale");  // looking is not choosing
  Activate("LOAD");
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "SKIRMISH.GUI"));
  EXPECT_STREQ(skirmish_.mapName, "twinfork");
  EXPECT_EQ(Text("MapName"), "twinfork");
  EXPECT_EQ(Campaign_GetMissionName(), std::string("twinfork"));

  Activate("SelectMap");
  EXPECT_EQ(G("MAPNAMES").list.selected, 1);
  Activate("PREVMENU");
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "SKIRMISH.GUI"));
  EXPECT_STREQ(skirmish_.mapName, "twinfork");
}

TEST(SkirmishNoMaps, ThePickerSaysThereAreNoMaps) {
  Fixture_FreshGameState();
  GuiLayoutFolder folder;
  ASSERT_TRUE(folder.Write("SKIRMISH.GUI", SkirmishFixture_Layout()));
  ASSERT_TRUE(folder.Write("SELMAP.GUI", SkirmishFixture_MapLayout(true)));
  ASSERT_TRUE(folder.Write("MSGBOX.GUI", SkirmishFixture_MessageBox()));
  Campaign_Free();
  Campaign_Create(kGameTypeSkirmish);
  SkirmishInfo skirmish{};
  g_gameState->skirmishInfo = &skirmish;
  GuiManager* gui = &g_gameState->gui;
  SpMenu_OpenMapPicker();
  EXPECT_TRUE(Gui_IsTopPanel(gui, "MSGBOX.GUI"));
  std::string text;
  for (int i = 1; i <= gui->top->gadgets[0].header.count; ++i)
    if (gui->top->gadgets[i].kind == GADGET_LABEL) text += gui->top->gadgets[i].label.text;
  EXPECT_EQ(text, "There are no skirmish maps to choose from");
  while (gui->top) Gui_ClosePanel(gui);
  g_gameState->skirmishInfo = nullptr;
  Campaign_Free();
}

}  // namespace
