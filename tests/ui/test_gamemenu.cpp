/*
 * Drives the in-game menu and the screens behind it (help, exit and its question, restart,
 * briefing, settings) by pressing gadgets by name and looking at which panel is then on top. The
 * fixture writes small layouts and background pictures into the test folder and replaces the
 * session-end and mode hooks, so leaving a game only leaves entries in a shared log. A test
 * creates a campaign, opens the menu and presses its way through; outcomes are read from the
 * gadget records, the global game state and that log. The campaign, the panels and the hooks are
 * global, so they are released or put back after each test, and the looping tests free the
 * campaign between rounds.
 */
#include "ui/gamemenu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "foundation/keyboard.h"
#include "foundation/memory.h"
#include "session/campaign.h"
#include "session/modes.h"
#include "session/sessionend.h"
#include "session/skirmish.h"
#include "session/tick.h"
#include "graphics/surface.h"
#include "graphics/text.h"
#include "tests/support/font_builder.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/picture_builder.h"
#include "tests/support/session_fixture.h"
#include "ui/frontend_mainmenu.h"
#include "ui/gui/access.h"
#include "ui/gui/manager.h"
#include "world/player.h"

namespace {

// The hook lambdas capture nothing and write here instead. SetUp empties it, so the order and
// number of entries belong to the running test alone.
std::vector<std::string> g_log;

// The text starts empty, so whatever a test later reads from the label was put there by the menu
// code.
FixtureGadget Label(const std::string& name, int x, int y, int width) {
  FixtureGadget g;
  g.kind = GADGET_LABEL;
  g.name = name;
  g.x = x, g.y = y, g.width = width, g.height = 14;
  g.keys["text"] = "";
  return g;
}

// The panel has to hold the widest and longest content tested: the help's text column runs from
// 125 to 425, and its seventeenth row starts at 50 + 16 x 18 = 338.
FixtureLayout Layout(std::vector<FixtureGadget> gadgets, const std::string& crdefault = "",
                     const std::string& escdefault = "") {
  return {0, 0, 460, 420, crdefault, escdefault, "", std::move(gadgets)};
}

// The index is a row: rows are 32 apart and a button is 30 high, so neighbours do not overlap, and
// row 6 starts at 20 + 192 = 212. The name doubles as the caption, which makes a caption rewritten
// by the menu easy to tell.
FixtureGadget Button(const std::string& name, int i) { return GuiFixture_Button(name, 20, 20 + 32 * i, 100, 30, name); }

// The menus over layouts of our own; the session's exits and the mode switch only record.
class GameMenuTest : public GuiTest {
 protected:
  // The hook tables are copied before anything is overwritten, because TearDown restores them from
  // these copies.
  void SetUp() override {
    GuiTest::SetUp();
    g_log.clear();
    savedEnd_ = Game_SessionEndCalls();
    savedModes_ = Game_ModeCalls();
    SessionEndCalls& end = Game_SessionEndCalls();
    // One hook stands for the whole session end: this one logs and the next three stay silent, so
    // ending a session adds exactly one entry.
    end.stopMusic = [] { g_log.push_back("end session"); };
    end.clearScreen = end.leaveAllLocalPlayers = end.collectPlayerStats = [] {};
    end.quit = [] { g_log.push_back("quit"); };
    Game_ModeCalls().setCloseHandler = [](void (*)()) {};
    // The seven entries are the menu proper; TITLE is there so that a test can activate something
    // that is no menu entry.
    WriteLayout("ARMOPT.GUI", Layout({Button("LOADGAME", 0), Button("SAVEGAME", 1), Button("PREFS", 2),
                                      Button("HELP", 3), Button("MISSION", 4), Button("EXIT", 5), Button("OK", 6),
                                      Label("TITLE", 20, 250, 100)}));
    // The stage of this button is the help page on show, 0 or 1. With OK it makes two layout
    // gadgets, so the help's own labels start at index 3.
    FixtureGadget page = GuiFixture_Button("Page", 20, 380, 100, 30, "One|Two");
    page.keys["stages"] = "2";
    WriteLayout("HELP.GUI", Layout({Button("OK", 0), page}));
    FixtureGadget restart = Button("RESTART", 0);
    // Inactive in the layout, so a test that finds it active knows that the exit menu switched it
    // on.
    restart.active = 0;
    WriteLayout("EXITMENU.GUI", Layout({restart, Button("MAINMENU", 1), Button("EXITGAME", 2), Button("CANCEL", 3)}));
    // Both default keys name CHOICE1 here, so a question that ends up with CHOICE2 must have
    // changed them itself.
    WriteLayout("YESORNO.GUI", Layout({Label("TITLE", 20, 200, 300), Button("CHOICE1", 0), Button("CHOICE2", 1)},
                                      "CHOICE1", "CHOICE1"));
    // Its stages 0, 1 and 2 correspond directly to the values of settings.difficulty.
    FixtureGadget difficulty = GuiFixture_Button("Difficulty", 20, 100, 100, 30, "Easy|Medium|Hard");
    difficulty.keys["stages"] = "3";
    WriteLayout("RESTART.GUI", Layout({Button("RESTART", 0), Button("CANCEL", 1), difficulty}));
    WriteLayout("GAMEOPTIONS.GUI", Layout({Button("OK", 0)}));
    // The screens' backgrounds: plain 8 x 8 pictures.
    PcxDesc pcx;
    // The maxima are inclusive, so 7 gives 8 pixels a side, matching the 64 bytes of the body.
    pcx.xmax = pcx.ymax = 7;
    pcx.body = PlainPcxBody(std::vector<uint8_t>(64, 5));
    const std::vector<uint8_t> bytes = BuildPcxBytes(pcx);
    for (const char* name : {"dhelp", "drestart", "GameSettings", "igmbrief"})
      WriteContent(std::string("bitmaps/") + name + ".PCX", std::string(bytes.begin(), bytes.end()));
  }
  // Open panels go first, while the backgrounds, the campaign and the recording hooks they were
  // opened with still exist. The base class comes last because the loop still needs its manager.
  void TearDown() override {
    while (Gui()->top) Gui_ClosePanel(Gui());
    FrontEnd_FreeBackgrounds();
    FrontEnd_ResetBackgroundCache();
    Campaign_Free();
    Game_SessionEndCalls() = savedEnd_;
    Game_ModeCalls() = savedModes_;
    GuiTest::TearDown();
  }
  // Activates a gadget of the top panel as the manager does: the handler, then the close
  // unless the handler consumed the activation.
  void Activate(const char* name) {
    const int index = Gui_FindGadget(Top()->gadgets, name);
    // Index 0 is the header and a missing name gives -1, so only positive results are gadgets. A
    // failure returns from this helper alone; the test that called it carries on.
    ASSERT_GT(index, 0) << name;
    Gui()->activated = index;
    Top()->handler(Gui());
    // A handler can close the last panel itself, so the top is checked again before another close.
    if (Gui()->activated >= 0 && Gui()->top) Gui_ClosePanel(Gui());
  }
  void WriteContent(const std::string& path, const std::string& text) {
    ASSERT_TRUE(folder_->WriteFile(path, std::vector<uint8_t>(text.begin(), text.end())));
  }
  // Serves as the test for which screen is open: MISSION tells the game menu, CHOICE1 the yes or
  // no question, Page the help.
  bool TopHas(const char* name) { return Top() && Gui_FindGadget(Top()->gadgets, name) > 0; }
  // The result is copied out of the local buffer. A gadget that is missing or has no text reads as
  // an empty string, so tests for an empty text cannot tell these apart.
  std::string Text(const char* name) {
    char buffer[128];
    const char* text = Gui_GetGadgetText(Gui(), name, buffer);
    return text ? text : "";
  }
  // The header does not count itself, so the count is also the index of the last gadget.
  int Count() { return Top()->gadgets[0].header.count; }
  bool Paused() { return (g_gameState->clock.clockFlags & kClockPaused) != 0; }
  // A campaign must exist before the menu opens, since its game type decides what the menu offers.
  // The hold flag is set here because the menu is opened directly and not through its key.
  void OpenMenuIn(int gameType) {
    Campaign_Create(gameType);
    g_gameState->gameMode = kModeInGame;
    Options_OpenGameMenu();
    g_gameState->inGameFlags |= kInGameMenuHolds;  // as the key that opens it does
    ASSERT_TRUE(TopHas("MISSION"));
  }

  SessionEndCalls savedEnd_;
  ModeCalls savedModes_;
};

TEST_F(GameMenuTest, GameMenuHoldsSinglePlayerGamesAndGraysSavesInMultiplayer) {
  struct Case {
    int type;
    bool paused, grayed;
    const char* mission;
  };
  for (const Case& c : {Case{kGameTypeCampaign, true, false, "MISSION"}, Case{kGameTypeSkirmish, true, false, "Settings"},
                        Case{kGameTypeMultiplayer, false, true, "Settings"}}) {
    SCOPED_TRACE(c.type);
    // All three cases run in one fixture, so a pause left by one would be taken for the work of
    // the next.
    g_gameState->clock.clockFlags = 0;
    OpenMenuIn(c.type);
    EXPECT_EQ(Paused(), c.paused);
    // Only the lowest bit is compared, whatever else the field may hold.
    EXPECT_EQ(Gui_FindGadgetRecord(Top()->gadgets, "SAVEGAME")->button.grayed & 1, c.grayed ? 1 : 0);
    EXPECT_EQ(Gui_FindGadgetRecord(Top()->gadgets, "LOADGAME")->button.grayed & 1, c.grayed ? 1 : 0);
    EXPECT_EQ(Text("MISSION"), c.mission);
    EXPECT_EQ(Gui_GetPanelTakesKeys(Gui()), 1u);
    Activate("TITLE");  // not a menu entry: consumed, the menu stays
    ASSERT_TRUE(TopHas("MISSION"));
    // OK has to undo both effects of opening: the pause, where there was one, and the hold flag
    // that OpenMenuIn set.
    Activate("OK");
    EXPECT_EQ(Top(), nullptr);
    EXPECT_FALSE(Paused());
    EXPECT_EQ(g_gameState->inGameFlags & kInGameMenuHolds, 0);
    Campaign_Free();
  }
}

// In multiplayer the menu does not pause the game, so closing it has no pause of its own to lift
// and must keep the one it found.
TEST_F(GameMenuTest, ClosingTheMenuOfAMultiplayerGameLeavesAPauseAlone) {
  g_gameState->clock.clockFlags = kClockPaused;  // paused by someone else
  OpenMenuIn(kGameTypeMultiplayer);
  Activate("OK");
  EXPECT_TRUE(Paused());
}

TEST_F(GameMenuTest, HelpShowsSeventeenRowsAPageAndABarFirstLeavesTheKeyColumnEmpty) {
  std::string help = "[Help]\n{\n";
  for (int i = 0; i < 40; ++i)
    if (i != 3) help += "Line" + std::to_string(i) + "=k" + std::to_string(i) + "|t" + std::to_string(i) + ";\n";
  // Key 20 now appears twice, once from the loop and once here; the checks on page 1 expect this
  // later line to count.
  help += "Line20=|xSpread over two;\n}\n";
  WriteContent("gamedata/help", help);
  OpenMenuIn(kGameTypeSkirmish);
  Activate("HELP");
  ASSERT_TRUE(TopHas("Page"));
  // The rows follow OK and Page. Row r has its key at base + 1 + 2r and its text right after, so
  // row 3 is at base + 7 and base + 8.
  const int base = 2;
  // Page 0: keys 0..16 without the missing 3, so 16 rows of two labels.
  ASSERT_EQ(Count(), base + 32);
  const Gadget* g = Top()->gadgets;
  EXPECT_STREQ(g[base + 1].label.text, "k0");
  EXPECT_STREQ(g[base + 2].label.text, "t0");
  EXPECT_EQ(g[base + 1].xpos, 40);
  EXPECT_EQ(g[base + 1].width, 78);
  EXPECT_EQ(g[base + 2].xpos, 125);
  EXPECT_EQ(g[base + 2].width, 300);
  EXPECT_EQ(g[base + 1].ypos, 50);
  EXPECT_EQ(g[base + 5].ypos, 50 + 2 * 18);  // key 2
  EXPECT_STREQ(g[base + 7].label.text, "k4");  // key 3 is missing and takes no row
  EXPECT_EQ(g[base + 7].ypos, 50 + 3 * 18);
  EXPECT_EQ(g[base + 1].attribs, 1u);
  // Page 1: keys 17..33; the rows of page 0 are gone.
  Gui_SetButtonStage(Gui(), "Page", 1);
  // Activate runs only the handler and does not advance the stage as a click would, so the stage
  // is set beforehand and the handler finds page 1 already chosen.
  Activate("Page");
  ASSERT_TRUE(TopHas("Page"));
  // No key is missing from 17 to 33, which gives 17 rows of two labels.
  ASSERT_EQ(Count(), base + 34);
  g = Top()->gadgets;
  EXPECT_STREQ(g[base + 1].label.text, "k17");
  EXPECT_STREQ(g[base + 7].label.text, " ");  // key 20: the bar and the character after it give way
  // Key 20 is row 20 - 17 = 3 of this page, hence base + 7 for its key and base + 8 for its text.
  // The x after the bar is gone from the text.
  EXPECT_STREQ(g[base + 8].label.text, "Spread over two");
  EXPECT_STREQ(g[base + 33].label.text, "k33");
  EXPECT_EQ(g[base + 33].ypos, 50 + 16 * 18);
  Activate("OK");
  EXPECT_TRUE(TopHas("MISSION"));
}

// The count of 2 is OK and Page alone. The first visit finds no file; the second finds one whose
// only block has another name, and whose line would add two labels if it were taken.
TEST_F(GameMenuTest, HelpWithoutItsFileOrBlockAddsNoRows) {
  OpenMenuIn(kGameTypeSkirmish);
  Activate("HELP");
  EXPECT_EQ(Count(), 2);
  Activate("OK");
  WriteContent("gamedata/help", "[Other]\n{\nLine0=a|b;\n}\n");
  Activate("HELP");
  EXPECT_EQ(Count(), 2);
}

TEST_F(GameMenuTest, ExitMenuOffersRestartInSinglePlayerAndNoMainMenuWhenLaunchedByALobby) {
  OpenMenuIn(kGameTypeCampaign);
  Activate("EXIT");
  EXPECT_EQ(Gui_GetGadgetActive(Gui(), "RESTART") & 0xFF, 1);
  EXPECT_EQ(Text("RESTART"), "Restart");
  EXPECT_EQ(Gui_GetGadgetActive(Gui(), "MAINMENU") & 0xFF, 1);
  Activate("CANCEL");
  EXPECT_TRUE(TopHas("MISSION"));
  Activate("OK");
  // The second half opens a menu with another game type, so the first campaign is released before
  // OpenMenuIn creates the next.
  Campaign_Free();

  // With this bit set the exit menu is expected to withhold MAINMENU; RESTART is withheld because
  // the game is multiplayer.
  g_gameState->screenFlags = 0x10;
  OpenMenuIn(kGameTypeMultiplayer);
  Activate("EXIT");
  EXPECT_EQ(Gui_GetGadgetActive(Gui(), "RESTART") & 0xFF, 0);
  EXPECT_EQ(Gui_GetGadgetActive(Gui(), "MAINMENU") & 0xFF, 0);
  Activate("EXITGAME");
  ASSERT_TRUE(TopHas("CHOICE1"));
  // Multiplayer has its own wording; single-player games ask about surrendering instead.
  EXPECT_EQ(Text("TITLE"), "Exit the Battle");
  Activate("CHOICE2");  // back to the game menu: the exit menu closed before the question
  EXPECT_TRUE(TopHas("MISSION"));
  EXPECT_TRUE(g_log.empty());
}

TEST_F(GameMenuTest, SurrenderingToTheMainMenuEndsTheSessionAndStartsTheFrontEnd) {
  OpenMenuIn(kGameTypeSkirmish);
  Activate("EXIT");
  Activate("MAINMENU");
  ASSERT_TRUE(TopHas("CHOICE1"));
  // The destination is stored as soon as the question opens, before it is answered, so that the
  // handler of Yes can tell where to go.
  EXPECT_EQ(g_gameState->gameMenu.exitMode, kExitToMainMenu);
  EXPECT_EQ(Text("TITLE"), "Surrender this battle and return to main menu?");
  EXPECT_EQ(Text("CHOICE1"), "Yes");
  EXPECT_EQ(Text("CHOICE2"), "No");
  Activate("CHOICE1");
  // There is no quit entry: going to the main menu ends the session but keeps the program running.
  EXPECT_EQ(g_log, (std::vector<std::string>{"end session"}));
  EXPECT_EQ(g_gameState->gameMode, kModeStartFrontEnd);
  EXPECT_FALSE(TopHas("CHOICE1"));
}

// Here the question opens without the game menu beneath it, so No leaves no panel at all, whereas
// after the exit menu it uncovers the game menu.
TEST_F(GameMenuTest, ClosingTheWindowAsksAndNoOrEnterReturnsToTheGame) {
  Campaign_Create(kGameTypeSkirmish);
  g_gameState->gameMode = kModeInGame;
  Options_AskExitToWindows();
  ASSERT_TRUE(TopHas("CHOICE1"));
  EXPECT_EQ(Text("TITLE"), "Surrender this battle and exit to Windows?");
  // The layout names CHOICE1 for both keys, so the question itself must have moved them to No. A
  // stray Enter or Escape then cannot end the game.
  EXPECT_STREQ(Top()->gadgets[0].header.crdefault, "CHOICE2");
  EXPECT_STREQ(Top()->gadgets[0].header.escdefault, "CHOICE2");
  Activate("CHOICE2");
  EXPECT_EQ(Top(), nullptr);
  EXPECT_TRUE(g_log.empty());

  Options_AskExitToWindows();
  Activate("CHOICE1");
  EXPECT_EQ(g_log, (std::vector<std::string>{"end session", "quit"}));
  EXPECT_NE(g_gameState->gameFlags & kGameFlagGameOver, 0);
}

TEST_F(GameMenuTest, RestartStoresTheChosenDifficultyOnlyOutsideMultiplayer) {
  for (int type : {kGameTypeCampaign, kGameTypeSkirmish, kGameTypeMultiplayer}) {
    SCOPED_TRACE(type);
    g_gameState->restartFlag = 0;
    // The stored value is 2 and the screen is later set to 0, so the final check can tell a stored
    // choice from an ignored one.
    g_gameState->settings.difficulty = 2;
    OpenMenuIn(type);
    Activate("EXIT");
    if (type == kGameTypeMultiplayer) {
      // The exit menu hides the entry in multiplayer; the screen is still reachable directly.
      Gui_ClosePanel(Gui());
      Options_OpenRestartScreen();
    } else {
      Activate("RESTART");
    }
    ASSERT_TRUE(TopHas("Difficulty"));
    EXPECT_EQ(Gui_GetButtonStage(Gui(), "Difficulty"), 2);
    Gui_SetButtonStage(Gui(), "Difficulty", 0);
    // The handler consumes this activation, so the restart screen stays open while the difficulty
    // is being chosen.
    Activate("Difficulty");
    ASSERT_TRUE(TopHas("Difficulty"));
    Activate("RESTART");
    EXPECT_FALSE(TopHas("Difficulty"));
    const bool single = type != kGameTypeMultiplayer;
    EXPECT_EQ(g_gameState->restartFlag, single ? 1 : 0);
    EXPECT_EQ(g_gameState->settings.difficulty, single ? 0 : 2);
    while (Top()) Gui_ClosePanel(Gui());
    Campaign_Free();
  }
}

// Both gadgets start with attribute bit 0x10 set, and opening the briefing has to clear it while
// leaving the region's other bit: 0x11 becomes 0x1 and 0x10 becomes 0.
TEST_F(GameMenuTest, CampaignMissionEntryOpensTheBriefingWithClickableTextAndBlinkingWords) {
  FixtureGadget text = Label("TextRegion", 20, 40, 300);
  text.attribs = 0x11;
  FixtureGadget more = Label("MOREBAR", 20, 340, 200);
  more.attribs = 0x10;
  WriteLayout("BRIEFING.GUI", Layout({Button("OK", 0), text, more}));
  OpenMenuIn(kGameTypeCampaign);
  Activate("MISSION");
  ASSERT_TRUE(TopHas("TextRegion"));
  EXPECT_EQ(Gui_FindGadgetRecord(Top()->gadgets, "TextRegion")->attribs, 0x1u);
  EXPECT_EQ(Gui_FindGadgetRecord(Top()->gadgets, "MOREBAR")->attribs, 0x0u);
  EXPECT_EQ(Gui()->blinkCount, 15);
  Activate("MOREBAR");  // the next page: the briefing stays
  ASSERT_TRUE(TopHas("TextRegion"));
  Activate("OK");
  EXPECT_TRUE(TopHas("MISSION"));
  // The words belong to the briefing and have to go with it, or the manager would still hold them
  // over the menu that is uncovered.
  EXPECT_EQ(Gui()->blinkWords, nullptr);
}

// The in-game briefing draws its blinking words each frame as the front end's does: a red word
// of the first side (colour 208) over the first line, colour 94 once its second has gone by.
TEST_F(GameMenuTest, TheBriefingsBlinkingWordsAreDrawnEachFrame) {
  WriteLayout("BRIEFING.GUI", Layout({Button("OK", 0), Label("TextRegion", 20, 40, 300), Label("MOREBAR", 20, 340, 200)}));
  const std::vector<uint8_t> file = BuildBoxFont(6, 8);  // every glyph 6 x 8, a line 10 high
  Font* font = Gfx_ReadFont(file.data(), file.size());
  ASSERT_NE(font, nullptr);
  const Font* previous = Gfx_GetFont();
  Gfx_SetFont(font);
  Gui_SetDefaultFont(Gui(), font);
  g_gameState->settings.side = 0;
  OpenMenuIn(kGameTypeCampaign);
  // The ampersands enclose the blinking word and the R is markup too, so only "ab" is drawn there,
  // two glyphs of 6 pixels.
  const char text[] = "&Rab& cd";
  Campaign* c = g_gameState->campaign;
  c->briefingText = static_cast<char*>(Mem_Alloc("Briefing", sizeof text));
  // sizeof includes the terminator, so the copy is a complete string. The test does not free it;
  // the buffer is left with the campaign.
  std::memcpy(c->briefingText, text, sizeof text);
  Activate("MISSION");
  ASSERT_TRUE(TopHas("TextRegion"));
  // The word "ab" at the region's x + 5 and y + half a line: 12 x 8 pixels at (25, 45).
  auto pixels = [this](uint8_t colour) {
    const Surface* s = Top()->gadgets[0].header.surface;
    int n = 0;
    for (int row = 45; row < 53; ++row)
      for (int col = 25; col < 37; ++col) n += s->pixels[size_t(row) * s->pitch + size_t(col)] == colour;
    return n;
  };
  Frame();
  Frame();
  // The counts are taken into locals because the lambda reads the top panel's surface, which is no
  // longer there once the panels are closed.
  const int red = pixels(208), second = pixels(94);
  FakeClock_AdvanceUnits(31);
  Frame();
  const int laterRed = pixels(208), laterSecond = pixels(94);
  while (Top()) Gui_ClosePanel(Gui());
  // The panels are closed and the manager gives up the font before it is freed, so neither is left
  // using it.
  Gui_SetDefaultFont(Gui(), nullptr);
  if (previous) Gfx_SetFont(previous);
  Gfx_FreeFont(font);
  EXPECT_GT(red, 0);
  EXPECT_EQ(second, 0);
  EXPECT_GT(laterSecond, 0);
  EXPECT_EQ(laterRed, 0);
}

TEST_F(GameMenuTest, RestartScreenSplitsAMissionNameTooWideForItsLabelOverTwoLabels) {
  // Each label is one pixel wide, so the 20 characters, 120 pixels, cannot fit. Even the first
  // part is 60 pixels wide, so the name is divided between words and not cut down to size. The
  // layout has no difficulty button, and the screen must open without one.
  WriteLayout("RESTART.GUI", Layout({Button("RESTART", 0), Button("CANCEL", 1), Label("MISSIONNAME", 20, 100, 1),
                                     Label("MISSIONNAME1", 20, 120, 1)}));
  const std::vector<uint8_t> file = BuildBoxFont(6, 8);  // every glyph 6 pixels wide
  Font* font = Gfx_ReadFont(file.data(), file.size());
  ASSERT_NE(font, nullptr);
  const Font* previous = Gfx_GetFont();
  Gfx_SetFont(font);
  Gui_SetDefaultFont(Gui(), font);
  Campaign_Create(kGameTypeCampaign);
  std::strcpy(g_gameState->campaign->missionName, "Brackwater Ford Keep");
  Options_OpenRestartScreen();
  const std::string first = Text("MISSIONNAME"), second = Text("MISSIONNAME1");
  while (Top()) Gui_ClosePanel(Gui());
  Gui_SetDefaultFont(Gui(), nullptr);
  if (previous) Gfx_SetFont(previous);
  Gfx_FreeFont(font);
  EXPECT_EQ(first, "Brackwater");
  EXPECT_EQ(second, "Ford Keep");  // the last word never breaks off on its own
}

// The game settings rows: name and value labels after the layout's own gadget.
std::vector<std::pair<std::string, std::string>> Rows(const GuiPanel* panel, int base) {
  std::vector<std::pair<std::string, std::string>> rows;
  // The count is the index of the last gadget, so the bound on i + 1 keeps the value label inside
  // the panel and skips a name without a value.
  for (int i = base + 1; i + 1 <= panel->gadgets[0].header.count; i += 2)
    rows.push_back({panel->gadgets[i].label.text, panel->gadgets[i + 1].label.text});
  return rows;
}

TEST_F(GameMenuTest, SkirmishSettingsShowTheSetUpAndMultiplayerTheHostsOptions) {
  SkirmishInfo skirmish{};
  skirmish.location = 1;
  g_gameState->skirmishInfo = &skirmish;
  // The metal and energy rows come from the local player's slot, so the amounts below go into slot
  // 1.
  g_gameState->localPlayer = 1;
  skirmish.slots[1].metal = 2500;
  skirmish.slots[1].energy = 4000;
  // Compared with the 0x6 used further down, bit 0 accounts for Mapped and bit 2 for True; bit 1
  // is set in both.
  g_gameState->map.flags = 0x3;  // mapped, line of sight, circular
  g_gameState->settings.difficulty = 2;
  g_gameState->settings.commanderDeathRule = 1;
  g_gameState->settings.gameUnitLimit = 250;
  OpenMenuIn(kGameTypeSkirmish);
  Activate("MISSION");
  ASSERT_TRUE(TopHas("OK"));
  using R = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(Rows(Top(), 1), (R{{"Commander Death:", "Game Ends"},
                               {"Starting Locations:", "Fixed"},
                               {"Mapping Mode:", "Mapped"},
                               {"Line of Sight:", "Circular"},
                               {"Difficulty:", "Hard"},
                               {"Map:", ""},
                               {"Starting Metal:", "2500"},
                               {"Starting Energy:", "4000"},
                               {"Max Units:", "250"}}));
  // Gadget 1 is the layout's OK, so row 0 is gadgets 2 and 3. Rows are 18 apart: gadget 6 names
  // row 2, at 90 + 36 = 126.
  EXPECT_EQ(Top()->gadgets[2].ypos, 90);
  EXPECT_EQ(Top()->gadgets[2].xpos, 18);
  EXPECT_EQ(Top()->gadgets[3].xpos, 140);
  EXPECT_EQ(Top()->gadgets[6].ypos, 126);
  Activate("OK");
  EXPECT_TRUE(TopHas("MISSION"));
  while (Top()) Gui_ClosePanel(Gui());
  Campaign_Free();
  // The set-up is a local of this test, so the global pointer to it is dropped before the
  // multiplayer part.
  g_gameState->skirmishInfo = nullptr;

  // Multiplayer: player 2 hosts without fixed starts, with cheats, without watchers.
  Player& host = g_gameState->players[2];
  uint8_t info[256] = {};
  host.info = info;
  host.controller = kControllerRemote;
  // The host is recognised by this bit in its info block. It is player 2 while the local player is
  // 1, so the rows must come from the host's data.
  Player_SetInfoWord(&host, kNetInfoFlags, kNetInfoHostBit);
  Player_SetInfoWord(&host, kNetInfoOptions, 0x2000);
  // The info block holds the amounts in hundreds: 12 is shown as 1200 and 7 as 700.
  Player_SetInfoWord(&host, kNetInfoStartMetal, 12);
  Player_SetInfoWord(&host, kNetInfoStartEnergy, 7);
  g_gameState->map.flags = 0x6;  // unmapped, line of sight, true
  OpenMenuIn(kGameTypeMultiplayer);
  Activate("MISSION");
  const R rows = Rows(Top(), 1);
  // Rows has copied the texts, so the local info block can be detached before the comparison.
  host.info = nullptr;
  host.controller = kControllerNone;
  // Compared with skirmish, the difficulty row gives way to the cheat and watching rows, making
  // ten rows in place of nine.
  EXPECT_EQ(rows, (R{{"Commander Death:", "Game Ends"},
                     {"Starting Locations:", "Random"},
                     {"Mapping Mode:", "Unmapped"},
                     {"Line of Sight:", "True"},
                     {"Cheat Codes:", "Allowed"},
                     {"Watching:", "Disallowed"},
                     {"Map:", ""},
                     {"Starting Metal:", "1200"},
                     {"Starting Energy:", "700"},
                     {"Max Units:", "250"}}));
}

}  // namespace
