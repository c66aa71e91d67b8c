/*
 * Checks the panel on which a host limits unit types for a network game while joiners follow. The
 * fixture builds four types and the layouts; Session adds two players and the synchronisation, and
 * Open shows the panel. Sliders, buttons, list files and delivered messages then change limits,
 * and the tests compare the panel's rows, the synchronisation's entries and the shown texts. Rows
 * are sorted by text, so slider numbers are not type numbers: rows 0, 1 and 2 are types 2, 1 and
 * 4.
 */
#include "net/restrictions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/environment.h"
#include "foundation/file.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "foundation/translate.h"
#include "graphics/anm.h"
#include "graphics/surface.h"
#include "net/messages.h"
#include "net/pacing.h"
#include "net/session.h"
#include "net/unittypesync.h"
#include "session/campaign.h"
#include "session/game.h"
#include "session/modes.h"
#include "tests/support/archive_builder.h"
#include "tests/support/demo_folder.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/netgui_layouts.h"
#include "tests/support/picture_builder.h"
#include "tests/support/reporter_fixture.h"
#include "tests/support/session_fixture.h"
#include "tests/support/unit_fixture.h"
#include "ui/frontend_mainmenu.h"
#include "ui/gui/access.h"
#include "ui/gui/manager.h"
#include "ui/options.h"
#include "world/player.h"
#include "world/unittypes.h"

namespace {

// Table order: FENNOK, ARBUS (wacky), ZUTT (not restrictable), MOLVA.
constexpr uint32_t kFennok = 0xF0;
constexpr uint32_t kArbus = 0xA0;
constexpr uint32_t kZutt = 0x20;
constexpr uint32_t kMolva = 0x30;

// Builds a list file: a 4-byte count, then 8 bytes a pair, identity before limit. The second
// pair's identity is thus at byte 12 and its limit at 16. The count is passed apart from the pairs
// so that a test can make the two disagree.
std::vector<uint8_t> ListFile(int32_t n, const std::vector<std::pair<uint32_t, int32_t>>& pairs) {
  std::vector<uint8_t> out(4 + 8 * pairs.size());
  Bytes_PutU32(out.data(), uint32_t(n));
  for (size_t k = 0; k < pairs.size(); ++k) {
    Bytes_PutU32(out.data() + 4 + 8 * k, pairs[k].first);
    Bytes_PutU32(out.data() + 8 + 8 * k, uint32_t(pairs[k].second));
  }
  return out;
}

class Restrictions : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    Game_CreateOffscreen();
    FrontEnd_ResetBackgroundCache();
    WriteLayout("RESTRICT2.GUI", Fixture_RestrictLayout());
    WriteLayout("SAVELIST.GUI", Fixture_RestrictionListLayout());
    WriteLayout("LOADLIST.GUI", Fixture_RestrictionListLayout());
    const FixtureLayout box{0, 0, 300, 100, "", "", "", {GuiFixture_Button("OK", 10, 10, 40, 20, "OK")}};
    WriteLayout("MSGBOX.GUI", box);
    PcxDesc background;
    background.xmax = 639, background.ymax = 479;  // the screen's size, as a background must be
    background.body = PlainPcxBody(std::vector<uint8_t>(640 * 480, 0));
    for (const char* name : {"UnitRestrict5x", "DSaveList", "DLoadList"})
      ASSERT_TRUE(folder_->WriteFile(std::string("bitmaps/") + name + ".PCX", BuildPcxBytes(background)));
    // Type indexes start at 1, so the four names are types 1 to 4 and (*types_)[2] is ARBUS.
    types_ = std::make_unique<FixtureUnitTypes>(std::vector<std::string>{"FENNOK", "ARBUS", "ZUTT", "MOLVA"});
    Describe(1, "Fennok", "Ormek", kFennok, 120, 900);
    Describe(2, "Arbus", "Vespari", kArbus, 55, 300);
    Describe(3, "Zutt", "Ormek", kZutt, 10, 10);
    Describe(4, "Molva", "Ormek", kMolva, 2000, 15000);
    (*types_)[2].flags2 |= kUnitWacky;
    (*types_)[3].flags2 |= kUnitNoRestrict;
    g_gameState->networkFlags |= kNetFlagNetworkGame;
    g_gameState->gameMode = kModeFrontEnd;
    g_sendPacing = 0;
    Net_Outbox().clear();
  }
  // Panels close first because closing the restrictions panel switches types on or off by their
  // rows, which needs both the synchronisation and the types. The types go only after the
  // synchronisation that describes them.
  void TearDown() override {
    while (Gui()->top) Gui_ClosePanel(Gui());
    UnitSync_Destroy();
    types_.reset();
    FrontEnd_FreeBackgrounds();
    Game_FreeOffscreen();
    g_sendPacing = 1;
    Net_Outbox().clear();
    GuiTest::TearDown();
  }
  // The identity goes into fileChecksum; it is the key of the synchronisation's entries and what
  // list files and network messages name a type by. The two costs appear in the row's text.
  void Describe(int i, const char* name, const char* side, uint32_t identity, int metal, int energy) {
    UnitType& t = (*types_)[size_t(i)];
    std::snprintf(t.name, sizeof t.name, "%s", name);
    std::snprintf(t.side, sizeof t.side, "%s", side);
    t.fileChecksum = identity;
    t.contentChecksum = uint32_t(i);
    t.buildcostmetal = float(metal);
    t.buildcostenergy = float(energy);
  }
  // This machine is the host (slot 0) or a joiner (slot 1, the host remote in slot 0), with a
  // synchronisation in which every type is had by all.
  void Session(bool host) {
    Player& h = Fixture_AddPlayer(0, host ? kControllerHuman : kControllerRemote, 10);
    h.info[kNetInfoController] = kNetInfoHuman;
    Player_SetInfoWord(&h, kNetInfoFlags, kNetInfoHostBit);
    Fixture_AddPlayer(1, host ? kControllerRemote : kControllerHuman, 20).info[kNetInfoController] = kNetInfoHuman;
    g_gameState->localPlayer = host ? 0 : 1;
    UnitSync_Create(host);
    // Without this a type could count as missing on some machine, and its slider would be grayed
    // even for the host.
    for (auto& [id, e] : g_gameState->unitTypeSync->entries) e.allHave = 1;
  }
  // Dropping what the opening left pending lets a test start from its own changes. A failed
  // assertion here leaves only this helper, not the calling test.
  void Open(bool host) {
    Session(host);
    NetGui_OpenRestrictions();
    ASSERT_TRUE(Gui_IsTopPanel(Gui(), "RESTRICT2.GUI"));
    g_gameState->unitTypeSync->pending.clear();
  }
  // Returns a copy, so rows taken before a change keep their old limits; with no row table the
  // result is empty.
  std::vector<RestrictionRow> Rows() {
    int n = 0;
    const RestrictionRow* rows = NetGui_GetRestrictionRows(&n);
    return rows ? std::vector<RestrictionRow>(rows, rows + n) : std::vector<RestrictionRow>{};
  }
  // -999 marks a type that is not listed; it lies outside the limits in use, -1 for none and 0 to
  // 100.
  int32_t RowLimit(int typeIndex) {
    for (const RestrictionRow& r : Rows())
      if (r.typeIndex == typeIndex) return r.limit;
    return -999;
  }
  UnitSyncEntry Entry(int typeIndex) {
    UnitSyncEntry e{};
    UnitSync_GetEntry(&(*types_)[size_t(typeIndex)], &e);
    return e;
  }
  Gadget& Named(const std::string& name) { return Top()->gadgets[Gui_FindGadget(Top()->gadgets, name.c_str())]; }
  std::string Text(const std::string& name) {
    char buffer[kGadgetTextLength] = {};
    return Gui_GetGadgetText(Gui(), name.c_str(), buffer) ? buffer : "";
  }
  // Moves slider j to a value as a drag would, its callback included.
  void MoveSlider(int j, int value) {
    const std::string name = "SLIDER" + std::to_string(j);
    Options_SetSliderValue(Gui(), name.c_str(), value);
    Gadget& s = Named(name);
    s.slider.changeCallback(Gui(), s.slider.callbackValue);
  }
  // Gadget 0 is the panel's own header, so a usable index is above 0. After the handler has run,
  // the panel closes unless activated was set below zero, which is how Reset and a refused save
  // stay open.
  void Activate(const char* name) {
    const int index = Gui_FindGadget(Top()->gadgets, name);
    ASSERT_GT(index, 0) << name;
    Gui()->activated = index;
    Top()->handler(Gui());
    if (Gui()->activated >= 0 && Gui()->top) Gui_ClosePanel(Gui());
  }
  // Joins the text of all labels in the box, so a message spread over several still compares as
  // one string. Gadget 0 is the header and its count leaves it out, hence the loop from 1 up to
  // and including count.
  std::string Message() {
    if (!Gui_IsTopPanel(Gui(), "MSGBOX.GUI")) return "";
    std::string text;
    for (int i = 1; i <= Top()->gadgets[0].header.count; ++i)
      if (Top()->gadgets[i].kind == GADGET_LABEL) text += Top()->gadgets[i].label.text;
    return text;
  }
  static bool WriteList(const std::string& name, const std::vector<uint8_t>& bytes) {
    File_CreatePath("SAVEGAME");
    return File_SaveWhole(("SAVEGAME\\" + name).c_str(), bytes.data(), int64_t(bytes.size())) == int64_t(bytes.size());
  }
  // The loaded block belongs to the caller, so it is copied and then freed. A file that cannot be
  // loaded gives an empty vector.
  static std::vector<uint8_t> ReadList(const std::string& name) {
    int64_t length = -1;
    void* block = File_LoadWhole(("SAVEGAME\\" + name).c_str(), &length);
    std::vector<uint8_t> out;
    if (block) out.assign(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + length);
    Mem_Free(block);
    return out;
  }

  FatalTrap trap_;
  // Held by pointer so that TearDown can destroy the types at a chosen point, before the base is
  // torn down.
  std::unique_ptr<FixtureUnitTypes> types_;
};

TEST_F(Restrictions, TheRowsAreTheRestrictableTypesSortedByTheirTexts) {
  UnitSync_Destroy();
  Session(true);
  // Open is not used here because it would show the panel at once; the entry has to be changed
  // between Session and the opening for the row to pick it up.
  g_gameState->unitTypeSync->entries[kMolva].allHave = 0;
  NetGui_OpenRestrictions();
  const std::vector<RestrictionRow> rows = Rows();
  ASSERT_EQ(rows.size(), 3u) << "the norestrict type is not listed";
  EXPECT_STREQ(rows[0].text, "Arbus\rVespari 55M  300E");
  EXPECT_STREQ(rows[1].text, "Fennok\rOrmek 120M  900E");
  EXPECT_STREQ(rows[2].text, "Molva\rOrmek 2000M  15000E");
  EXPECT_EQ(rows[0].typeIndex, 2);
  EXPECT_EQ(rows[0].limit, 0) << "wacky";
  EXPECT_EQ(rows[1].limit, -1) << "no limit, as the shown slider's handler stores it";
  EXPECT_EQ(rows[2].allHave, 0);
  const uint8_t* flags = NetGui_GetRestrictionFlags();
  EXPECT_EQ(flags[0], kRowLimitZero);
  EXPECT_EQ(flags[1], 0);
  EXPECT_EQ(flags[2], kRowNotAllHave);
  // The description list holds the texts one after the other.
  const Gadget& desc = Named("DESCLIST");
  EXPECT_EQ(desc.list.itemCount, 3);
  EXPECT_EQ(desc.list.itemheight, 32);
  EXPECT_STREQ(desc.list.items, rows[0].text);
  // The texts lie end to end, each with its zero byte, so the second starts one past the first
  // one's length.
  EXPECT_STREQ(desc.list.items + std::strlen(rows[0].text) + 1, rows[1].text);
  EXPECT_EQ(Named("PICLIST").list.itemCount, 3);
  EXPECT_EQ(Text("ENERGYTEXT"), "300");
  EXPECT_EQ(Text("METALTEXT"), "55");
  // The sliders show their rows; those past the last row are hidden; a type not everybody
  // has cannot be set.
  EXPECT_EQ(Text("COUNT0"), "0");
  EXPECT_EQ(Text("COUNT1"), "No Limit");
  EXPECT_EQ(Options_GetSliderValue(Gui(), "SLIDER1"), kSliderNoLimit);
  EXPECT_EQ(Named("SLIDER0").slider.sliderGrayed, 0);
  EXPECT_NE(Named("SLIDER2").slider.sliderGrayed, 0);
  EXPECT_EQ(Named("SLIDER3").active, 0);
  EXPECT_EQ(Named("COUNT11").active, 0);
  EXPECT_EQ(Named("Reset").button.grayed & 1, 0);
  EXPECT_EQ(Entry(4).limit, -1) << "showing the sliders changes no limit";
  EXPECT_TRUE(Net_Outbox().empty());
}

// A slider runs from 0 to 101, and 101 means no limit, stored as -1 in both the row and the entry.
// The order of the cases matters: going from 0 to 37 shows that the zero flag is taken off again.
TEST_F(Restrictions, TheSliderSetsTheLimitAndTellsTheSynchronisation) {
  Open(true);
  struct Case {
    int value;
    int32_t row, sync;
    const char* text;
    uint8_t flags;
  } const cases[] = {{101, -1, -1, "No Limit", 0}, {100, 100, 100, "100", 0}, {0, 0, 0, "0", kRowLimitZero},
                     {37, 37, 37, "37", 0}};
  for (const Case& c : cases) {
    MoveSlider(1, c.value);  // the row of FENNOK
    EXPECT_EQ(RowLimit(1), c.row) << c.value;
    EXPECT_EQ(Entry(1).limit, c.sync) << c.value;
    EXPECT_EQ(Text("COUNT1"), c.text);
    EXPECT_EQ(NetGui_GetRestrictionFlags()[1], c.flags);
  }
}

// Reset does not return to the opening state: MOLVA goes from 0 to 100, not to no limit. Cancel
// does, undoing the Reset and the slider move after it, so ARBUS falls from 60 to 0. The close
// that follows still sets the switches, from the restored rows.
TEST_F(Restrictions, ResetGivesAHundredOrZeroForWackyTypesAndCancelRestoresTheOpening) {
  Open(true);
  MoveSlider(2, 0);  // MOLVA off
  Activate("Reset");
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "RESTRICT2.GUI")) << "the panel stays";
  EXPECT_EQ(RowLimit(1), 100);
  EXPECT_EQ(RowLimit(2), 0);
  EXPECT_EQ(RowLimit(4), 100);
  EXPECT_EQ(Entry(1).limit, 100);
  EXPECT_EQ(Text("COUNT1"), "100");
  MoveSlider(0, 60);  // ARBUS up
  Activate("Cancel");
  EXPECT_FALSE(Gui_IsTopPanel(Gui(), "RESTRICT2.GUI"));
  EXPECT_EQ(Entry(1).limit, -1) << "no limit, as at the opening";
  EXPECT_EQ(Entry(2).limit, 0);
  EXPECT_EQ(Entry(4).limit, -1);
  EXPECT_EQ(Entry(2).enabled, 0) << "closing switches the types by their rows";
  EXPECT_EQ(Entry(1).enabled, 1);
  EXPECT_EQ(NetGui_GetRestrictionFlags(), nullptr);
}

// On closing, a row at 0 turns its type off and another limit leaves it on, so FENNOK at 0 ends
// disabled while MOLVA without a limit stays enabled.
TEST_F(Restrictions, ClosingWithOkSwitchesOffTheTypesAtZero) {
  Open(true);
  MoveSlider(1, 0);
  Activate("OK");
  EXPECT_EQ(Entry(1).enabled, 0);
  EXPECT_EQ(Entry(1).limit, 0);
  EXPECT_EQ(Entry(4).enabled, 1);
  EXPECT_EQ(Entry(2).enabled, 0) << "wacky, still at 0";
}

TEST_F(Restrictions, AJoinerSeesEverythingGrayedAndFollowsTheHost) {
  Open(false);
  for (int j = 0; j < 3; ++j) EXPECT_NE(Named("SLIDER" + std::to_string(j)).slider.sliderGrayed, 0) << j;
  for (const char* b : {"Load", "Save", "Reset"}) EXPECT_EQ(Named(b).button.grayed & 1, 1) << b;
  // The host sets MOLVA to 12 and switches FENNOK off.
  for (const auto& [id, word] : {std::pair<uint32_t, uint32_t>{kMolva, 0x000c0101}, {kFennok, 0x00050100}}) {
    std::vector<uint8_t> m(kUnitSyncPacketSize, 0);
    m[0] = kMsgUnitSync;
    m[1] = kUnitSyncEntry;
    Bytes_PutU32(m.data() + 6, id);
    // The upper 16 bits carry the limit: 0x000c0101 holds 12 and 0x00050100 holds 5. The lowest
    // byte is the switch, 1 for MOLVA and 0 for FENNOK, so a type can be off while its limit is
    // not zero.
    Bytes_PutU32(m.data() + 10, word);
    // 10 is the host's player id and 20 this machine's, as Session gave them out.
    Net_DeliverTo(10, 20, m.data(), int(m.size()));
  }
  Net_ProcessMessages();
  EXPECT_EQ(RowLimit(4), -1) << "not yet taken";
  NetGui_RestrictionsFrame();
  EXPECT_EQ(RowLimit(4), 12);
  EXPECT_EQ(Text("COUNT2"), "12");
  EXPECT_EQ(RowLimit(1), 5);
  EXPECT_EQ(Text("COUNT1"), "5");
  EXPECT_TRUE(Net_Outbox().empty()) << "a joiner sends no entries";
  Activate("OK");
  // The row's limit is 5, so a host's closing would have switched the type on; a joiner must leave
  // the host's choice alone.
  EXPECT_EQ(Entry(1).enabled, 0) << "the host's switch, untouched by the joiner's closing";
}

TEST_F(Restrictions, PicturesArriveOneRowEveryTwoTimerUnits) {
  PcxDesc pcx;
  pcx.xmax = 3, pcx.ymax = 1;  // 4 x 2
  pcx.body = PlainPcxBody({1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_TRUE(folder_->WriteFile("unitpics/ARBUS.PCX", BuildPcxBytes(pcx)));
  Open(true);
  // The pointer is kept across the frames below, so the picture array has to stay in place while
  // the panel is open.
  const AnmFrame* frames = Named("PICLIST").list.rows.frames;
  EXPECT_EQ(frames[0].height, 0) << "filled later";
  FakeClock_AdvanceUnits(1);
  NetGui_RestrictionsFrame();
  EXPECT_EQ(frames[0].width, 4);
  EXPECT_EQ(frames[0].height, 2);
  EXPECT_EQ(frames[0].transparent, 9);
  ASSERT_NE(frames[0].pixels, nullptr);
  EXPECT_EQ(frames[0].pixels[5], 6);
  NetGui_RestrictionsFrame();
  EXPECT_EQ(frames[1].height, 0) << "the next picture waits";
  // More than two units must pass after a picture before the next one: with 2 the row still waits,
  // and the third lets it in.
  FakeClock_AdvanceUnits(2);
  NetGui_RestrictionsFrame();
  EXPECT_EQ(frames[1].height, 0) << "two units are not yet past";
  FakeClock_AdvanceUnits(1);
  NetGui_RestrictionsFrame();
  EXPECT_EQ(frames[1].width, 64) << "no picture: an empty row as wide as the list";
  EXPECT_EQ(frames[1].height, 32);
  EXPECT_EQ(frames[1].pixels, nullptr);
  // The next frame draws the list: the 4 x 2 picture stretched over the first row, 60 x 32
  // pixels from (12, 32) of the panel, each of its pixels 15 wide and 16 high.
  Frame();
  // Samples one pixel inside each enlarged cell, at (13 + 15k, 33 + 16r). For r = 1 and k = 2 that
  // is (43, 49), which must hold 4 + 2 + 1 = 7.
  const Surface* s = Top()->gadgets[0].header.surface;
  for (int r = 0; r < 2; ++r)
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(s->pixels[size_t(33 + 16 * r) * s->pitch + size_t(13 + 15 * k)], 4 * r + k + 1) << r << " " << k;
}

// The expected order is FENNOK, ARBUS, MOLVA, which is neither the order of the rows nor that of
// the identities, so it can only come from the type table. ZUTT is left out, since it cannot be
// restricted, and no limit is written as -1, not as the slider's 101.
TEST_F(Restrictions, AListFileHoldsTheTypesInTableOrder) {
  Open(true);
  MoveSlider(1, 44);  // FENNOK
  MoveSlider(2, 101);  // MOLVA no limit
  ASSERT_EQ(NetGui_WriteRestrictionFile("SAVEGAME\\mine.LST"), 1);
  EXPECT_EQ(ReadList("mine.LST"),
            ListFile(3, {{kFennok, 44}, {kArbus, 0}, {kMolva, -1}}));
  // Read back over other limits.
  Activate("Reset");
  ASSERT_EQ(NetGui_ReadRestrictionFile("SAVEGAME\\mine.LST"), 1);
  EXPECT_EQ(RowLimit(1), 44);
  EXPECT_EQ(RowLimit(2), 0);
  EXPECT_EQ(RowLimit(4), -1);
  EXPECT_EQ(Entry(4).limit, -1);
}

// Bad pairs are passed over and the rest still counts; only a file too short for its count, or a
// missing one, returns 0. Reading ends at the count or at the end of the data, whichever comes
// first, and a pair cut off in its limit changes nothing.
TEST_F(Restrictions, ReadingAListSkipsWhatItCannotUse) {
  Open(true);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int result;
    int32_t fennok, molva;
  } const cases[] = {
      {"unknown identity skipped", ListFile(2, {{0x999, 5}, {kMolva, 7}}), 1, kSliderNoLimit, 7},
      {"101 is no limit", ListFile(1, {{kFennok, 101}}), 1, 101, kSliderNoLimit},
      {"out of range skipped", ListFile(3, {{kFennok, 102}, {kFennok, -2}, {kMolva, 3}}), 1, kSliderNoLimit, 3},
      {"stops at the end", ListFile(5, {{kFennok, 8}}), 1, 8, kSliderNoLimit},
      {"count before the pairs", ListFile(1, {{kFennok, 8}, {kMolva, 9}}), 1, 8, kSliderNoLimit},
      {"negative count reads nothing", ListFile(-4, {{kFennok, 8}}), 1, kSliderNoLimit, kSliderNoLimit},
      {"half a pair", {1, 0, 0, 0, 0xF0, 0, 0, 0, 5}, 1, kSliderNoLimit, kSliderNoLimit},
      {"no count", {1, 0}, 0, kSliderNoLimit, kSliderNoLimit},
  };
  for (const Case& c : cases) {
    // Puts every row at no limit first, so a skipped pair shows as 101 and nothing carries over
    // from the case before.
    for (int j = 0; j < 3; ++j) MoveSlider(j, 101);
    ASSERT_TRUE(WriteList("case.LST", c.bytes));
    EXPECT_EQ(NetGui_ReadRestrictionFile("SAVEGAME\\case.LST"), c.result) << c.what;
    // Maps the stored -1 to the slider's 101, the form in which the cases state no limit.
    EXPECT_EQ(RowLimit(1) == -1 ? kSliderNoLimit : RowLimit(1), c.fennok) << c.what;
    EXPECT_EQ(RowLimit(4) == -1 ? kSliderNoLimit : RowLimit(4), c.molva) << c.what;
  }
  EXPECT_EQ(NetGui_ReadRestrictionFile("SAVEGAME\\missing.LST"), 0);
}

// The button named LOAD confirms in the save panel as well. A name that leads out of the folder is
// refused and the panel stays for another try, while a name with a blank in it is accepted.
TEST_F(Restrictions, TheSaveListWritesUnderATypedPlainName) {
  Open(true);
  ASSERT_TRUE(WriteList("older.LST", ListFile(0, {})));
  Activate("Save");
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "SAVELIST.GUI"));
  EXPECT_EQ(Text("TITLE"), "Save Game");
  EXPECT_EQ(Text("GAMENAME"), "older") << "the selected name, without its extension";
  EXPECT_EQ(Named("LoadGame").active, 0);
  Gui_SetGadgetText(Gui(), "GAMENAME", "..\\outside", 0);
  Activate("LOAD");
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "SAVELIST.GUI")) << "refused, the panel stays";
  Gui_SetGadgetText(Gui(), "GAMENAME", "tanks only", 0);
  Activate("LOAD");
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "RESTRICT2.GUI"));
  EXPECT_EQ(ReadList("tanks only.LST"),
            ListFile(3, {{kFennok, -1}, {kArbus, 0}, {kMolva, -1}}));
  // Deleting the selected list rebuilds the list.
  Activate("Save");
  EXPECT_EQ(Named("GAMES").list.itemCount, 2);
  // Entry 0 is "older", as the name left after the deletion shows.
  Gui_GetListBox(Top()->gadgets, "GAMES")->list.selected = 0;
  Activate("DELETE");
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "SAVELIST.GUI"));
  EXPECT_EQ(Named("GAMES").list.itemCount, 1);
  EXPECT_STREQ(Named("GAMES").list.items, "tanks only");
  Activate("CANCEL");
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "RESTRICT2.GUI"));
}

// The files are looked up at each press of Load: with none there a message box opens instead of
// the list, and a file written afterwards is offered next time. Loaded limits are in the entries
// at once; the count texts are checked only after the next frame.
TEST_F(Restrictions, TheLoadListReadsTheChosenFileAndTheSlidersFollow) {
  Open(true);
  Activate("Load");
  EXPECT_EQ(Message(), "There are no saved lists to choose from");
  // The box lies on top of the restrictions panel and has to go before Load can be pressed again.
  Gui_ClosePanel(Gui());
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "RESTRICT2.GUI"));
  ASSERT_TRUE(WriteList("alpha.LST", ListFile(2, {{kFennok, 9}, {kMolva, 0}})));
  Activate("Load");
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "LOADLIST.GUI"));
  EXPECT_EQ(Named("GAMENAME").active, 0);
  EXPECT_STREQ(Named("GAMES").list.items, "alpha");
  Activate("LOAD");
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "RESTRICT2.GUI"));
  EXPECT_EQ(RowLimit(1), 9);
  EXPECT_EQ(Entry(1).limit, 9);
  EXPECT_EQ(Entry(4).limit, 0) << "every loaded limit reaches the synchronisation";
  NetGui_RestrictionsFrame();
  EXPECT_EQ(Text("COUNT1"), "9");
  EXPECT_EQ(Text("COUNT2"), "0");
}

}  // namespace

namespace {

// The demo data's layouts and backgrounds serve the screens.
TEST(RestrictionsDemo, TheDemoScreensOpen) {
  // A plain test without the fixture, so it does by hand what it needs. The game state comes first
  // because the panel manager used below is a part of it.
  Fixture_FreshGameState();
  FatalTrap trap;
  DemoDataFolder demo;
  Env_SetDisplaySize(640, 480);
  Game_CreateOffscreen();
  GuiManager* gui = &g_gameState->gui;
  Gui_Init(gui);
  Gui_SetGuiFolder(gui, "guis");
  FrontEnd_ResetBackgroundCache();
  {
    // The types live in this inner block, so panels and synchronisation have to be gone before it
    // ends. Only two types exist here, and the identity kFennok is given to DEMOTANK.
    FixtureUnitTypes types({"DEMOTANK", "MOLVA"});  // the first a demo unit type
    types[1].fileChecksum = kFennok;
    types[2].fileChecksum = kMolva;
    Player& host = Fixture_AddPlayer(0, kControllerHuman, 10);
    Player_SetInfoWord(&host, kNetInfoFlags, kNetInfoHostBit);
    UnitSync_Create(1);
    NetGui_OpenRestrictions();
    ASSERT_TRUE(Gui_IsTopPanel(gui, "RESTRICT2.GUI"));
    int rows = 0;
    NetGui_GetRestrictionRows(&rows);
    EXPECT_EQ(rows, 2);
    // The demo's own picture of the first row's type comes into the picture list: 96 x 48, on
    // the colour that the list leaves out.
    FakeClock_Install();
    FakeClock_AdvanceUnits(1);
    NetGui_RestrictionsFrame();
    FakeClock_Remove();
    // Row 0 must be DEMOTANK, type 1, or the picture checked below would belong to another type.
    ASSERT_EQ(NetGui_GetRestrictionRows(&rows)[0].typeIndex, 1);
    const AnmFrame& first = Gui_GetListBox(gui->top->gadgets, "PICLIST")->list.rows.frames[0];
    EXPECT_EQ(first.width, 96);
    EXPECT_EQ(first.height, 48);
    EXPECT_EQ(first.transparent, 9);
    ASSERT_NE(first.pixels, nullptr);
    EXPECT_EQ(first.pixels[0], 9);
    NetGui_OpenSaveList();
    EXPECT_TRUE(Gui_IsTopPanel(gui, "SAVELIST.GUI"));
    while (gui->top) Gui_ClosePanel(gui);
    FakeReporterScope reporter({"Ladder"});
    Campaign_Create(kGameTypeMultiplayer);
    EXPECT_EQ(NetGui_StartScoreReporting(), 1);
    EXPECT_TRUE(Gui_IsTopPanel(gui, "REPORT.GUI"));
    while (gui->top) Gui_ClosePanel(gui);
    Campaign_Create(kGameTypeNone);
    UnitSync_Destroy();
  }
  FrontEnd_FreeBackgrounds();
  Game_FreeOffscreen();
}

}  // namespace
