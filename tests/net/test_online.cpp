/*
 * Tests the bridge to the optional online library: decoding its configuration record, listing and
 * running its links, and showing those links as buttons on the provider screen. The fixture builds
 * a program folder, copies a test library into it as online.so, and steers that library through a
 * control block that also records the calls it gets. The library, the loaded configuration and the
 * translation table outlive a single test, so SetUp and TearDown reset them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/gamestate.h"
#include "foundation/translate.h"
#include "graphics/images.h"
#include "net/connectscreens.h"
#include "net/online.h"
#include "platform/files.h"
#include "platform/library.h"
#include "tests/support/connect_layouts.h"
#include "tests/support/fake_online_control.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/session_fixture.h"
#include "tests/support/tempdir.h"
#include "tests/support/vks_text.h"
#include "ui/gui/access.h"
#include "ui/gui/manager.h"

namespace {

namespace fs = std::filesystem;

// Copies no terminator and cuts the text at the field's width, so a shorter text relies on the
// bytes behind it being zero already.
void PutText(uint8_t* at, const char* text, size_t width) { std::memcpy(at, text, std::min(std::strlen(text), width)); }

TEST(OnlineConfigRecord, FieldsAreReadAtTheirOffsetsAndTextsStopAtTheirWidth) {
  uint8_t b[kOnlineConfigSize] = {};
  const struct {
    size_t offset;
    uint32_t value;
  } ints[] = {{0, 1}, {4, 1}, {12, 6}, {20, 15}, {232, 1}, {236, 300}, {240, 2500}, {244, 1200},
              {248, 3}, {252, 2}, {256, 2}, {260, 5}, {264, 1}, {268, 7}};
  for (const auto& i : ints) Bytes_PutU32(b + i.offset, i.value);
  // Texts that fill their fields with no terminator must not run into the next field.
  PutText(b + 24, "ABCDEFGHIJKLMNOPQRS", 16);
  // The 19 letters before this were cut to 16 and fill bytes 24 to 39, so this name starts right
  // behind them with no zero between.
  PutText(b + 40, "Grimfen", 64);
  PutText(b + 104, "saltmarsh", 64);
  std::memset(b + 168, 'p', 32);
  PutText(b + 200, "Quillon", 32);
  std::memset(b + 272, '7', 64);
  OnlineConfig c;
  Online_DecodeConfig(b, &c);
  EXPECT_EQ(c.connectionType, 1);
  EXPECT_EQ(c.hostGame, 1);
  EXPECT_EQ(c.maxPlayers, 6);
  EXPECT_EQ(c.packetsPerSecond, 15);
  // All 16 characters of the field survive here, while the password and the address below lose
  // their last one to the terminator: 32 bytes give 31 characters and 64 give 63.
  EXPECT_STREQ(c.playerName, "ABCDEFGHIJKLMNOP");
  EXPECT_STREQ(c.gameName, "Grimfen");
  EXPECT_STREQ(c.mapName, "saltmarsh");
  EXPECT_EQ(std::string(c.password), std::string(31, 'p'));
  EXPECT_STREQ(c.nickname, "Quillon");
  EXPECT_EQ(c.lockOptions, 1);
  EXPECT_EQ(c.maxUnits, 300);
  EXPECT_EQ(c.startEnergy, 2500);
  EXPECT_EQ(c.startMetal, 1200);
  EXPECT_EQ(c.commanderRule, 3);
  EXPECT_EQ(c.lineOfSight, 2);
  EXPECT_EQ(c.cheating, 2);
  EXPECT_EQ(c.fixedStart, 5);
  EXPECT_EQ(c.mapping, 1);
  EXPECT_EQ(c.watching, 7);
  EXPECT_EQ(std::string(c.tcpAddress), std::string(63, '7'));
}

// A program folder of its own, holding the test library as "online.so" when asked, and a
// translation table.
class OnlineLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    Fixture_FreshGameState();
    root_ = temp_.File("program");
    fs::create_directories(root_ + "/gamedata");
    Files_SetContentRoot(root_);
    // Drops whatever an earlier test left loaded, so that the library is looked for again under
    // the new content root.
    Online_Unload();
    Online_GetConfig() = {};
    const std::string table = temp_.File("translate.vks");
    std::ofstream(table) << VksWriter()
                                .Open("Ladder")
                                .Set("french", "Classement")
                                .Close()
                                .Open("Tourney")
                                .Set("french", "Un tournoi qui a un nom bien trop long pour un bouton")
                                .Close()
                                .Open("Fault while trying to execute button action.")
                                .Set("french", "Panne")
                                .Close()
                                .Text();
    // The French texts let the tests see that a label or a fault text went through the translator:
    // "Ladder" has to come back as "Classement".
    Vks_LoadTranslations(table.c_str(), "french");
  }
  void TearDown() override {
    Online_Unload();
    // Closed after Online_Unload, so that neither the code under test nor the fixture holds the
    // library when the next test copies its own. The handle is still null in tests that never call
    // Install.
    SharedLib_Close(handle_);
    // Names a file that is never written and a language without entries, so the French texts do
    // not stay for later tests.
    Vks_LoadTranslations(temp_.File("none.vks").c_str(), "none");
    Files_SetContentRoot(".");
  }
  // Installs the test library and returns its controls.
  FakeOnlineControl* Install() {
    fs::copy_file(KELVANE_FAKE_ONLINE, root_ + "/online.so", fs::copy_options::overwrite_existing);
    // The fixture opens the same path as the code under test. The loader keeps one instance per
    // file, so what a test writes to the control block is what Online_ functions meet. The handle
    // also keeps that block valid until TearDown.
    handle_ = SharedLib_Open(root_ + "/online.so");
    EXPECT_NE(handle_, nullptr);
    auto control = reinterpret_cast<FakeOnlineControl* (*)()>(SharedLib_Entry(handle_, "FakeOnline_Control"));
    EXPECT_NE(control, nullptr);
    return control ? control() : nullptr;
  }
  void SetLink(FakeOnlineControl* c, int i, int32_t id, const char* label) {
    // A link record is 36 bytes, a 4-byte identifier and a 32-byte label, so link 2 starts at byte
    // 72. The label is zeroed first because PutText adds no terminator.
    uint8_t* at = c->links + i * 36;
    Bytes_PutU32(at, uint32_t(id));
    std::memset(at + 4, 0, 32);
    PutText(at + 4, label, 32);
  }

  TempDir temp_;
  std::string root_;
  SharedLibrary* handle_ = nullptr;
};

TEST_F(OnlineLibrary, WithoutTheLibraryNothingIsLoadedListedOrRun) {
  EXPECT_EQ(Online_LoadConfig("launch.cfg"), 0);
  EXPECT_EQ(Online_IsConfigLoaded(), 0);
  OnlineLink links[kOnlineLinkCount];
  EXPECT_EQ(Online_GetLinks(links), 0);
  char buffer[64] = {};
  // An answer of 2 means that the link was not run; without a library the buffer is left as an
  // empty text.
  EXPECT_EQ(Online_RunLink(4, buffer, sizeof buffer), 2);
  EXPECT_STREQ(buffer, "");
}

TEST_F(OnlineLibrary, AVersionOfTwoOrLessIsIgnoredEntirely) {
  FakeOnlineControl* c = Install();
  ASSERT_NE(c, nullptr);
  c->version = 2;
  c->linkCount = 1;
  SetLink(c, 0, 4, "Ladder");
  OnlineLink links[kOnlineLinkCount];
  char buffer[64] = {};
  EXPECT_EQ(Online_LoadConfig("launch.cfg"), 0);
  EXPECT_EQ(Online_GetLinks(links), 0);
  EXPECT_EQ(Online_RunLink(4, buffer, sizeof buffer), 2);
  EXPECT_EQ(c->lastRunIdentifier, -1);  // never called
  // Nothing is reloaded here, yet the links appear, so the version is asked for on use and an
  // earlier refusal is not remembered.
  c->version = 3;
  EXPECT_EQ(Online_GetLinks(links), 1);
}

TEST_F(OnlineLibrary, ALoadedConfigurationIsDecodedAndARefusalClearsIt) {
  FakeOnlineControl* c = Install();
  ASSERT_NE(c, nullptr);
  Bytes_PutU32(c->config, 3);
  PutText(c->config + 200, "Quillon", 32);
  c->loadAnswer = 1;
  EXPECT_EQ(Online_LoadConfig("launch.cfg"), 1);
  EXPECT_STREQ(c->lastPath, "launch.cfg");
  EXPECT_EQ(Online_IsConfigLoaded(), 1);
  EXPECT_EQ(Online_GetConfig().connectionType, 3);
  EXPECT_STREQ(Online_GetConfig().nickname, "Quillon");
  // The second load is refused, and the values of the first must go with it; otherwise a caller
  // could act on the settings of the wrong file.
  c->loadAnswer = 0;
  EXPECT_EQ(Online_LoadConfig("other.cfg"), 0);
  EXPECT_EQ(Online_IsConfigLoaded(), 0);
  EXPECT_EQ(Online_GetConfig().connectionType, 0);
  EXPECT_STREQ(Online_GetConfig().nickname, "");
}

TEST_F(OnlineLibrary, LinkLabelsAreTranslatedAndCutAndTheCountIsBounded) {
  FakeOnlineControl* c = Install();
  ASSERT_NE(c, nullptr);
  SetLink(c, 0, 4, "Ladder");
  SetLink(c, 1, -1, "Ladder");  // no link: left as it is
  SetLink(c, 2, 9, "Tourney");
  std::memset(c->links + 3 * 36 + 4, 'x', 32);  // a label without its terminator
  c->linkCount = 40;
  OnlineLink links[kOnlineLinkCount];
  // The library claims 40 links, but the result is held to kOnlineLinkCount, the size of the
  // caller's array.
  ASSERT_EQ(Online_GetLinks(links), kOnlineLinkCount);
  EXPECT_STREQ(links[0].label, "Classement");
  EXPECT_EQ(links[1].identifier, -1);
  EXPECT_STREQ(links[1].label, "Ladder");
  EXPECT_EQ(links[2].identifier, 9);
  // The translation is longer than the label's 32 bytes, so 31 characters and the terminator are
  // kept. The cut is made after translating, not before.
  EXPECT_EQ(std::string(links[2].label), std::string("Un tournoi qui a un nom bien trop long pour un bouton").substr(0, 31));
  EXPECT_EQ(std::string(links[3].label), std::string(31, 'x'));
}

TEST_F(OnlineLibrary, RunningALinkPassesTheAnswerAndTheTranslator) {
  FakeOnlineControl* c = Install();
  ASSERT_NE(c, nullptr);
  char buffer[64] = {};
  // Identifier -1 marks an entry without a link, so the call answers 2 by itself and the library
  // is never asked.
  EXPECT_EQ(Online_RunLink(-1, buffer, sizeof buffer), 2);
  EXPECT_EQ(c->lastRunIdentifier, -1);
  c->runAnswer = 5;
  std::strcpy(c->runMessage, "Try again later");
  EXPECT_EQ(Online_RunLink(7, buffer, sizeof buffer), 5);
  EXPECT_EQ(c->lastRunIdentifier, 7);
  EXPECT_STREQ(buffer, "Try again later");
  // The library is handed the program's translate function, so it can put its own messages into
  // the player's language.
  ASSERT_NE(c->lastTranslate, nullptr);
  EXPECT_STREQ(c->lastTranslate("Ladder"), "Classement");
  c->runAnswer = 0;
  EXPECT_EQ(Online_RunLink(7, buffer, sizeof buffer), 0);
}

TEST_F(OnlineLibrary, AFaultInsideTheLibraryCountsAsNothingOrAFailedAction) {
  FakeOnlineControl* c = Install();
  ASSERT_NE(c, nullptr);
  c->fault = 1;
  c->linkCount = 2;
  EXPECT_EQ(Online_LoadConfig("launch.cfg"), 0);
  OnlineLink links[kOnlineLinkCount];
  EXPECT_EQ(Online_GetLinks(links), 0);
  // Filled with question marks so that the terminator has to come from the call. "Panne" needs six
  // bytes; with four, three letters and the terminator fit.
  char small[4] = {'?', '?', '?', '?'};
  EXPECT_EQ(Online_RunLink(3, small, sizeof small), 2);
  EXPECT_STREQ(small, "Pan");  // the translated fault text, cut to the buffer
}

// The provider screen's link buttons come from the library.
class ProviderLinks : public OnlineLibrary {
 protected:
  void SetUp() override {
    // The base class comes first because it creates root_, which the paths below are built from.
    OnlineLibrary::SetUp();
    fs::create_directories(root_ + "/guis");
    std::ofstream(root_ + "/guis/SELPROV.GUI") << GuiFixture_LayoutText(ConnectLayout_Provider());
    fs::create_directories(root_ + "/bitmaps");
    // A 4 x 4 picture is enough for the screen's background to load; its content does not matter
    // to the tests.
    const std::vector<uint8_t> pixels(16, 0);
    const uint8_t palette[768] = {};
    const std::vector<uint8_t> picture = Pcx_Encode(pixels.data(), 4, 4, 4, palette);
    std::ofstream(root_ + "/bitmaps/selconnect2.PCX", std::ios::binary)
        .write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
    Env_SetDisplaySize(640, 480);
    Gui_Init(Gui());
    Gui_SetGuiFolder(Gui(), "guis");
  }
  void TearDown() override {
    while (Gui()->top) Gui_ClosePanel(Gui());
    DERORUV_uninitmultiplay(&g_gameState->netContext);
    // Comes last, so the panels are closed and the net context is released before the library is
    // unloaded.
    OnlineLibrary::TearDown();
  }
  GuiManager* Gui() { return &g_gameState->gui; }
  FatalTrap trap_;
};

TEST_F(ProviderLinks, EveryLinkGetsAButtonBelowThePreviousOne) {
  FakeOnlineControl* c = Install();
  ASSERT_NE(c, nullptr);
  SetLink(c, 0, 4, "Ladder");
  SetLink(c, 1, -1, "Gone");
  SetLink(c, 2, 9, "Chat");
  c->linkCount = 3;
  NetGui_OpenProviderScreen();
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "SELPROV.GUI"));
  Gadget* g = Gui()->top->gadgets;
  const Gadget& model = g[Gui_FindGadget(g, "SERVICEX")];
  const int first = Gui_FindGadget(g, "SERVICE0"), second = Gui_FindGadget(g, "SERVICE2");
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  // Link 1 has identifier -1 and gets no button. The names keep the link's own number, so the
  // second button is SERVICE2.
  EXPECT_EQ(Gui_FindGadget(g, "SERVICE1"), -1);
  EXPECT_EQ(g[first].ypos, model.ypos);
  // The position counts the buttons made, not the link numbers, so the skipped link leaves no gap.
  // With a model at 100 and a height of 20, the buttons would start at 100 and 120.
  EXPECT_EQ(g[second].ypos, model.ypos + model.height);  // one pixel below the first one's bottom row
  EXPECT_EQ(g[first].active, 1);
  EXPECT_STREQ(g[first].button.text, "Classement");
  EXPECT_STREQ(g[second].button.text, "Chat");

  // A failed action without a message: the screen stays with the "service failed" text.
  c->runAnswer = 1;
  c->runMessage[0] = '\0';
  Gui()->activated = second;
  // The failure text is read from the error stream, so capturing has to start before the handler
  // runs.
  testing::internal::CaptureStderr();
  Gui()->top->handler(Gui());
  const std::string said = testing::internal::GetCapturedStderr();
  // The handler sets this to -1 to keep the panel open; an index left in place would let the
  // caller close it.
  EXPECT_EQ(Gui()->activated, -1);
  EXPECT_EQ(c->lastRunIdentifier, 9);
  // The library gave no message of its own, so the standard text is used with the label of the
  // pressed link, "Chat", put in.
  EXPECT_NE(said.find("The Chat service failed or took\n\ntoo long. Please see the readme\n\nfile for more information."),
            std::string::npos)
      << said;
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "SELPROV.GUI"));
}

}  // namespace
