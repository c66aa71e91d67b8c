#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/environment.h"
#include "foundation/file.h"
#include "foundation/gamestate.h"
#include "foundation/keyboard.h"
#include "foundation/mouse.h"
#include "graphics/surface.h"
#include "graphics/text.h"
#include "net/mapselect.h"
#include "platform/registry.h"
#include "platform/window.h"
#include "session/campaign.h"
#include "session/game.h"
#include "session/modes.h"
#include "session/skirmish.h"
#include "tests/support/demo_folder.h"
#include "tests/support/anm_builder.h"
#include "tests/support/archive_builder.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/mission_builder.h"
#include "tests/support/picture_builder.h"
#include "tests/support/session_fixture.h"
#include "tests/support/smacker_builder.h"
#include "ui/frontend.h"
#include "ui/frontend_mainmenu.h"
#include "ui/frontend_single.h"
#include "ui/options.h"
#include "ui/skirmish.h"
#include "ui/gui/access.h"
#include "ui/gui/gadget.h"
#include "ui/gui/manager.h"
#include "foundation/memory.h"
#include "world/gamedata.h"
#include "world/sides.h"
#include "world/unittypes.h"

namespace {

// The front end over the demo data set: the GUI on its "guis", a 640 x 480 off-screen surface,
// the key and mouse rings and a fake clock.
class FrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Fixture_FreshGameState();
    FakeClock_Install();
    Input_InitKeys(kKeyRingSlots);
    Input_InitMouse(32, 0);
    demo_ = std::make_unique<DemoDataFolder>();
    Env_SetDisplaySize(640, 480);
    Env_Get()->flags &= ~kEnvFullScreen;
    Game_CreateOffscreen();
    GuiManager* gui = &g_gameState->gui;
    Gui_Init(gui);
    Gui_SetGuiFolder(gui, "guis");
    Gui_SetArtFolder(gui, "anims");
    FrontEnd_Init();
    FrontEnd_ResetBackgroundCache();
    FrontEnd_ResetNotices();
    FrontEnd_SetMovieLoop(0);
  }
  void TearDown() override {
    GuiManager* gui = &g_gameState->gui;
    while (gui->top) Gui_ClosePanel(gui);
    FrontEnd_FreeBackgrounds();
    Game_FreeOffscreen();
    demo_.reset();
    Input_ClearKeys();
    Input_ClearMouseEvents();
    FakeClock_Remove();
  }
  GuiManager* Gui() { return &g_gameState->gui; }
  FrontEndState& Fe() { return g_gameState->frontEnd; }
  void Request(uint8_t sub) { Fe().requestedSubState = sub; }
  // One idle frame of the front end: the GUI first, then the machine.
  void Frame() {
    Gui_ProcessFrame(Gui());
    FrontEnd_Update();
  }
  void OpenMainMenu() {
    FrontEnd_SetMainState(kFrontEndMainMenu);
    FrontEnd_Update();
    ASSERT_TRUE(Gui_IsTopPanel(Gui(), "MAINMENU.GUI"));
  }
  // Activates a main-menu button as the GUI does: the handler, then the close when not kept.
  void Activate(const char* name) {
    GuiPanel* top = Gui()->top;
    ASSERT_NE(top, nullptr);
    int index = -1;
    for (int i = 1; i <= top->gadgets[0].header.count; ++i)
      if (std::strcmp(top->gadgets[i].name, name) == 0) index = i;
    ASSERT_GT(index, 0) << name;
    Gui()->activated = index;
    top->handler(Gui());
    if (Gui()->activated >= 0) Gui_ClosePanel(Gui());
  }

  FatalTrap trap_;
  std::unique_ptr<DemoDataFolder> demo_;
};

TEST_F(FrontEndTest, ARequestTakesEffectOnTheNextUpdateAndTheLastOneWins) {
  OpenMainMenu();
  EXPECT_EQ(Fe().subState, kFrontEndPresent);
  Request(kFrontEndShowCredits);
  Request(kFrontEndSingle);  // written twice in one frame: the last stays
  EXPECT_EQ(Fe().mainState, kFrontEndMainMenu);
  FrontEnd_Update();
  EXPECT_EQ(Fe().mainState, kFrontEndSinglePlayer);
  EXPECT_EQ(Fe().subState, 0);
  EXPECT_NE(g_gameState->networkFlags & kNetFlagSinglePlayerMenus, 0);
}

TEST_F(FrontEndTest, MainMenuRequestsLeadToTheirGroups) {
  struct Case {
    uint8_t request, main;
  } cases[] = {{kFrontEndSingle, kFrontEndSinglePlayer}, {kFrontEndMulti, kFrontEndConnection},
               {kFrontEndShowCredits, kFrontEndCredits}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.request));
    FrontEnd_SetMainState(kFrontEndMainMenu);
    Fe().subState = Fe().requestedSubState = kFrontEndPresent;
    Request(c.request);
    FrontEnd_Update();
    EXPECT_EQ(Fe().mainState, c.main);
    EXPECT_EQ(Fe().requestedSubState, 0);
  }
  EXPECT_EQ(Campaign_GetGameType(), kGameTypeMultiplayer);
  EXPECT_EQ(g_gameState->networkFlags & kNetFlagSinglePlayerMenus, 0);  // MULTI cleared it
}

TEST_F(FrontEndTest, IntroInAWindowGoesStraightToTheMainMenu) {
  g_gameState->playMovie = 1;
  FrontEnd_Update();
  EXPECT_EQ(Fe().mainState, kFrontEndMainMenu);
  EXPECT_EQ(g_gameState->playMovie, 1);  // no movie played, so the option stays
}

// The demo data has the intro's first movie, "1.zrb", and no second: a key typed before each
// play of the first ends it at once, and taking that key from the window's queue shows it played.
TEST_F(FrontEndTest, FullScreenIntroPlaysBothMoviesOnceAndClearsTheOption) {
  Env_Get()->flags |= kEnvFullScreen;
  Win_SetWindowProc(Env_WindowProc);
  const int wasActive = Env_Get()->active;
  Env_Get()->active = 1;
  WinMessage waiting;
  g_gameState->playMovie = 1;
  Win_PostMessage(WIN_MSG_CHAR, 'z', 0);
  FrontEnd_Update();  // "1.zrb", then the second movie's state
  EXPECT_FALSE(Win_PeekMessage(&waiting));
  EXPECT_EQ(Fe().mainState, kFrontEndIntroMovie);
  EXPECT_EQ(g_gameState->playMovie, 0);
  Win_PostMessage(WIN_MSG_CHAR, 'z', 0);
  FrontEnd_Update();  // "2.zrb"
  EXPECT_FALSE(Win_PeekMessage(&waiting));
  EXPECT_EQ(Fe().mainState, kFrontEndMainMenu);
  FrontEnd_Init();
  Win_PostMessage(WIN_MSG_CHAR, 'z', 0);
  FrontEnd_Update();  // the next start: the first movie only
  EXPECT_FALSE(Win_PeekMessage(&waiting));
  EXPECT_EQ(Fe().mainState, kFrontEndMainMenu);
  Env_Get()->active = wasActive;
  Win_SetWindowProc(nullptr);
  Env_Get()->flags &= ~kEnvFullScreen;
}

// The side's victory movie and the credits play, each ended by a typed key.
TEST_F(FrontEndTest, FinalVictoryEndsInTheMainMenuOfTheFrontEnd) {
  Env_Get()->flags |= kEnvFullScreen;
  Win_SetWindowProc(Env_WindowProc);
  const int wasActive = Env_Get()->active;
  Env_Get()->active = 1;
  WinMessage waiting;
  for (uint8_t main : {kFrontEndVictoryFirstSide, kFrontEndVictorySecondSide}) {
    SCOPED_TRACE(int(main));
    g_gameState->networkFlags |= kNetFlagStartRequested;
    FrontEnd_SetMainState(main);
    FrontEnd_Update();
    EXPECT_EQ(Fe().subState, kFrontEndPresent);
    Win_PostMessage(WIN_MSG_CHAR, 'z', 0);
    Win_PostMessage(WIN_MSG_CHAR, 'z', 0);
    FrontEnd_Update();
    EXPECT_FALSE(Win_PeekMessage(&waiting)) << "both movies took their key";
    EXPECT_EQ(Fe().mainState, kFrontEndMainMenu);
    EXPECT_EQ(g_gameState->gameMode, kModeFrontEnd);
    EXPECT_EQ(g_gameState->networkFlags & kNetFlagStartRequested, 0);
  }
  Env_Get()->active = wasActive;
  Win_SetWindowProc(nullptr);
  Env_Get()->flags &= ~kEnvFullScreen;
}

TEST_F(FrontEndTest, PendingMessageIsCutTo249CharactersAndEmptiedWhenShown) {
  EXPECT_EQ(FrontEnd_ShowPendingMessage(), 0);
  FrontEnd_SetPendingMessage(std::string(300, 'x').c_str());
  EXPECT_EQ(std::strlen(FrontEnd_GetPendingMessage()), 249u);
  FrontEnd_ShowPendingMessage();
  EXPECT_STREQ(FrontEnd_GetPendingMessage(), "");
}

TEST_F(FrontEndTest, MissingMovieIsSkippedEvenWhenLooped) {
  FrontEnd_SetMovieLoop(1);
  Input_PushKey('a');
  FrontEnd_PlayMovie("9.zrb");  // returns: no such file, nothing to loop
  EXPECT_EQ(Input_GetKey(), uint32_t('a'));  // a missing movie leaves the keys alone
  char path[kGameDataPathMax];
  ASSERT_NE(FrontEnd_MakeMoviePath(path, "Data", "1.zrb", "zrb"), nullptr);
  EXPECT_NE(std::string(path).find("1.zrb"), std::string::npos);
}

// A key typed while a looped movie (the main menu's INTRO with Shift) plays ends the movie and
// its loop; the keys waiting afterwards are dropped.
TEST_F(FrontEndTest, AKeyEndsALoopedMovieAndTheKeysAreDroppedAfter) {
  SmackerMovie m;
  m.width = 8, m.height = 8;
  m.frames = {SmackerSolidFrame(8, 8, 3), SmackerSolidFrame(8, 8, 4)};
  ASSERT_TRUE(Fixture_WriteTree(demo_->Content(""), {{"Data/2.zrb", BuildSmackerFile(m)}}));
  Win_SetWindowProc(Env_WindowProc);
  const int wasActive = Env_Get()->active;
  Env_Get()->active = 1;
  FrontEnd_SetMovieLoop(1);
  Win_PostMessage(WIN_MSG_CHAR, 'z', 0);
  FrontEnd_PlayMovie("2.zrb");
  EXPECT_EQ(FrontEnd_GetMovieLoop(), 0);
  EXPECT_EQ(Input_GetKey(), 0u);
  const Surface* s = g_gameState->offscreen;
  EXPECT_EQ(s->pixels[240 * s->pitch + 4], 0);  // cleared again after the movie
  Env_Get()->active = wasActive;
  Win_SetWindowProc(nullptr);
}

// A frame of the demo main menu: the picture "FrontendX" under the panel, in the palette of
// demo/src/pictures.txt: the title band's edge rows 140 and 141 are colour 127 and the band
// below them colour 100 (left of the title text, which starts at x 152).
TEST_F(FrontEndTest, DemoMainMenuShowsItsPictureOnTheScreen) {
  OpenMainMenu();
  EXPECT_STREQ(Gui()->screenBackgroundName, "FrontendX");
  ASSERT_NE(FrontEnd_GetSparks(), nullptr);
  Gfx_ClearSurface(g_gameState->offscreen, 0);
  Gui_InvalidateTopPanel(Gui());
  Gui_BlitPanels(Gui(), g_gameState->offscreen, nullptr);
  const Surface* s = g_gameState->offscreen;
  auto px = [s](int x, int y) { return s->pixels[size_t(y) * s->pitch + size_t(x)]; };
  EXPECT_EQ(px(5, 140), 127);
  EXPECT_EQ(px(600, 141), 127);
  EXPECT_EQ(px(5, 150), 100);
  EXPECT_EQ(px(100, 229), 100);
  EXPECT_EQ(Sound_PlayRecord().lastName, std::string("BGM"));
}

// The road of the demo: Enter takes the main menu's default (SINGLE), Enter on the
// single-player menu its default (Skirmish), which opens the skirmish set-up; Enter there
// (Start) starts with the set-up's first two slots, the player and a computer, on the stored
// map, and the front end asks game mode 2 to load the skirmish.
TEST_F(FrontEndTest, EnterOnTheDemoMenusStartsTheDemoSkirmish) {
  MemoryRegistry store;
  RegStore_SetBackend(&store);
  SkirmishInfo skirmish{};
  g_gameState->skirmishInfo = &skirmish;
  OpenMainMenu();
  UnitType_EnsureLoaded();
  std::vector<std::string> screens;
  for (int frames = 0; !(g_gameState->networkFlags & kNetFlagStartRequested) && frames < 20; ++frames) {
    if (GuiPanel* top = Gui()->top) {
      if (screens.empty() || screens.back() != top->gadgets[0].name) screens.push_back(top->gadgets[0].name);
      Input_PushKey(KEY_ENTER);
    }
    Frame();
  }
  EXPECT_EQ(screens, (std::vector<std::string>{"MAINMENU.GUI", "SINGLE.GUI", "SKIRMISH.GUI"}));
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
  EXPECT_EQ(FrontEnd_GetSparks(), nullptr);  // freed when the menu closed
  EXPECT_EQ(Fe().mainState, kFrontEndSkirmish);
  EXPECT_EQ(Campaign_GetGameType(), kGameTypeSkirmish);
  EXPECT_NE(skirmish.mapName[0], 0);
  EXPECT_STREQ(Campaign_GetMissionName(), skirmish.mapName);
  EXPECT_EQ(g_gameState->playerCount, 2);
  EXPECT_EQ(g_gameState->players[0].controller, kControllerHuman);
  EXPECT_EQ(g_gameState->players[1].controller, kControllerComputer);
  ASSERT_NE(g_gameState->networkFlags & kNetFlagStartRequested, 0);
  Game_SetMode(kModeFrontEnd);
  Game_ModeFrontEnd();
  EXPECT_EQ(g_gameState->gameMode, kModeLoading);
  g_gameState->skirmishInfo = nullptr;
  RegStore_SetBackend(nullptr);
}

// The demo's map picker and map view hold every gadget their screens ask for.
TEST_F(FrontEndTest, TheDemoMapScreensOpenOverTheDemoMaps) {
  MemoryRegistry store;
  RegStore_SetBackend(&store);
  SkirmishInfo skirmish{};
  std::strcpy(skirmish.mapName, "greenvale");
  g_gameState->skirmishInfo = &skirmish;
  Campaign_Create(kGameTypeSkirmish);
  SpMenu_OpenSkirmish();
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "SKIRMISH.GUI"));
  SpMenu_OpenMapPicker();
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "SELMAP.GUI"));
  EXPECT_EQ(Gui_GetListBox(Gui()->top->gadgets, "MAPNAMES")->list.itemCount, 2);
  Gui_ClosePanel(Gui());
  Gui_ClosePanel(Gui());
  Campaign_Create(kGameTypeMultiplayer);
  ASSERT_EQ(Campaign_SelectMission("greenvale"), 1);
  NetGui_OpenMapView();
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "VIEWMAP.GUI"));
  EXPECT_NE(Gui_FindGadgetRecord(Gui()->top->gadgets, "MAPPIC")->hot.hotPicture, nullptr);
  Gui_ClosePanel(Gui());
  g_gameState->skirmishInfo = nullptr;
  RegStore_SetBackend(nullptr);
}

TEST_F(FrontEndTest, MainMenuButtonsAskForTheirSteps) {
  struct Case {
    const char* name;
    uint8_t request;
    bool closes;
  } cases[] = {{"SINGLE", kFrontEndSingle, true},       {"MULTI", kFrontEndMulti, true},
               {"EXIT", kFrontEndExit, true},           {"Credits", kFrontEndPresent, false},
               {"INTRO", kFrontEndPresent, false}};  // in a window the movies are refused
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenMainMenu();
    Activate(c.name);
    EXPECT_EQ(Fe().requestedSubState, c.request);
    EXPECT_EQ(Fe().mainState, kFrontEndMainMenu);
    EXPECT_EQ(Gui_IsPanelOpen(Gui()) == 0, c.closes);
  }
}

TEST_F(FrontEndTest, FullScreenIntroAsksForTheSecondMovieWithoutLoopWhenShiftIsUp) {
  Env_Get()->flags |= kEnvFullScreen;
  OpenMainMenu();
  Activate("INTRO");
  EXPECT_EQ(Fe().mainState, kFrontEndIntroMovie);
  EXPECT_EQ(FrontEnd_GetMovieLoop(), 0);
  Env_Get()->flags &= ~kEnvFullScreen;
}

TEST_F(FrontEndTest, BackgroundCacheLoadsOnceAndNullClears) {
  OpenMainMenu();
  const Surface* first = FrontEnd_GetBackgroundCache()[0].surface;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(FrontEnd_SetBackground("FrontendX", 0, 0, 0), 1);
  EXPECT_EQ(FrontEnd_GetBackgroundCache()[0].surface, first);  // a hit: no second load
  EXPECT_EQ(FrontEnd_GetBackgroundCache()[1].surface, nullptr);
  EXPECT_EQ(FrontEnd_SetBackground("FrontendX", 0, 0, 1), 0);  // preload only
  EXPECT_EQ(FrontEnd_SetBackground(nullptr, 0, 0, 0), 1);
  EXPECT_STREQ(Gui()->screenBackgroundName, "");
  EXPECT_EQ(Gui()->top->background, nullptr);
  EXPECT_THROW(FrontEnd_SetBackground("NoSuchPicture", 0, 0, 0), FatalError);  // fatal in the loader
}

TEST_F(FrontEndTest, FreeingTheCacheUnhooksThePicturesShown) {
  ASSERT_EQ(FrontEnd_SetBackground("FrontendX", 0, 0, 0), 1);  // no panel: the screen's
  ASSERT_NE(Gui()->screenBackground, nullptr);
  FrontEnd_FreeBackgrounds();
  EXPECT_EQ(Gui()->screenBackground, nullptr);
  EXPECT_EQ(FrontEnd_GetBackgroundCache()[0].surface, nullptr);
}

// Eleven distinct 2 x 2 pictures: the eleventh evicts the least recently shown, which is the
// screen's background, and the screen lets go of it.
TEST_F(FrontEndTest, EleventhPictureEvictsTheOldestAndTheScreenLetsGoOfIt) {
  std::vector<FixtureFile> files;
  PcxDesc d;
  d.xmax = 1, d.ymax = 1;
  d.body = PlainPcxBody({1, 2, 3, 4});
  for (int i = 0; i <= 10; ++i) files.push_back({"bitmaps/P" + std::to_string(i) + ".PCX", BuildPcxBytes(d)});
  ASSERT_TRUE(Fixture_WriteTree(demo_->Content(""), files));
  ASSERT_EQ(FrontEnd_SetBackground("P0", 0, 0, 0), 1);
  ASSERT_NE(Gui()->screenBackground, nullptr);
  for (int i = 1; i <= 9; ++i) FrontEnd_SetBackground(("P" + std::to_string(i)).c_str(), 0, 0, 1);
  EXPECT_NE(Gui()->screenBackground, nullptr);  // ten pictures fit
  EXPECT_STREQ(FrontEnd_GetBackgroundCache()[9].name, "P0");
  FrontEnd_SetBackground("P10", 0, 0, 1);
  EXPECT_EQ(Gui()->screenBackground, nullptr);
  const BackgroundEntry* cache = FrontEnd_GetBackgroundCache();
  for (int i = 0; i < kBackgroundCacheSize; ++i) EXPECT_EQ(cache[i].name, "P" + std::to_string(10 - i)) << i;
  FrontEnd_SetBackground("P5", 0, 0, 1);  // a hit moves to the front, the rest keep their order
  EXPECT_STREQ(cache[0].name, "P5");
  EXPECT_STREQ(cache[1].name, "P10");
  EXPECT_STREQ(cache[5].name, "P6");
  EXPECT_STREQ(cache[6].name, "P4");
}

TEST_F(FrontEndTest, ShadowLabelsMarksOnlyLabels) {
  OpenMainMenu();
  FrontEnd_ShadowLabels();
  const Gadget* g = Gui()->top->gadgets;
  for (int i = 1; i <= g[0].header.count; ++i)
    EXPECT_EQ((g[i].attribs & 0x08) != 0, g[i].kind == GADGET_LABEL) << g[i].name;
}

TEST_F(FrontEndTest, CdPlayerQuestionSaysYesOrNoAndAnyOtherGadgetKeepsIt) {
  for (const char* name : {"CHOICE1", "CHOICE2", "TITLE"}) {
    SCOPED_TRACE(name);
    FrontEnd_AskCloseCdPlayer();
    ASSERT_TRUE(Gui_IsTopPanel(Gui(), "YESORNO.GUI"));
    const Gadget* g = Gui()->top->gadgets;
    EXPECT_STREQ(g[0].header.crdefault, "CHOICE1");
    EXPECT_STREQ(g[0].header.escdefault, "CHOICE2");
    EXPECT_STREQ(g[Gui_FindGadget(g, "CHOICE1")].button.text, "Yes");
    EXPECT_STREQ(g[Gui_FindGadget(g, "CHOICE2")].button.text, "No");
    EXPECT_STREQ(g[Gui_FindGadget(g, "TITLE")].label.text, "Close Windows CD Player?");
    Activate(name);
    EXPECT_EQ(Sound_PlayRecord().lastName, std::string("SmallButton"));
    EXPECT_EQ(Gui_IsPanelOpen(Gui()) != 0, std::string(name) == "TITLE");
    while (Gui()->top) Gui_ClosePanel(Gui());
  }
}

TEST_F(FrontEndTest, SinglePlayerMenuButtonsAskForTheirSteps) {
  struct Case {
    const char* name;
    uint8_t request;
    bool closes;
  } cases[] = {{"NewCamp", kFrontEndNewCampaign, true}, {"Skirmish", kFrontEndChooseSkirmish, true},
               {"PrevMenu", kFrontEndBack, true},       {"LoadGame", kFrontEndPresent, false},
               {"Options", kFrontEndPresent, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrontEnd_SetMainState(kFrontEndSinglePlayer);
    FrontEnd_Update();
    ASSERT_TRUE(Gui_IsTopPanel(Gui(), "SINGLE.GUI"));
    EXPECT_EQ(Campaign_GetGameType(), kGameTypeCampaign);
    EXPECT_STREQ(Gui()->screenBackgroundName, "singlebg");
    Activate(c.name);
    EXPECT_EQ(Fe().requestedSubState, c.request);
    EXPECT_EQ(Gui_IsPanelOpen(Gui()) == 0, c.closes);
    while (Gui()->top) Gui_ClosePanel(Gui());
  }
}

// The demo layouts of the options menu: every screen opens over the single-player menu with its
// background, and "CANCEL" leaves the single-player menu on top.
TEST_F(FrontEndTest, TheOptionsMenuOpensEveryScreenOfTheDemoLayouts) {
  FrontEnd_SetMainState(kFrontEndSinglePlayer);
  FrontEnd_Update();
  Activate("Options");
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "STARTOPT.GUI"));
  EXPECT_STREQ(Gui()->screenBackgroundName, "options4x");
  struct Screen {
    const char* button;
    const char* panel;
    const char* background;
  } screens[] = {{"SOUND", "SOUNDS", "optsound4x"},
                 {"VISUALS", "VISUALS.GUI", "optvisual4x"},
                 {"SPEEDS", "SPEEDS.GUI", "optinterface4x"}};
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.button);
    Activate(screen.button);
    EXPECT_TRUE(Gui_IsTopPanel(Gui(), screen.panel));
    EXPECT_STREQ(Gui()->screenBackgroundName, screen.background);
  }
  Activate("CANCEL");
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "SINGLE.GUI"));
}

// In a game the demo's options layouts open beside the side bar and inside the screen, each
// screen with the gadgets its handler asks for, merged right of the base panel's buttons.
TEST_F(FrontEndTest, InAGameTheOptionsMenuOpensEveryScreenOfTheDemoLayouts) {
  struct Needed {
    const char* name;
    uint8_t kind;
  };
  struct Screen {
    const char* button;
    const char* panel;
    std::vector<Needed> gadgets;
  };
  const uint8_t B = GADGET_BUTTON, S = GADGET_SLIDER, L = GADGET_LABEL;
  const std::vector<Needed> base = {{"SOUND", B}, {"MUSIC", B}, {"VISUALS", B}, {"SPEEDS", B}, {"PREV", B}, {"CANCEL", B}};
  const Screen screens[] = {
      {"SOUND", "SOUNDSRT.GUI", {{"FXVOL", S}, {"MODE", B}, {"SPEECH", B}, {"TEST", B}, {"VOLTEXT", L}}},
      {"MUSIC", "MUSICRT.GUI",
       {{"MUSICVOL", S}, {"NOTRAK", B}, {"TRACKMODE", B}, {"TRACKTYPE", B}, {"TRACKNUM", L}, {"CDPREV", B},
        {"CDNEXT", B}, {"CDPLAY", B}, {"CDSTOP", B}}},
      {"VISUALS", "VISUALRT.GUI", {{"ANTI", B}, {"BSHADOWS", B}, {"SHADING", B}, {"GAMMA", S}}},
      {"SPEEDS", "SPEEDSRT.GUI",
       {{"GAME", S}, {"SCREEN", S}, {"LEFTCLICK", B}, {"UNITCHAT", B}, {"MAXLINES", S}, {"MAXLINESTEXT", L},
        {"TXTSCROL", S}, {"TEXTSCROLLTEXT", L}}},
  };
  auto expectGadgets = [&](const std::vector<Needed>& needed) {
    for (const Needed& n : needed) {
      const Gadget* g = Gui_FindGadgetRecord(Gui()->top->gadgets, n.name);
      ASSERT_NE(g, nullptr) << n.name;
      EXPECT_EQ(g->kind, n.kind) << n.name;
    }
  };
  // The panel lies right of the side bar (128 wide) and inside the 640 x 480 screen, and so does
  // every gadget it shows.
  auto expectFits = [&](int firstMerged) {
    const Gadget* g = Gui()->top->gadgets;
    EXPECT_GE(g[0].xpos, 128);
    EXPECT_GE(g[0].ypos, 0);
    EXPECT_LE(g[0].xpos + g[0].width, 640);
    EXPECT_LE(g[0].ypos + g[0].height, 480);
    for (int i = 1; i <= g[0].header.count; ++i) {
      if (!g[i].active) continue;
      SCOPED_TRACE(g[i].name);
      EXPECT_GE(g[i].xpos, i >= firstMerged ? 128 : 0);
      EXPECT_GE(g[i].ypos, 0);
      EXPECT_LE(g[i].xpos + g[i].width, g[0].width);
      EXPECT_LE(g[i].ypos + g[i].height, g[0].height);
    }
  };
  g_gameState->gameMode = kModeInGame;
  Options_OpenOptionsMenu();
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "PREFS.GUI"));
  EXPECT_NE(g_gameState->inGameFlags & kInGameMenuHolds, 0);
  expectGadgets(base);
  const int baseCount = Gui()->top->gadgets[0].header.count;
  expectFits(baseCount + 1);
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.button);
    Activate(screen.button);
    ASSERT_TRUE(Gui_IsTopPanel(Gui(), screen.panel));
    // One base panel beneath the screen's: the screen before has gone.
    ASSERT_NE(Gui()->top->next, nullptr);
    EXPECT_STREQ(Gui()->top->next->gadgets[0].name, "PREFS.GUI");
    EXPECT_EQ(Gui()->top->next->next, nullptr);
    expectGadgets(base);
    expectGadgets(screen.gadgets);
    expectFits(baseCount + 1);
  }
  Activate("CANCEL");
  EXPECT_EQ(Gui_IsPanelOpen(Gui()), 0);
  EXPECT_EQ(g_gameState->inGameFlags & kInGameMenuHolds, 0);
}

// The demo campaign on the road of a player: "NewCamp" opens the new-game screen with the demo
// side's campaign and its one mission, "Start" leads to the briefing of that mission with its
// text, and "Start" there asks game mode 2 for a campaign game.
TEST_F(FrontEndTest, NewCampaignLeadsThroughTheDemoMissionChoiceAndBriefingToTheGame) {
  GameData_LoadSideData();
  FrontEnd_SetMainState(kFrontEndSinglePlayer);
  FrontEnd_Update();
  Activate("NewCamp");
  FrontEnd_Update();
  EXPECT_EQ(Fe().mainState, kFrontEndNewGame);
  EXPECT_EQ(Fe().subState, kFrontEndPresent);
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "NEWGAME.GUI"));
  EXPECT_STREQ(Gui()->screenBackgroundName, "playanygame4");
  Gadget* g = Gui()->top->gadgets;
  const Gadget& campaigns = g[Gui_FindGadget(g, "Campaign")];
  const Gadget& missions = g[Gui_FindGadget(g, "Missions")];
  EXPECT_EQ(campaigns.ypos, kCampaignListY);
  EXPECT_EQ(g[Gui_FindGadget(g, "CampaignKnob")].ypos, kCampaignListY);
  EXPECT_EQ(missions.height, kMissionListHeight);
  ASSERT_EQ(campaigns.list.itemCount, 1);
  EXPECT_STREQ(Gui_ListItemText(campaigns, 0), "demo");
  ASSERT_EQ(missions.list.itemCount, 1);
  EXPECT_STREQ(Gui_ListItemText(missions, 0), "Greenvale Landing");
  EXPECT_EQ(campaigns.list.changeCallback, &SpMenu_OnCampaignListChange);
  EXPECT_EQ(g[Gui_FindGadget(g, "Side0")].button.status, 1);  // side 0, the demo side
  EXPECT_EQ(g[Gui_FindGadget(g, "Raz")].button.status, 1);

  Activate("Start");
  EXPECT_EQ(Fe().requestedSubState, kFrontEndChosenMission);
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
  EXPECT_STREQ(Campaign_GetMissionName(), "Greenvale Landing");
  FrontEnd_Update();
  EXPECT_EQ(Fe().mainState, kFrontEndBriefingChosen);
  FrontEnd_Update();
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "MSNBRIEF.GUI"));
  EXPECT_EQ(Fe().subState, kFrontEndPresent);
  EXPECT_STREQ(Gui()->screenBackgroundName, "mbriefDM");  // "mbrief" and the demo side's prefix
  const char* narration = Campaign_GetFilePath(kCampaignSlotNarration);
  ASSERT_NE(narration, nullptr);
  EXPECT_GT(File_GetSizeByName(narration), 0);  // the demo mission's narration is there to play
  g = Gui()->top->gadgets;
  EXPECT_STREQ(g[0].header.crdefault, "Start");
  EXPECT_STREQ(g[0].header.escdefault, "PrevMenu");
  EXPECT_EQ(g[Gui_FindGadget(g, "SOLARSYSTEM")].active, 0);
  EXPECT_EQ(g[Gui_FindGadget(g, "TextRegion")].attribs & 0x10, 0u);
  // The mission's planet "Green planet": its art with the panorama and the turning planet.
  const Gadget& panorama = g[Gui_FindGadget(g, "PANORAMA")];
  ASSERT_NE(panorama.hot.hotArt, nullptr);
  EXPECT_STREQ(panorama.hot.hotArt->name, "GreenPan");
  EXPECT_EQ(panorama.hot.hotCallback, &SpMenu_DrawPanorama);
  EXPECT_EQ(g[Gui_FindGadget(g, "PLANET")].hot.hotCallback, &SpMenu_DrawPlanet);
  // The first page begins with the briefing's first words.
  const int first = Gui_FindGadget(g, "TextRegion");
  ASSERT_GT(g[0].header.count, first + 2);
  EXPECT_EQ(std::string(g[g[0].header.count].name), "TextRegion");
  Frame();  // the hot areas draw
  FakeClock_AdvanceUnits(3);
  Frame();

  Activate("Start");
  EXPECT_EQ(Fe().requestedSubState, kFrontEndStart);
  FrontEnd_Update();
  ASSERT_NE(g_gameState->networkFlags & kNetFlagStartRequested, 0);
  EXPECT_EQ(Campaign_GetGameType(), kGameTypeCampaign);
  Game_SetMode(kModeFrontEnd);
  Game_ModeFrontEnd();
  EXPECT_EQ(g_gameState->gameMode, kModeTwoPlayerSetup);  // a campaign game is set up next
}

TEST_F(FrontEndTest, NewGameBackButtonsReturnToTheMenuBefore) {
  GameData_LoadSideData();
  FrontEnd_SetMainState(kFrontEndSinglePlayer);
  FrontEnd_Update();
  Activate("NewCamp");
  FrontEnd_Update();
  Activate("PrevMenu");
  EXPECT_EQ(Fe().requestedSubState, kFrontEndBack);
  FrontEnd_Update();
  EXPECT_EQ(Fe().mainState, kFrontEndSinglePlayer);
  FrontEnd_Update();
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "SINGLE.GUI"));
  // From the briefing "PrevMenu" goes back to the mission choice.
  while (Gui()->top) Gui_ClosePanel(Gui());
  FrontEnd_SetMainState(kFrontEndNewGame);
  SpMenu_OpenNewGame();
  Activate("Start");
  FrontEnd_Update();
  FrontEnd_Update();
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "MSNBRIEF.GUI"));
  Activate("PrevMenu");
  FrontEnd_Update();
  EXPECT_EQ(Fe().mainState, kFrontEndNewGame);
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "NEWGAME.GUI"));
}

TEST_F(FrontEndTest, DifficultyStepsRoundAndSidesListTheirOwnCampaigns) {
  GameData_LoadSideData();
  Campaign_Create(kGameTypeCampaign);  // as the single-player menu leaves it
  g_gameState->settings.difficulty = 0;
  FrontEnd_SetMainState(kFrontEndNewGame);
  SpMenu_OpenNewGame();
  for (int expected : {1, 2, 0}) {
    Activate("Difficulty");
    EXPECT_EQ(g_gameState->settings.difficulty, expected);
    EXPECT_EQ(Gui_GetButtonStage(Gui(), "Difficulty"), expected);
  }
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "NEWGAME.GUI"));
  Activate("Side1");  // the demo has no second side: no campaign is for it
  Gadget* g = Gui()->top->gadgets;
  EXPECT_EQ(g_gameState->settings.side, 1);
  EXPECT_EQ(g[Gui_FindGadget(g, "Campaign")].list.itemCount, 0);
  EXPECT_EQ(g[Gui_FindGadget(g, "Missions")].list.itemCount, 0);
  EXPECT_EQ(g[Gui_FindGadget(g, "Side1")].button.status, 1);
  EXPECT_EQ(g[Gui_FindGadget(g, "Side0")].button.status, 0);
  EXPECT_EQ(g[Gui_FindGadget(g, "Side1")].colorf, 31u);
  EXPECT_EQ(Sound_PlayRecord().lastName, std::string("smlbutton"));
  Activate("Start");  // nothing chosen: the screen stays
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "NEWGAME.GUI"));
  EXPECT_EQ(Fe().requestedSubState, 0);
  Activate("Zede");
  EXPECT_EQ(g_gameState->settings.side, 1);
  Activate("Raz");
  EXPECT_EQ(g_gameState->settings.side, 0);
  EXPECT_EQ(g[Gui_FindGadget(g, "Campaign")].list.itemCount, 1);
  EXPECT_EQ(g[Gui_FindGadget(g, "Missions")].list.itemCount, 1);
}

// Campaign files of every kind of "campaignside": the demo side's name and "ALL" are kept for
// the demo side (in name order), the other side's and the missing key are not; case counts.
TEST_F(FrontEndTest, CampaignsAreListedForTheirSideOrForAll) {
  GameData_LoadSideData();
  std::vector<FixtureFile> files;
  auto campaign = [&files](const std::string& name, const MissionKeys& header) {
    files.push_back({"camps/" + name + ".VKS",
                     Fixture_Text(Fixture_CampaignVks({{{"missionname", "M"}, {"missionfile", "greenvale"}}}, header))});
  };
  campaign("alpha", {{"campaignside", "ALL"}});
  campaign("beta", {{"campaignside", "Other"}});
  campaign("gamma", {});
  campaign("delta", {{"campaignside", "demo"}});
  campaign("epsilon", {{"campaignside", "Demo"}});
  ASSERT_TRUE(Fixture_WriteTree(demo_->Content(""), files));
  char* list = nullptr;
  ASSERT_EQ(SpMenu_ListCampaignsForSide(&list, 0), 3);
  std::vector<std::string> names;
  for (const char* p = list; *p; p += std::strlen(p) + 1) names.push_back(p);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "demo", "epsilon"}));
  Mem_Free(list);
  ASSERT_EQ(SpMenu_ListCampaignsForSide(&list, 1), 1);  // no second side: only "ALL"
  EXPECT_STREQ(list, "alpha");
  Mem_Free(list);
}

TEST_F(FrontEndTest, BlinkingWordsAreClosedAndReopenedAcrossLineEnds) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain\r\ntext", "plain\r\ntext"},
      {"a &Rword& b", "a &Rword& b"},
      {"x &Gab\r\ncd& y", "x &Gab&\r\n&Gcd& y"},
      {"&Yone\r\ntwo\r\nthree&", "&Yone&\r\n&Ytwo&\r\n&Ythree&"},
      {"after &Gwords& \r\nnone", "after &Gwords& \r\nnone"},
      {"cut\xFF&Rhidden", "cut"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    char* in = static_cast<char*>(Mem_Alloc("test", std::strlen(c.in) + 1));
    std::memcpy(in, c.in, std::strlen(c.in) + 1);
    char* out = SpMenu_KeepWordsAcrossLines(in);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, c.out);
    Mem_Free(out);
  }
}

// The briefing over the demo layout with a text of our own, in the demo's small font: its
// "TextRegion" is 180 pixels high, a line the font's 8 pixels + 2, so a page holds 18 lines.
class BriefingTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    GameData_LoadSideData();
    Campaign_Create(kGameTypeCampaign);
    g_gameState->settings.side = 0;
    font_ = Gfx_LoadFont("fonts\\smlfont.FNT");
    ASSERT_NE(font_, nullptr);
    Gui_SetDefaultFont(Gui(), font_);
  }
  void TearDown() override {
    FrontEndTest::TearDown();
    Gui_SetDefaultFont(Gui(), nullptr);
    Gfx_FreeFont(font_);
  }
  void Open(const std::string& text) {
    Campaign* c = g_gameState->campaign;
    Mem_Free(c->briefingText);
    c->briefingText = static_cast<char*>(Mem_Alloc("Briefing", text.size() + 1));
    std::memcpy(c->briefingText, text.c_str(), text.size() + 1);
    FrontEnd_SetMainState(kFrontEndBriefingChosen);
    SpMenu_OpenBriefing();
    ASSERT_TRUE(Gui_IsTopPanel(Gui(), "MSNBRIEF.GUI"));
    region_ = Gui_FindGadget(Gui()->top->gadgets, "TextRegion");
  }
  std::string More() { return Gui()->top->gadgets[Gui_FindGadget(Gui()->top->gadgets, "MOREBAR")].label.text; }
  int Count() { return Gui()->top->gadgets[0].header.count; }
  static std::string Lines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += (i ? "\r\n" : "") + std::string("line") + std::to_string(i);
    return text;
  }
  static constexpr int lineHeight_ = 10, lines_ = 18;
  int region_ = -1;
  Font* font_ = nullptr;
};

TEST_F(BriefingTest, ATextOfOnePageHasNoMoreBar) {
  Open("");
  Gui_ClosePanel(Gui());
  Open(Lines(lines_));
  EXPECT_EQ(More(), "");
  const int count = Count();
  EXPECT_STREQ(Gui()->top->gadgets[count - lines_ + 1].label.text, "line0");
  EXPECT_EQ(Gui()->top->gadgets[count - lines_ + 1].attribs, 0x411u);
  EXPECT_EQ(Gui()->top->gadgets[count - lines_ + 1].colorf, 53u);  // the first side's text colour
  EXPECT_EQ(Gui()->top->gadgets[count - lines_ + 1].ypos, Gui()->top->gadgets[region_].ypos + lineHeight_ / 2);
  EXPECT_STREQ(Gui()->top->gadgets[count].label.text, ("line" + std::to_string(lines_ - 1)).c_str());
  SpMenu_ShowBriefingPage();  // the same page again: the labels are replaced, not added
  EXPECT_EQ(Count(), count);
  EXPECT_EQ(More(), "");
}

TEST_F(BriefingTest, OneLineMoreMakesTwoPagesThatGoRound) {
  Open(Lines(lines_ + 1));
  EXPECT_EQ(More(), "MORE...");
  const int count = Count();
  Activate("MOREBAR");
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "MSNBRIEF.GUI"));
  EXPECT_EQ(Sound_PlayRecord().lastName, std::string("More"));
  EXPECT_EQ(More(), "BACK TO START");
  EXPECT_EQ(Count(), count);
  EXPECT_STREQ(Gui()->top->gadgets[count - lines_ + 1].label.text, ("line" + std::to_string(lines_)).c_str());
  EXPECT_STREQ(Gui()->top->gadgets[count - lines_ + 2].label.text, "");
  Activate("TextRegion");
  EXPECT_EQ(More(), "MORE...");
  EXPECT_STREQ(Gui()->top->gadgets[count - lines_ + 1].label.text, "line0");
}

// A green word broken over two lines blinks on both: two blinking words at the starts of the
// two lines, the labels showing the words without their marks.
TEST_F(BriefingTest, AWordBrokenOverTwoLinesBlinksOnBoth) {
  Open("&Gab\r\ncd& x");
  const int count = Count();
  const Gadget* g = Gui()->top->gadgets;
  const int first = count - lines_ + 1;
  EXPECT_STREQ(g[first].label.text, "ab");
  EXPECT_STREQ(g[first + 1].label.text, "cd x");
  const BlinkWord* words = Gui()->blinkWords;
  ASSERT_NE(words, nullptr);
  const int x = g[region_].xpos + 5, y = g[region_].ypos + lineHeight_ / 2;
  EXPECT_STREQ(words[0].blinkText, "ab");
  EXPECT_EQ(words[0].blinkX, x);
  EXPECT_EQ(words[0].blinkY, y);
  EXPECT_EQ(words[0].blinkColourA, 51);  // the first side's green
  EXPECT_EQ(words[0].blinkColourB, 94);
  EXPECT_FLOAT_EQ(words[0].blinkPeriodA, 1.0f);
  EXPECT_FLOAT_EQ(words[0].blinkPeriodB, 0.25f);
  EXPECT_STREQ(words[1].blinkText, "cd");
  EXPECT_EQ(words[1].blinkX, x);
  EXPECT_EQ(words[1].blinkY, y + lineHeight_);
  EXPECT_STREQ(words[2].blinkText, "");
  // Each frame draws them over the text: green first, colour 94 once a second has gone by.
  auto pixels = [this, x, y](uint8_t colour) {
    const Surface* s = Gui()->top->gadgets[0].header.surface;
    int n = 0;
    for (int row = y - lineHeight_; row < y + 2 * lineHeight_; ++row)
      for (int col = x; col < x + 12; ++col) n += s->pixels[size_t(row) * s->pitch + size_t(col)] == colour;

    return n;
  };
  Frame();  // the panel settles over its first frame
  Frame();
  EXPECT_GT(pixels(51), 0);
  EXPECT_EQ(pixels(94), 0);
  FakeClock_AdvanceUnits(31);
  Frame();
  EXPECT_GT(pixels(94), 0);
  EXPECT_EQ(pixels(51), 0);
}

TEST_F(BriefingTest, PlanetsChooseTheirArtAndUnknownOnesTheFirst) {
  std::vector<FixtureFile> files;
  AnmFrameDesc frame = MakeFrameDesc(4, 4, 0, [](int, int) { return 7; });
  files.push_back({"anims/Lunar2brief.ANM", BuildAnmFile({{"Lunar2Pan", true, {frame}, {1}},
                                                          {"Lunar2Rotate", true, {frame}, {1}}})});
  ASSERT_TRUE(Fixture_WriteTree(demo_->Content(""), files));
  struct Case {
    const char* planet;
    int side;
    const char* panorama;  // null: no art
  } cases[] = {{"Nowhere", 0, "GreenPan"}, {"Lunar", 1, "Lunar2Pan"}, {"Lunar", 0, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.planet);
    g_gameState->settings.side = c.side;
    std::snprintf(g_gameState->campaign->planet, sizeof g_gameState->campaign->planet, "%s", c.planet);
    Open("text");
    const Gadget& panorama = Gui()->top->gadgets[Gui_FindGadget(Gui()->top->gadgets, "PANORAMA")];
    if (c.panorama) {
      ASSERT_NE(panorama.hot.hotArt, nullptr);
      EXPECT_STREQ(panorama.hot.hotArt->name, c.panorama);
    } else {
      EXPECT_EQ(panorama.hot.hotArt, nullptr);
    }
    while (Gui()->top) Gui_ClosePanel(Gui());
  }
}

TEST_F(FrontEndTest, TheAnyMissionCodeFlipsTheButtonAndTheOption) {
  FrontEnd_SetMainState(kFrontEndSinglePlayer);
  FrontEnd_Update();
  const int any = Gui_FindGadget(Gui()->top->gadgets, "AnyMsn");
  ASSERT_GT(any, 0);
  EXPECT_EQ(Gui()->top->gadgets[any].active, 0);
  auto type = [this](const char* text) {
    std::memcpy(Gui()->top->typedKeys + sizeof Gui()->top->typedKeys - std::strlen(text), text, std::strlen(text));
    SpMenu_OnSinglePlayerKey(Gui());
  };
  type("KOLVIPT");  // one letter off: nothing
  EXPECT_EQ(g_gameState->allMissions, 0);
  type(kAnyMissionCode);
  EXPECT_EQ(g_gameState->allMissions, 1);
  EXPECT_EQ(Gui()->top->gadgets[any].active, 1);
  type(kAnyMissionCode);
  EXPECT_EQ(g_gameState->allMissions, 0);
  EXPECT_EQ(Gui()->top->gadgets[any].active, 0);
}

// Sparks over a test picture: row 300 (below the rows where sparks start, so no idle spark
// joins) holds colour c from x 100 on; a spark at (100, 300) moving right by 3.
class SparkTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    OpenMainMenu();
    picture_ = Gfx_CreateSurface("SPARKTEST", 640, 480);
    Gfx_ClearSurface(picture_, 0);
    Gui()->top->background = picture_;
    Gfx_ClearSurface(Gui()->top->gadgets[0].header.surface, 0);
  }
  void TearDown() override {
    Gui()->top->background = nullptr;
    Gfx_FreeSurface(picture_);
    FrontEndTest::TearDown();
  }
  void Row(uint8_t colour) {
    for (int x = 100; x < 640; ++x) picture_->pixels[300 * picture_->pitch + size_t(x)] = colour;
  }
  Spark& First() {
    Spark& s = FrontEnd_GetSparks()[0];
    s = Spark{100, 300, 1, 3, 0, 10, 5, 100 + 640 * 300};
    return s;
  }
  uint8_t Out(int x, int y) {
    const Surface* out = Gui()->top->gadgets[0].header.surface;
    return out->pixels[size_t(y) * out->pitch + size_t(x)];
  }
  Surface* picture_ = nullptr;
};

TEST_F(SparkTest, RunsOnColoursWhoseLowBitsAre13To15AndDiesBelow) {
  for (uint8_t colour : {13, 14, 15, 29, 47, 12, 0, 28}) {
    SCOPED_TRACE(int(colour));
    Row(colour);
    Spark& s = First();
    FrontEnd_UpdateSparks();
    const bool bright = (colour & 15) >= 13;
    EXPECT_EQ(s.active, bright ? 1 : 0);
    if (!bright) continue;
    EXPECT_EQ(s.x, 103);
    EXPECT_EQ(s.position, 103 + 640 * 300);
    EXPECT_EQ(s.steps, 9);
    EXPECT_EQ(s.turn, 4);
    EXPECT_EQ(Out(103, 300), kSparkColour);
    EXPECT_EQ(Out(100, 300), colour);  // the pixel it left is the picture's again
  }
}

TEST_F(SparkTest, TurnsVerticalWhenItsTurnsRunOutAndDiesAtTheEdgeOrWithoutSteps) {
  Row(15);
  Spark& s = First();
  s.turn = 0;
  FrontEnd_UpdateSparks();
  EXPECT_EQ(s.dx, 0);
  EXPECT_EQ(s.dy, -3);  // row 300 is even
  EXPECT_GE(s.turn, 1);
  EXPECT_LE(s.turn, 16);
  Spark& last = First();
  last.steps = 0;
  FrontEnd_UpdateSparks();
  EXPECT_EQ(last.active, 0);
  Spark& edge = First();
  edge.x = 638;
  edge.position = 638 + 640 * 300;
  FrontEnd_UpdateSparks();
  EXPECT_EQ(edge.active, 0);
}

TEST_F(SparkTest, IdleSparksStartOnlyInTheTopRowsOnBrightPixels) {
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) picture_->pixels[size_t(y) * picture_->pitch + size_t(x)] = y < 220 ? 13 : 15;
  FrontEnd_UpdateSparks();  // every spark is idle: each may start, none moves yet
  int started = 0;
  for (int i = 0; i < kSparkCount; ++i) {
    const Spark& s = FrontEnd_GetSparks()[i];
    if (!s.active) continue;
    ++started;
    EXPECT_LT(s.y, 220);
    EXPECT_EQ(s.position, s.x + 640 * s.y);
    EXPECT_EQ(s.dx == 0, s.dy != 0);
    EXPECT_EQ(s.dy != 0, (s.steps & 1) != 0);  // odd steps move vertically
  }
  EXPECT_GT(started, 0);
}

TEST_F(SparkTest, APictureSmallerThanTheScreenHasNoSparks) {
  Surface* small = Gfx_CreateSurface("SMALL", 320, 200);
  Gfx_ClearSurface(small, 15);
  Gui()->top->background = small;
  Spark& s = First();
  FrontEnd_UpdateSparks();
  EXPECT_EQ(s.x, 100);  // untouched
  Gui()->top->background = picture_;
  Gfx_FreeSurface(small);
}

}  // namespace

#include "net/connectscreens.h"
#include "net/deroruv.h"
#include "net/gamelist.h"
#include "net/online.h"
#include "platform/registry.h"
#include "platform/session.h"

namespace {

// The multiplayer screens over the demo layouts, with an in-memory options store; the
// sessions live on loopback and end with the test.
class MultiplayerFrontEnd : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    RegStore_SetBackend(&store_);
    Online_GetConfig() = {};
    Player_ResetAll();
    g_gameState->header.versionMajor = 3;  // as start-up sets them
    g_gameState->header.versionMinor = 1;
  }
  void TearDown() override {
    DERORUV_uninitmultiplay(&g_gameState->netContext);
    NetGui_FreeConnection();
    RegStore_SetBackend(nullptr);
    FrontEndTest::TearDown();
  }
  // From the main menu to the chosen provider's next step.
  void ChooseProvider(int item) {
    OpenMainMenu();
    Activate("MULTI");
    FrontEnd_Update();
    FrontEnd_Update();
    ASSERT_EQ(Fe().mainState, kFrontEndConnection);
    ASSERT_TRUE(Gui_IsTopPanel(Gui(), "SELPROV.GUI"));
    Gui_GetListBox(Gui()->top->gadgets, "DPLAY")->list.selected = int16_t(item);
    Activate("SELECT");
    FrontEnd_Update();
  }
  void Text(const char* gadget, const char* text) { Gui_SetGadgetText(Gui(), gadget, text, 0); }
  // Through the TCP/IP screen to the session list.
  void ConnectTo(const std::string& address, const char* button) {
    ChooseProvider(0);
    ASSERT_TRUE(Gui_IsTopPanel(Gui(), "TCP.GUI"));
    Text("ADDRESS", address.c_str());
    Activate(button);
    FrontEnd_Update();
    ASSERT_EQ(Fe().mainState, kFrontEndGameList);
    FrontEnd_Update();
    ASSERT_TRUE(Gui_IsTopPanel(Gui(), "SELGAME.GUI"));
  }

  MemoryRegistry store_;
};

TEST_F(MultiplayerFrontEnd, ANewGameIsHostedAndTheBattleRoomFollows) {
  ConnectTo("127.0.0.1:0", "OK");
  EXPECT_NE(g_gameState->networkFlags & kNetFlagNetworkGame, 0);
  EXPECT_EQ(NetGui_SessionCount(), 0);
  Text("NICKNAME", "Quillon");
  Activate("STARTNEW");
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "NEWMULTI.GUI"));
  Text("GAMENAME", "Grimfen");
  Activate("OK");
  FrontEnd_Update();
  EXPECT_EQ(Fe().mainState, kFrontEndBattleRoom);
  FrontEnd_Update();
  EXPECT_EQ(Fe().subState, kFrontEndPresent);

  NetContext& c = g_gameState->netContext;
  ASSERT_NE(c.service, nullptr);
  EXPECT_TRUE(Sess_IsHost(c.service));
  const Player& local = g_gameState->players[0];
  EXPECT_TRUE(local.inUse);
  EXPECT_EQ(local.controller, kControllerHuman);
  EXPECT_STREQ(local.name, "Quillon");
  EXPECT_NE(Player_GetInfoWord(&local, kNetInfoFlags) & kNetInfoHostBit, 0);
  EXPECT_EQ(g_gameState->playerCount, 1);
  // Another machine finds the session under its name with our version.
  std::vector<SessDesc> found;
  ASSERT_EQ(Sess_Enumerate("127.0.0.1:" + std::to_string(Sess_GetPort(c.service)), c.application, 2000, &found, nullptr),
            SESS_OK);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name.substr(0, 16), "Grimfen         ");
  EXPECT_EQ((found[0].user[3] >> 16) & 0xFF, 3u);

  // Leaving the battle room on TCP/IP goes back to the session list.
  Request(kFrontEndBack);
  FrontEnd_Update();
  EXPECT_EQ(Fe().mainState, kFrontEndGameList);
  EXPECT_FALSE(Sess_IsOpen(c.service));
}

TEST_F(MultiplayerFrontEnd, ASessionOnTheGivenHostIsJoined) {
  NetContext host{};
  DERORUV_initmultiplay(&host, kDpProviderTcpIp, g_gameState->netContext.application);
  ChooseProvider(0);  // the provider screen fixes the application id
  std::memcpy(host.application, g_gameState->netContext.application, 16);
  DERORUV_initmultiplaydefaults(&host);
  host.maxPlayers = 10;
  std::strcpy(host.address, "127.0.0.1:0");
  ASSERT_EQ(DERORUV_createnewgame(&host, "Oxbow           dunmere        ", "", 0, 0, 0, 3u << 16), 1);
  const std::string address = "127.0.0.1:" + std::to_string(Sess_GetPort(host.service));
  Text("ADDRESS", address.c_str());
  Activate("JOIN");
  FrontEnd_Update();
  FrontEnd_Update();
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "SELGAME.GUI"));
  ASSERT_EQ(NetGui_SessionCount(), 1);
  Text("NICKNAME", "Quillon");
  Activate("JOINGAME");
  FrontEnd_Update();
  EXPECT_EQ(Fe().subState, kFrontEndJoined);
  FrontEnd_Update();
  EXPECT_EQ(Fe().mainState, kFrontEndBattleRoom);
  const Player& local = g_gameState->players[0];
  EXPECT_TRUE(local.inUse);
  EXPECT_EQ(Player_GetInfoWord(&local, kNetInfoFlags) & kNetInfoHostBit, 0);
  // The host, which granted the player its id, knows it by its name.
  SessPlayer seen;
  ASSERT_EQ(Sess_GetPlayer(host.service, local.dpid, &seen), SESS_OK);
  EXPECT_EQ(seen.longName, "Quillon");
  DERORUV_uninitmultiplay(&host);
}

TEST_F(MultiplayerFrontEnd, ProvidersOtherThanTcpIpSayTheyAreNotAvailable) {
  const struct {
    int item;
    const char* button;  // of the settings screen, or none
    const char* message;
  } cases[] = {{1, nullptr, "An error occurred trying to use this service"},
               {3, "HOST", "An error occurred trying to use this service"},
               {2, nullptr, "Unable to find any modems"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    ChooseProvider(c.item);
    if (c.button) {
      ASSERT_TRUE(Gui_IsTopPanel(Gui(), "SERIAL.GUI"));
      Activate(c.button);
      FrontEnd_Update();
    }
    EXPECT_EQ(Fe().mainState, kFrontEndConnection);
    EXPECT_STREQ(FrontEnd_GetPendingMessage(), c.message);
    EXPECT_EQ(g_gameState->connect.connectionState & (kConnectHost | kConnectChosen), 0);
    EXPECT_EQ(g_gameState->networkFlags & kNetFlagNetworkGame, 0);
    FrontEnd_SetPendingMessage("");
    while (Gui()->top) Gui_ClosePanel(Gui());
  }
}

TEST_F(MultiplayerFrontEnd, BackFromTheSessionListEndsTheSessionAndShowsTheProviders) {
  ConnectTo("127.0.0.1:0", "JOIN");
  Activate("PREVMENU");
  FrontEnd_Update();
  EXPECT_EQ(Fe().mainState, kFrontEndConnection);
  EXPECT_EQ(g_gameState->networkFlags & kNetFlagNetworkGame, 0);
  FrontEnd_Update();
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "SELPROV.GUI"));
  Activate("PREVMENU");
  FrontEnd_Update();
  EXPECT_EQ(Fe().mainState, kFrontEndMainMenu);
}

}  // namespace
