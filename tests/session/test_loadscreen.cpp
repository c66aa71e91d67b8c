#include "session/loadscreen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "graphics/view.h"
#include "foundation/timers.h"
#include "graphics/camera.h"
#include "graphics/primitives.h"
#include "graphics/surface.h"
#include "session/campaign.h"
#include "session/game.h"
#include "session/gamestart.h"
#include "session/modes.h"
#include "graphics/anm.h"
#include "tests/support/anm_builder.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/palette_fixture.h"
#include "tests/support/session_fixture.h"
#include "platform/files.h"
#include "ui/frontend_mainmenu.h"
#include "ui/gui/manager.h"
#include "world/player.h"
#include "world/textures.h"

namespace {

constexpr uint8_t kComplete = 100;  // GUI colour 10
constexpr uint8_t kLoading = 120;   // GUI colour 12
constexpr uint8_t kBox = 40;        // GUI colour 4
constexpr uint8_t kGround = 7;

class LoadScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    Fixture_FreshGameState();
    FakeClock_Install();
    GuiManager& gui = g_gameState->gui;
    Gui_Init(&gui);
    gui.remap[4] = kBox;
    gui.remap[10] = kComplete;
    gui.remap[12] = kLoading;
    gui.remap[15] = 150;
    g_gameState->loading.flashTime = Env_GetTicks();
    surface_ = Gfx_CreateSurface("TEST SCREEN", 640, 480);
  }
  void TearDown() override {
    Gfx_FreeSurface(surface_);
    Game_LoadFlags().store(0);
    Campaign_Create(kGameTypeNone);
    FakeClock_Remove();
  }
  uint8_t At(int x, int y) const { return surface_->pixels[size_t(y) * surface_->pitch + size_t(x)]; }
  // The first column right of x0 on row y that is not colour, or -1.
  int EndOfRun(int x0, int y, uint8_t colour) const {
    for (int x = x0; x < surface_->width; ++x)
      if (At(x, y) != colour) return x;
    return -1;
  }
  void SetProgress(const std::vector<int>& p) {
    for (size_t i = 0; i < p.size(); ++i) g_gameState->loading.progress[i] = uint8_t(p[i]);
  }
  Surface* surface_ = nullptr;
};

// Each bar runs from x 205 to 205 + progress x 7 / 2 (inclusive): 350 pixels past its start at
// 100 %, in colour 10 once complete and 12 before.
TEST_F(LoadScreen, BarsShowTheirProgressAt7PixelsPer2Percent) {
  Campaign_Create(kGameTypeCampaign);
  SetProgress({100, 50, 0, 1, 99, 100});
  Game_DrawLoadingScreen(surface_);
  struct Bar {
    int top;
    uint8_t colour;
    int end;  // first column past the bar
  };
  const Bar bars[] = {
      {135, kComplete, 556}, {177, kLoading, 381}, {218, kLoading, 206},
      {262, kLoading, 209},  {304, kLoading, 552}, {347, kComplete, 556},
  };
  for (const Bar& b : bars) {
    SCOPED_TRACE(b.top);
    for (int y : {b.top, b.top + 10, b.top + 20}) {
      EXPECT_EQ(At(204, y), 0);
      EXPECT_EQ(At(205, y), b.colour);
      EXPECT_EQ(EndOfRun(205, y, b.colour), b.end);
      EXPECT_EQ(At(b.end, y), 0);
    }
    EXPECT_EQ(At(300, b.top - 1), 0);
    EXPECT_EQ(At(300, b.top + 21), 0);
  }
}

// An AnmFile of one sequence, parsed from the bytes of a built file.
AnmFile* ParsedAnm(const AnmSequenceDesc& sequence) {
  const std::vector<uint8_t> bytes = BuildAnmFile({sequence});
  return Anm_ParseFile(bytes.data(), bytes.size());
}

// Over the background picture (all colour 7 here) each label is written in the GUI's first font
// (glyphs of 4 x 6 pixels in colour 66, lit by the flash counter through the light table, whose
// row n adds n), and the first frame of the common art's "LIGHTBAR" (a 351 x 21 border one
// pixel wide in colour 77, transparent inside) lies over each bar: the bar shows through its
// middle, the picture beyond the bar's end.
TEST_F(LoadScreen, ThePictureTheLabelsInTheGuiFontAndALightbarOverEachBar) {
  InstallArithmeticTables();
  GuiManager& gui = g_gameState->gui;
  AnmSequenceDesc glyphs{"glyphs", false, {}, {}};
  for (int code = 0; code < 128; ++code) {
    glyphs.frames.push_back(MakeFrameDesc(4, 6, 0, [](int, int) { return 66; }));
    glyphs.durations.push_back(1);
  }
  gui.fonts[0] = ParsedAnm(glyphs);
  gui.currentFont = nullptr;  // the screen picks the font itself
  AnmSequenceDesc lightbar{"LIGHTBAR", false, {MakeFrameDesc(351, 21, 0, [](int x, int y) {
                                                  return x == 0 || y == 0 || x == 350 || y == 20 ? 77 : 0;
                                                })},
                           {1}};
  gui.commonArt = ParsedAnm(lightbar);
  ASSERT_NE(gui.fonts[0], nullptr);
  ASSERT_NE(gui.commonArt, nullptr);
  Surface* picture = Gfx_CreateSurface("PICTURE", 640, 480);
  Gfx_ClearSurface(picture, kGround);
  g_gameState->loading.background = picture;
  Campaign_Create(kGameTypeCampaign);
  SetProgress({100, 50, 0, 0, 0, 0});  // the first bar has just completed: its label flashes
  Game_DrawLoadingScreen(surface_);
  EXPECT_EQ(At(10, 10), kGround);
  EXPECT_EQ(At(639, 479), kGround);
  // "Textures" lit by 30, "Terrain" unlit; the glyphs cover y .. y + 5 from x 90 on.
  EXPECT_EQ(At(90, 135), 66 + 30);
  EXPECT_EQ(At(93, 140), 66 + 30);
  EXPECT_EQ(At(90, 141), kGround);
  EXPECT_EQ(At(89, 135), kGround);
  EXPECT_EQ(At(90, 177), 66);
  EXPECT_EQ(At(90, 218), 66);
  for (int top : kLoadBarTops) {
    SCOPED_TRACE(top);
    for (int x : {205, 380, 555}) {
      EXPECT_EQ(At(x, top), 77);
      EXPECT_EQ(At(x, top + 20), 77);
    }
    EXPECT_EQ(At(205, top + 10), 77);
    EXPECT_EQ(At(555, top + 10), 77);
    EXPECT_EQ(At(556, top + 10), kGround);
  }
  EXPECT_EQ(At(300, 145), kComplete);
  EXPECT_EQ(At(380, 187), kLoading);  // 50 %: up to 205 + 175
  EXPECT_EQ(At(381, 187), kGround);
  EXPECT_EQ(At(206, 228), kGround);  // 0 %: only the first column, under the frame's edge
  g_gameState->loading.background = nullptr;
  Gfx_FreeSurface(picture);
  Anm_FreeFile(gui.commonArt);
  Anm_FreeFile(gui.fonts[0]);
  gui.commonArt = gui.fonts[0] = gui.currentFont = nullptr;
  RemoveColourTables();
}

// A label flashes once when its bar reaches 100 %: its counter starts at 30 and falls by 2 for
// each timer unit until 0.
TEST_F(LoadScreen, ALabelFlashesOnceWhenItsBarCompletes) {
  struct Step {
    int units;  // timer units before the frame
    int progress;
    int counter;
  };
  const Step steps[] = {{0, 50, 0}, {1, 99, 0}, {0, 100, 30}, {1, 100, 28}, {3, 100, 22},
                        {0, 100, 22}, {10, 100, 2}, {1, 100, 0}, {5, 100, 0}};
  for (const Step& s : steps) {
    FakeClock_AdvanceUnits(s.units);
    SetProgress({s.progress, 100});
    Game_DrawLoadingScreen(surface_);
    EXPECT_EQ(g_gameState->loading.flashCounters[0], s.counter) << s.units << " " << s.progress;
  }
  // The second bar was complete from the first frame on: it flashed then and is done.
  EXPECT_EQ(g_gameState->loading.flashCounters[1], 0);
}

// No playing player, no boxes: a slot without a colour or not in use does not play.
TEST_F(LoadScreen, TheSyncPanelDrawsNoBoxesWithoutPlayingPlayers) {
  Campaign_Create(kGameTypeMultiplayer);
  Fixture_AddPlayer(0, kControllerHuman, 1).playerNumber = kNoPlayer;
  Fixture_AddPlayer(1, kControllerRemote, 2).inUse = 0;
  Gfx_ClearSurface(surface_, kGround);
  Game_DrawSyncPanel(surface_);
  int changed = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) changed += At(x, y) != kGround;
  EXPECT_EQ(changed, 0);
}

// n playing players share 620 pixels: box k from x = 11 + k x (620 / n), w - 1 wide, filled to
// (w - 2) x percent / 100.
TEST_F(LoadScreen, TheSyncPanelHasABoxPerPlayingPlayer) {
  Campaign_Create(kGameTypeMultiplayer);
  Fixture_AddPlayer(0, kControllerHuman, 1).loadPercent = 100;
  Fixture_AddPlayer(1, kControllerRemote, 2).inUse = 0;
  Fixture_AddPlayer(2, kControllerRemote, 3).loadPercent = 50;
  Gfx_ClearSurface(surface_, kGround);
  Game_DrawSyncPanel(surface_);
  for (int y : {420, 428, 435}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(At(10, y), kGround);
    EXPECT_EQ(EndOfRun(11, y, kComplete), 320);  // w = 310: all of 11..319 at 100 %
    EXPECT_EQ(At(320, y), kGround);
    EXPECT_EQ(EndOfRun(321, y, kComplete), 476);  // 321 + 308 x 50 / 100 = 475
    EXPECT_EQ(EndOfRun(476, y, kBox), 630);       // the rest of the box to 321 + 308
    EXPECT_EQ(At(630, y), kGround);
  }
  EXPECT_EQ(At(100, 419), kGround);
  EXPECT_EQ(At(100, 436), kGround);
}

// --- The loading mode's frames ----------------------------------------------------------------

int g_saves = 0;
std::vector<uint32_t> g_sleeps;

class LoadingMode : public LoadScreen {
 protected:
  void SetUp() override {
    LoadScreen::SetUp();
    saved_ = Game_StartCalls();
    g_saves = 0;
    g_sleeps.clear();
    GameStartCalls& c = Game_StartCalls();
    c.saveSettings = [] { return ++g_saves; };
    c.sleep = [](uint32_t ms) { g_sleeps.push_back(ms); };
    Fixture_AddPlayer(0, kControllerHuman, 1);
    Fixture_AddPlayer(1, kControllerComputer, 2);
    Fixture_AddPlayer(2, kControllerRemote, 3);
    Fixture_MakeWatcher(Fixture_AddPlayer(3, kControllerRemote, 4));
    g_gameState->settings.displayModeWidth = 800;
    g_gameState->settings.displayModeHeight = 600;
    g_gameState->gui.keysEnabled = 1;
    g_gameState->endCountdown = 3;
    Game_CreateOffscreen();  // as the game's initialisation leaves it
    picture_ = std::make_unique<LoadingPictureFolder>(kPicture);
  }
  void TearDown() override {
    picture_.reset();
    Game_FreeOffscreen();
    Game_StartCalls() = saved_;
    LoadScreen::TearDown();
  }
  static constexpr uint8_t kPicture = 9;
  GameStartCalls saved_;
  std::unique_ptr<LoadingPictureFolder> picture_;
};

// The first frame prepares the screen and the set-up region, starts the thread and sets bit 0;
// the thread (here doing nothing) has not finished.
TEST_F(LoadingMode, TheFirstFrameStartsTheThread) {
  InlineLoading loading([] {});
  Game_StartCalls().saveSettings = [] { return ++g_saves; };
  Campaign_Create(kGameTypeSkirmish);
  Game_SetMode(kModeLoading);
  Game_ModeLoading();
  const GameState& gs = *g_gameState;
  EXPECT_EQ(Game_LoadFlags().load(), kLoadThreadStarted);
  EXPECT_EQ(gs.gameMode, kModeLoading);
  EXPECT_EQ(std::vector<int32_t>(gs.netSetup.ready, gs.netSetup.ready + 5), (std::vector<int32_t>{1, 1, 0, 0, 0}));
  EXPECT_EQ(std::vector<int32_t>(gs.netSetup.startAck, gs.netSetup.startAck + 5), (std::vector<int32_t>{0, 0, 0, 1, 0}));
  const GfxRect& v = g_gameState->view.viewport;
  EXPECT_EQ(std::vector<int32_t>({v.left, v.top, v.right, v.bottom}), (std::vector<int32_t>{128, 32, 799, 567}));
  EXPECT_EQ(gs.cursorIndex, 20);
  EXPECT_EQ(gs.gui.keysEnabled, 0);
  EXPECT_EQ(gs.endCountdown, -1);
  EXPECT_EQ(gs.clock.lastTimerTime, int32_t(Env_GetTicks()));
  EXPECT_EQ(g_saves, 0);  // a skirmish keeps its options as they are
  EXPECT_NE(gs.offscreen, nullptr);
  // The loading picture is the screen's background, and the loading frames' own.
  ASSERT_NE(gs.loading.background, nullptr);
  EXPECT_EQ(gs.loading.background, gs.gui.screenBackground);
  EXPECT_STREQ(gs.gui.screenBackgroundName, "loadgame2bg");
}

// The picture must be there: without it the first frame ends the program with its path.
TEST_F(LoadingMode, AMissingLoadingPictureIsFatal) {
  FatalTrap trap;
  InlineLoading loading([] {});
  Files_SetContentRoot(".");
  Campaign_Create(kGameTypeSkirmish);
  EXPECT_THROW(Game_ModeLoading(), FatalError);
}

// Every game but a skirmish stores the options when it starts loading.
TEST_F(LoadingMode, OnlyASkirmishLeavesTheOptionsUnsaved) {
  const int types[] = {kGameTypeNone, kGameTypeCampaign, kGameTypeSkirmish, kGameTypeMultiplayer};
  const int saves[] = {1, 1, 0, 1};
  for (int i = 0; i < 4; ++i) {
    InlineLoading loading([] {});
    Game_StartCalls().saveSettings = [] { return ++g_saves; };
    g_saves = 0;
    Game_LoadFlags().store(0);
    Campaign_Create(types[i]);
    Game_ModeLoading();
    EXPECT_EQ(g_saves, saves[i]) << types[i];
  }
}

TEST_F(LoadingMode, AThreadThatCannotStartIsFatal) {
  FatalTrap trap;
  Game_StartCalls().startThread = [](void (*)(void*), size_t, void*) { return 0; };
  Campaign_Create(kGameTypeSkirmish);
  try {
    Game_ModeLoading();
    FAIL() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "Unable to start the loading thread!");
  }
  EXPECT_EQ(Game_LoadFlags().load(), 0);
}

// While the thread works, each frame hands the start synchronisation over (bit 2 becomes bit
// 3), draws the bars from the loaders' progress into "OFFSCREEN" and sleeps 200 ms; the frame
// after the thread is done enters the game and clears the flags and the progress.
TEST_F(LoadingMode, LaterFramesDrawUntilTheThreadIsDone) {
  InlineLoading loading([] {});
  Game_StartCalls().sleep = [](uint32_t ms) { g_sleeps.push_back(ms); };
  Campaign_Create(kGameTypeMultiplayer);
  Game_SetMode(kModeLoading);
  Game_ModeLoading();
  // Without a GUI palette file the first frame mapped the (here all black) game palette onto
  // itself; the test's own colours come back for the drawing.
  EXPECT_EQ(g_gameState->gui.remap[10], 0);
  g_gameState->gui.remap[10] = kComplete;
  g_gameState->gui.remap[12] = kLoading;
  g_gameState->textures.progress = 100;
  g_gameState->unitTypes.progress = 50;
  Game_LoadFlags().fetch_or(kLoadWaitingForSync);
  // Both remote machines (the watcher's too) have said they are ready.
  g_gameState->netSetup.ready[2] = g_gameState->netSetup.ready[3] = 1;
  Game_ModeLoading();
  EXPECT_EQ(Game_LoadFlags().load(), kLoadThreadStarted | kLoadSyncComplete);
  EXPECT_EQ(g_sleeps, std::vector<uint32_t>{200});
  EXPECT_EQ(g_gameState->loading.progress[kLoadTextures], 100);
  EXPECT_EQ(g_gameState->loading.progress[kLoadUnits], 50);
  const Surface* screen = g_gameState->offscreen;
  ASSERT_NE(screen, nullptr);
  auto pixel = [screen](int x, int y) { return screen->pixels[size_t(y) * screen->pitch + size_t(x)]; };
  EXPECT_EQ(pixel(3, 2), kPicture);  // the loading picture at the top left
  EXPECT_EQ(pixel(555, 145), kComplete);
  EXPECT_EQ(pixel(380, 228), kLoading);  // the units bar at 50 %
  EXPECT_EQ(pixel(381, 228), 0);
  EXPECT_EQ(g_gameState->gameMode, kModeLoading);

  Game_LoadFlags().fetch_or(kLoadThreadDone);
  Game_ModeLoading();
  EXPECT_EQ(g_gameState->gameMode, kModeInGame);
  // The front end's pictures are freed, the loading picture with them.
  EXPECT_EQ(g_gameState->loading.background, nullptr);
  EXPECT_EQ(g_gameState->gui.screenBackground, nullptr);
  EXPECT_EQ(FrontEnd_GetBackgroundCache()[0].surface, nullptr);
  EXPECT_EQ(Game_LoadFlags().load(), 0);
  EXPECT_EQ(std::vector<uint8_t>(g_gameState->loading.progress, g_gameState->loading.progress + kLoadStages),
            std::vector<uint8_t>(kLoadStages, 0));
  EXPECT_EQ(g_sleeps.size(), 1u);  // entering the game does not wait
  // The loaders' own figures start again from 0 for the next game's bars.
  EXPECT_EQ(g_gameState->textures.progress, 0);
  EXPECT_EQ(g_gameState->unitTypes.progress, 0);
}

}  // namespace
