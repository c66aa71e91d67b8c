/*
 * Drives the end-of-game sequence over the demo data and checks its scores, fades, state changes,
 * score screen and ways out. The usual path is to set up a campaign, add players with their
 * figures, call EndTheGame to take those figures and enter state 0, step frames with RunTo, and
 * press a button with Activate. Everything works on the one global game state, which the fixture
 * sets up afresh before a test and releases after it. Time comes from the fake clock, which Frame
 * advances by one unit. The figures must be taken before the screen opens, as its table is built
 * from them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "audio/audiomanager.h"
#include "audio/sound.h"
#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "foundation/keyboard.h"
#include "foundation/memory.h"
#include "foundation/mouse.h"
#include "graphics/anm.h"
#include "graphics/palette.h"
#include "graphics/surface.h"
#include "net/deroruv.h"
#include "net/gamesync.h"
#include "net/pacing.h"
#include "net/reporter.h"
#include "net/session.h"
#include "platform/sound.h"
#include "session/campaign.h"
#include "session/game.h"
#include "session/modes.h"
#include "session/gamestart.h"
#include "session/skirmish.h"
#include "tests/support/archive_builder.h"
#include "tests/support/demo_folder.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/mission_builder.h"
#include "tests/support/picture_builder.h"
#include "tests/support/session_fixture.h"
#include "ui/endgame.h"
#include "ui/skirmish.h"
#include "tests/support/reporter_fixture.h"
#include "ui/frontend.h"
#include "ui/frontend_mainmenu.h"
#include "ui/gui/access.h"
#include "ui/gui/manager.h"
#include "world/player.h"
#include "world/sides.h"
#include "world/unittypes.h"

namespace {

// These three go through g_gameState at each call, so no test holds on to a state from before
// SetUp.
GameState& Gs() { return *g_gameState; }
EndGameStats& Stats() { return g_gameState->endGame; }
EndScreenState& Screen() { return g_gameState->endGame.screen; }

// The screens over the demo data (its ENDMSN.GUI, outcome pictures and maps), with a message
// box layout and a campaign of two missions, "twin", written beside it.
class EndGameTest : public ::testing::Test {
 protected:
  // The fresh state comes first, since the later steps fill it in. The extra files are written
  // before the GUI is given its folder, so the message box layout is there when a panel asks for
  // it. Campaign progress is reset last, so letters from an earlier test cannot show up in a
  // mission list.
  void SetUp() override {
    Fixture_FreshGameState();
    FakeClock_Install();
    Input_InitKeys(kKeyRingSlots);
    Input_InitMouse(32, 0);
    demo_ = std::make_unique<DemoDataFolder>();
    const FixtureLayout box{0, 0, 300, 100, "", "", "", {GuiFixture_Button("OK", 10, 10, 40, 20, "OK")}};
    // Both missions use the same map file. Only their names and their places in the list differ,
    // which is what the tests on progress and selection look at.
    const std::string twin = Fixture_CampaignVks({{{"missionname", "Near Shore"}, {"missionfile", "greenvale"}},
                                                  {{"missionname", "Far Shore"}, {"missionfile", "greenvale"}}});
    ASSERT_TRUE(Fixture_WriteTree(demo_->Content(""), {{"guis/MSGBOX.GUI", Fixture_Text(GuiFixture_LayoutText(box))},
                                                       {"camps/twin.VKS", Fixture_Text(twin)}}));
    Env_SetDisplaySize(640, 480);
    Game_CreateOffscreen();
    Gui_Init(Gui());
    Gui_SetGuiFolder(Gui(), "guis");
    // The cast wraps the sum to a byte: entry 155 is 255 and entry 156 is 0.
    for (int i = 0; i < 256; ++i) Gui()->remap[i] = uint8_t(100 + i);
    FrontEnd_ResetBackgroundCache();
    Fixture_NewConditions();
    Gs().skirmishInfo = &skirmish_;
    EndGame_ResetCampaignProgress();
  }
  // Panels are closed while the backgrounds and the data they were opened from still exist. The
  // title pointers lead into the file held by titles_, so they are cleared before that file is
  // freed, and the logo pointer is cleared because a test may have aimed it at its own local
  // sequence.
  void TearDown() override {
    while (Gui()->top) Gui_ClosePanel(Gui());
    Gs().skirmishInfo = nullptr;
    Gs().gameData.sides.logoSequence = nullptr;
    for (AnmSequence*& t : Gs().gameData.sequences.titles) t = nullptr;
    Anm_FreeFile(titles_);
    FrontEnd_FreeBackgrounds();
    Game_FreeOffscreen();
    demo_.reset();
    Input_ClearKeys();
    Input_ClearMouseEvents();
    FakeClock_Remove();
  }
  GuiManager* Gui() { return &Gs().gui; }
  Gadget* Top() { return Gui()->top->gadgets; }
  Gadget* Find(const char* name) { return Gui_FindGadgetRecord(Top(), name); }
  // The clock moves before the update, so the update already sees the new time. Steps that wait
  // for a time to pass need several frames.
  void Frame() {
    FakeClock_AdvanceUnits(1);
    EndGame_Update();
  }
  // Frames until the state is reached; false when it is not within the limit.
  bool RunTo(int state, int limit = 200) {
    // The state is checked before a frame is run, so a state already reached costs no frame and
    // the caller sees the screen just as that state was entered.
    for (int i = 0; i < limit && Screen().state != state; ++i) Frame();
    return Screen().state == state;
  }
  // The slot is handed on twice to the fixture. Kills and losses are cut to the 16 bits of their
  // fields. The reference returned lets a test change the rest, such as leaveReason or dpid,
  // before the figures are taken.
  Player& AddPlayer(int slot, uint8_t controller, const char* name, int kills, int losses) {
    Player& p = Fixture_AddPlayer(slot, controller, slot);
    std::snprintf(p.name, sizeof p.name, "%s", name);
    p.kills = uint16_t(kills);
    p.losses = uint16_t(losses);
    return p;
  }
  // A failed ASSERT leaves only this helper and not the test that called it, so the failure is
  // recorded while the test runs on.
  void StartSkirmish() {
    Campaign_Create(kGameTypeSkirmish);
    ASSERT_TRUE(Campaign_SelectMission("greenvale"));
  }
  void StartCampaign(const char* name, int mission) {
    Campaign_Create(kGameTypeCampaign);
    ASSERT_TRUE(Campaign_Load(name));
    ASSERT_TRUE(Campaign_SelectMissionByIndex(mission));
  }
  // The game is over, won or lost; the figures are taken and mode 7 starts in state 0.
  void EndTheGame(bool won) {
    // A win sets kGameFlagWon and kGameFlagWonToo together. The figures are collected before the
    // mode changes, in the order the screens rely on: state 0 starts with Stats already filled.
    Gs().gameFlags = won ? (kGameFlagGameOver | kGameFlagWon | kGameFlagWonToo) : (kGameFlagGameOver | kGameFlagLost);
    EndGame_CollectPlayerStats();
    Game_SetMode(kModeEndGame);
    EndGame_SetState(0);
  }
  // Does by hand what a press on a gadget leads to: the index is stored and the top panel's
  // handler called. If activated is still 0 or more afterwards, the top panel is closed; a handler
  // keeps its panel by setting it below 0. Index 0 is the panel's own record, so a named gadget
  // must be above it. The handler may have closed the last panel, hence the second look at top.
  void Activate(const char* name) {
    const int index = Gui_FindGadget(Top(), name);
    ASSERT_GT(index, 0) << name;
    Gui()->activated = index;
    Gui()->top->handler(Gui());
    if (Gui()->activated >= 0 && Gui()->top) Gui_ClosePanel(Gui());
  }
  // The items lie one after another as terminated strings, so the next one starts one past the
  // terminator. A list without items gives an empty vector.
  std::vector<std::string> Items(const char* list) {
    const Gadget* g = Gui_GetListBox(Top(), list);
    std::vector<std::string> out;
    const char* p = g->list.items;
    for (int i = 0; p && i < g->list.itemCount; ++i, p += std::strlen(p) + 1) out.push_back(p);
    return out;
  }
  // The sequences belong to the loaded file, so titles_ keeps it until TearDown. Tests that don't
  // call this run with null titles.
  void LoadTitles() {
    titles_ = Anm_LoadFile("anims\\igtitles.ANM");
    ASSERT_NE(titles_, nullptr);
    Gs().gameData.sequences.titles[kTitleVictory] = Anm_FindSequence(titles_, "igvictory");
    Gs().gameData.sequences.titles[kTitleDefeat] = Anm_FindSequence(titles_, "igdefeat");
  }

  std::unique_ptr<DemoDataFolder> demo_;
  // The game state points here during a test, so what the end screen writes to the skirmish
  // settings can be read back from this member.
  SkirmishInfo skirmish_{};
  AnmFile* titles_ = nullptr;
};

// ---- Scores and statistics ---------------------------------------------------------------

TEST(EndGameScore, TimeAndKillTermsAreEachTruncatedAndTheSumIsNeverNegative) {
  // The time term is ticks / 60 times timeMul and the kill term is kills times killMul, each cut
  // to a whole number before they are added. The row with 1.9f shows why the order matters: 18 +
  // 19 = 37, while adding first and cutting afterwards could give 38.
  struct Case {
    int32_t ticks;
    float timeMul;
    int32_t kills;
    float killMul;
    int32_t expected;
  } cases[] = {
      {54000, 1.0f, 0, 0.0f, 900},    // half an hour: 900 whole minutes
      {54000, 1.0f, 10, 2.5f, 925},   // + 25 for the kills
      {59, 1.0f, 0, 0.0f, 0},         // not yet a whole minute
      {54000, 0.5f, 7, 0.5f, 453},    // 450 + trunc(3.5)
      {54000, -1.0f, 0, 0.0f, 0},     // a negative score becomes 0
      {54000, 1.0f, 3, -100.0f, 600}, // a negative kill term only lowers the sum
      // 10 minutes x 1.9f is 18.9999997 in double (18); 10 kills x 1.9f is 19.0 as a float.
      {600, 1.9f, 10, 1.9f, 37},
      {54000, 1e30f, 0, 0.0f, INT_MAX},  // out of range saturates instead of wrapping
      {54000, 1.0f, 65535, 1e30f, INT_MAX},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EndGame_Score(c.ticks, c.timeMul, c.kills, c.killMul), c.expected)
        << c.ticks << " x " << c.timeMul << ", " << c.kills << " x " << c.killMul;
}

TEST_F(EndGameTest, ShownPlayersGetTheirFiguresAndTheMaximaRiseFromTheirFloors) {
  StartSkirmish();
  Gs().campaign->timeMul = 1.0f;
  Gs().campaign->killMul = 2.0f;
  // 54000 / 60 = 900, the time part of the scores below.
  Gs().clock.gameTime = 54000;
  Player& a = AddPlayer(0, kControllerHuman, "Aldous", 12, 3);
  // Fractions show that the figures are cut and not rounded: 5000.9 becomes 5000, 99.99 becomes 99
  // and 40.5 becomes 40.
  a.totalEnergyProduced = 5000.9, a.totalMetalProduced = 99.99, a.energyWasted = 40.5, a.metalWasted = 0;
  AddPlayer(1, kControllerComputer, "Brisk", 4, 20);
  AddPlayer(2, kControllerRemote, "Gone", 50, 0).leaveReason = 1;  // left the game: no row
  Player& watcher = AddPlayer(3, kControllerRemote, "Looker", 0, 0);
  Fixture_MakeWatcher(watcher);
  Player& builder = AddPlayer(4, kControllerNone, "Builder", 1, 0);  // not playing, but built units
  // Not in use any more, yet the units created earn this player a row, so someone who played and
  // dropped out of the slot is still listed.
  builder.inUse = 0;
  builder.unitsCreated = 3;
  AddPlayer(5, kControllerHuman, "Nobody", 0, 0).playerNumber = kNoPlayer;  // no colour, no units
  EndTheGame(true);

  // Records keep the player's slot number, so there are gaps: slots 2, 3 and 5 stay empty and the
  // builder is at 4, not moved up to 2.
  const char* expectedNames[kEndGameRecords] = {"Aldous", "Brisk", "", "", "Builder", "", "", "", "", ""};
  for (int i = 0; i < kEndGameRecords; ++i) EXPECT_STREQ(Stats().players[i].name, expectedNames[i]) << i;
  const EndGamePlayerStats& r = Stats().players[0];
  EXPECT_EQ(r.kills, 12);
  EXPECT_EQ(r.losses, 3);
  EXPECT_EQ(r.energyProduced, 5000);
  EXPECT_EQ(r.metalProduced, 99);
  EXPECT_EQ(r.energyWasted, 40);
  // 12 kills x 2.0 add 24 to the 900 for time; the second player's 4 kills add 8, giving 908.
  EXPECT_EQ(r.score, 900 + 24);
  EXPECT_EQ(Stats().players[1].score, 908);
  EXPECT_EQ(Stats().players[2].kills, 0) << "a slot without a row keeps zeros";
  // Kills 12 over the floor 10; losses 20; energy 5000; the rest stay at their floors of 100,
  // except the score, which passes it.
  const int32_t maxima[kEndGameColumns] = {12, 20, 5000, 100, 100, 100, 924};
  for (int c = 0; c < kEndGameColumns; ++c) EXPECT_EQ(Stats().maxima[c], maxima[c]) << c;
  EXPECT_EQ(Stats().won, 1);
}

// A remote player's figures arrive from the network: they may be anything.
TEST_F(EndGameTest, HostileRemoteFiguresAreCutAndSaturatedNotWrapped) {
  // The values cover the ways a double can fail to fit an int32: not a number gives 0, too large
  // gives INT_MAX, too small or minus infinity gives INT_MIN. Converting such values with a plain
  // cast is undefined in C++, so they have to be tested before the conversion.
  StartSkirmish();
  Player& p = AddPlayer(1, kControllerRemote, "", 0, 0);
  std::memset(p.name, 'Q', sizeof p.name);  // thirty letters, no terminator
  p.totalEnergyProduced = std::nan("");
  p.totalMetalProduced = 1e300;
  p.energyWasted = -1e300;
  p.metalWasted = -std::numeric_limits<double>::infinity();
  EndTheGame(false);
  const EndGamePlayerStats& r = Stats().players[1];
  // The record keeps 29 letters and uses its last byte for the terminator, even though the source
  // has none.
  EXPECT_EQ(std::string(r.name), std::string(29, 'Q'));
  EXPECT_EQ(r.energyProduced, 0);
  EXPECT_EQ(r.metalProduced, INT_MAX);
  EXPECT_EQ(r.energyWasted, INT_MIN);
  EXPECT_EQ(r.metalWasted, INT_MIN);
  // The energy figure became 0, so this maximum stays at its floor of 100, while the saturated
  // metal figure raises the next one to INT_MAX.
  EXPECT_EQ(Stats().maxima[2], 100);
  EXPECT_EQ(Stats().maxima[3], INT_MAX);
  EXPECT_EQ(Stats().won, 0);
}

TEST_F(EndGameTest, ACampaignMissionGetsItsLetterOnlyAmongTheFirstTwentyFive) {
  // Mission 1 is the second letter of the progress string. U stands for not played, W for won and
  // L for lost, and the later result replaces the earlier one in the same place.
  StartCampaign("twin", 1);
  EndTheGame(true);
  EXPECT_EQ(Stats().missionIndex, 1);
  EXPECT_STREQ(Stats().campaignProgress, ("UW" + std::string(23, 'U')).c_str());
  Gs().gameFlags = kGameFlagGameOver | kGameFlagLost;
  EndGame_CollectPlayerStats();
  EXPECT_STREQ(Stats().campaignProgress, ("UL" + std::string(23, 'U')).c_str());
  // Reset: 25 letters and the terminator.
  Stats().campaignProgress[kCampaignProgressMissions] = 'x';
  EndGame_ResetCampaignProgress();
  EXPECT_STREQ(Stats().campaignProgress, std::string(25, 'U').c_str());
}

TEST(EndGameMissionList, NamesGetTheirSignsCutToTheirItemAndOnlyTheFirstTwentyFiveAreSigned) {
  // Two more missions than there are progress letters, so the items at 25 and 26 test the end of
  // the string.
  constexpr int kCount = 27;
  auto* names = static_cast<char*>(Mem_Alloc("MissionList", size_t(kCount) * kCampaignPathSize));
  ASSERT_NE(names, nullptr);
  // The names come in fixed slots of kCampaignPathSize bytes, while the list returned is packed.
  // Zeroing first leaves each name terminated, including the one filled with 255 letters next.
  std::memset(names, 0, size_t(kCount) * kCampaignPathSize);
  for (int i = 0; i < kCount; ++i) std::snprintf(names + i * kCampaignPathSize, kCampaignPathSize, "Reach %d", i);
  std::memset(names + kCampaignPathSize, 'x', kCampaignPathSize - 1);  // 255 letters, no room left
  const std::string progress = "LWU" + std::string(22, 'W');
  char* list = EndGame_PrefixMissionList(names, progress.c_str(), kCount);
  ASSERT_NE(list, nullptr);
  std::vector<std::string> items;
  // Counts items instead of looking for an end mark, and steps over each terminator to the next
  // packed string. The signs follow the letters: L gives 0xFF, W gives 0xFE and U gives 0xFD.
  for (const char* p = list; int(items.size()) < kCount; p += std::strlen(p) + 1) items.push_back(p);
  EXPECT_EQ(items[0], "\xFF Reach 0");
  EXPECT_EQ(items[1], "\xFE " + std::string(125, 'x')) << "sign, space, 125 letters and the terminator: 128";
  EXPECT_EQ(items[2], "\xFD Reach 2");
  EXPECT_EQ(items[24], "\xFE Reach 24");
  EXPECT_EQ(items[25], "Reach 25") << "past the 25 letters there is no sign";
  EXPECT_EQ(items[26], "Reach 26");
  // The list is a block of its own that the caller frees. The test does not free names, only the
  // list made from it.
  Mem_Free(list);
  EXPECT_EQ(EndGame_PrefixMissionList(nullptr, progress.c_str(), 0), nullptr);
}

// ---- Fades ----------------------------------------------------------------------------------

TEST_F(EndGameTest, FadeStepsAreTheDifferenceOverTheDivisorAtLeastOneAndNeverOvershoot) {
  StartSkirmish();
  EndGame_PrepareFades();
  // The step is the difference / 5 cut towards zero, but at least 1 either way unless the bytes
  // are equal. From 0 to 9 the division gives 1, so it takes 9 steps; from 0 to 12 it gives 2, so
  // it takes 6.
  struct Case {
    uint8_t start, target;
    int16_t step;
    int steps;  // fade steps until the byte is where it goes
  } cases[] = {{0, 100, 20, 5}, {0, 3, 1, 3}, {3, 0, -1, 3}, {0, 9, 1, 9}, {0, 10, 2, 5},
               {7, 7, 0, 0},   {255, 0, -51, 5}, {0, 12, 2, 6}, {200, 190, -2, 5}};
  uint8_t start[kEndGamePaletteBytes] = {}, target[kEndGamePaletteBytes] = {};
  for (size_t i = 0; i < std::size(cases); ++i) start[i] = cases[i].start, target[i] = cases[i].target;
  // The target is the first argument and the start the second; swapping them turns the signs of
  // the steps round.
  EndGame_BuildFadeTable(target, start, 5);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(Screen().fadeTable[i], cases[i].step) << i;
  EXPECT_EQ(Screen().fadeDone, 0);
  int stepsTaken = 0;
  std::vector<int> reached(std::size(cases), -1);
  // The limit of 100 keeps a fade that never reports its end from hanging the test.
  while (!Screen().fadeDone && stepsTaken < 100) {
    // Two units, because a step is taken only once the clock is past the next step time, not when
    // it is equal to it.
    FakeClock_AdvanceUnits(2);
    EndGame_FadeStep();
    ++stepsTaken;
    for (size_t i = 0; i < std::size(cases); ++i) {
      const int v = Screen().currentPalette[i], lo = std::min(cases[i].start, cases[i].target),
                hi = std::max(cases[i].start, cases[i].target);
      // Checked after each step and not just at the end, so a byte that swings past its target and
      // comes back is caught too.
      EXPECT_TRUE(v >= lo && v <= hi) << "byte " << i << " passed its target: " << v;
      if (reached[i] < 0 && v == cases[i].target) reached[i] = stepsTaken;
    }
  }
  // The pair 7 and 7 has no steps and is left out here, since it is already at its target when it
  // is first looked at.
  for (size_t i = 0; i < std::size(cases); ++i)
    if (cases[i].steps) {
      EXPECT_EQ(reached[i], cases[i].steps) << i;
    }
  EXPECT_EQ(stepsTaken, 9) << "the slowest byte, 9 apart, takes 9 steps";
  EXPECT_EQ(std::memcmp(Screen().currentPalette, target, kEndGamePaletteBytes), 0);
}

TEST_F(EndGameTest, AFadeStepWaitsForTheTimerToPassTheNextStepTime) {
  StartSkirmish();
  EndGame_PrepareFades();
  uint8_t start[kEndGamePaletteBytes] = {}, target[kEndGamePaletteBytes] = {};
  target[0] = 50;
  EndGame_BuildFadeTable(target, start, 5);
  // One tick ahead of now. The first call is before that time, the second exactly on it, and the
  // third past it, so only the third may move the byte: 50 / 5 = 10.
  Screen().nextStepTime = int32_t(Env_GetTicks()) + 1;
  EndGame_FadeStep();
  FakeClock_AdvanceUnits(1);
  EndGame_FadeStep();
  EXPECT_EQ(Screen().currentPalette[0], 0) << "not passed yet";
  FakeClock_AdvanceUnits(1);
  EndGame_FadeStep();
  EXPECT_EQ(Screen().currentPalette[0], 10);
}

TEST_F(EndGameTest, TheEndScreensShowAtFullBrightnessAndGiveTheSavedOneBack) {
  StartSkirmish();
  AddPlayer(0, kControllerHuman, "Aldous", 1, 1);
  // Set before the game ends, so there is a value other than 1.0 for the screens to save and give
  // back.
  Gfx_SetBrightness(0.6f);
  EndTheGame(true);
  ASSERT_TRUE(RunTo(7));
  EXPECT_FLOAT_EQ(Env_Get()->brightness, 1.0f);
  EXPECT_NE(Screen().fadeTable, nullptr);
  // Leaving through the button has to do the clean-up: the brightness goes back and the fade
  // blocks and the title background are freed, with their pointers cleared so that nothing is
  // freed twice.
  Activate("MainMenu");
  EXPECT_FLOAT_EQ(Env_Get()->brightness, 0.6f);
  EXPECT_EQ(Screen().fadeTable, nullptr) << "the blocks are freed when the screen closes";
  EXPECT_EQ(Screen().currentPalette, nullptr);
  EXPECT_EQ(Screen().titleBackground, nullptr);
}

// ---- The way through the states ----------------------------------------------------------

TEST_F(EndGameTest, ASkirmishDarkensInTenStepsAndOpensTheScoreScreenWithMainMenuOnly) {
  StartSkirmish();
  AddPlayer(0, kControllerHuman, "Aldous", 3, 1);
  AddPlayer(1, kControllerComputer, "Brisk", 1, 3);
  EndTheGame(true);
  std::vector<int> states;
  int darkenings = 0;
  // The frames are stepped one at a time rather than with RunTo, so that the states passed and the
  // drops of the darkening counter can be recorded.
  for (int i = 0; i < 100 && Screen().state != 7; ++i) {
    const int before = Screen().darkeningStepsLeft;
    Frame();
    if (Screen().state == 3 && Screen().darkeningStepsLeft < before) ++darkenings;
    if (states.empty() || states.back() != Screen().state) states.push_back(Screen().state);
  }
  // State 0 is over within the first frame. State 1 is missing because this is not a multiplayer
  // game, and state 6 because there is no glamour picture.
  EXPECT_EQ(states, (std::vector<int>{2, 3, 4, 5, 7}));
  EXPECT_EQ(darkenings, 10);
  EXPECT_EQ(Screen().darkeningStepsLeft, 0);
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "ENDMSN.GUI"));
  EXPECT_STREQ(Gui()->screenBackgroundName, "outcome0");
  const Gadget* mainMenu = Find("MainMenu");
  EXPECT_EQ(mainMenu->active, 1);
  // With the other buttons hidden, Main Menu goes to its own height; the same value is expected
  // when a campaign has ended.
  EXPECT_EQ(mainMenu->ypos, 416);
  for (const char* hidden : {"Start", "LoadGame", "SaveGame", "Missions", "KNOB", "Difficulty", "AdjustDiff"})
    EXPECT_EQ(Find(hidden)->active, 0) << hidden;
  // The outcome picture was preloaded under its own name before the screen showed "outcome0".
  bool preloaded = false;
  // strcmp looks at upper and lower case, so this finds the preloaded entry "Outcome0" and not the
  // later "outcome0".
  for (int i = 0; i < kBackgroundCacheSize; ++i)
    preloaded |= std::strcmp(FrontEnd_GetBackgroundCache()[i].name, "Outcome0") == 0;
  EXPECT_TRUE(preloaded);
}

TEST_F(EndGameTest, TheTableHasOneRowPerNamedPlayerWithLogoNameAndSevenSwitchedOffBars) {
  StartSkirmish();
  // Two logo frames; a logo number from the network past them shows frame 0.
  AnmFrame frames[2] = {};
  // Frame 1 is the last one, so logo 1 is used as it is while logo 200 is out of range and must
  // not be used as an index.
  AnmSequenceEntry entries[2] = {{&frames[0], 1}, {&frames[1], 1}};
  AnmSequence logos{};
  logos.frameCount = 2;
  logos.frames = entries;
  Gs().gameData.sides.logoSequence = &logos;
  Player& a = AddPlayer(0, kControllerHuman, "Aldous", 30, 2);
  a.info[kNetInfoLogo] = 1;
  Player& c = AddPlayer(2, kControllerRemote, "Corvin", 5, 0);
  c.info[kNetInfoLogo] = 200;
  EndTheGame(true);
  ASSERT_TRUE(RunTo(7));
  const Gadget* hot0 = Find("PlayerColor0");
  ASSERT_NE(hot0, nullptr);
  EXPECT_EQ(hot0->kind, GADGET_HOTAREA);
  EXPECT_EQ((std::vector<int>{hot0->xpos, hot0->ypos, hot0->width, hot0->height}), (std::vector<int>{16, 93, 91, 21}));
  EXPECT_EQ(hot0->hot.hotArt, &logos);
  EXPECT_EQ(hot0->hot.hotFrame, 1);
  // Gadget names carry the slot number while the height follows the order of the rows: slot 2 is
  // the second row, at 93 + 20 = 113, and there is no PlayerColor1.
  const Gadget* hot2 = Find("PlayerColor2");
  ASSERT_NE(hot2, nullptr);
  EXPECT_EQ(hot2->ypos, 113) << "the second shown row, 20 lower";
  EXPECT_EQ(hot2->hot.hotFrame, 0);
  EXPECT_EQ(Find("PlayerColor1"), nullptr);
  const char* columns[] = {"Kills", "Losses", "EProduced", "MProduced", "EWasted", "MWasted", "Score"};
  // The columns are 74 apart and the bars 67 wide, which leaves a gap of 7 between them.
  const int xs[] = {112, 186, 260, 334, 408, 482, 556};
  for (int col = 0; col < 7; ++col) {
    const Gadget* bar = Find((std::string(columns[col]) + "0").c_str());
    ASSERT_NE(bar, nullptr) << columns[col];
    EXPECT_EQ(bar->kind, GADGET_PROGRESS);
    EXPECT_EQ((std::vector<int>{bar->xpos, bar->ypos, bar->width, bar->height}), (std::vector<int>{xs[col], 93, 67, 18}));
    EXPECT_EQ(bar->progress.fullScale, Stats().maxima[col]);
  }
  const Gadget* kills = Find("Kills0");
  EXPECT_EQ(kills->progress.target, 30);
  EXPECT_EQ(kills->progress.fullScale, 30);
  // The step is the figure / 15, but at least 1: 30 / 15 = 2. Without the lower limit a figure of
  // 0 would give a bar a step of 0.
  EXPECT_FLOAT_EQ(kills->progress.stepAmount, 2.0f);
  EXPECT_FLOAT_EQ(Find("Kills2")->progress.stepAmount, 1.0f) << "5 / 15 is below 1";
  EXPECT_EQ(Find("Losses0")->progress.fullScale, 10) << "the floor";
  int labels = 0;
  // Record 0 is the panel and holds the count, so the gadgets are records 1 up to and including
  // that count.
  for (int i = 1; i <= Top()[0].header.count; ++i)
    if (std::strcmp(Top()[i].name, "TEXT") == 0) {
      EXPECT_STREQ(Top()[i].label.text, labels == 0 ? "Aldous" : "Corvin");
      ++labels;
    }
  EXPECT_EQ(labels, 2);
}

TEST_F(EndGameTest, BarsComeOnAColumnAtATimeWithTheirSoundsAndGrowToTheirFigures) {
  StartSkirmish();
  AddPlayer(0, kControllerHuman, "Aldous", 100, 7);
  EndTheGame(true);
  ASSERT_TRUE(RunTo(7));
  std::vector<std::string> sounds;
  std::vector<int32_t> switchTimes;
  // The record counts sounds played before this loop too, so only changes from this value on are
  // of interest.
  int heard = Sound_PlayRecord().count;
  for (int i = 0; i < 200 && Screen().state == 7; ++i) {
    // Taken before the frame, so a change of column can be noticed after it and given the time of
    // that frame.
    const int column = Screen().barColumn;
    Frame();
    if (Screen().barColumn != column) switchTimes.push_back(int32_t(Env_GetTicks()));
    if (Sound_PlayRecord().count != heard) {
      heard = Sound_PlayRecord().count;
      sounds.push_back(Sound_PlayRecord().lastName);
    }
    const Gadget* kills = Find("Kills0");
    EXPECT_LE(kills->progress.value, 100) << "a bar never passes its figure";
  }
  EXPECT_EQ(Screen().state, 8);
  std::vector<std::string> expected(6, "EndGameStatBar");
  expected.push_back("EndGameScore");
  EXPECT_EQ(sounds, expected);
  // Seven columns come on, the first six with the bar sound and the score with its own. The gaps
  // between them must be more than 10 ticks.
  ASSERT_EQ(switchTimes.size(), 7u);
  for (size_t i = 1; i < switchTimes.size(); ++i) EXPECT_GT(switchTimes[i] - switchTimes[i - 1], 10) << i;
  // Growing by steps must end exactly on the figure: 7 is below 15, so the losses bar goes up by 1
  // at a time.
  EXPECT_EQ(Find("Kills0")->progress.value, 100);
  EXPECT_EQ(Find("Losses0")->progress.value, 7);
  EXPECT_EQ(Gs().cursorIndex, kCursorArrow);
}

TEST_F(EndGameTest, AKeySkipsTheBarsOutsideMultiplayerOnly) {
  for (const bool multiplayer : {false, true}) {
    SCOPED_TRACE(multiplayer ? "multiplayer" : "skirmish");
    while (Gui()->top) Gui_ClosePanel(Gui());
    if (multiplayer) {
      Campaign_Create(kGameTypeMultiplayer);
    } else {
      StartSkirmish();
    }
    AddPlayer(0, kControllerHuman, "Aldous", 100, 7);
    EndTheGame(true);
    if (multiplayer) {
      // Only a multiplayer game stops in state 1 on its way, which shows that the second round
      // really takes the other path.
      ASSERT_TRUE(RunTo(1));
    }
    ASSERT_TRUE(RunTo(7));
    Input_ClearKeys();
    Input_PushKey('x');
    Frame();
    // Score is the last column, so its bar can be on one frame after state 7 began only if the key
    // switched them all on together.
    const bool allOn = Find("Score0")->active == 1 && Find("Kills0")->active == 1;
    EXPECT_EQ(allOn, !multiplayer);
    if (!multiplayer) {
      EXPECT_STREQ(Sound_PlayRecord().lastName, "EndGameStatBar") << "the column step follows the skip";
    }
  }
}

TEST_F(EndGameTest, AMultiplayerGameKeepsItsLastFrameAndShowsWhyThePlayerLeft) {
  FakeReporterScope reporter;
  int32_t services = 0;
  const char* const* names = nullptr;
  // The reporter has to be running before the game ends, or there would be no report to find in
  // the fake.
  ASSERT_EQ(Reporter_Start(&services, &names), 0);
  Campaign_Create(kGameTypeMultiplayer);
  Gs().localPlayer = 0;
  AddPlayer(0, kControllerHuman, "Aldous", 1, 1).leaveReason = 3;
  // A colour that can be recognised: pixel 0 of the kept frame must be 42, which shows that it was
  // copied from the offscreen surface as the game left it.
  Gfx_ClearSurface(Gs().offscreen, 42);
  // The flags and mode are set here without EndGame_CollectPlayerStats, because this test looks
  // only at state 1 and not at the table.
  Gs().gameFlags = kGameFlagGameOver | kGameFlagLost;
  Game_SetMode(kModeEndGame);
  EndGame_SetState(0);
  Frame();
  EXPECT_EQ(Screen().state, 1);
  ASSERT_FALSE(reporter.fake.reports.empty());
  EXPECT_EQ(reporter.fake.reports.back().type, kReportGameEnded);
  ASSERT_NE(Screen().lastFrame, nullptr);
  EXPECT_EQ(Screen().lastFrame->pixels[0], 42);
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "MSGBOX.GUI"));
  // The reason is cleared once the notice is up, so it is not shown again on the next frame. State
  // 1 then waits until the panel is closed.
  EXPECT_EQ(Gs().players[0].leaveReason, 0);
  Frame();
  EXPECT_EQ(Screen().state, 1) << "while the notice is open";
  Gui_ClosePanel(Gui());
  Frame();
  EXPECT_EQ(Screen().state, 2);
}

// A remote player's statistics message carries whatever the sender put in it: the table takes
// it without wrapping, and this machine sends its own figures twice with each column of bars.
TEST_F(EndGameTest, HostileStatisticsFromTheWireAreSaturatedAndOursGoOutTwiceAColumn) {
  // Both the network flag and the in-game mode are set before the message is delivered, so that it
  // is handled as one that arrives during play.
  Campaign_Create(kGameTypeMultiplayer);
  Gs().networkFlags |= kNetFlagNetworkGame;
  Gs().gameMode = kModeInGame;
  // A global that outlives the test, so it is put back to 1 at the end.
  g_sendPacing = 0;
  Gs().localPlayer = 0;
  AddPlayer(0, kControllerHuman, "Aldous", 2, 1).dpid = 20;
  Player& remote = AddPlayer(1, kControllerRemote, "Farland", 0, 0);
  remote.dpid = 30;
  remote.info[kNetInfoController] = kNetInfoHuman;
  std::vector<uint8_t> m(kStatisticsLength, 0);
  m[0] = 0x28;
  // Writes a 32-bit value with its lowest byte first. The float fields are given as bit patterns,
  // which allows a NaN that a normal calculation would not send.
  const auto putU32 = [&m](size_t at, uint32_t v) {
    for (int b = 0; b < 4; ++b) m[at + size_t(b)] = uint8_t(v >> (8 * b));
  };
  putU32(2, 0xFFFFFFFFu);   // kills
  putU32(34, 0x7FC00000u);  // energy produced: NaN
  putU32(42, 0xFF7FFFFFu);  // energy wasted: the lowest float, -3.4e38
  putU32(46, 0x7F7FFFFFu);  // metal produced: the highest
  putU32(54, 0x501502F9u);  // metal wasted: 1e10
  Net_Deliver(30, m.data(), int(m.size()));
  Net_ProcessMessages();
  // Whatever was sent while the message was handled is dropped, so the count below covers only
  // what the end screens send.
  Net_Outbox().clear();
  EndTheGame(true);
  const EndGamePlayerStats& r = Stats().players[1];
  EXPECT_STREQ(r.name, "Farland");
  // The wire field has 32 bits, the player's count 16. Plain cutting would also give 65535 for
  // this value.
  EXPECT_EQ(r.kills, 65535) << "the count is 16 bits wide";
  EXPECT_EQ(r.energyProduced, 0);
  EXPECT_EQ(r.energyWasted, INT_MIN);
  EXPECT_EQ(r.metalProduced, INT_MAX);
  EXPECT_EQ(r.metalWasted, INT_MAX);
  // A larger limit than usual, since this goes through state 1 and then waits for the seven
  // columns to finish.
  ASSERT_TRUE(RunTo(8, 600));
  size_t statistics = 0;
  // Counts only messages of the statistics type sent to player 30; each match adds 1. Two for each
  // of seven columns makes 14.
  for (const NetMessage& sent : Net_Outbox()) statistics += sent.bytes[0] == 0x28 && sent.to == 30;
  EXPECT_EQ(statistics, 14u) << "two sends for each of the seven columns";
  EXPECT_EQ(Find("MProduced1")->progress.value, INT_MAX) << "the bar of a saturated figure still ends";
  g_sendPacing = 1;
  Net_Outbox().clear();
}

TEST_F(EndGameTest, ALeaveOfOnesOwnAccordGetsNoNotice) {
  Campaign_Create(kGameTypeMultiplayer);
  Gs().localPlayer = 0;
  // Reason 2 opens no notice, unlike reason 3 above, so state 1 has nothing to wait for and the
  // next frame goes on to state 2.
  AddPlayer(0, kControllerHuman, "Aldous", 1, 1).leaveReason = 2;
  EndTheGame(false);
  Frame();
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
  Frame();
  EXPECT_EQ(Screen().state, 2);
}

TEST_F(EndGameTest, TheScoreScreenTitleGoesOnItsOwnCopyOfTheBackground) {
  LoadTitles();
  StartSkirmish();
  AddPlayer(0, kControllerHuman, "Aldous", 1, 1);
  EndTheGame(true);
  ASSERT_TRUE(RunTo(7));
  Surface* own = Screen().titleBackground;
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(Gui()->top->background, own);
  // igvictory's frame 0 is 120 x 24 of colour 159, its origin at the centre top: x 320, y 28.
  const AnmFrame* frame = Anm_SequenceFrame(Gs().gameData.sequences.titles[kTitleVictory], 0);
  ASSERT_NE(frame, nullptr);
  // A point 5 pixels in from the frame's top left corner, so it is inside the title. With the
  // origin 60 from the left and 0 from the top, that is x = 320 - 60 + 5 = 265 and y = 28 + 5 =
  // 33.
  const int x = 320 - frame->originX + 5, y = 28 - frame->originY + 5;
  EXPECT_EQ(own->pixels[y * own->pitch + x], 159);
  const Surface* cached = FrontEnd_GetBackgroundCache()[0].surface;
  ASSERT_NE(cached, nullptr);
  // The title must be drawn on a copy: the cached picture is shared, and a title drawn on it would
  // still be there when the picture is next shown.
  EXPECT_NE(cached, own);
  EXPECT_NE(cached->pixels[y * cached->pitch + x], 159) << "the cached picture stays clean";
}

TEST_F(EndGameTest, AWatcherSeesTheDefeatTitleEvenWhenHisSideWon) {
  LoadTitles();
  Campaign_Create(kGameTypeMultiplayer);
  Gs().localPlayer = 0;
  // The local player is the watcher, while the flags say won. The pixel below must be 63 from the
  // defeat title, so being a watcher goes before the result.
  Fixture_MakeWatcher(AddPlayer(0, kControllerRemote, "Looker", 0, 0));
  AddPlayer(1, kControllerRemote, "Brisk", 1, 1);
  EndTheGame(true);
  ASSERT_TRUE(RunTo(7, 400));
  const AnmFrame* frame = Anm_SequenceFrame(Gs().gameData.sequences.titles[kTitleDefeat], 0);
  ASSERT_NE(frame, nullptr);
  const Surface* own = Screen().titleBackground;
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->pixels[(28 - frame->originY + 5) * own->pitch + 320 - frame->originX + 5], 63);
}

TEST_F(EndGameTest, MainMenuLeavesForTheFrontEnd) {
  StartSkirmish();
  AddPlayer(0, kControllerHuman, "Aldous", 1, 1);
  EndTheGame(false);
  ASSERT_TRUE(RunTo(7));
  // The press closes the panel and only asks for the front end: the mode is kModeStartFrontEnd,
  // with the main menu as the state it is to open in.
  Activate("MainMenu");
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
  EXPECT_EQ(Gs().gameMode, kModeStartFrontEnd);
  EXPECT_EQ(Gs().frontEnd.mainState, kFrontEndMainMenu);
  EXPECT_EQ(Gs().cursorIndex, kCursorWait);
  EXPECT_STREQ(Sound_PlayRecord().lastName, "BigButton");
}

TEST_F(EndGameTest, EnterLeavesTheScoreScreenThoughTheGameTurnedTheGuiKeysOff) {
  StartSkirmish();
  AddPlayer(0, kControllerHuman, "Aldous", 1, 1);
  Gui_DisableKeys(Gui());  // as the game start does
  EndTheGame(true);
  // State 8 comes after the bars are done, so the key cannot be taken as the one that skips them.
  ASSERT_TRUE(RunTo(8));
  Input_ClearKeys();
  Input_PushKey(13);
  Frame();
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
  EXPECT_EQ(Gs().gameMode, kModeStartFrontEnd);
}

// ---- Campaigns ------------------------------------------------------------------------------

TEST_F(EndGameTest, LosingACampaignMissionOffersItAgainAndWinningOffersTheNext) {
  // A lost mission gets 0xFF and stays selected, a won one gets 0xFE and the selection moves on to
  // 1. The second mission is not played in either case, so its sign is 0xFD.
  struct Case {
    bool won;
    int selected;
    const char* signs;
  } cases[] = {{false, 0, "\xFF\xFD"}, {true, 1, "\xFE\xFD"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.won ? "won" : "lost");
    while (Gui()->top) Gui_ClosePanel(Gui());
    // Without this the letter from the lost round would still be in the progress when the won
    // round starts.
    EndGame_ResetCampaignProgress();
    StartCampaign("twin", 0);
    AddPlayer(0, kControllerHuman, "Aldous", 1, 1);
    EndTheGame(c.won);
    ASSERT_TRUE(RunTo(7));
    ASSERT_TRUE(Gui_IsTopPanel(Gui(), "ENDMSN.GUI"));
    EXPECT_STREQ(Gui()->screenBackgroundName, "outcome1");
    EXPECT_STREQ(Top()[0].header.crdefault, "Start");
    for (const char* shown : {"Start", "LoadGame", "SaveGame", "KNOB", "Missions", "Difficulty", "AdjustDiff", "MainMenu"})
      EXPECT_EQ(Find(shown)->active, 1) << shown;
    const std::vector<std::string> items = Items("Missions");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], std::string(1, c.signs[0]) + " Near Shore");
    EXPECT_EQ(items[1], std::string(1, c.signs[1]) + " Far Shore");
    EXPECT_EQ(Gui_GetListBox(Top(), "Missions")->list.selected, c.selected);
  }
}

TEST_F(EndGameTest, StartGoesToTheSelectedMissionsBriefing) {
  StartCampaign("twin", 0);
  AddPlayer(0, kControllerHuman, "Aldous", 1, 1);
  // Two flags that belong to the finished game. The check below compares the whole field, so both
  // must be gone and only kNetFlagBetweenMissions left.
  Gs().networkFlags = kNetFlagStartRequested | kNetFlagNetworkGame;
  EndTheGame(true);
  ASSERT_TRUE(RunTo(7));
  Activate("Start");
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
  // The win moved the selection from mission 0 to 1, and Start makes the selected mission the
  // current one.
  EXPECT_EQ(Campaign_GetMissionIndex(), 1);
  EXPECT_EQ(Gs().networkFlags, kNetFlagBetweenMissions);
  EXPECT_EQ(Gs().gameFlags & (kGameFlagWon | kGameFlagGameOver), 0);
  EXPECT_EQ(Gs().frontEnd.mainState, kFrontEndBriefingNext);
  EXPECT_EQ(Gs().gameMode, kModeFrontEnd);
  EXPECT_EQ(Campaign_GetGameType(), kGameTypeCampaign);
}

TEST_F(EndGameTest, AMissionThatCannotBeMadeCurrentKeepsTheScreenOpen) {
  StartCampaign("twin", 0);
  AddPlayer(0, kControllerHuman, "Aldous", 1, 1);
  EndTheGame(false);
  ASSERT_TRUE(RunTo(7));
  // The campaign has only missions 0 and 1, so 5 cannot be selected and Start fails.
  Gui_GetListBox(Top(), "Missions")->list.selected = 5;
  Activate("Start");
  // The campaign tells the player in a message box over the screen, which stays beneath it.
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "MSGBOX.GUI"));
  ASSERT_NE(Gui()->top->next, nullptr);
  // The handler is compared because it tells which panel lies under the message box. The mode must
  // stay kModeEndGame, so the player can pick another mission after closing the box.
  EXPECT_EQ(Gui()->top->next->handler, EndGame_OnScoreScreen);
  EXPECT_EQ(Gs().gameMode, kModeEndGame);
}

TEST_F(EndGameTest, DifficultyStepsRoundAndReachesTheSkirmishSetUp) {
  StartCampaign("twin", 0);
  AddPlayer(0, kControllerHuman, "Aldous", 1, 1);
  EndTheGame(false);
  ASSERT_TRUE(RunTo(7));
  // Set once the screen is open, so the three presses start from a known value and go 1, 2 and
  // back to 0.
  Gs().settings.difficulty = 0;
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i) {
    Activate("Difficulty");
    seen.push_back(Gs().settings.difficulty);
    EXPECT_EQ(skirmish_.difficulty, Gs().settings.difficulty);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 0}));
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "ENDMSN.GUI"));
  EXPECT_STREQ(Sound_PlayRecord().lastName, "SKirmish");
}

TEST_F(EndGameTest, WinningTheLastMissionPlaysTheVictoryMoviesUnlessTheMissionSaysNoMovie) {
  StartCampaign("demo", 0);
  AddPlayer(0, kControllerHuman, "Aldous", 1, 1);
  Screen().noMovie = 0;
  EndTheGame(true);
  ASSERT_TRUE(RunTo(5));
  // State 5 is where the way parts: the movies and the main menu, or the score screen.
  Frame();
  // The test display is a window: the movies are left out and the main menu follows.
  EXPECT_EQ(Gs().gameMode, kModeFrontEnd);
  EXPECT_EQ(Gs().frontEnd.mainState, kFrontEndMainMenu);
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
  EXPECT_EQ(Screen().fadeTable, nullptr) << "nothing is left allocated";

  StartCampaign("demo", 0);
  EndTheGame(true);
  // With noMovie set the same win goes on to the score screen. There is no next mission, so Start
  // is hidden and Main Menu takes the height it has after a skirmish.
  Screen().noMovie = 1;
  ASSERT_TRUE(RunTo(7));
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "ENDMSN.GUI"));
  EXPECT_EQ(Find("Start")->active, 0) << "the campaign does not go on";
  EXPECT_EQ(Find("MainMenu")->ypos, 416);
}

TEST_F(EndGameTest, AWonMissionWithAGlamourPictureFadesItInAndWaitsForAClick) {
  // A 2 x 2 glamour picture with the ramp palette, named by the mission.
  PcxDesc pcx;
  // The PCX limits are inclusive, so 1 in both directions makes a picture of 2 x 2.
  pcx.xmax = pcx.ymax = 1;
  pcx.body = PlainPcxBody({1, 2, 3, 4});
  pcx.palette = RampPaletteRgb();
  ASSERT_TRUE(Fixture_WriteTree(demo_->Content(""), {{"bitmaps/glamour/Shine.PCX", BuildPcxBytes(pcx)}}));
  ASSERT_TRUE(SoundMixer_SetOutput({1000, 16, 1}));
  Env_InitTimers(30);  // the streamed sound waits on a timer
  AudioManager audio;
  // The manager is a local of this test, so the pointer is cleared again before the object goes
  // out of scope.
  Gs().header.audioManager = &audio;
  StartCampaign("twin", 0);
  Campaign_SetFilePath(kCampaignSlotGlamour, "", "Shine", "PCX");
  Campaign_SetPathDirect(kCampaignSlotGlamourSound, "camps\\briefs\\shine.WAV");
  AddPlayer(0, kControllerHuman, "Aldous", 1, 1);
  EndTheGame(true);
  ASSERT_TRUE(RunTo(6));
  EXPECT_STREQ(Screen().glamourFileName, "glamour\\Shine.PCX");
  ASSERT_NE(Screen().glamourPicture, nullptr);
  // The second pixel of the top row in the body {1, 2, 3, 4}.
  EXPECT_EQ(Gs().offscreen->pixels[1], 2) << "the picture is copied to the top left";
  // Only the fade is run to its end here. The sound is started by the frame after that, which is
  // why it must still be silent at the next check.
  for (int i = 0; i < 100 && !Screen().fadeDone; ++i) Frame();
  ASSERT_TRUE(Screen().fadeDone);
  EXPECT_FALSE(audio.IsStreamActive()) << "the sound waits for the end of the fade";
  EXPECT_EQ(std::memcmp(Screen().currentPalette, Screen().glamourPalette, kEndGamePaletteBytes), 0);
  Frame();
  EXPECT_TRUE(audio.IsStreamActive()) << "the glamour sound is scheduled once the picture is in";
  const int timer = audio.streamTimer;
  Frame();
  // A new schedule would bring a new timer, so an unchanged one shows that the later frames of
  // state 6 leave the sound alone.
  EXPECT_EQ(audio.streamTimer, timer) << "and only once";
  // A click before the click time does nothing; after it the score screen opens.
  Input_SetMouseState({10, 10, 1, Env_GetTicks(), 513, 0});
  Frame();
  EXPECT_EQ(Screen().state, 6);
  // The mouse state is left as it is, so the click is still seen once the clock passes the click
  // time. The limit ends the loop if it is never taken.
  for (int i = 0; i < 40 && Screen().state == 6; ++i) Frame();
  EXPECT_EQ(Screen().state, 7);
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "ENDMSN.GUI"));
  EXPECT_FALSE(audio.IsStreamActive()) << "the click stops the sound";
  while (Gui()->top) Gui_ClosePanel(Gui());
  // Panels are closed and the pointer cleared before the shutdown, so nothing reaches the manager
  // after it has stopped. The timers go last because the streamed sound used one.
  Gs().header.audioManager = nullptr;
  audio.Shutdown();
  Env_ClearTimers();
}

TEST_F(EndGameTest, AGlamourPictureThatIsMissingOrDamagedLeavesTheGlamourScreenOut) {
  ASSERT_TRUE(Fixture_WriteTree(demo_->Content(""), {{"bitmaps/glamour/Broken.PCX", Fixture_Text("not a picture")}}));
  struct Case {
    // The two cases fail at different points: a file that isn't there makes the name change to the
    // fallback, while a damaged one keeps its own name and fails when it is read.
    const char* name;
    const char* fileName;  // below "bitmaps"
  } cases[] = {{"Absent", "glamour\\Arm01.PCX"},  // the fallback, which the demo lacks too
               {"Broken", "glamour\\Broken.PCX"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    while (Gui()->top) Gui_ClosePanel(Gui());
    StartCampaign("twin", 0);
    Campaign_SetFilePath(kCampaignSlotGlamour, "", c.name, "PCX");
    AddPlayer(0, kControllerHuman, "Aldous", 1, 1);
    EndTheGame(true);
    std::vector<int> states;
    // States are recorded after each frame, so even a single frame in state 6 would be found by
    // the count below.
    for (int i = 0; i < 200 && Screen().state != 7; ++i) {
      Frame();
      states.push_back(Screen().state);
    }
    EXPECT_EQ(std::count(states.begin(), states.end(), 6), 0) << "no glamour screen";
    EXPECT_STREQ(Screen().glamourFileName, c.fileName);
    EXPECT_EQ(Screen().glamourPicture, nullptr);
    EXPECT_TRUE(Gui_IsTopPanel(Gui(), "ENDMSN.GUI"));
  }
}

// ---- Errors and the way back from the briefing ---------------------------------------------

TEST_F(EndGameTest, WithoutItsLayoutTheScreenGivesWayToTheFrontEnd) {
  // The layout is taken away before the sequence starts. The screen then cannot open, and the mode
  // must change and the fade blocks be freed without any panel to press a button on.
  ASSERT_EQ(std::remove(demo_->Content("guis/ENDMSN.GUI").c_str()), 0);
  StartSkirmish();
  AddPlayer(0, kControllerHuman, "Aldous", 1, 1);
  EndTheGame(true);
  for (int i = 0; i < 100 && Gs().gameMode == kModeEndGame; ++i) Frame();
  EXPECT_EQ(Gs().gameMode, kModeStartFrontEnd);
  EXPECT_EQ(Screen().fadeTable, nullptr);
}

TEST_F(EndGameTest, ACampaignScreenWhoseLayoutLacksTheMissionListEndsTheProgram) {
  // The layout itself can be read and has the button that all games need, so the error comes from
  // the missing mission list and not from the file.
  const FixtureLayout bare{0, 0, 640, 480, "", "", "", {GuiFixture_Button("MainMenu", 10, 430, 100, 30, "Main Menu")}};
  ASSERT_TRUE(Fixture_WriteTree(demo_->Content(""), {{"guis/ENDMSN.GUI", Fixture_Text(GuiFixture_LayoutText(bare))}}));
  StartCampaign("twin", 0);
  AddPlayer(0, kControllerHuman, "Aldous", 1, 1);
  EndTheGame(false);
  // Turns the fatal end of the program into a FatalError exception that the test can catch. It is
  // set up just before the frames that are expected to fail.
  FatalTrap trap;
  try {
    RunTo(7);
    ADD_FAILURE() << "the screen opened without its mission list";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "Error in GUI layout");
  }
}

TEST_F(EndGameTest, TheBriefingComesBackToTheScoreScreenOverTheSameFigures) {
  StartCampaign("twin", 0);
  AddPlayer(0, kControllerHuman, "Aldous", 4, 2);
  EndTheGame(true);
  ASSERT_TRUE(RunTo(7));
  Activate("Start");
  ASSERT_EQ(Gs().frontEnd.mainState, kFrontEndBriefingNext);
  // Goes straight to state 7 without taking new figures or running the darkening again. The kills
  // of 4 must therefore come from the Stats kept since the game ended.
  EndGame_ReopenScoreScreen();
  EXPECT_EQ(Gs().gameMode, kModeEndGame);
  EXPECT_EQ(Screen().state, 7);
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "ENDMSN.GUI"));
  EXPECT_EQ(Find("Kills0")->progress.target, 4);
  EXPECT_EQ(Gui_GetListBox(Top(), "Missions")->list.selected, 1);
}

// ---- The whole way: the demo skirmish ends and the player goes back to the main menu ----------

TEST_F(EndGameTest, TheDemoSkirmishEndsOnTheScoreScreenAndTheMainMenuFollows) {
  FatalTrap trap;
  // Has the loading done within the calls of the loading mode, so the short loop below is enough
  // to reach the game.
  InlineLoading loading;
  Gs().header.versionMajor = 3;
  Gs().header.versionMinor = 1;
  Env_Get()->flags &= ~kEnvFullScreen;
  Game_ReadUnitLimit();
  GameData_LoadSideData();
  UnitType_EnsureLoaded();
  Campaign_Create(kGameTypeSkirmish);
  ASSERT_EQ(Campaign_SelectMission(kDemoMapName), 1);
  SkirmishInfo skirmish{};
  // Takes the place of the fixture's own skirmish settings for this test; TearDown clears the
  // pointer.
  Gs().skirmishInfo = &skirmish;
  Gs().numSkirmishPlayers = 2;
  skirmish.slots[0] = SkirmishSlot{1, 0, 5, 1000, 1000, 0};
  skirmish.slots[1] = SkirmishSlot{2, 0, 5, 1000, 1000, 1};
  SpMenu_SetUpSkirmishPlayers();
  Game_SetMode(kModeLoading);
  // Bounded, so a load that fails shows up in the ASSERT on the mode and not as an endless loop.
  for (int i = 0; i < 10 && Gs().gameMode == kModeLoading; ++i) Game_ModeLoading();
  ASSERT_EQ(Gs().gameMode, kModeInGame);
  for (int i = 0; i < 60; ++i) {
    FakeClock_AdvanceUnits(1);
    Game_ModeInGame();
  }
  // Added to the flags the running game already has. The next in-game frame sees them, collects
  // the figures, frees the world and changes the mode by itself, which EndTheGame does by hand in
  // the other tests.
  Gs().gameFlags |= kGameFlagGameOver | kGameFlagWon | kGameFlagWonToo;
  Game_ModeInGame();
  ASSERT_EQ(Gs().gameMode, kModeEndGame);
  EXPECT_EQ(Gs().units, nullptr) << "the world is gone, its figures kept";
  EXPECT_NE(Stats().players[0].name[0], 0);
  EXPECT_NE(Stats().players[1].name[0], 0);
  EXPECT_EQ(Stats().won, 1);
  for (int i = 0; i < 400 && Screen().state != 8; ++i) {
    FakeClock_AdvanceUnits(1);
    // Calls whatever the current mode has installed, not EndGame_Update, so the link between the
    // mode and its callback is tested as well.
    Gs().modeCallback();
  }
  ASSERT_EQ(Screen().state, 8);
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "ENDMSN.GUI"));
  EXPECT_NE(Find("PlayerColor0"), nullptr);
  EXPECT_NE(Find("Score1"), nullptr);
  EXPECT_EQ(Find("Score0")->active, 1);
  Activate("MainMenu");
  // The button only sets the next mode, so a few more callbacks are needed before the front end is
  // running and its main menu open.
  for (int i = 0; i < 3; ++i) Gs().modeCallback();
  EXPECT_EQ(Gs().gameMode, kModeFrontEnd);
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "MAINMENU.GUI"));
  while (Gui()->top) Gui_ClosePanel(Gui());
  // Side data, unit types and the campaign were loaded by this test and not by the fixture, so
  // they are released here and do not reach the next test.
  GameData_FreeSideData();
  UnitType_FreeAll();
  Campaign_Create(kGameTypeNone);
}

}  // namespace
