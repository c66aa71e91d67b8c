/*
 * Drives the save and load screens through their gadgets and checks what they show, write and
 * change. The fixture prepares layouts, a demo folder and fresh game state; a test then writes
 * saves as banks with a "Summary" account, opens a screen, acts through Select and Activate, and
 * reads the gadgets, the files under SAVEGAME and g_gameState. The GUI, the open save bank and the
 * pointer to the skirmish settings all live in that one global state, so TearDown has to close or
 * detach them. Gadgets are looked up in the top panel, so a message box has to be closed before
 * the screen below can be read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/bank.h"
#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "foundation/keyboard.h"
#include "foundation/mouse.h"
#include "foundation/translate.h"
#include "graphics/surface.h"
#include "session/campaign.h"
#include "session/game.h"
#include "session/modes.h"
#include "session/savegame.h"
#include "session/skirmish.h"
#include "session/tick.h"
#include "tests/support/archive_builder.h"
#include "tests/support/demo_folder.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/session_fixture.h"
#include "tests/support/vks_text.h"
#include "ui/frontend.h"
#include "ui/frontend_mainmenu.h"
#include "ui/frontend_single.h"
#include "ui/gui/access.h"
#include "ui/gui/manager.h"
#include "ui/loadsave.h"

namespace {

FixtureGadget Piece(uint8_t kind, const std::string& name, int x, int y, int w, int h) {
  return GuiFixture_Field(kind, name, x, y, w, h);
}

// The screens' layout, with every gadget they ask for.
FixtureLayout LoadGameLayout() {
  FixtureLayout l{0, 0, 400, 300, "LOAD", "CANCEL", "GAMES", {}};
  // "LoadGame" and "SaveGame" lie on the same spot; each screen leaves only its own one active.
  l.gadgets = {Piece(GADGET_LABEL, "TITLE", 10, 5, 200, 12),     Piece(GADGET_LISTBOX, "GAMES", 10, 20, 200, 150),
               Piece(GADGET_TEXTINPUT, "GAMENAME", 10, 180, 200, 14), Piece(GADGET_PICTURE, "RADAR", 220, 20, 64, 64),
               Piece(GADGET_LABEL, "GAMETYPE", 220, 90, 150, 12), Piece(GADGET_LABEL, "CAMPTEXT", 220, 104, 60, 12),
               Piece(GADGET_LABEL, "CAMPAIGN", 290, 104, 90, 12), Piece(GADGET_LABEL, "MISSION", 220, 118, 150, 12),
               Piece(GADGET_LABEL, "TIME", 220, 132, 150, 12),     Piece(GADGET_LABEL, "SIDE", 220, 146, 150, 12),
               Piece(GADGET_LABEL, "DIFF", 220, 160, 150, 12),     GuiFixture_Button("LOAD", 10, 260, 80, 20, "OK"),
               GuiFixture_Button("DELETE", 100, 260, 80, 20, "Delete"),
               GuiFixture_Button("CANCEL", 300, 260, 80, 20, "Cancel"),
               Piece(GADGET_LABEL, "LoadGame", 10, 240, 80, 12),   Piece(GADGET_LABEL, "SaveGame", 10, 240, 80, 12)};
  return l;
}

using Ints = std::map<std::string, int32_t>;
using Strings = std::map<std::string, std::string>;

// The screens over the demo data (its maps and campaign), with the layouts built here and a
// user folder for the saves.
class LoadSaveTest : public ::testing::Test {
 protected:
  // The game state comes first because the GUI manager, the side table and the skirmish pointer
  // are parts of it. The layouts have to be in the demo folder before a test opens a screen.
  void SetUp() override {
    Fixture_FreshGameState();
    FakeClock_Install();
    Input_InitKeys(kKeyRingSlots);
    Input_InitMouse(32, 0);
    demo_ = std::make_unique<DemoDataFolder>();
    // This layout has a button but no label; the labels that Message() joins come from the code
    // that opens the box.
    const FixtureLayout box{0, 0, 300, 100, "", "", "", {GuiFixture_Button("OK", 10, 10, 40, 20, "OK")}};
    ASSERT_TRUE(Fixture_WriteTree(demo_->Content(""), {{"guis/LOADGAME.GUI", Fixture_Text(GuiFixture_LayoutText(LoadGameLayout()))},
                                                       {"guis/MSGBOX.GUI", Fixture_Text(GuiFixture_LayoutText(box))}}));
    Env_SetDisplaySize(640, 480);
    Game_CreateOffscreen();
    Gui_Init(Gui());
    Gui_SetGuiFolder(Gui(), "guis");
    FrontEnd_ResetBackgroundCache();
    GameState& gs = *g_gameState;
    gs.skirmishInfo = &skirmish_;
    SideTable& sides = gs.gameData.sides;
    // The names are in capitals to show the change of case in the lists. With a count of 2, sides
    // 0 and 1 are valid, and a saved side of 2 or more is out of range.
    std::strcpy(sides.records[0].name, "ORMEK");
    std::strcpy(sides.records[1].name, "VESPARI");
    sides.count = 2;
  }
  void TearDown() override {
    while (Gui()->top) Gui_ClosePanel(Gui());
    // A skirmish that was loaded leaves its bank open in the game state for the game start, which
    // never comes in these tests.
    SaveGame_Close(g_gameState->loadSaveBank);
    g_gameState->loadSaveBank = nullptr;
    // The pointer leads to a member of this fixture, while the game state outlives it.
    g_gameState->skirmishInfo = nullptr;
    FrontEnd_FreeBackgrounds();
    Game_FreeOffscreen();
    demo_.reset();
    Input_ClearKeys();
    Input_ClearMouseEvents();
    FakeClock_Remove();
  }
  GuiManager* Gui() { return &g_gameState->gui; }
  // The reference points into the top panel's gadgets, so it is good only while that panel is
  // open.
  const Gadget& G(const char* name) { return Top()[Gui_FindGadget(Top(), name)]; }
  Gadget* Top() { return Gui()->top->gadgets; }
  // A gadget whose text cannot be read gives "" as well, so an empty result alone does not prove
  // that the gadget is there.
  std::string Text(const char* name) {
    char buffer[kGadgetTextLength] = {};
    return Gui_GetGadgetText(Gui(), name, buffer) ? buffer : "";
  }
  // Writes only the entries it is given, which lets a test leave one out to see the default or the
  // refusal. A failed ASSERT in here returns from this helper, not from the test that called it.
  void WriteSave(const std::string& file, const Ints& ints, const Strings& strings) {
    OrbaBank bank;
    bank.NewBank();
    bank.SelectAccount("Summary");
    for (const auto& [k, v] : ints) bank.SetInt(k.c_str(), v);
    for (const auto& [k, v] : strings) bank.SetString(k.c_str(), v.c_str());
    ASSERT_EQ(bank.SaveBank(("SAVEGAME\\" + file).c_str(), kSaveBankName, 1, 0), 1);
    bank.Close();
  }
  // "radar.SAV": a summary with only its description and the picture as its "Radar Image".
  void WriteRadarSave(Surface* picture) {
    OrbaBank bank;
    bank.NewBank();
    bank.SelectAccount("Summary");
    bank.SetString("Description", "With radar");
    // The box is selected before the picture is saved, because Gfx_SaveSurface gets only the bank
    // and no box name.
    bank.FindBoxByName("Radar Image", 1);
    bank.SelectBoxByName("Radar Image");
    Gfx_SaveSurface(picture, &bank);
    // The helper takes over the picture and frees it, so the caller must not use it afterwards.
    Gfx_FreeSurface(picture);
    ASSERT_EQ(bank.SaveBank("SAVEGAME\\radar.SAV", kSaveBankName, 1, 0), 1);
    bank.Close();
  }
  // A summary that passes all the load checks: two players, the second side, and 1800 ticks, which
  // the screen shows as 00:01:00.
  void WriteSkirmish(const std::string& file, const std::string& description) {
    WriteSave(file, {{"Gametype", 2}, {"Players", 2}, {"Side", 1}, {"Difficulty", 1}, {"Game Time", 1800}},
              {{"Description", description}, {"Mission", "greenvale"}});
  }
  // Activates a gadget as the GUI does: the handler, then the close when not consumed.
  void Activate(const char* name) {
    const int index = Gui_FindGadget(Top(), name);
    // Index 0 is the panel's header, so a named gadget has to come out above it.
    ASSERT_GT(index, 0) << name;
    Gui()->activated = index;
    Gui()->top->handler(Gui());
    // A handler consumes the activation by making it negative, and that keeps the screen, or a
    // message box just opened, from being closed here. The top panel is tested again because the
    // handler may have closed the last one.
    if (Gui()->activated >= 0 && Gui()->top) Gui_ClosePanel(Gui());
  }
  // Sets the selection directly and then refreshes the preview by hand. The item is not checked
  // against the list, which lets a test select one past the end.
  void Select(int item) {
    Gui_GetListBox(Top(), "GAMES")->list.selected = int16_t(item);
    LoadSave_ShowGameSummary(Gui(), nullptr);
  }
  // The items lie one after another, each with its ending zero, so item n is found by skipping n
  // strings. The item must be below itemCount, as nothing here stops at the end.
  std::string ListItem(int item) {
    const char* p = Gui_GetListBox(Top(), "GAMES")->list.items;
    for (int i = 0; i < item; ++i) p += std::strlen(p) + 1;
    return p;
  }
  // The text of the message box on top: its labels one after another.
  std::string Message() {
    if (!Gui_IsTopPanel(Gui(), "MSGBOX.GUI")) return "";
    std::string text;
    // The header's count leaves out the header itself, so the last gadget has the index count and
    // the loop includes it.
    for (int i = 1; i <= Top()[0].header.count; ++i)
      if (Top()[i].kind == GADGET_LABEL) text += Top()[i].label.text;
    return text;
  }
  bool UserFile(const std::string& rel) { return FileExists(demo_->User(rel)); }

  FatalTrap trap_;
  SkirmishInfo skirmish_{};
  std::unique_ptr<DemoDataFolder> demo_;
};

// Thirty ticks are a second and parts of a second are dropped: 1799 ticks are 59.97 seconds and
// show as 59. The hours are not limited to two digits, so 100 hours simply make the text one
// character longer.
TEST(LoadSaveFormat, GameTimeIsHoursMinutesSecondsOfThirtyTicks) {
  struct Case {
    int32_t ticks;
    const char* text;
  } cases[] = {{0, "00:00:00"},
               {29, "00:00:00"},
               {1799, "00:00:59"},
               {(3600 + 2 * 60 + 3) * 30, "01:02:03"},
               {100 * 3600 * 30, "100:00:00"}};
  for (const Case& c : cases) {
    char text[16];
    LoadSave_FormatGameTime(c.ticks, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.ticks;
  }
}

// A dot is refused too, so "name.SAV" fails; the screen adds the extension itself. "SAVEGAME\" and
// ".SAV" add 13 characters, which makes 253 of the 240 letter name and 263 of the 250 letter one.
TEST(LoadSaveFormat, OnlyPlainNamesOfTheNameCharactersMaySave) {
  struct Case {
    const char* name;
    int valid;
  } cases[] = {{"Harbour 2", 1}, {"it's_mine", 1}, {"", 0},       {"..", 0},   {"..\\x", 0},   {"a/b", 0},
               {"C:x", 0},       {"a\tb", 0},      {"name.SAV", 0}, {"\xe9t\xe9", 0}, {"semi;colon", 0}};
  for (const Case& c : cases) EXPECT_EQ(LoadSave_IsValidSaveName(c.name), c.valid) << c.name;
  EXPECT_EQ(LoadSave_IsValidSaveName(std::string(240, 'a').c_str()), 1);
  EXPECT_EQ(LoadSave_IsValidSaveName(std::string(250, 'a').c_str()), 0) << "no room for folder and extension";
}

// The names lie at a fixed distance of kSideNameBytes, unlike the file names of
// LoadSave_ListGames, which follow each other directly.
TEST_F(LoadSaveTest, SideNamesKeepTheFirstLetterAndLowerTheRest) {
  int count = 0;
  const char* list = LoadSave_ListSideNames(&count);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(list, "Ormek");
  EXPECT_STREQ(list + kSideNameBytes, "Vespari");
}

// bravo is no bank and charlie has no description, so both are missing from the file names and
// from the list box alike. Item 1 is therefore delta in both; if only one of them skipped a file,
// a selection would lead to the wrong save.
TEST_F(LoadSaveTest, ListLeavesOutFilesWithoutSummaryOrDescriptionAndStaysParallel) {
  WriteSkirmish("alpha.SAV", "First game");
  ASSERT_TRUE(Fixture_WriteHostFile(demo_->User("SAVEGAME/bravo.SAV"), Fixture_Text("not a bank at all")));
  WriteSave("charlie.SAV", {{"Gametype", 2}}, {});
  WriteSkirmish("delta.SAV", std::string(80, 'd'));
  LoadSave_OpenSaveScreen();
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "LOADGAME.GUI"));
  int count = -1;
  const char* names = LoadSave_ListGames(&count);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(names, "alpha.SAV");
  EXPECT_STREQ(names + std::strlen(names) + 1, "delta.SAV");
  EXPECT_EQ(G("GAMES").list.itemCount, 2);
  EXPECT_EQ(ListItem(0), "First game");
  EXPECT_EQ(ListItem(1), std::string(63, 'd')) << "a description keeps 63 characters";
}

TEST_F(LoadSaveTest, SaveScreenOpensPausedWithTheNameInputAndNoDeleteWithoutGames) {
  LoadSave_OpenSaveScreen();
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "LOADGAME.GUI"));
  EXPECT_NE(g_gameState->clock.clockFlags & kClockPaused, 0);
  // Opening the save screen creates the folder, even though nothing has been saved yet.
  EXPECT_TRUE(UserFile("SAVEGAME"));
  EXPECT_EQ(Text("TITLE"), "Save Game");
  EXPECT_EQ(G("DELETE").active, 0);
  EXPECT_EQ(G("LoadGame").active, 0);
  EXPECT_EQ(G("SaveGame").active, 1);
  // The layout does not set this attribute, so the screen itself limits the input to name
  // characters.
  EXPECT_NE(G("GAMENAME").attribs & 0x2u, 0u);
  EXPECT_EQ(Gui()->top->focus, Gui_FindGadget(Top(), "GAMENAME"));
  EXPECT_EQ(G("GAMES").list.itemCount, 0);
}

// The list follows the file names, so camp, skir and zero are items 0, 1 and 2. Each save leaves
// out or overshoots something different, to show what the preview falls back to.
TEST_F(LoadSaveTest, PreviewShowsTheSelectedGamesSummary) {
  WriteSave("camp.SAV", {{"Gametype", 1}, {"Players", 2}, {"Side", 1}, {"Difficulty", 2},
                         {"Game Time", (3600 + 2 * 60 + 3) * 30}},
            {{"Description", "Campaign game"}, {"Mission", "greenvale"}});
  WriteSave("skir.SAV", {{"Gametype", 2}, {"Players", 3}, {"Side", 7}, {"Difficulty", 5}},
            {{"Description", "Skirmish game"}});
  WriteSave("zero.SAV", {{"Gametype", 2}, {"Players", 0}, {"Difficulty", 0}}, {{"Description", "No players"}});
  LoadSave_OpenSaveScreen();
  ASSERT_EQ(G("GAMES").list.itemCount, 3);
  Select(0);
  EXPECT_EQ(Text("GAMENAME"), "Campaign game");
  EXPECT_EQ(Text("GAMETYPE"), "Single");
  EXPECT_EQ(Text("CAMPAIGN"), "Campaign");
  EXPECT_EQ(G("CAMPTEXT").active, 1);
  EXPECT_EQ(Text("MISSION"), "Mission");
  EXPECT_EQ(Text("TIME"), "01:02:03");
  EXPECT_EQ(Text("SIDE"), "Vespari");
  EXPECT_EQ(Text("DIFF"), "Hard");
  EXPECT_EQ(G("RADAR").active, 0) << "no radar picture in the summary";
  Select(1);
  EXPECT_EQ(Text("GAMETYPE"), "Skirmish (3 players)");
  EXPECT_EQ(G("CAMPTEXT").active, 0);
  EXPECT_EQ(G("CAMPAIGN").active, 0);
  EXPECT_EQ(Text("MISSION"), "Map");
  EXPECT_EQ(Text("TIME"), "00:00:00");
  EXPECT_EQ(Text("SIDE"), "???") << "a side beyond the list";
  EXPECT_EQ(Text("DIFF"), "");
  Select(2);
  EXPECT_EQ(Text("GAMETYPE"), "???");
  EXPECT_EQ(Text("DIFF"), "Easy");
  Select(3);  // past the list: everything emptied
  for (const char* name : {"GAMENAME", "SIDE", "DIFF", "MISSION", "GAMETYPE", "TIME"}) EXPECT_EQ(Text(name), "") << name;
}

TEST_F(LoadSaveTest, RadarPictureOfTheSummaryShowsTheRadarGadget) {
  Surface* picture = Gfx_CreateSurface("radar", 4, 3);
  ASSERT_NE(picture, nullptr);
  WriteRadarSave(picture);
  WriteSkirmish("zplain.SAV", "Without radar");
  LoadSave_OpenSaveScreen();
  Select(0);
  EXPECT_EQ(G("RADAR").active, 1);
  Select(1);
  EXPECT_EQ(G("RADAR").active, 0);
}

// The selected game's minimap picture is drawn in "RADAR" (220, 20, 64 x 64 in the layout)
// from the gadget's top left, in every frame, since a redraw of the panel paints its
// background over the place; a picture larger than the gadget is cut to it, and a game without
// one leaves the place to the panel's background.
TEST_F(LoadSaveTest, TheRadarGadgetShowsTheMinimapPictureCutToItsSize) {
  // The picture is 6 pixels wider than the gadget and much lower, so the test sees both the cut at
  // the right and the untouched rows below. Its values run from 10 to 71.
  Surface* picture = Gfx_CreateSurface("radar", 70, 3);  // pixel (i, j): 10 + i % 60 + j
  ASSERT_NE(picture, nullptr);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 70; ++i) picture->pixels[size_t(j) * picture->pitch + size_t(i)] = uint8_t(10 + i % 60 + j);
  WriteRadarSave(picture);
  WriteSkirmish("zplain.SAV", "Without radar");
  LoadSave_OpenSaveScreen();
  Select(0);
  const Surface& panel = *Gui()->top->gadgets[0].header.surface;
  auto at = [&panel](int x, int y) { return panel.pixels[size_t(y) * panel.pitch + size_t(x)]; };
  // Around the gadget, as the panel draws itself before any frame: the picture is not there yet.
  constexpr int kLeft = 212, kRight = 300, kTop = 12, kBottom = 86;
  // The area reaches past the gadget on all four sides, so a picture drawn too far or in the wrong
  // place would show as a changed pixel.
  std::vector<uint8_t> before;
  for (int y = kTop; y <= kBottom; ++y)
    for (int x = kLeft; x <= kRight; ++x) before.push_back(at(x, y));
  auto expectAround = [&](bool withPicture) {
    // k counts in the same row by row order in which before was filled, so before[k] is the old
    // value of pixel (x, y).
    for (int y = kTop, k = 0; y <= kBottom; ++y)
      for (int x = kLeft; x <= kRight; ++x, ++k) {
        const bool inPicture = withPicture && x >= 220 && x <= 283 && y >= 20 && y <= 22;
        // The last visible column is x = 283, picture column 63, which gives 10 + 63 % 60 = 13 in
        // the first row.
        const int expected = inPicture ? 10 + (x - 220) % 60 + (y - 20) : before[size_t(k)];
        ASSERT_EQ(at(x, y), expected) << x << "," << y;
      }
  };
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    Gui_ProcessFrame(Gui());
    expectAround(true);
    Gui_RequestRedraw(Gui());  // the next frame repaints the panel first
  }
  // The redraw requested at the end of the loop is still pending, so the next frame repaints the
  // background over the old picture.
  Select(1);
  Gui_ProcessFrame(Gui());
  EXPECT_EQ(G("RADAR").active, 0);
  expectAround(false);
}

// The skirmish line's format comes from the translation table: one with another conversion is
// not used as a format.
TEST_F(LoadSaveTest, SkirmishLineTakesOnlyATranslationWithOneNumber) {
  // The player count is the only argument of the format. A "%s" would take the number for a
  // pointer and a second "%d" would read an argument that was not passed, so both translations
  // give way to the English line.
  const std::string table = demo_->User("translate.vks");
  struct Case {
    const char* translation;
    const char* shown;
  } cases[] = {{"Velkor (%d)", "Velkor (3)"}, {"Raid %s %d", "Skirmish (3 players)"},
               {"Raid %d %d", "Skirmish (3 players)"}};
  WriteSave("skir.SAV", {{"Gametype", 2}, {"Players", 3}}, {{"Description", "Skirmish game"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.translation);
    // The stream is a temporary that closes at the end of this statement, so the table is
    // completely written before it is loaded.
    std::ofstream(table) << VksWriter().Open("Skirmish (%d players)").Set("elvish", c.translation).Close().Text();
    ASSERT_EQ(Vks_LoadTranslations(table.c_str(), "elvish"), 1);
    LoadSave_OpenSaveScreen();
    EXPECT_EQ(Text("GAMETYPE"), c.shown);
    Gui_ClosePanel(Gui());
    // The table has no entry for the language "none", so the translation of this case does not
    // stay behind for the next one.
    Vks_LoadTranslations(table.c_str(), "none");
  }
}

// The typed name serves twice: between "SAVEGAME\" and ".SAV" it makes the file's path, and
// unchanged it becomes the description.
TEST_F(LoadSaveTest, TypedNameSavesTheGameUnderItAndCloses) {
  LoadSave_OpenSaveScreen();
  Gui_SetGadgetText(Gui(), "GAMENAME", "Night raid", 0);
  Activate("LOAD");
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
  EXPECT_EQ(Sound_PlayRecord().lastName, std::string("smlbutton"));
  EXPECT_STREQ(g_gameState->loadSave.savePath, "SAVEGAME\\Night raid.SAV");
  ASSERT_TRUE(UserFile("SAVEGAME/Night raid.SAV"));
  // The summary is opened again from the file, so the checks see what was really written; the bank
  // belongs to the caller and has to be closed.
  OrbaBank* bank = SaveGame_OpenSummary("SAVEGAME\\Night raid.SAV");
  ASSERT_NE(bank, nullptr);
  EXPECT_STREQ(bank->GetString("Description", ""), "Night raid");
  EXPECT_GT(bank->GetInt("Game ID", 0), 0) << "the calendar time";
  SaveGame_Close(bank);
}

// File name and description differ at first, which shows that the typed name picks the file:
// "Harbour" meets Harbour.SAV and replaces it, and the list still has one game, now with the new
// description.
TEST_F(LoadSaveTest, SavingUnderAnExistingNameReplacesThatGame) {
  WriteSkirmish("Harbour.SAV", "Old harbour");
  LoadSave_OpenSaveScreen();
  ASSERT_EQ(G("DELETE").active, 1);
  Select(0);
  EXPECT_EQ(Text("GAMENAME"), "Old harbour");
  Gui_SetGadgetText(Gui(), "GAMENAME", "Harbour", 0);
  // Activating the name input saves just as the "LOAD" button does.
  Activate("GAMENAME");
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
  LoadSave_OpenSaveScreen();
  ASSERT_EQ(G("GAMES").list.itemCount, 1);
  EXPECT_EQ(ListItem(0), "Harbour");
}

// The two rounds differ in what stops the save: "LOAD" is pressed with an empty name, "CANCEL"
// with a usable one. The sound checked after the loop belongs to the cancel, the last round.
TEST_F(LoadSaveTest, EmptyNameSavesNothingAndClosesAndCancelSavesNothing) {
  for (const char* button : {"LOAD", "CANCEL"}) {
    SCOPED_TRACE(button);
    LoadSave_OpenSaveScreen();
    Gui_SetGadgetText(Gui(), "GAMENAME", std::strcmp(button, "CANCEL") == 0 ? "Kept" : "", 0);
    Activate(button);
    EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
    EXPECT_EQ(g_gameState->loadSave.savePath[0], 0);
  }
  EXPECT_EQ(Sound_PlayRecord().lastName, std::string("Previous"));
  EXPECT_FALSE(UserFile("SAVEGAME/Kept.SAV"));
}

// The refusal comes as a message box above the screen, so the first close removes the box and the
// second the screen. The path stays empty throughout.
TEST_F(LoadSaveTest, NameThatIsNotPlainSavesNothingAndKeepsTheScreen) {
  for (const char* name : {"..\\..\\escape", "sub/name", "C:drive"}) {
    SCOPED_TRACE(name);
    LoadSave_OpenSaveScreen();
    Gui_SetGadgetText(Gui(), "GAMENAME", name, 0);
    Activate("LOAD");
    EXPECT_EQ(Message(), "Invalid savegame name");
    Gui_ClosePanel(Gui());
    EXPECT_TRUE(Gui_IsTopPanel(Gui(), "LOADGAME.GUI"));
    EXPECT_EQ(g_gameState->loadSave.savePath[0], 0);
    Gui_ClosePanel(Gui());
  }
  EXPECT_FALSE(std::filesystem::exists(demo_->UserRoot() + "/escape.SAV"));
}

// After "two" is deleted the selection moves to the game that is left, so a second press deletes
// "one". The third press finds no game, and the folder itself must survive it.
TEST_F(LoadSaveTest, DeleteRemovesTheSelectedGameAndDoesNothingOnAnEmptyList) {
  WriteSkirmish("one.SAV", "One");
  WriteSkirmish("two.SAV", "Two");
  LoadSave_OpenSaveScreen();
  Select(1);
  Activate("DELETE");
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "LOADGAME.GUI"));
  EXPECT_EQ(Sound_PlayRecord().lastName, std::string("SmallButton"));
  EXPECT_FALSE(UserFile("SAVEGAME/two.SAV"));
  EXPECT_TRUE(UserFile("SAVEGAME/one.SAV"));
  ASSERT_EQ(G("GAMES").list.itemCount, 1);
  EXPECT_EQ(Text("GAMENAME"), "One") << "the preview follows the new selection";
  Activate("DELETE");
  EXPECT_FALSE(UserFile("SAVEGAME/one.SAV"));
  EXPECT_EQ(G("GAMES").list.itemCount, 0);
  EXPECT_EQ(G("DELETE").active, 1) << "shown until the screen opens again";
  Activate("DELETE");
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "LOADGAME.GUI"));
  EXPECT_TRUE(UserFile("SAVEGAME"));
}

// Only the message box opens: once it is closed, no panel is left.
TEST_F(LoadSaveTest, LoadScreenWithoutGamesTellsSoAndOpensNothing) {
  LoadSave_OpenLoadScreen();
  EXPECT_EQ(Message(), "There are no saved games to choose from");
  Gui_ClosePanel(Gui());
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
}

TEST_F(LoadSaveTest, LoadScreenHidesTheSaveGadgetsAndPauses) {
  WriteSkirmish("one.SAV", "One");
  LoadSave_OpenLoadScreen();
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "LOADGAME.GUI"));
  EXPECT_EQ(G("DELETE").active, 0);
  EXPECT_EQ(G("GAMENAME").active, 0);
  EXPECT_EQ(G("SaveGame").active, 0);
  EXPECT_EQ(G("LoadGame").active, 1);
  EXPECT_EQ(ListItem(0), "One");
  EXPECT_EQ(Text("TIME"), "00:01:00");
  EXPECT_NE(g_gameState->clock.clockFlags & kClockPaused, 0);
}

// Loading does not start the game here. It copies the summary into the settings, sets the flags
// that ask for a start and leaves the mode at the front end.
TEST_F(LoadSaveTest, LoadingASkirmishSetsItUpAndAsksForTheGameStart) {
  WriteSkirmish("skir.SAV", "Skirmish");
  LoadSave_OpenLoadScreen();
  Activate("LOAD");
  GameState& gs = *g_gameState;
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
  EXPECT_EQ(Sound_PlayRecord().lastName, std::string("SMLBUTTON"));
  EXPECT_STREQ(gs.loadSave.savePath, "SAVEGAME\\skir.SAV");
  EXPECT_NE(gs.gameFlags & kGameFlagLoadingSave, 0);
  // The bank stays open after the screen has closed, because the game start still has to read it;
  // until then it belongs to the game state.
  ASSERT_NE(gs.loadSaveBank, nullptr);
  EXPECT_NE(gs.networkFlags & kNetFlagStartRequested, 0);
  EXPECT_EQ(gs.networkFlags & kNetFlagBetweenMissions, 0);
  EXPECT_EQ(gs.gameMode, kModeFrontEnd);
  EXPECT_EQ(Campaign_GetGameType(), kGameTypeSkirmish);
  EXPECT_STREQ(Campaign_GetMissionName(), "greenvale");
  EXPECT_STREQ(skirmish_.mapName, "greenvale");
  EXPECT_EQ(gs.settings.side, 1);
  EXPECT_EQ(gs.settings.difficulty, 1);
  EXPECT_EQ(gs.playerCount, 2);
  EXPECT_STREQ(gs.endGame.campaignProgress, std::string(25, 'U').c_str()) << "no Thumbs";
  // The summary has no entries for the rules or the location, so these are the values used when
  // they are missing.
  EXPECT_EQ(skirmish_.rules.commanderDeath, 1);
  EXPECT_EQ(skirmish_.location, 1);
  EXPECT_EQ(skirmish_.rules.mapping, 1);
  EXPECT_EQ(skirmish_.rules.lineOfSight, 1);
  EXPECT_EQ(skirmish_.rules.losType, 1);
}

// The first text is 2 + 23 = 25 letters and is kept. The others have 24 and 26, and each is
// replaced as a whole by 25 times 'U' rather than filled up or cut.
TEST_F(LoadSaveTest, ThumbsOfExactly25LettersAreKeptAndOthersResetToUnplayed) {
  const std::string won = "WL" + std::string(23, 'U');
  struct Case {
    std::string thumbs, expected;
  } cases[] = {{won, won}, {won.substr(0, 24), std::string(25, 'U')}, {won + "W", std::string(25, 'U')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.thumbs);
    // The field is filled with 'L' beforehand, 25 letters and the ending zero, so that a value
    // left over from before cannot pass for a reset.
    std::memcpy(g_gameState->endGame.campaignProgress, "LLLLLLLLLLLLLLLLLLLLLLLLL", 26);
    WriteSave("t.SAV", {{"Gametype", 2}, {"Players", 2}}, {{"Description", "T"}, {"Mission", "greenvale"}, {"Thumbs", c.thumbs}});
    LoadSave_OpenLoadScreen();
    Activate("GAMES");
    EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
    EXPECT_STREQ(g_gameState->endGame.campaignProgress, c.expected.c_str());
    // Each round leaves an open bank behind; it is closed here, since the next load puts its own
    // in the same field.
    SaveGame_Close(g_gameState->loadSaveBank);
    g_gameState->loadSaveBank = nullptr;
  }
}

// A save made between missions has no game to restore, so unlike a skirmish it closes its bank and
// asks for no start, and the front end goes on to the briefing.
TEST_F(LoadSaveTest, CampaignSavedBetweenMissionsLoadsIntoTheBriefing) {
  WriteSave("camp.SAV", {{"Gametype", 1}, {"Players", 2}, {"Side", 0}, {"BetweenMissions", 1}},
            {{"Description", "Next mission"}, {"Campaign", "demo"}, {"Mission", "Greenvale Landing"}});
  LoadSave_OpenLoadScreen();
  Activate("LOAD");
  GameState& gs = *g_gameState;
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
  EXPECT_EQ(gs.loadSaveBank, nullptr) << "the bank is closed";
  EXPECT_NE(gs.networkFlags & kNetFlagBetweenMissions, 0);
  EXPECT_EQ(gs.networkFlags & kNetFlagStartRequested, 0);
  EXPECT_EQ(gs.gameMode, kModeFrontEnd);
  EXPECT_EQ(gs.frontEnd.mainState, kFrontEndBriefingLoaded);
  EXPECT_EQ(Campaign_GetGameType(), kGameTypeCampaign);
  EXPECT_STREQ(Campaign_GetName(), "demo");
}

// Each case breaks one rule and keeps the rest valid, so a refusal can be traced to that rule.
// With two sides, side 2 is the first one out of range; difficulties run from 0 to 2.
TEST_F(LoadSaveTest, BadSavedGamesAreRefusedAndChangeNothing) {
  struct Case {
    const char* what;
    Ints ints;
    Strings strings;
  } cases[] = {
      {"multiplayer", {{"Gametype", 3}, {"Players", 2}}, {{"Mission", "greenvale"}}},
      {"no game type", {{"Players", 2}}, {{"Mission", "greenvale"}}},
      {"side past the sides", {{"Gametype", 2}, {"Players", 2}, {"Side", 2}}, {{"Mission", "greenvale"}}},
      {"difficulty", {{"Gametype", 2}, {"Players", 2}, {"Difficulty", 3}}, {{"Mission", "greenvale"}}},
      {"eleven players", {{"Gametype", 2}, {"Players", 11}}, {{"Mission", "greenvale"}}},
      {"no mission", {{"Gametype", 2}, {"Players", 2}}, {}},
      {"mission path", {{"Gametype", 2}, {"Players", 2}}, {{"Mission", "..\\greenvale"}}},
      {"campaign path", {{"Gametype", 1}, {"Players", 2}}, {{"Mission", "greenvale"}, {"Campaign", "../demo"}}},
  };
  GameState& gs = *g_gameState;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Strings strings = c.strings;
    // Without a description the list would leave the file out, and the load screen would report
    // that there are no games instead of reaching the checks.
    strings["Description"] = "Bad";
    WriteSave("bad.SAV", c.ints, strings);
    // The side is set to a known value so that a check that fails too late, after the settings
    // were copied, would be noticed.
    gs.settings.side = 0;
    LoadSave_OpenLoadScreen();
    Activate("LOAD");
    EXPECT_EQ(Message(), "Invalid savegame file");
    Gui_ClosePanel(Gui());
    EXPECT_TRUE(Gui_IsTopPanel(Gui(), "LOADGAME.GUI")) << "the screen stays";
    EXPECT_EQ(gs.loadSaveBank, nullptr);
    EXPECT_EQ(gs.networkFlags, 0);
    EXPECT_EQ(gs.gameFlags & kGameFlagLoadingSave, 0);
    EXPECT_EQ(gs.loadSave.savePath[0], 0);
    EXPECT_EQ(gs.settings.side, 0);
    Gui_ClosePanel(Gui());
  }
}

// A refused save is found out before a running game would be ended for it.
TEST_F(LoadSaveTest, BadSaveInARunningGameLeavesTheGameRunning) {
  GameState& gs = *g_gameState;
  WriteSave("bad.SAV", {{"Gametype", 3}, {"Players", 2}}, {{"Description", "Bad"}, {"Mission", "greenvale"}});
  LoadSave_OpenLoadScreen();
  // The running game is only pretended, and only after the screen is open, so the values compared
  // below are the ones that "LOAD" found.
  gs.networkFlags = kNetFlagStartRequested;
  gs.gameMode = kModeInGame;
  Activate("LOAD");
  EXPECT_EQ(Message(), "Invalid savegame file");
  EXPECT_EQ(gs.networkFlags, kNetFlagStartRequested);
  EXPECT_EQ(gs.gameMode, kModeInGame);
  // The pretended game is taken back before TearDown closes the remaining panels.
  gs.gameMode = kModeReset;
}

// The menu's handler has to consume the activation; otherwise Activate would close the load screen
// it has just opened. Cancel then removes only that screen, and the menu below is on top again.
TEST_F(LoadSaveTest, TheSinglePlayerMenuOpensTheLoadScreenAboveItself) {
  WriteSkirmish("one.SAV", "One");
  SpMenu_OpenSinglePlayer();
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "SINGLE.GUI"));
  Activate("LoadGame");
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "LOADGAME.GUI"));
  EXPECT_EQ(ListItem(0), "One");
  Activate("CANCEL");
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "SINGLE.GUI"));
}

// Every field of this summary is valid, so the failure appears only when the map is looked for. By
// then loading is under way, and still no bank, loading flag or start request may remain.
TEST_F(LoadSaveTest, MissionThatDoesNotLoadIsRefusedAfterTheChecks) {
  WriteSave("gone.SAV", {{"Gametype", 2}, {"Players", 2}}, {{"Description", "Gone"}, {"Mission", "nosuchmap"}});
  LoadSave_OpenLoadScreen();
  Activate("LOAD");
  EXPECT_EQ(Message(), "Invalid savegame file");
  EXPECT_EQ(g_gameState->loadSaveBank, nullptr);
  EXPECT_EQ(g_gameState->gameFlags & kGameFlagLoadingSave, 0);
  EXPECT_EQ(g_gameState->networkFlags & kNetFlagStartRequested, 0);
}

TEST_F(LoadSaveTest, TheDemoLayoutHasEveryGadgetTheScreensAskFor) {
  // SetUp has already put its own layout under this name, so the copy must overwrite it, and it
  // has to happen before a screen is opened.
  std::filesystem::copy_file(KELVANE_SOURCE_DIR "/demo/src/guis/LOADGAME.GUI", demo_->Content("guis/LOADGAME.GUI"),
                             std::filesystem::copy_options::overwrite_existing);
  WriteSkirmish("one.SAV", "One");
  LoadSave_OpenSaveScreen();
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "LOADGAME.GUI"));
  EXPECT_EQ(Text("GAMENAME"), "One") << "the first game is previewed";
  Gui_ClosePanel(Gui());
  LoadSave_OpenLoadScreen();
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "LOADGAME.GUI"));
  Select(0);
  EXPECT_EQ(Text("GAMENAME"), "One");
}

}  // namespace
