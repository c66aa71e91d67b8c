#include "session/gamestart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "graphics/view.h"
#include "foundation/fixedmath.h"
#include "foundation/support.h"
#include "foundation/timers.h"
#include "graphics/camera.h"
#include "orders/moveclass.h"
#include "net/reporter.h"
#include "tests/support/reporter_fixture.h"
#include "platform/threads.h"
#include "session/campaign.h"
#include "session/game.h"
#include "session/modes.h"
#include "session/sessionend.h"
#include "session/skirmish.h"
#include "tests/support/data_folder.h"
#include "tests/support/demo_folder.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/gamedata_fixtures.h"
#include "tests/support/tempdir.h"
#include "ui/buildmenu.h"
#include "ui/frontend.h"
#include "ui/skirmish.h"
#include "world/map.h"
#include "world/player.h"
#include "world/sides.h"
#include "world/units.h"
#include "world/model.h"
#include "world/scriptfile.h"
#include "world/unitrefs.h"
#include "world/unitstart.h"
#include "world/unittypes.h"

namespace {

std::vector<uint16_t> BuildList(const UnitType& t) {
  return t.canbuildList ? std::vector<uint16_t>(t.canbuildList, t.canbuildList + t.canbuildCount)
                        : std::vector<uint16_t>{};
}

// The start positions of the demo map as a mission file would give them, in whole pixels.
constexpr int kStartX[4] = {96, 880, 880, 96};
constexpr int kStartZ[4] = {112, 800, 112, 800};
void FillStartPositions(int count) {
  std::vector<MissionSpecial>& specials = g_gameState->campaign->specials;
  specials.clear();
  specials.push_back(MissionSpecial{0, 7, 500, 500});  // not a start position
  for (int i = count - 1; i >= 0; --i)
    specials.push_back(MissionSpecial{kMissionSpecialStartPosition, i, int16_t(kStartX[i]), int16_t(kStartZ[i])});
}

struct Commander {
  int owner;
  int x, z;  // whole pixels
  bool operator==(const Commander&) const = default;
};
std::vector<Commander> Commanders() {
  const GameState& gs = *g_gameState;
  const uint16_t type = uint16_t(UnitType_FindByName("DEMOBUILDER"));
  std::vector<Commander> found;
  for (uint32_t i = 1; gs.units && i < gs.unitCount; ++i) {
    const Unit& u = gs.units[i];
    if (u.typeIndex != type || !u.owner) continue;
    found.push_back({int(u.owner - gs.players), u.position.x >> 16, u.position.z >> 16});
  }
  return found;
}

// Whether the game view shows map pixel (x, z).
bool ViewShows(int x, int z) {
  const CameraState& c = g_gameState->camera;
  return x >= c.viewX && x < c.viewX + View_GetWidth() && z >= c.viewY && z < c.viewY + View_GetHeight();
}

// The demo set's skirmish as the front end's stand-in starts it, with the side data and the
// skirmish block that the game's initialisation makes.
class DemoSkirmish : public ::testing::Test {
 protected:
  void SetUp() override {
    Fixture_FreshGameState();
    FakeClock_Install();
    g_gameState->header.versionMajor = 3;
    g_gameState->header.versionMinor = 1;
    g_gameState->skirmishInfo = &skirmish_;
    Game_ReadUnitLimit();
    GameData_LoadSideData();
  }
  void TearDown() override {
    GameData_FreeSideData();
    UnitType_FreeAll();
    Campaign_Create(kGameTypeNone);
    FakeClock_Remove();
  }
  void SelectDemoMap(int startPositions) {
    UnitType_EnsureLoaded();
    Campaign_Create(kGameTypeSkirmish);
    ASSERT_EQ(Campaign_SelectMission(kDemoMapName), 1);
    FillStartPositions(startPositions);
    // The set-up's two rows: the local human in slot 0 and a computer player in slot 1.
    g_gameState->numSkirmishPlayers = 2;
    skirmish_.slots[0] = SkirmishSlot{1, 0, 5, 1000, 1000, 0};
    skirmish_.slots[1] = SkirmishSlot{2, 0, 5, 1000, 1000, 1};
    g_gameState->playerCount = 2;
    SpMenu_SetUpSkirmishPlayers();
  }
  // Drives the loading mode frame by frame until it enters the game; the frames it took.
  int LoadToGame() {
    Game_SetMode(kModeLoading);
    int frames = 0;
    while (g_gameState->gameMode == kModeLoading && frames < 10) {
      Game_ModeLoading();
      ++frames;
    }
    return frames;
  }
  FatalTrap trap_;
  DemoDataFolder demo_;
  SkirmishInfo skirmish_{};
};

// The whole game start on the demo data, twice over: each game builds the whole world with both
// commanders on the map's start positions, and the end of each frees it again (the sanitizer
// checks that nothing is left or used after).
TEST_F(DemoSkirmish, LoadingBuildsTheDemoWorldAndTheSessionEndFreesIt) {
  InlineLoading loading;
  const GameState& gs = *g_gameState;
  for (int game = 0; game < 2; ++game) {
    SCOPED_TRACE(game);
    SelectDemoMap(2);
    EXPECT_EQ(LoadToGame(), 2);  // the first frame loads (inline here), the second enters the game
    EXPECT_EQ(gs.gameMode, kModeInGame);
    EXPECT_EQ(Game_LoadFlags().load(), 0);

    EXPECT_EQ(Game_DescribeWorld(), "Kelvane: world greenvale 64x64, 7 unit types, 2 weapons, 2 players");
    EXPECT_NE(gs.map.cells, nullptr);
    ASSERT_EQ(gs.unitTypes.count, 8);
    const char* names[] = {"None",      "DEMOBUILDER", "DEMOFLYER", "DEMOPAD",
                           "DEMOPLANT", "DEMOSMELTER", "DEMOTANK",  "DEMOWRIGHT"};
    for (int i = 0; i < 8; ++i) {
      EXPECT_STREQ(gs.unitTypes.types[i].unitname, names[i]);
      if (i) {
        EXPECT_NE(gs.unitTypes.models[i], nullptr) << names[i];
      }
    }
    EXPECT_EQ(gs.unitTypes.idBits, 4);  // a count of 8 needs four bits
    // The commander builds the plant and the smelter, the plant builds tanks, the air builder
    // builds pads.
    EXPECT_EQ(BuildList(gs.unitTypes.types[1]), (std::vector<uint16_t>{4, 5}));
    EXPECT_EQ(BuildList(gs.unitTypes.types[4]), std::vector<uint16_t>{6});
    EXPECT_EQ(BuildList(gs.unitTypes.types[7]), std::vector<uint16_t>{3});
    ASSERT_NE(gs.unitTypes.types[6].script, nullptr);
    EXPECT_NE(gs.unitTypes.types[6].weapons[0], Weapon_GetType(0));  // the tank's gun was loaded first
    EXPECT_GT(gs.textures.count, 0);
    for (int p = 0; p < 2; ++p) {
      EXPECT_NE(gs.players[p].account, nullptr);
      EXPECT_EQ(gs.players[p].losWidth, 32);  // a square of 2 x 2 cells
      EXPECT_EQ(gs.players[p].flags & kPlayerAddStorage, kPlayerAddStorage);  // the commander's storage
    }
    // Mapping is off, so every player knows every square of the map: the path search rates
    // the ground itself instead of taking it all for unexplored, passable land.
    EXPECT_EQ(gs.map.flags & kMapFlagMapping, 0);
    ASSERT_NE(gs.map.mappedBits, nullptr);
    const std::vector<uint16_t> mapped(gs.map.mappedBits, gs.map.mappedBits + gs.map.mappedBytes / 2);
    EXPECT_EQ(mapped, std::vector<uint16_t>(gs.map.mappedBytes / 2, 0xFFFF));

    // One commander each, on positions 0 and 1 in either order.
    const std::vector<Commander> c = Commanders();
    const std::vector<Commander> inOrder = {{0, 96, 112}, {1, 880, 800}};
    const std::vector<Commander> swapped = {{0, 880, 800}, {1, 96, 112}};
    EXPECT_TRUE(c == inOrder || c == swapped) << c.size();
    // The local player's view is centred on its commander.
    ASSERT_FALSE(c.empty());
    EXPECT_TRUE(ViewShows(c[0].x, c[0].z)) << g_gameState->camera.viewX << "," << g_gameState->camera.viewY;

    Game_EndSession();
    EXPECT_EQ(gs.map.cells, nullptr);
    EXPECT_EQ(gs.unitTypes.types, nullptr);
    EXPECT_EQ(gs.unitTypes.models, nullptr);
    EXPECT_EQ(gs.textures.count, 0);
    EXPECT_EQ(gs.weaponTypes[1].model, nullptr);
    for (int p = 0; p < 2; ++p) {
      EXPECT_EQ(gs.players[p].account, nullptr);
      EXPECT_EQ(gs.players[p].losBuffer, nullptr);
    }
    EXPECT_EQ(UnitType_CategoryCount(), 0);
  }
}

// The world ticks on with both commanders in it.
TEST_F(DemoSkirmish, TheWorldTicksWithBothCommanders) {
  InlineLoading loading;
  SelectDemoMap(2);
  ASSERT_EQ(LoadToGame(), 2);
  const std::vector<Commander> before = Commanders();
  ASSERT_EQ(before.size(), 2u);
  const int32_t start = g_gameState->clock.gameTime;
  for (int frame = 0; frame < 20; ++frame) {
    FakeClock_AdvanceUnits(1);
    Game_ModeInGame();
  }
  EXPECT_EQ(g_gameState->clock.gameTime, start + 20);
  EXPECT_EQ(Commanders(), before);  // nobody ordered them anywhere
  Game_EndSession();
}

// The end of a built game leaves no per-game pointer behind; ending it a second time finds
// nothing more to free, and the next game builds its world afresh.
TEST_F(DemoSkirmish, TheSessionEndLeavesNoPerGamePointerAndMayRunTwice) {
  InlineLoading loading;
  const GameState& gs = *g_gameState;
  SelectDemoMap(2);
  ASSERT_EQ(LoadToGame(), 2);
  ASSERT_NE(gs.units, nullptr);
  ASSERT_NE(gs.movement.pathSearch, nullptr);
  ASSERT_NE(gs.radar.picture, nullptr);
  for (int end = 0; end < 2; ++end) {
    SCOPED_TRACE(end);
    Game_EndSession();
    EXPECT_EQ(gs.units, nullptr);
    EXPECT_EQ(gs.unitCount, 0u);
    EXPECT_EQ(gs.unitArray.hotUnits, nullptr);
    EXPECT_EQ(gs.movement.pathSearch, nullptr);
    EXPECT_EQ(gs.radar.picture, nullptr);
    EXPECT_EQ(gs.radar.finalPicture, nullptr);
    EXPECT_EQ(gs.radar.mappedPicture, nullptr);
    EXPECT_EQ(gs.map.cells, nullptr);
    EXPECT_EQ(gs.unitTypes.models, nullptr);
    for (int c = 0; c < kMoveClassCount; ++c) EXPECT_EQ(MoveClass_Table()[c].codes, nullptr) << c;
    for (const Player& p : gs.players) {
      EXPECT_EQ(p.firstUnit, nullptr);
      EXPECT_EQ(p.account, nullptr);
      EXPECT_EQ(p.losBuffer, nullptr);
    }
    EXPECT_EQ(gs.camera.followedProjectile, nullptr);
    EXPECT_EQ(gs.networkFlags & kNetFlagStartRequested, 0);
    EXPECT_EQ(gs.gameMode, kModeInGame);  // the caller switches the mode
  }
  SelectDemoMap(2);
  ASSERT_EQ(LoadToGame(), 2);
  EXPECT_EQ(Commanders().size(), 2u);
  Game_EndSession();
}

// What the last game left behind: a held-back reply kind, a chosen chat audience, a building
// armed for placing and the tab menu's bits. A new game starts without any of them.
TEST_F(DemoSkirmish, ANewGameForgetsTheLastGamesSpeechChatBuildingAndTabMenu) {
  InlineLoading loading;
  GameState& gs = *g_gameState;
  SelectDemoMap(2);
  Sound_ReplyCategories()[2].nextAllowedTick = 50000;  // "under attack" until late in the last game
  gs.netMessages.chatTarget = 3;                     // chosen players
  gs.netMessages.chosenPlayers[4] = 1;
  gs.buildMenu.buildTypeToPlace = 7;
  gs.multiSetupFlags = 0x20 | 0x01;  // the tab menu was open; bit 0 is none of its bits
  ASSERT_EQ(LoadToGame(), 2);
  EXPECT_EQ(gs.multiSetupFlags, 0x01);
  EXPECT_EQ(Sound_ReplyCategories()[2].nextAllowedTick, 0);
  EXPECT_EQ(gs.netMessages.chatTarget, 0);
  EXPECT_EQ(gs.netMessages.chosenPlayers[4], 0);
  EXPECT_EQ(gs.buildMenu.buildTypeToPlace, 0);
  Game_EndSession();
}

// With fixed positions every player starts on the position of its own slot number.
TEST_F(DemoSkirmish, FixedPositionsPutEachSlotOnItsOwnNumber) {
  InlineLoading loading;
  SelectDemoMap(4);
  skirmish_.location = 1;
  g_gameState->playerCount = 4;
  for (int slot = 2; slot < 4; ++slot) Player_InitSlot(slot, kControllerComputer);
  ASSERT_EQ(LoadToGame(), 2);
  const std::vector<Commander> expected = {{0, 96, 112}, {1, 880, 800}, {2, 880, 112}, {3, 96, 800}};
  EXPECT_EQ(Commanders(), expected);
  Game_EndSession();
}

// The real load thread: the main thread draws loading frames until the thread reports that it
// is done (a bounded wait, whatever the machine's speed), then enters the game.
TEST_F(DemoSkirmish, TheLoadThreadBuildsTheWorldWhileTheFramesDraw) {
  GameStartCalls saved = Game_StartCalls();
  Game_StartCalls().sleep = [](uint32_t) { Sys_Sleep(2); };
  SelectDemoMap(2);
  Game_SetMode(kModeLoading);
  Game_ModeLoading();
  EXPECT_TRUE(Game_LoadFlags().load() & kLoadThreadStarted);
  for (int frame = 0; frame < 30000 && !(Game_LoadFlags().load() & kLoadThreadDone); ++frame) Game_ModeLoading();
  ASSERT_TRUE(Game_LoadFlags().load() & kLoadThreadDone);
  // The thread let go of the screen's background before it opened the game's panel; the
  // loading frames keep their own picture until the game begins.
  EXPECT_EQ(g_gameState->gui.screenBackground, nullptr);
  EXPECT_STREQ(g_gameState->gui.screenBackgroundName, "");
  EXPECT_NE(g_gameState->loading.background, nullptr);
  Game_ModeLoading();
  EXPECT_EQ(g_gameState->gameMode, kModeInGame);
  EXPECT_EQ(g_gameState->loading.background, nullptr);
  EXPECT_EQ(Commanders().size(), 2u);
  Game_StartCalls() = saved;
  Game_EndSession();
}

// Closing the program while the thread loads: the shutdown waits for the thread and frees the
// world it built (the sanitizer finds nothing left over), and the next game starts afresh.
TEST_F(DemoSkirmish, AQuitWhileLoadingWaitsForTheThreadAndFreesTheWorld) {
  GameStartCalls saved = Game_StartCalls();
  Game_StartCalls().sleep = [](uint32_t) { Sys_Sleep(2); };
  SelectDemoMap(2);
  Game_SetMode(kModeLoading);
  Game_ModeLoading();
  ASSERT_TRUE(Game_LoadFlags().load() & kLoadThreadStarted);
  Game_AbandonLoading();
  EXPECT_EQ(Game_LoadFlags().load(), 0);
  EXPECT_EQ(g_gameState->units, nullptr);
  EXPECT_EQ(g_gameState->gameMode, kModeLoading);  // the game never began
  Game_AbandonLoading();                            // once freed, nothing more happens
  EXPECT_EQ(g_gameState->units, nullptr);
  Game_StartCalls() = saved;
}

// A skirmish map without the start position a player needs cannot be played.
TEST_F(DemoSkirmish, AMissingStartPositionIsFatal) {
  InlineLoading loading;
  SelectDemoMap(1);
  Game_SetMode(kModeLoading);
  try {
    Game_ModeLoading();
    FAIL() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "Error: Could not find start position number 1 on the map!");
  }
  Game_EndSession();
}

// A fault in the load thread reaches the crash report under the thread's own name.
volatile int* const kBadAddress = reinterpret_cast<volatile int*>(16);
TEST(LoadThread, AFaultIsReportedAsTheLoadThread) {
  // A fresh process, since the report's folder is noted once per process and earlier tests
  // may have noted another; it runs this test again and finds the folder in its environment.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  const char* given = std::getenv("KELVANE_LOAD_THREAD_TEST_DIR");
  const std::string user = given ? given : dir.Path();
  setenv("KELVANE_LOAD_THREAD_TEST_DIR", user.c_str(), 1);
  setenv("KELVANE_USER_DIR", user.c_str(), 1);
  EXPECT_EXIT(
      {
        Crash_InitLibrary(8);
        Fixture_FreshGameState();
        Game_StartCalls().loadThread = [] { *kBadAddress = 1; };
        if (Env_StartThread(Game_LoadThreadEntry, 0, nullptr)) Sys_Sleep(20000);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  unsetenv("KELVANE_USER_DIR");
  unsetenv("KELVANE_LOAD_THREAD_TEST_DIR");
  EXPECT_NE(ReadWholeFile(user + "/ErrorLog.txt").find("Exception handler called in Load Thread. "), std::string::npos);
}

// The run-time generator's first draw after a seed, worked out by hand from its rule (state =
// state x 214013 + 2531011, the result bits 16 to 30).
int FirstDraw(uint32_t seed) { return int(((seed * 214013u + 2531011u) >> 16) & 0x7FFF); }

// Two players swap exactly when the coin (first draw x 2 / 32768) is 1.
TEST(StartPositions, TwoPlayersSwapWhenTheCoinSaysSo) {
  struct Case {
    uint32_t seed;
    std::vector<int> positions;
  };
  // Seed 1: 2745024 >> 16 = 41, a coin of 0. Seed 3: 3173050 >> 16 = 48. Seed 100: 23932311
  // >> 16 = 365. Seed 40000: 8563051011 mod 2^32 = 4268083715, >> 16 = 65125, bits 0-14 =
  // 32357, a coin of 1.
  const Case cases[] = {{1, {0, 1}}, {3, {0, 1}}, {100, {0, 1}}, {40000, {1, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    Rand_Seed(c.seed);
    int list[2] = {0, 1};
    Game_ShuffleStartPositions(list, 2);
    EXPECT_EQ(std::vector<int>(list, list + 2), c.positions);
  }
  // Over many seeds both orders come up, each as often as the coin says.
  int swaps = 0;
  for (uint32_t k = 1; k <= 400; ++k) {
    const uint32_t seed = k * 100003;  // small seeds all give small first draws
    Rand_Seed(seed);
    int list[2] = {0, 1};
    Game_ShuffleStartPositions(list, 2);
    const bool swapped = list[0] == 1;
    EXPECT_EQ(swapped, FirstDraw(seed) * 2 / 32768 == 1) << seed;
    swaps += swapped;
  }
  EXPECT_GT(swaps, 0);
  EXPECT_LT(swaps, 400);
}

// The playing slots are the list: slots 2 and 5 take positions 2 and 5 in one order or the other.
TEST(StartPositions, ThePositionsAreThePlayingSlotNumbers) {
  Rand_Seed(40000);
  int list[2] = {2, 5};
  Game_ShuffleStartPositions(list, 2);
  EXPECT_EQ(std::vector<int>(list, list + 2), (std::vector<int>{5, 2}));
}

// Three or more players are always shuffled so that nobody keeps its own position: element i
// is exchanged with an earlier one each time. For three, [0 1 2] becomes [1 0 2], then element
// 2 goes to place 0 ([2 0 1]) or place 1 ([1 2 0]).
TEST(StartPositions, ThreeOrMorePlayersEachMove) {
  std::set<std::vector<int>> outcomes;
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    for (int n = 3; n <= 10; ++n) {
      Rand_Seed(seed);
      std::vector<int> list(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) list[size_t(i)] = i;
      Game_ShuffleStartPositions(list.data(), n);
      std::vector<int> sorted = list;
      std::sort(sorted.begin(), sorted.end());
      for (int i = 0; i < n; ++i) {
        EXPECT_EQ(sorted[size_t(i)], i) << "seed " << seed << " n " << n;
        EXPECT_NE(list[size_t(i)], i) << "seed " << seed << " n " << n;
      }
      if (n == 3) outcomes.insert(list);
    }
  }
  EXPECT_EQ(outcomes, (std::set<std::vector<int>>{{2, 0, 1}, {1, 2, 0}}));
}

class MultiplayerStart : public ::testing::Test {
 protected:
  void SetUp() override {
    Fixture_FreshGameState();
    Campaign_Create(kGameTypeMultiplayer);
    GameState& gs = *g_gameState;
    gs.map.widthPixels = 1024;
    gs.map.heightPixels = 1024;
    gs.map.flags = kMapFlagMapping | kMapFlagLineOfSight | kMapFlagSightType;
    g_gameState->view.viewport = GfxRect{128, 32, 639, 447};  // 512 x 416
    Player& host = Fixture_AddPlayer(1, kControllerRemote, 77);
    Player_SetInfoWord(&host, kNetInfoFlags, kNetInfoHostBit);
    Player_SetInfoWord(&host, kNetInfoStartEnergy, 5);
    Player_SetInfoWord(&host, kNetInfoStartMetal, 1);
    Player_SetInfoWord(&host, kNetInfoOptions, 0x0700 | (2 << 11));  // all map rules, commander rule 2
    Fixture_AddPlayer(0, kControllerHuman, 76);
    gs.localPlayer = 0;
    // The main thread has already synchronised the start.
    Game_LoadFlags().store(kLoadThreadStarted | kLoadSyncComplete);
    Math_SeedRandom(5);
  }
  void TearDown() override {
    Game_LoadFlags().store(0);
    Campaign_Create(kGameTypeNone);
  }
};

// A watcher gets no commander; its view stands at half the viewport from the map's corner and
// it sees the whole map without mapping or line of sight.
TEST_F(MultiplayerStart, AWatcherGetsNoCommanderAndTheWholeMap) {
  FakeReporterScope reporter;
  int32_t services = 0;
  const char* const* names = nullptr;
  ASSERT_EQ(Reporter_Start(&services, &names), 0);
  Fixture_MakeWatcher(g_gameState->players[0]);
  FillStartPositions(2);
  Game_PlaceNetworkCommanders();
  EXPECT_EQ(g_gameState->players[0].flags & kPlayerAddStorage, 0);
  EXPECT_EQ(g_gameState->camera.viewX, 256);
  EXPECT_EQ(g_gameState->camera.viewY, 208);
  EXPECT_EQ(g_gameState->map.flags, kMapFlagSightType);
  EXPECT_EQ(g_gameState->settings.commanderDeathRule, 2);
  ASSERT_EQ(reporter.fake.reports.size(), 1u);
  EXPECT_EQ(reporter.fake.reports[0].type, kReportGameStarted) << "the start is reported";
}

// A playing local human: its start position (by its start-position byte), the view centred
// there, and the host's starting storage in hundreds (at least 200).
TEST_F(MultiplayerStart, APlayerStartsOnItsPositionWithTheHostsStorage) {
  Player& p = g_gameState->players[0];
  p.startPosition = 1;
  FillStartPositions(2);
  ASSERT_FALSE(ViewShows(880, 800));
  Game_PlaceNetworkCommanders();
  EXPECT_TRUE(ViewShows(880, 800));
  EXPECT_EQ(p.flags & kPlayerAddStorage, kPlayerAddStorage);
  EXPECT_EQ(p.baseEnergyStorage, 500.0f);
  EXPECT_EQ(p.baseMetalStorage, 200.0f);
  EXPECT_EQ(g_gameState->map.flags, kMapFlagMapping | kMapFlagLineOfSight | kMapFlagSightType);
}

// Without that start position the player stays on a random point at least 80 pixels inside
// the map's edges.
TEST_F(MultiplayerStart, WithoutItsPositionAPlayerStartsAtRandomInsideTheEdges) {
  g_gameState->players[0].startPosition = 3;
  FillStartPositions(2);
  // A view of 2 x 2 pixels is never held back by the map's edges: it shows where it centres.
  g_gameState->view.viewport = GfxRect{128, 32, 129, 33};
  for (uint32_t seed = 1; seed <= 50; ++seed) {
    Math_SeedRandom(seed);
    Game_PlaceNetworkCommanders();
    const int x = g_gameState->camera.viewX + 1, z = g_gameState->camera.viewY + 1;
    EXPECT_GE(x, 80);
    EXPECT_LT(x, 1024 - 80);
    EXPECT_GE(z, 80);
    EXPECT_LT(z, 1024 - 80);
  }
}

// The hand-over between the threads: the load thread says it waits (bit 2) and sleeps until
// a loading frame of the main thread has synchronised the start (bit 3, bit 2 cleared).
TEST_F(MultiplayerStart, TheThreadWaitsForTheMainThreadsSynchronisation) {
  GameStartCalls saved = Game_StartCalls();
  Game_StartCalls().sleep = [](uint32_t) { Sys_Sleep(1); };
  Game_CreateOffscreen();
  Game_LoadFlags().store(kLoadThreadStarted);
  Fixture_MakeWatcher(g_gameState->players[0]);
  g_gameState->netSetup.ready[1] = 1;  // the host's machine has said it is ready
  std::atomic<bool> placed{false};
  std::thread thread([&placed] {
    Game_PlaceNetworkCommanders();
    placed = true;
  });
  int frames = 0;
  for (; frames < 20000 && !placed; ++frames) Game_ModeLoading();
  thread.join();
  EXPECT_TRUE(placed);
  EXPECT_GT(frames, 0);
  EXPECT_EQ(Game_LoadFlags().load(), kLoadThreadStarted | kLoadSyncComplete);
  EXPECT_EQ(g_gameState->camera.viewX, 256);
  Game_FreeOffscreen();
  Game_StartCalls() = saved;
}

TEST(GameRules, ARuleRecordSetsTheCommanderRuleAndTheMapFlags) {
  Fixture_FreshGameState();
  struct Case {
    GameRules rules;
    uint16_t flagsBefore;
    uint16_t flagsAfter;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, 0x000F, 0x0008},  // the fog-picture bit is not a rule
      {{1, 1, 0, 0}, 0x0000, 0x0001},
      {{2, 0, 1, 0}, 0x0005, 0x0002},
      {{3, 1, 1, 1}, 0x0008, 0x000F},
      {{2, 5, -1, 9}, 0x0000, 0x0007},  // any non-zero value switches a rule on
  };
  for (const Case& c : cases) {
    g_gameState->map.flags = c.flagsBefore;
    Game_SetRules(&c.rules);
    EXPECT_EQ(g_gameState->map.flags, c.flagsAfter) << c.rules.commanderDeath;
    EXPECT_EQ(g_gameState->settings.commanderDeathRule, c.rules.commanderDeath);
  }
}

TEST(GameStorage, SkirmishStorageIsTheLargestOfTheSlotsSoFar) {
  Fixture_FreshGameState();
  SkirmishInfo skirmish{};
  g_gameState->skirmishInfo = &skirmish;
  const int32_t metal[4] = {100, 500, 300, 9000};
  const int32_t energy[4] = {1000, 0, 50, 9000};
  for (int i = 0; i < 4; ++i) {
    skirmish.slots[i].metal = metal[i];
    skirmish.slots[i].energy = energy[i];
  }
  for (int i = 0; i < 3; ++i) Fixture_AddPlayer(i, kControllerComputer, i);
  Fixture_AddPlayer(3, kControllerComputer, 3).playerNumber = kNoPlayer;  // no colour: not playing
  Game_SetStorageFromSkirmish();
  const float expectMetal[3] = {200, 500, 500};
  const float expectEnergy[3] = {1000, 1000, 1000};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g_gameState->players[i].baseMetalStorage, expectMetal[i]) << i;
    EXPECT_EQ(g_gameState->players[i].baseEnergyStorage, expectEnergy[i]) << i;
    EXPECT_EQ(g_gameState->players[i].flags & kPlayerAddStorage, kPlayerAddStorage);
  }
  EXPECT_EQ(g_gameState->players[3].flags & kPlayerAddStorage, 0);
  g_gameState->skirmishInfo = nullptr;
}

TEST(GameStart, OnlyASkirmishMapOnFileCanBeSelected) {
  Fixture_FreshGameState();
  DemoDataFolder demo;
  Campaign_Create(kGameTypeSkirmish);
  for (const char* name : {"nosuch", "../maps/greenvale", ""}) EXPECT_EQ(Campaign_SelectMission(name), 0) << name;
  EXPECT_EQ(Campaign_GetFilePath(g_gameState->campaign, kCampaignSlotMap), nullptr);
  ASSERT_EQ(Campaign_SelectMission("GREENVALE"), 1);
  EXPECT_STREQ(Campaign_GetFilePath(g_gameState->campaign, kCampaignSlotMap), "Maps\\GREENVALE.TRN");
  EXPECT_STREQ(Campaign_GetMissionName(), "GREENVALE");
  Campaign_Create(kGameTypeCampaign);
  EXPECT_EQ(Campaign_SelectMission("greenvale"), 0);  // campaigns have mission files
  Campaign_Create(kGameTypeNone);
}

// The game view draws its "GUI colour n" through the interface colour table: GUI colour n of
// "guipal" mapped to the nearest game colour, or the game's own colour n without the file.
class GuiColours : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    // Game colour i: (i, 255 - i, 7), every entry different.
    for (int i = 0; i < 256; ++i) g_gameState->gameData.palette[i] = PaletteEntry{uint8_t(i), uint8_t(255 - i), 7, 0};
  }
};

TEST_F(GuiColours, TheInterfaceTableIsTheGuiPalettesFirstSixteenOnTheGamePalette) {
  std::vector<PaletteEntry> gui(256, PaletteEntry{0, 255, 7, 0});  // game colour 0
  gui[4] = PaletteEntry{200, 55, 7, 0};                            // game colour 200
  gui[10] = PaletteEntry{90, 165, 9, 0};                           // nearest: game colour 90 (2 off)
  gui[15] = PaletteEntry{255, 0, 7, 0};                            // game colour 255
  Content("palettes/guipal.PAL", Fixture_Pal1024(gui));
  Game_LoadGuiPalette();
  const uint8_t* table = g_gameState->selection.interfaceColours;
  EXPECT_EQ(table[4], 200);
  EXPECT_EQ(table[10], 90);
  EXPECT_EQ(table[15], 255);
  for (int n : {0, 1, 9, 12, 14}) EXPECT_EQ(table[n], 0) << n;
}

TEST_F(GuiColours, WithoutGuipalEachInterfaceColourIsTheGameColourOfItsNumber) {
  Game_LoadGuiPalette();
  for (int n = 0; n < 16; ++n) EXPECT_EQ(g_gameState->selection.interfaceColours[n], n) << n;
}

}  // namespace
