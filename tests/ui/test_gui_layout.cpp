/*
 * Reads GUI layout text into an array of Gadget records, writes such records back as text, and
 * checks both directions. A test puts a file in the content folder with Layout or Content, calls
 * Read and looks at records_, where index 0 is the header and the gadgets follow from 1 in file
 * order. The writing tests compare the exact text, the backup file and a full round trip. The two
 * calls report success differently: Gui_ReadLayout returns 1 and Gui_SaveLayout returns 0. Saved
 * files go to the user folder, not to the content folder.
 */
#include "ui/gui/layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "foundation/translate.h"
#include "tests/support/data_folder.h"
#include "tests/support/gui_layout_fixture.h"
#include "tests/support/vks_text.h"
#include "ui/gui/records.h"

namespace {

class GuiLayout : public DataFolderTest {
 protected:
  void Layout(const std::string& name, const std::vector<GuiBlockDesc>& blocks) {
    Content("guis/" + name, Fixture_Text(Fixture_GuiLayout(blocks)));
  }
  // Reads into a cleared array of 200 records.
  int Read(const char* path) {
    // One record is for the header and kGuiMaxGadgets (199) are for gadgets. Assigning afresh also
    // wipes what an earlier Read left, so a block that was not read shows up as a cleared record.
    records_.assign(kGuiMaxGadgets + 1, Gadget{});
    return Gui_ReadLayout(records_.data(), path);
  }
  std::vector<Gadget> records_;
};

GuiBlockDesc Header() { return Fixture_GuiHeader("PANEL", 10, 20, 300, 200); }

TEST_F(GuiLayout, BlocksAreTakenInFileOrderWhateverTheirNames) {
  // The block numbered 3 stands first in the file and so becomes record 1, while the block
  // numbered 1 becomes record 2.
  Layout("ORDER.GUI", {Header(), Fixture_GuiGadget(3, GADGET_BUTTON, "THIRD", 5, 6, 70, 20),
                       Fixture_GuiGadget(1, GADGET_LABEL, "FIRST", 7, 8, 40, 15)});
  // The path differs from the file on disk in case and in its separator, and the reader has to
  // find it all the same.
  ASSERT_EQ(Read("guis\\order.gui"), 1);
  EXPECT_EQ(records_[0].header.count, 2);
  EXPECT_EQ(records_[0].xpos, 10);
  EXPECT_EQ(records_[0].ypos, 20);
  EXPECT_EQ(records_[0].width, 300);
  EXPECT_EQ(records_[0].height, 200);
  EXPECT_STREQ(records_[1].name, "THIRD");
  EXPECT_EQ(records_[1].kind, GADGET_BUTTON);
  EXPECT_EQ(records_[1].xpos, 5);
  EXPECT_STREQ(records_[2].name, "FIRST");
  EXPECT_EQ(records_[2].kind, GADGET_LABEL);
}

TEST_F(GuiLayout, TheGadgetCountIsTheBlocksReadLessOne) {
  GuiBlockDesc header = Header();
  // The file claims 5 gadgets, but three blocks are read, and less the header that gives 2. The
  // key does not decide the count.
  header.keys = {{"totalgadgets", "5"}};
  Layout("COUNT.GUI", {header, Fixture_GuiGadget(1, GADGET_BUTTON, "A", 0, 0, 1, 1),
                       Fixture_GuiGadget(2, GADGET_BUTTON, "B", 0, 0, 1, 1)});
  ASSERT_EQ(Read("guis\\count"), 1);  // no extension: "GUI" is added
  EXPECT_EQ(records_[0].header.count, 2);
}

TEST_F(GuiLayout, TheExtensionIsReplacedByGui) {
  Layout("EXT.GUI", {Header()});
  // Only EXT.GUI exists, so this read can succeed only if .txt is replaced. A header without
  // gadgets is a valid layout with a count of 0.
  ASSERT_EQ(Read("guis\\ext.txt"), 1);
  EXPECT_EQ(records_[0].header.count, 0);
  EXPECT_STREQ(records_[0].name, "PANEL");
}

TEST_F(GuiLayout, HeaderKeysAndVersion) {
  GuiBlockDesc header = Header();
  // The value has 21 characters and is cut to 15. EXPECT_STREQ also relies on the cut text still
  // ending in a terminator.
  header.keys = {{"panel", "PanelArtOfTwentyChars"},
                 {"crdefault", "OKAY"},
                 {"escdefault", "CANCEL"},
                 {"defaultfocus", "NAMEBOX"}};
  header.version = {{"major", "3"}, {"minor", "258"}, {"revision", "7"}};
  Layout("HEAD.GUI", {header});
  ASSERT_EQ(Read("guis\\head.gui"), 1);
  const GadgetHeaderPart& h = records_[0].header;
  EXPECT_STREQ(h.panel, "PanelArtOfTwent");  // 15 characters
  EXPECT_STREQ(h.crdefault, "OKAY");
  EXPECT_STREQ(h.escdefault, "CANCEL");
  EXPECT_STREQ(h.defaultfocus, "NAMEBOX");
  EXPECT_EQ(h.major, 3);
  EXPECT_EQ(h.minor, 2);  // 258 in 8 bits
  EXPECT_EQ(h.revision, 7);
}

TEST_F(GuiLayout, CommonKeysAreCutToTheirWidths) {
  GuiBlockDesc b = Fixture_GuiGadget(1, GADGET_HOTAREA, "ANAMEOFTWENTYCHARSXY", -3, 70000, 5, 6);
  // These keys go after the ones the fixture already wrote, so name and position stay in place.
  // Several values are too big for their fields and keep only the low bits: 261 is 256 + 5 and
  // gives 5 in 8 bits, and 65537 is 65536 + 1 and gives 1 in 16. The value 3 of anmfile is binary
  // 11, of which only the lowest bit is kept.
  b.common.insert(b.common.end(), {{"assoc", "261"},
                                   {"attribs", "-2147483648"},
                                   {"colorf", "65537"},
                                   {"colorb", "-1"},
                                   {"texturenumber", "4"},
                                   {"fontnumber", "2"},
                                   {"commonattribs", "9"},
                                   {"help", std::string(140, 'h')},
                                   {"anmfile", "3"}});
  b.keys = {{"hotornot", "1"}};
  Layout("COMMON.GUI", {Header(), b});
  ASSERT_EQ(Read("guis\\common.gui"), 1);
  const Gadget& g = records_[1];
  EXPECT_STREQ(g.name, "ANAMEOFTWENTYCH");
  EXPECT_EQ(g.assoc, 5);
  EXPECT_EQ(g.xpos, -3);
  // The value wraps and is not clamped: 70000 - 65536 = 4464.
  EXPECT_EQ(g.ypos, int16_t(70000 - 65536));
  // The file holds attribs as a signed number, so the top bit alone is written as -2147483648.
  EXPECT_EQ(g.attribs, 0x80000000u);
  EXPECT_EQ(g.colorf, 1u);       // low 16 bits
  EXPECT_EQ(g.colorb, 0xFFFFu);  // low 16 bits of -1
  EXPECT_EQ(g.texturenumber, 4);
  EXPECT_EQ(g.fontnumber, 2);
  EXPECT_EQ(g.active, 1);
  EXPECT_EQ(g.commonattribs, 9);
  // Long texts are cut, not refused: 127 of the 140 characters remain.
  EXPECT_EQ(std::string(g.help), std::string(127, 'h'));
  EXPECT_EQ(g.gadgetFlags, 1);  // bit 0 only
  EXPECT_EQ(g.hot.hotFlags, 1);
}

TEST_F(GuiLayout, ABlockWithoutCommonLeavesItsRecordCleared) {
  GuiBlockDesc bare = Fixture_GuiGadget(1, GADGET_BUTTON, "LOST", 1, 2, 3, 4, {{"text", "Hello"}});
  // Kind, name and position come from the COMMON block, so without it the reader has nothing to
  // fill in, and the button's own text key does not help.
  bare.hasCommon = false;
  Layout("BARE.GUI", {Header(), bare, Fixture_GuiGadget(2, GADGET_LABEL, "KEPT", 0, 0, 9, 9)});
  ASSERT_EQ(Read("guis\\bare.gui"), 1);
  EXPECT_EQ(records_[0].header.count, 2);
  // GADGET_HEADER is also the kind of a cleared record, so the kind alone does not show that a
  // record is the header. The lost block still uses up index 1 and is counted, which keeps KEPT at
  // 2.
  EXPECT_EQ(records_[1].kind, GADGET_HEADER);
  EXPECT_STREQ(records_[1].name, "");
  EXPECT_EQ(records_[1].width, 0);
  EXPECT_STREQ(records_[2].name, "KEPT");
}

// Each kind's own keys, with the conversions the format asks for.
TEST_F(GuiLayout, KindKeysAndTheirConversions) {
  Layout("KINDS.GUI",
         {Header(),
          Fixture_GuiGadget(1, GADGET_BUTTON, "LETTER", 0, 0, 1, 1,
                            {{"quickkey", "x"}, {"status", "1"}, {"grayedout", "3"}, {"stages", "2"}, {"text", "Off|On"}}),
          Fixture_GuiGadget(2, GADGET_BUTTON, "CODE", 0, 0, 1, 1, {{"quickkey", "88"}}),
          Fixture_GuiGadget(3, GADGET_TEXTINPUT, "LONG", 0, 0, 1, 1, {{"maxchars", "300"}, {"text", "abc"}}),
          Fixture_GuiGadget(4, GADGET_TEXTINPUT, "NEGATIVE", 0, 0, 1, 1, {{"maxchars", "-5"}}),
          Fixture_GuiGadget(5, GADGET_LISTBOX, "LIST", 0, 0, 1, 1, {{"itemheight", "14"}}),
          Fixture_GuiGadget(6, GADGET_SLIDER, "SLIDE", 0, 0, 1, 1,
                            {{"range", "20"}, {"thick", "3"}, {"knobpos", "4"}, {"knobsize", "12"}, {"text", "Vol"}}),
          Fixture_GuiGadget(7, GADGET_LABEL, "LABEL", 0, 0, 1, 1,
                            {{"text", "Name"}, {"link", "ALINKNAMEOFTWENTYXX"}}),
          Fixture_GuiGadget(8, GADGET_FONT, "FONT", 0, 0, 1, 1, {{"filename", std::string(40, 'f')}}),
          Fixture_GuiGadget(9, GADGET_PICTURE, "PIC", 0, 0, 1, 1, {{"filename", "map.pcx"}}),
          Fixture_GuiGadget(10, GADGET_PLACEHOLDER, "HOLD", 0, 0, 1, 1, {{"nuttin", "-77"}})});
  ASSERT_EQ(Read("guis\\kinds.gui"), 1);
  ASSERT_EQ(records_[0].header.count, 10);
  const GadgetButtonPart& letter = records_[1].button;
  EXPECT_EQ(letter.quickKey, 'x');
  EXPECT_EQ(letter.status, 1);
  // The file says 3, but the field ends up as a plain 1.
  EXPECT_EQ(letter.grayed, 1);
  EXPECT_EQ(letter.stages, 2);
  EXPECT_STREQ(letter.text, "Off|On");  // split into stage texts only when the panel is built
  // A letter such as x stands for itself, while 88 is read as a character code, that of X.
  EXPECT_EQ(records_[2].button.quickKey, 'X');
  // Unlike the common numbers, maxchars is clamped to the range 0 to 128: 300 becomes 128, and -5
  // in the next input becomes 0.
  EXPECT_EQ(records_[3].input.maxchars, 128);
  EXPECT_STREQ(records_[3].input.text, "abc");
  EXPECT_EQ(records_[4].input.maxchars, 0);
  EXPECT_EQ(records_[5].list.itemheight, 14);
  const GadgetSliderPart& s = records_[6].slider;
  EXPECT_EQ(s.range, 20);
  EXPECT_EQ(s.thick, 3);
  EXPECT_EQ(s.knobpos, 4);
  EXPECT_EQ(s.knobsize, 12);
  EXPECT_STREQ(s.text, "Vol");
  EXPECT_STREQ(records_[7].label.text, "Name");
  EXPECT_STREQ(records_[7].label.link, "ALINKNAMEOFTWEN");
  // File names have a longer limit than gadget names and links: 31 characters are kept here,
  // against 15 for the link above.
  EXPECT_EQ(std::string(records_[8].font.filename), std::string(31, 'f'));
  EXPECT_STREQ(records_[9].picture.filename, "map.pcx");
  EXPECT_EQ(records_[10].placeholder.nuttin, -77);
}

TEST_F(GuiLayout, TextsPassThroughTheTranslationTable) {
  const std::string table = dir_.Path() + "/translate.vks";
  // The stream is a temporary that is destroyed at the end of this statement. That flushes and
  // closes the file before the table is loaded from it.
  std::ofstream(table) << VksWriter().Open("Start").Set("elvish", "Esta").Close().Open("Press here").Set("elvish", "Nira").Close().Text();
  ASSERT_EQ(Vks_LoadTranslations(table.c_str(), "elvish"), 1);
  // Name and text are the same word on purpose, so the test can show that the text is translated
  // and the name is not.
  GuiBlockDesc button = Fixture_GuiGadget(1, GADGET_BUTTON, "Start", 0, 0, 1, 1, {{"text", "Start"}});
  button.common.push_back({"help", "Press here"});
  Layout("WORDS.GUI", {Header(), button, Fixture_GuiGadget(2, GADGET_LABEL, "L", 0, 0, 1, 1, {{"text", "Other"}})});
  ASSERT_EQ(Read("guis\\words.gui"), 1);
  EXPECT_STREQ(records_[1].name, "Start");  // names are fixed words
  EXPECT_STREQ(records_[1].button.text, "Esta");
  EXPECT_STREQ(records_[1].help, "Nira");
  EXPECT_STREQ(records_[2].label.text, "Other");  // no translation: as written
  // The translations do not belong to the fixture. Loading the table for a language that none of
  // its entries has keeps the elvish words out of later tests.
  Vks_LoadTranslations(table.c_str(), "none");
}

TEST_F(GuiLayout, BlocksPastThePanelsRecordsAreLeftUnread) {
  std::vector<GuiBlockDesc> blocks{Header()};
  for (int i = 1; i <= 250; ++i) blocks.push_back(Fixture_GuiGadget(i, GADGET_BUTTON, "B" + std::to_string(i), 0, 0, 1, 1));
  Layout("MANY.GUI", blocks);
  // Read is not used here because its array ends with the last permitted record. This one has an
  // extra record at index 200, whose name would change if the reader wrote too far.
  std::vector<Gadget> records(kGuiMaxGadgets + 2, Gadget{});
  std::strcpy(records[kGuiMaxGadgets + 1].name, "GUARD");
  ASSERT_EQ(Gui_ReadLayout(records.data(), "guis\\many.gui"), 1);
  // Of the 251 blocks, the header and the first 199 gadgets are taken. The rest are dropped, and
  // the read still counts as a success.
  EXPECT_EQ(records[0].header.count, kGuiMaxGadgets);
  EXPECT_STREQ(records[kGuiMaxGadgets].name, "B199");
  EXPECT_STREQ(records[kGuiMaxGadgets + 1].name, "GUARD");
}

TEST_F(GuiLayout, MissingEmptyAndMalformedFiles) {
  EXPECT_EQ(Read("guis\\absent.gui"), 0);
  Content("guis/EMPTY.GUI", {});
  EXPECT_EQ(Read("guis\\empty.gui"), 0);
  Content("guis/NOBLOCKS.GUI", Fixture_Text("id=1;\n"));
  EXPECT_EQ(Read("guis\\noblocks.gui"), 0);  // no header block, so no panel
  // The braces are never closed. Such text is not reported by a return value of 0 like the cases
  // above; the error is thrown out through Gui_ReadLayout.
  Content("guis/BROKEN.GUI", Fixture_Text("[GADGET0]\n{\n[COMMON]\n{ id=0;\n"));
  EXPECT_THROW(Read("guis\\broken.gui"), FatalError);  // the text reader's own fatal error
  // A null record array gives an ordinary failure, and so does the path of 300 characters below.
  EXPECT_EQ(Gui_ReadLayout(nullptr, "guis\\empty.gui"), 0);
  EXPECT_EQ(Read(std::string(300, 'a').c_str()), 0);
}

// The writer's text, character by character.
TEST_F(GuiLayout, TheWriterLaysOutEveryLine) {
  // The braces zero both records, so fields that are not set come out as 0 or as empty text in the
  // expected file.
  Gadget records[2]{};
  records[0] = Fixture_Gadget(GADGET_HEADER, "SAVED", 4, 5, 100, 50);
  // The writer gets only a pointer, so the header's count is what tells it how many records
  // follow.
  records[0].header.count = 1;
  records[0].header.major = 1;
  std::strcpy(records[0].header.panel, "ART");
  std::strcpy(records[0].header.crdefault, "GO");
  records[1] = Fixture_Gadget(GADGET_BUTTON, "GO", 2, 3, 40, 12);
  // As a signed 32-bit number this is 2147483650 - 4294967296 = -2147483646, which is the text
  // expected below.
  records[1].attribs = 0x80000002u;
  std::strcpy(records[1].button.text, "Go");
  records[1].button.quickKey = 'G';
  records[1].button.grayed = 1;
  ASSERT_EQ(Gui_SaveLayout(records, "guis\\saved.txt"), 0);
  // The id line holds the gadget's kind: 0 for the header here and 1 for the button in the next
  // block.
  const std::string common0 =
      "\t\tid=0;\n\t\tassoc=0;\n\t\tname=SAVED;\n\t\txpos=4;\n\t\typos=5;\n\t\twidth=100;\n\t\theight=50;\n"
      "\t\tattribs=0;\n\t\tcolorf=0;\n\t\tcolorb=0;\n\t\ttexturenumber=0;\n\t\tfontnumber=0;\n\t\tactive=1;\n"
      "\t\tcommonattribs=0;\n\t\thelp=;\n\t\tanmfile=0;\n";
  const std::string common1 =
      "\t\tid=1;\n\t\tassoc=0;\n\t\tname=GO;\n\t\txpos=2;\n\t\typos=3;\n\t\twidth=40;\n\t\theight=12;\n"
      "\t\tattribs=-2147483646;\n\t\tcolorf=0;\n\t\tcolorb=0;\n\t\ttexturenumber=0;\n\t\tfontnumber=0;\n\t\tactive=1;\n"
      "\t\tcommonattribs=0;\n\t\thelp=;\n\t\tanmfile=0;\n";
  // The quick key is written as its character code, so 'G' appears as 71. The totalgadgets line
  // comes from the header's count.
  const std::string expected =
      "[GADGET0]\n\t{\n\t[COMMON]\n\t\t{\n" + common0 + "\t\t}\n\ttotalgadgets=1;\n\t[VERSION]\n\t\t{\n"
      "\t\tmajor=1;\n\t\tminor=0;\n\t\trevision=0;\n\t\t}\n\tpanel=ART;\n\tcrdefault=GO;\n\tescdefault=;\n"
      "\tdefaultfocus=;\n\t}\n"
      "[GADGET1]\n\t{\n\t[COMMON]\n\t\t{\n" + common1 + "\t\t}\n\tstatus=0;\n\ttext=Go;\n\tquickkey=71;\n"
      "\tgrayedout=1;\n\tstages=0;\n\t}\n";
  // The .txt of the path is replaced by .GUI, while the rest of the name keeps its case.
  EXPECT_EQ(ReadWholeFile(user_ + "/guis/saved.GUI"), expected);
  EXPECT_FALSE(FileExists(content_ + "/guis/saved.GUI"));  // the program folder stays as it was
}

TEST_F(GuiLayout, SavingKeepsTheReplacedFileAsTheBackup) {
  Content("guis/KEEP.GUI", Fixture_Text("[OLD]{}"));
  Gadget header = Fixture_Gadget(GADGET_HEADER, "KEEP", 0, 0, 10, 10);
  ASSERT_EQ(Gui_SaveLayout(&header, "guis\\keep.gui"), 0);
  // The replaced file was in the content folder, yet its backup appears in the user folder beside
  // the new layout.
  EXPECT_EQ(ReadWholeFile(user_ + "/guis/keep.BGU"), "[OLD]{}");
  ASSERT_EQ(Gui_SaveLayout(&header, "guis\\keep.gui"), 0);  // the second save backs up the first
  // There is one backup, and a later save overwrites it: the [OLD] text is gone, and the file now
  // starts with the layout saved first. The ten characters compared are the nine of [GADGET0] and
  // the line break.
  EXPECT_EQ(ReadWholeFile(user_ + "/guis/keep.BGU").substr(0, 10), "[GADGET0]\n");
}

// Every kind written, then read back, gives the same fields.
TEST_F(GuiLayout, WhatIsSavedReadsBackTheSame) {
  // One header and ten gadgets, each of a different kind, so that each kind's own keys are written
  // and read once.
  std::vector<Gadget> saved(11, Gadget{});
  saved[0] = Fixture_Gadget(GADGET_HEADER, "ROUND", -1, -2, 320, 240);
  saved[0].header.count = 10;
  saved[0].header.minor = 4;
  saved[0].header.revision = 2;
  std::strcpy(saved[0].header.escdefault, "BACK");
  std::strcpy(saved[0].header.defaultfocus, "TYPE");
  saved[1] = Fixture_Gadget(GADGET_BUTTON, "BACK", 1, 2, 3, 4);
  saved[1].assoc = 3;
  // The top bit is set so that the value passes through the file as a negative number and has to
  // come back unsigned.
  saved[1].attribs = 0x80004000u;
  saved[1].colorf = 12;
  saved[1].colorb = 0xFFFF;
  saved[1].gadgetFlags = 1;
  std::strcpy(saved[1].help, "Goes back");
  // The values are given by position, so a change in the order of the fields of GadgetButtonPart
  // would silently move them. The checks at the end name the ones that matter: stages 2, status
  // -1, quick key q and grayed 1.
  saved[1].button = {"Off|On", 2, 0, -1, 'q', 0, 1};
  saved[2] = Fixture_Gadget(GADGET_LISTBOX, "LIST", 5, 6, 7, 8);
  saved[2].list.itemheight = 11;
  saved[3] = Fixture_Gadget(GADGET_TEXTINPUT, "TYPE", 9, 10, 11, 12);
  saved[3].input.maxchars = 40;
  std::strcpy(saved[3].input.text, "typed");
  saved[4] = Fixture_Gadget(GADGET_SLIDER, "SLIDE", 0, 0, 100, 10);
  saved[4].slider.range = 9;
  // A negative value shows that the sign survives the trip.
  saved[4].slider.thick = -2;
  saved[4].slider.knobpos = 3;
  saved[4].slider.knobsize = 14;
  saved[5] = Fixture_Gadget(GADGET_LABEL, "LABEL", 0, 0, 1, 1);
  std::strcpy(saved[5].label.text, "Shown");
  std::strcpy(saved[5].label.link, "BACK");
  saved[6] = Fixture_Gadget(GADGET_HOTAREA, "HOT", 0, 0, 1, 1);
  saved[6].hot.hotFlags = 1;
  saved[7] = Fixture_Gadget(GADGET_FONT, "FONT", 0, 0, 1, 1);
  std::strcpy(saved[7].font.filename, "smallfont");
  saved[8] = Fixture_Gadget(GADGET_PICTURE, "PIC", 0, 0, 1, 1);
  std::strcpy(saved[8].picture.filename, "pic.pcx");
  saved[9] = Fixture_Gadget(GADGET_PLACEHOLDER, "HOLD", 0, 0, 1, 1);
  saved[9].placeholder.nuttin = 123456;
  saved[10] = Fixture_Gadget(GADGET_PROGRESS, "BAR", 0, 0, 50, 6);
  ASSERT_EQ(Gui_SaveLayout(saved.data(), "guis\\round"), 0);
  ASSERT_EQ(Read("guis\\round"), 1);
  // The loop compares the common fields of the header and the ten gadgets. The fields that belong
  // to one kind are checked one by one after it.
  for (int i = 0; i <= 10; ++i) {
    SCOPED_TRACE(i);
    const Gadget &a = saved[i], &b = records_[i];
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.assoc, b.assoc);
    EXPECT_STREQ(a.name, b.name);
    EXPECT_EQ(a.xpos, b.xpos);
    EXPECT_EQ(a.ypos, b.ypos);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.attribs, b.attribs);
    EXPECT_EQ(a.colorf, b.colorf);
    EXPECT_EQ(a.colorb, b.colorb);
    EXPECT_EQ(a.active, b.active);
    EXPECT_STREQ(a.help, b.help);
    EXPECT_EQ(a.gadgetFlags, b.gadgetFlags);
  }
  EXPECT_EQ(records_[0].header.count, 10);
  EXPECT_EQ(records_[0].header.minor, 4);
  EXPECT_EQ(records_[0].header.revision, 2);
  EXPECT_STREQ(records_[0].header.escdefault, "BACK");
  EXPECT_STREQ(records_[0].header.defaultfocus, "TYPE");
  EXPECT_STREQ(records_[1].button.text, "Off|On");
  EXPECT_EQ(records_[1].button.stages, 2);
  EXPECT_EQ(records_[1].button.status, -1);
  EXPECT_EQ(records_[1].button.quickKey, 'q');  // written as the code 113, read back as that code
  EXPECT_EQ(records_[1].button.grayed, 1);
  EXPECT_EQ(records_[2].list.itemheight, 11);
  EXPECT_EQ(records_[3].input.maxchars, 40);
  EXPECT_STREQ(records_[3].input.text, "typed");
  EXPECT_EQ(records_[4].slider.range, 9);
  EXPECT_EQ(records_[4].slider.thick, -2);
  EXPECT_EQ(records_[4].slider.knobpos, 3);
  EXPECT_EQ(records_[4].slider.knobsize, 14);
  EXPECT_STREQ(records_[5].label.text, "Shown");
  EXPECT_STREQ(records_[5].label.link, "BACK");
  EXPECT_EQ(records_[6].hot.hotFlags, 1);
  EXPECT_STREQ(records_[7].font.filename, "smallfont");
  EXPECT_STREQ(records_[8].picture.filename, "pic.pcx");
  EXPECT_EQ(records_[9].placeholder.nuttin, 123456);
}

}  // namespace
