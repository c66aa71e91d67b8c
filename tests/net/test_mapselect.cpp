#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "graphics/anm.h"
#include "net/mapselect.h"
#include "session/campaign.h"
#include "session/game.h"
#include "tests/support/archive_builder.h"
#include "tests/support/demo_folder.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/session_fixture.h"
#include "tests/support/skirmish_layouts.h"
#include "ui/frontend_mainmenu.h"
#include "ui/gui/access.h"
#include "ui/gui/gadget.h"
#include "ui/gui/manager.h"
#include "world/player.h"

namespace {

std::vector<uint8_t> ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The host's screens over the demo maps (greenvale, 64 x 64 cells with a 32 x 32 radar
// picture; twinfork, 48 x 48 cells with 24 x 24), with the layouts of the fixtures. Slot 0 is
// the local human, slot 1 a remote human, slot 2 a local computer, every one of them ready.
class MapSelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Fixture_FreshGameState();
    FakeClock_Install();
    demo_ = std::make_unique<DemoDataFolder>();
    ASSERT_TRUE(Fixture_WriteTree(demo_->Content(""), {{"guis/SELMAP.GUI", Layout(SkirmishFixture_MapLayout(true))},
                                                       {"guis/VIEWMAP.GUI", Layout(SkirmishFixture_MapLayout(false))},
                                                       {"guis/MSGBOX.GUI", Layout(SkirmishFixture_MessageBox())}}));
    Env_SetDisplaySize(640, 480);
    Game_CreateOffscreen();
    Gui_Init(Gui());
    Gui_SetGuiFolder(Gui(), "guis");
    FrontEnd_ResetBackgroundCache();
    Campaign_Free();
    Campaign_Create(kGameTypeMultiplayer);
    const uint8_t controllers[] = {kControllerHuman, kControllerRemote, kControllerComputer};
    for (int i = 0; i < 3; ++i) {
      Player& p = Fixture_AddPlayer(i, controllers[i], 100 + i);
      Player_SetInfoWord(&p, kNetInfoOptions, kNetInfoOptionBit5);
    }
    g_gameState->localPlayer = 0;
  }
  void TearDown() override {
    while (Gui()->top) Gui_ClosePanel(Gui());
    Campaign_Free();
    FrontEnd_FreeBackgrounds();
    Game_FreeOffscreen();
    demo_.reset();
    FakeClock_Remove();
  }
  static std::vector<uint8_t> Layout(const FixtureLayout& l) { return Fixture_Text(GuiFixture_LayoutText(l)); }
  GuiManager* Gui() { return &g_gameState->gui; }
  Gadget* Top() { return Gui()->top->gadgets; }
  Gadget& G(const char* name) { return Top()[Gui_FindGadget(Top(), name)]; }
  std::string Text(const char* name) {
    char buffer[kGadgetTextLength] = {};
    return Gui_GetGadgetText(Gui(), name, buffer) ? buffer : "";
  }
  void Activate(const char* name) {
    const int index = Gui_FindGadget(Top(), name);
    ASSERT_GT(index, 0) << name;
    Gui()->activated = index;
    Gui()->top->handler(Gui());
    if (Gui()->activated >= 0 && Gui()->top) Gui_ClosePanel(Gui());
  }
  void Choose(int line) {
    Gui_GetListBox(Top(), "MAPNAMES")->list.selected = int16_t(line);
    NetGui_OnMapListSelected(Gui(), nullptr);
  }
  bool Ready(int slot) {
    return (Player_GetInfoWord(&g_gameState->players[slot], kNetInfoOptions) & kNetInfoOptionBit5) != 0;
  }
  // The radar picture in MAPPIC: the tiles' colours (sand, shore, grass, rock, snow) in a band
  // of the given height centred in 128 x 128, colour 0 above it.
  void ExpectPicture(int bandTop) {
    const AnmFrame* f = G("MAPPIC").hot.hotPicture;
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->width, 128);
    ASSERT_EQ(f->height, 128);
    for (int y = 0; y < bandTop; ++y)
      for (int x = 0; x < 128; ++x) ASSERT_EQ(f->pixels[y * 128 + x], 0) << x << "," << y;
    const std::set<uint8_t> tiles = {144, 152, 84, 14, 31};
    EXPECT_EQ(tiles.count(f->pixels[64 * 128 + 64]), 1u) << int(f->pixels[64 * 128 + 64]);
  }

  FatalTrap trap_;
  std::unique_ptr<DemoDataFolder> demo_;
};

// twinfork: 768 pixels square, so p = 736 and q = 640: the picture keeps its width and gets
// 128 x 640 / 736 = 111 rows, (128 - 111) / 2 = 8 rows down.
TEST_F(MapSelectTest, MapInformationFillsTheScreensGadgets) {
  ASSERT_EQ(Campaign_SelectMission("twinfork"), 1);
  NetGui_OpenMapView();
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "VIEWMAP.GUI"));
  EXPECT_EQ(Text("MAPNAME"), "twinfork");
  EXPECT_EQ(Text("SIZE"), "48 x 48  Players: 2, 3, 4");
  EXPECT_EQ(Text("DESCRIPTION"), "Two rivers fork around a rise of metal");
  ExpectPicture(8);
  Activate("MAPPIC");  // anything but OK keeps the view
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "VIEWMAP.GUI"));
  Activate("OK");
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
}

// greenvale: 1,024 pixels, p = 992, q = 896: 128 x 896 / 992 = 115 rows, 6 rows down.
TEST_F(MapSelectTest, TheSelectionMarksTheChosenMapAndShowsIt) {
  ASSERT_EQ(Campaign_SelectMission("GreenVale"), 1);
  NetGui_OpenMapSelection();
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "SELMAP.GUI"));
  const Gadget& list = G("MAPNAMES");
  ASSERT_EQ(list.list.itemCount, 2);
  EXPECT_STREQ(Gui_ListItemText(list, 1), "twinfork");
  EXPECT_EQ(list.list.selected, 0);  // the remembered name, letter case ignored
  EXPECT_EQ(G("MAPPIC").active, 1);
  EXPECT_EQ(Text("MAPNAME"), "greenvale");
  ExpectPicture(6);
  Choose(1);
  EXPECT_EQ(Text("MAPNAME"), "twinfork");
  ExpectPicture(8);
}

TEST_F(MapSelectTest, ChoosingAMapClearsTheRemotePlayersReadyState) {
  ASSERT_EQ(Campaign_SelectMission("greenvale"), 1);
  NetGui_OpenMapSelection();
  Choose(1);
  Activate("LOAD");
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
  EXPECT_STREQ(Campaign_GetMissionName(), "twinfork");
  const uint8_t* info = g_gameState->players[0].info;
  EXPECT_STREQ(reinterpret_cast<const char*>(info), "twinfork");
  const uint32_t sum = uint32_t(Campaign_GetMapChecksum());
  EXPECT_EQ(info[169] | info[170] << 8 | info[171] << 16 | uint32_t(info[172]) << 24, sum);
  EXPECT_TRUE(Ready(0));
  EXPECT_FALSE(Ready(1));
  EXPECT_TRUE(Ready(2));
}

TEST_F(MapSelectTest, PrevMenuReturnsToTheMapOfTheOpening) {
  ASSERT_EQ(Campaign_SelectMission("twinfork"), 1);
  NetGui_OpenMapSelection();
  EXPECT_EQ(G("MAPNAMES").list.selected, 1);
  Choose(0);
  Choose(1);
  Choose(0);
  EXPECT_STREQ(Campaign_GetMissionName(), "greenvale");
  Activate("PREVMENU");
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
  EXPECT_STREQ(Campaign_GetMissionName(), "twinfork");
  EXPECT_TRUE(Ready(1));  // going back changes nobody's state
}

// A listed map whose description has gone since the list was made: its line stays, the
// picture hides.
TEST_F(MapSelectTest, AMapThatCannotBeReadHidesThePictureButStaysListed) {
  ASSERT_EQ(Campaign_SelectMission("greenvale"), 1);
  NetGui_OpenMapSelection();
  std::filesystem::remove(demo_->Content("maps/twinfork.PXM"));
  Choose(1);
  EXPECT_EQ(G("MAPPIC").active, 0);
  EXPECT_EQ(G("MAPNAMES").list.itemCount, 2);
  EXPECT_EQ(G("MAPNAMES").list.selected, 1);
  Choose(0);
  EXPECT_EQ(G("MAPPIC").active, 1);
}

// Sizes in the map header are not checked by the picture's reader: a width past any map, or a
// radar picture that runs past the end of the file, gives no scaled picture and no fault.
TEST_F(MapSelectTest, HostileMapHeadersGiveNoPictureFault) {
  const std::vector<uint8_t> pxm = ReadHost(demo_->Content("maps/greenvale.PXM"));
  std::vector<uint8_t> wide = ReadHost(demo_->Content("maps/greenvale.TRN"));
  ASSERT_GT(wide.size(), 64u);
  std::vector<uint8_t> cut(wide.begin(), wide.begin() + 64);
  for (int i = 0; i < 4; ++i) wide[4 + i] = i == 3 ? 0x7F : 0xFF;  // width 0x7FFFFFFF cells
  ASSERT_TRUE(Fixture_WriteTree(demo_->Content(""), {{"maps/wideland.PXM", pxm}, {"maps/wideland.TRN", wide},
                                                     {"maps/cutland.PXM", pxm}, {"maps/cutland.TRN", cut}}));
  ASSERT_EQ(Campaign_SelectMission("wideland"), 1);
  NetGui_OpenMapView();
  const AnmFrame* f = G("MAPPIC").hot.hotPicture;
  ASSERT_NE(f, nullptr);  // enlarged to fit, left unscaled
  EXPECT_EQ(f->width, 128);
  Gui_ClosePanel(Gui());
  ASSERT_EQ(Campaign_SelectMission("cutland"), 1);
  NetGui_OpenMapView();
  EXPECT_EQ(G("MAPPIC").hot.hotPicture, nullptr);
  EXPECT_EQ(Text("MAPNAME"), "cutland");
}

TEST(MapSelectNoMaps, TheHostIsToldThereAreNoMaps) {
  Fixture_FreshGameState();
  GuiLayoutFolder folder;
  ASSERT_TRUE(folder.Write("SELMAP.GUI", SkirmishFixture_MapLayout(true)));
  ASSERT_TRUE(folder.Write("MSGBOX.GUI", SkirmishFixture_MessageBox()));
  Campaign_Free();
  Campaign_Create(kGameTypeMultiplayer);
  GuiManager* gui = &g_gameState->gui;
  NetGui_OpenMapSelection();
  ASSERT_TRUE(Gui_IsTopPanel(gui, "MSGBOX.GUI"));
  std::string text;
  for (int i = 1; i <= gui->top->gadgets[0].header.count; ++i)
    if (gui->top->gadgets[i].kind == GADGET_LABEL) text += gui->top->gadgets[i].label.text;
  EXPECT_EQ(text, "There are no multiplayer maps to choose from");
  Gui_ClosePanel(gui);
  EXPECT_FALSE(Gui_IsPanelOpen(gui));
  Campaign_Free();
}

}  // namespace
