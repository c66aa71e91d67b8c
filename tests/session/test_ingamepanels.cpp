#include "session/ingamepanels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "foundation/settings.h"
#include "graphics/surface.h"
#include "session/campaign.h"
#include "foundation/keyboard.h"
#include "foundation/mouse.h"
#include "foundation/timers.h"
#include "graphics/anm.h"
#include "ui/gui/manager.h"
#include "tests/support/anm_builder.h"
#include "tests/support/palette_fixture.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/session_fixture.h"
#include "world/player.h"

namespace {

class KillsBoard : public ::testing::Test {
 protected:
  KillsBoard() {
    Fixture_FreshGameState();
    FakeClock_Install();
    Game_ClearPanelCounters();
    g_gameState->settings.displayOptions = 0;
    surface_ = Gfx_CreateSurface("BOARD TEST", 640, 480);
  }
  ~KillsBoard() override {
    Gfx_FreeSurface(surface_);
    g_gameState->settings.displayOptions = 0;
    FakeClock_Remove();
  }
  void Show(bool on) {
    uint16_t& o = g_gameState->settings.displayOptions;
    o = on ? uint16_t(o | kDisplayKillsBoard) : uint16_t(o & ~kDisplayKillsBoard);
  }
  // Draws frames until the slide stops moving; each frame's position and the sounds played.
  std::vector<int32_t> SlideFrames(std::vector<std::string>* sounds) {
    std::vector<int32_t> positions;
    for (int frame = 0; frame < 200; ++frame) {
      const int32_t before = g_gameState->panels.slide;
      const int32_t played = Sound_PlayRecord().count;
      Game_DrawKillsPanel(surface_);
      const int32_t now = g_gameState->panels.slide;
      if (Sound_PlayRecord().count != played) sounds->push_back(Sound_PlayRecord().lastName);
      if (now == before) break;
      positions.push_back(now);
    }
    return positions;
  }
  Player& OnBoard(int slot, uint8_t place) {
    Player& p = Fixture_AddPlayer(slot, slot == 0 ? kControllerHuman : kControllerComputer, slot);
    p.rank = place;
    p.unitsCreated = 1;
    p.unitsAlive = 1;
    return p;
  }
  Surface* surface_ = nullptr;
};

TEST_F(KillsBoard, SlidesInAQuarterOfTheRestAtATimeAndOutTheSameWay) {
  std::vector<std::string> sounds;
  Show(true);
  const std::vector<int32_t> in = {31, 54, 71, 84, 94, 101, 107, 111, 114, 116, 118,
                                   119, 120, 121, 122, 123, 124, 125};
  EXPECT_EQ(SlideFrames(&sounds), in);
  EXPECT_EQ(sounds, (std::vector<std::string>{"Panel", "Options"}));

  sounds.clear();
  Show(false);
  const std::vector<int32_t> out = {94, 71, 54, 41, 31, 24, 18, 14, 11, 9, 7, 6, 5, 4, 3, 2, 1, 0};
  EXPECT_EQ(SlideFrames(&sounds), out);
  EXPECT_EQ(sounds, (std::vector<std::string>{"Panel", "Options"}));
}

TEST_F(KillsBoard, AHiddenBoardStaysHiddenAndSilent) {
  std::vector<std::string> sounds;
  EXPECT_TRUE(SlideFrames(&sounds).empty());
  EXPECT_TRUE(sounds.empty());
}

TEST_F(KillsBoard, FlashesTheKillerAndTheLoserAndFadesTwoATimerUnit) {
  GameState& gs = *g_gameState;
  Game_DrawKillsPanel(surface_);  // the lowering starts from now
  Game_FlashKillsPanel(&gs.players[2], &gs.players[5]);
  Game_FlashKillsPanel(nullptr, &gs.players[7]);  // a column without a player is left alone
  uint8_t kills[10] = {};
  uint8_t losses[10] = {};
  kills[2] = 30;
  losses[5] = losses[7] = 30;
  EXPECT_EQ(0, std::memcmp(gs.panels.killsFlash, kills, 10));
  EXPECT_EQ(0, std::memcmp(gs.panels.lossesFlash, losses, 10));

  FakeClock_AdvanceUnits(3);
  Game_DrawKillsPanel(surface_);
  EXPECT_EQ(gs.panels.killsFlash[2], 24);
  EXPECT_EQ(gs.panels.lossesFlash[7], 24);
  EXPECT_EQ(gs.panels.killsFlash[5], 0);
  FakeClock_AdvanceUnits(20);
  Game_DrawKillsPanel(surface_);
  EXPECT_EQ(gs.panels.killsFlash[2], 0);  // down to 0, not below
  EXPECT_EQ(gs.panels.lossesFlash[5], 0);
}

// A defeated player (units made, none left) drops off the board; the places below close up.
TEST_F(KillsBoard, TheRowsBelowAnEmptyPlaceMoveUp) {
  GameState& gs = *g_gameState;
  gs.playerCount = 4;
  Player& first = OnBoard(0, 0);
  Player& defeated = OnBoard(1, 1);
  defeated.unitsAlive = 0;
  Player& third = OnBoard(2, 2);
  Player& fourth = OnBoard(3, 3);
  Player& watcher = OnBoard(4, 4);
  Fixture_MakeWatcher(watcher);
  Show(true);
  Game_DrawKillsPanel(surface_);
  EXPECT_EQ(first.rank, 0);
  EXPECT_EQ(third.rank, 1);
  EXPECT_EQ(fourth.rank, 2);
  EXPECT_EQ(defeated.rank, 1);  // off the board, its place kept as it was
  EXPECT_EQ(watcher.rank, 4);
}

// A board that is hidden closes no gaps: nothing of it is drawn.
TEST_F(KillsBoard, AHiddenBoardLeavesThePlacesAlone) {
  GameState& gs = *g_gameState;
  gs.playerCount = 2;
  OnBoard(0, 0);
  Player& second = OnBoard(1, 3);
  Game_DrawKillsPanel(surface_);
  EXPECT_EQ(second.rank, 3);
}

// The board's texts in a GUI font of 4 x 6 glyphs in colour 66 (lit by the light table, whose
// row n adds n), over a screen of colour 200 that no shade of the board turns into 66 or 76:
// fully shown the board runs from x 515 to 640.
class KillsBoardText : public KillsBoard {
 protected:
  KillsBoardText() {
    width_ = Env_Get()->width;
    Env_Get()->width = 640;
    InstallArithmeticTables();
    GuiManager& gui = g_gameState->gui;
    Gui_Init(&gui);
    AnmSequenceDesc glyphs{"glyphs", false, {}, {}};
    for (int code = 0; code < 128; ++code) {
      glyphs.frames.push_back(MakeFrameDesc(4, 6, 0, [](int, int) { return 66; }));
      glyphs.durations.push_back(1);
    }
    const std::vector<uint8_t> bytes = BuildAnmFile({glyphs});
    gui.fonts[0] = gui.currentFont = Anm_ParseFile(bytes.data(), bytes.size());
    Gfx_ClearSurface(surface_, kScreen);
    g_gameState->playerCount = 1;
    Player& p = OnBoard(0, 0);
    std::strcpy(p.name, "Ab");
    p.kills = 12;
    p.losses = 7;
    p.commanderKills = 3;
    p.commanderLosses = 45;
    g_gameState->panels.slide = kKillsBoardWidth;
    Show(true);
    Game_DrawKillsPanel(surface_);  // the flash counters' time starts from here
    g_gameState->panels.killsFlash[0] = 10;
    Gfx_ClearSurface(surface_, kScreen);
  }
  ~KillsBoardText() override {
    GuiManager& gui = g_gameState->gui;
    Anm_FreeFile(gui.fonts[0]);
    gui.fonts[0] = gui.currentFont = nullptr;
    RemoveColourTables();
    Env_Get()->width = width_;
  }
  uint8_t At(int x, int y) const { return surface_->pixels[size_t(y) * surface_->pitch + size_t(x)]; }
  // Whether the glyphs of colour c run from x0 to x1 - 1 on line y and no further.
  bool Run(int x0, int x1, int y, uint8_t c) const {
    for (int x = x0; x < x1; ++x)
      if (At(x, y) != c) return false;
    return At(x0 - 1, y) != c && (x1 >= surface_->width || At(x1, y) != c);
  }
  static constexpr uint8_t kScreen = 200;
  int32_t width_ = 0;
};

TEST_F(KillsBoardText, TitlesNameKillsAndRightAlignedLosses) {
  Game_DrawKillsPanel(surface_);
  EXPECT_TRUE(Run(517, 537, 32, 66));  // "Kills" at left + 2
  EXPECT_TRUE(Run(614, 638, 32, 66));  // "Losses" ends 2 pixels before the right edge
  EXPECT_TRUE(Run(524, 532, 53, 66));  // the name at (left + 9, 47 + 6)
  EXPECT_TRUE(Run(524, 532, 68, 76));  // 12 kills, lit by the kills flash counter 10
  EXPECT_TRUE(Run(628, 632, 68, 66));  // 7 losses, ending at left + 119 - 2
}

TEST_F(KillsBoardText, UnderTheCommanderRuleTheCommanderCountsStandInstead) {
  g_gameState->settings.commanderDeathRule = 2;
  Game_DrawKillsPanel(surface_);
  EXPECT_TRUE(Run(524, 528, 68, 76));  // 3
  EXPECT_TRUE(Run(624, 632, 68, 66));  // 45
}

TEST(BattleActivity, AddsToTheCurrentSlotOfTheRingUntilTheGameStartClearsIt) {
  Fixture_FreshGameState();
  Game_ClearPanelCounters();
  InGamePanelsState& p = g_gameState->panels;
  Game_AddBattleActivity(5);
  Game_AddBattleActivity(1);
  EXPECT_EQ(p.battleActivity[0], 6);
  p.battleSlot = 29;
  Game_AddBattleActivity(2);
  EXPECT_EQ(p.battleActivity[29], 2);
  EXPECT_EQ(p.battleActivity[1], 0);
  p.slide = 40;
  p.killsFlash[3] = 30;
  Game_ClearPanelCounters();
  EXPECT_EQ(p.battleActivity[0], 0);
  EXPECT_EQ(p.battleActivity[29], 0);
  EXPECT_EQ(p.battleSlot, 0);
  EXPECT_EQ(p.slide, 0);
  EXPECT_EQ(p.killsFlash[3], 0);
}

// Every gadget of the main panel is consumed, so the panel stays open through any click.
TEST(MainPanel, EveryActivationIsConsumedAndThePanelStays) {
  Fixture_FreshGameState();
  FakeClock_Install();
  Input_InitKeys(kKeyRingSlots);
  Input_InitMouse(32, 0);
  GuiLayoutFolder guis;
  FixtureLayout layout;
  layout.gadgets = {GuiFixture_Button("ORDERS", 10, 10, 40, 16)};
  ASSERT_TRUE(guis.Write("MAIN2.GUI", layout));
  std::snprintf(g_gameState->loading.mainPanelName, sizeof g_gameState->loading.mainPanelName, "MAIN2.GUI");
  GuiManager* gui = &g_gameState->gui;
  Game_ReopenMainPanel();
  ASSERT_TRUE(Gui_IsTopPanel(gui, "MAIN2.GUI"));
  for (uint32_t message : {513u, 514u}) {
    Input_PushMouseEvent({20, 15, message == 513 ? 1u : 0u, Env_GetTicks(), message, 0});
    Gui_ProcessFrame(gui);
  }
  EXPECT_TRUE(Gui_IsTopPanel(gui, "MAIN2.GUI"));
  EXPECT_EQ(gui->activated, -1);
  FakeClock_Remove();
}

class TabMenu : public ::testing::Test {
 protected:
  TabMenu() {
    Fixture_FreshGameState();
    GameState& gs = *g_gameState;
    gs.localPlayer = 0;
    gs.multiSetupFlags = 0;
    gs.cmdLineFlags = 0;
    Campaign_Create(kGameTypeMultiplayer);
    Player& local = Fixture_AddPlayer(0, kControllerHuman, 100);
    Fixture_AddPlayer(1, kControllerRemote, 101);
    MakeHost(local);
    guis_ = std::make_unique<GuiLayoutFolder>();
    WriteTabMenu(*guis_);
  }
  ~TabMenu() override {
    guis_.reset();
    Campaign_Create(kGameTypeNone);
  }
  static void MakeHost(Player& p) {
    for (Player& q : g_gameState->players) Player_SetInfoWord(&q, kNetInfoFlags, 0);
    Player_SetInfoWord(&p, kNetInfoFlags, kNetInfoHostBit);
  }
  // ALLIES, SHARE and CONTROL of the open tab menu: 1 active, 0 not; -1 without the menu.
  std::unique_ptr<GuiLayoutFolder> guis_;
  static std::vector<int> Gadgets() {
    const GuiManager* gui = &g_gameState->gui;
    if (!gui->top) return {-1, -1, -1};
    const Gadget* g = gui->top->gadgets;
    return {g[1].active, g[2].active, g[3].active};
  }
  // The tab menu's layout, its three buttons active until the menu says otherwise.
  static void WriteTabMenu(GuiLayoutFolder& guis) {
    FixtureLayout layout;
    layout.gadgets = {GuiFixture_Button("ALLIES", 10, 10, 40, 16), GuiFixture_Button("SHARE", 10, 30, 40, 16),
                      GuiFixture_Button("CONTROL", 10, 50, 40, 16)};
    ASSERT_TRUE(guis.Write("TABMENU.GUI", layout));
  }
};

TEST_F(TabMenu, TabOpensAndTabAgainClosesWithTheButtonSoundEachTime) {
  GameState& gs = *g_gameState;
  gs.multiSetupFlags = 0x10 | 0x40;  // the lobby bit stays; a stale tab bit is cleared
  const int32_t before = Sound_PlayRecord().count;
  Game_OpenTabMenu();  // a tab bit is set, so this press closes
  EXPECT_EQ(gs.multiSetupFlags, 0x10);
  EXPECT_FALSE(Gui_IsPanelOpen(&gs.gui));
  Game_OpenTabMenu();
  EXPECT_EQ(gs.multiSetupFlags, 0x10 | 0x20);
  EXPECT_TRUE(Gui_IsTopPanel(&gs.gui, "TABMENU.GUI"));
  Game_OpenTabMenu();
  EXPECT_EQ(gs.multiSetupFlags, 0x10);
  EXPECT_FALSE(Gui_IsPanelOpen(&gs.gui));
  EXPECT_EQ(Sound_PlayRecord().count, before + 3);
  EXPECT_STREQ(Sound_PlayRecord().lastName, "SmallButton");
}

TEST_F(TabMenu, TheButtonsFollowTheGameThePlayersAndTheHost) {
  struct Case {
    const char* name;
    int gameType;
    bool localWatches;
    bool locked;
    bool remoteHost;
    bool othersWatch;
    std::vector<int> expected;  // ALLIES, SHARE, CONTROL
  };
  const Case cases[] = {
      {"host here", kGameTypeMultiplayer, false, false, false, false, {1, 1, 1}},
      {"locked launch", kGameTypeMultiplayer, false, true, false, false, {1, 1, 0}},
      {"host elsewhere", kGameTypeMultiplayer, false, false, true, false, {1, 1, 0}},
      {"watcher", kGameTypeMultiplayer, true, false, false, false, {0, 0, 0}},
      {"skirmish", kGameTypeSkirmish, false, false, false, false, {0, 0, 0}},
      {"only watchers beside", kGameTypeMultiplayer, false, false, false, true, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    guis_.reset();
    Fixture_FreshGameState();
    GuiLayoutFolder guis;
    WriteTabMenu(guis);
    GameState& gs = *g_gameState;
    gs.localPlayer = 0;
    gs.multiSetupFlags = 0;
    gs.cmdLineFlags = c.locked ? kCmdLineLock : 0;
    Campaign_Create(c.gameType);
    Player& local = Fixture_AddPlayer(0, kControllerHuman, 100);
    ASSERT_NE(local.info, nullptr);
    if (c.localWatches) Fixture_MakeWatcher(local);
    Player& remote = Fixture_AddPlayer(1, kControllerRemote, 101);
    MakeHost(c.remoteHost ? remote : local);
    if (c.othersWatch)
      for (int slot = 1; slot < kPlayerSlots; ++slot) Fixture_MakeWatcher(gs.players[slot]);
    Game_OpenTabMenu();
    EXPECT_EQ(gs.multiSetupFlags & 0xE0, 0x20);
    EXPECT_EQ(Gadgets(), c.expected);
  }
}

}  // namespace
