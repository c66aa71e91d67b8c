/*
 * Checks the functions that look up and change gadgets in a panel: finding by name or group, texts
 * and their translation, visibility, graying, button states, list scrolling, rectangles and adding
 * gadgets. Each test builds a small panel in memory and compares the gadget records after the
 * calls. Index 0 is the panel's header and gadgets start at 1, which is why several functions can
 * return 0 for no result. Gadgets that share a non-zero group number act together, so many tests
 * change one and check its partners. Two fixtures set up global state, a translation table and a
 * current font, which they replace or put back afterwards.
 */
#include "ui/gui/access.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/translate.h"
#include "graphics/anm.h"
#include "graphics/text.h"
#include "tests/support/font_builder.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/gui_layout_fixture.h"
#include "tests/support/tempdir.h"
#include "tests/support/vks_text.h"

namespace {

// The panel sits at 30, 40 and not at the origin, so a test can tell coordinates within the panel
// from coordinates on the screen.
Gadget Header(int width = 200, int height = 100) { return Fixture_Gadget(GADGET_HEADER, "PANEL", 30, 40, width, height); }

// Works on a copy, so a gadget can be given its group right inside a panel's initialiser.
Gadget InGroup(Gadget g, int assoc) {
  g.assoc = uint8_t(assoc);
  return g;
}

// The NUL-separated stage texts of a button.
std::vector<std::string> Stages(const Gadget& button) {
  std::vector<std::string> out;
  const char* p = button.button.text;
  // The loop runs by the stage count and not by the text, so a stage without text appears as an
  // empty string instead of ending the list.
  for (int i = 0; i < button.button.stages; ++i) {
    out.emplace_back(p);
    p += out.back().size() + 1;
  }
  return out;
}

TEST(GuiFind, NamesCompareExactlyOverSixteenCharacters) {
  // Fills all sixteen characters that are compared, so a seventeenth in the searched name makes no
  // difference.
  Gadget sixteen = Fixture_Gadget(GADGET_BUTTON, "ABCDEFGHIJKLMNOP", 0, 0, 1, 1);
  // LISTBOX stands before LIST on purpose: an exact search for LIST must pass it and return 2,
  // while the containing search stops at it and returns 1.
  GuiTestPanel p({Header(), Fixture_Gadget(GADGET_BUTTON, "LISTBOX", 0, 0, 1, 1),
                  Fixture_Gadget(GADGET_LISTBOX, "LIST", 0, 0, 1, 1), sixteen});
  Gadget* g = p.Gadgets();
  EXPECT_EQ(Gui_FindGadget(g, "LIST"), 2);
  EXPECT_EQ(Gui_FindGadget(g, "list"), -1);  // letter case matters
  EXPECT_EQ(Gui_FindGadget(g, "ABCDEFGHIJKLMNOP"), 3);
  EXPECT_EQ(Gui_FindGadget(g, "ABCDEFGHIJKLMNOPQ"), 3);  // only 16 characters count
  EXPECT_EQ(Gui_FindGadget(g, "PANEL"), -1);              // the header is never found by name
  EXPECT_EQ(Gui_FindGadgetContaining(g, "BOX"), 1);
  EXPECT_EQ(Gui_FindGadgetContaining(g, "LIST"), 1);
  EXPECT_EQ(Gui_FindGadgetContaining(g, "ZZ"), -1);
  EXPECT_EQ(Gui_FindGadgetRecord(g, "LIST"), &g[2]);
  EXPECT_EQ(Gui_FindGadgetRecord(g, "NONE"), nullptr);
  EXPECT_EQ(Gui_IsGadgetNamed(g, 2, "LIST"), 1);
  // The -1 of a failed search is accepted as an index and simply matches no name.
  EXPECT_EQ(Gui_IsGadgetNamed(g, -1, "LIST"), 0);
  EXPECT_EQ(Gui_GadgetExists(&p.manager, "LISTBOX"), 1);
  EXPECT_EQ(Gui_GadgetExists(&p.manager, "GONE"), 0);
  // One more than the name length, because a name of full length still needs its terminator.
  char name[kGadgetNameLength + 1];
  Gui_GetGadgetName(g, name, 3);
  EXPECT_STREQ(name, "ABCDEFGHIJKLMNOP");
  Gui_RenameGadget(&p.manager, "LIST", "ANEWNAMEOFTWENTYCHAR");
  EXPECT_STREQ(g[2].name, "ANEWNAMEOFTWENTY");  // at most 16 characters
  EXPECT_EQ(Gui_FindGadget(g, "LIST"), -1);
}

TEST(GuiFind, TypedFindsOfAMissingGadgetAreFatal) {
  GuiTestPanel p({Header(), Fixture_Gadget(GADGET_LABEL, "HERE", 0, 0, 1, 1)});
  // While this is in place a fatal error arrives as a FatalError exception, so the test can check
  // it and go on.
  FatalTrap trap;
  using Find = Gadget* (*)(Gadget*, const char*);
  // The five finders share one signature, so one loop covers them. The gadget they find is a
  // label, which shows that they go by name and do not check the kind.
  for (Find find : {Gui_GetListBox, Gui_GetTextInput, Gui_GetLabel, Gui_GetSlider, Gui_GetPictureGadget}) {
    EXPECT_EQ(find(p.Gadgets(), "HERE"), &p.At(1));  // whatever its kind
    try {
      find(p.Gadgets(), "THERE");
      ADD_FAILURE() << "no fatal error";
    } catch (const FatalError& e) {
      EXPECT_STREQ(e.what(), "Error in GUI layout");
    }
  }
  // A zeroed manager has no panel on top, and this is fatal too, unlike a gadget missing from an
  // open panel, which gives null.
  GuiManager none{};
  EXPECT_THROW(Gui_GetGadgetText(&none, "HERE", nullptr), FatalError);  // "Internal error"
}

TEST(GuiFind, GroupPartnersShareTheGroupNumber) {
  GuiTestPanel p({Header(), InGroup(Fixture_Gadget(GADGET_SLIDER, "S1", 0, 0, 1, 1), 1),
                  InGroup(Fixture_Gadget(GADGET_LISTBOX, "L2", 0, 0, 1, 1), 2),
                  InGroup(Fixture_Gadget(GADGET_LISTBOX, "L1", 0, 0, 1, 1), 1),
                  InGroup(Fixture_Gadget(GADGET_TEXTINPUT, "T1", 0, 0, 1, 1), 1)});
  // The argument is a gadget's index, not a group number: gadget 1 is in group 1, whose list box
  // is gadget 3, and the list box of group 2 is passed over.
  EXPECT_EQ(Gui_FindGroupListBox(p.Gadgets(), 1), 3);
  EXPECT_EQ(Gui_FindGroupSlider(p.Gadgets(), 3), 1);
  EXPECT_EQ(Gui_FindGroupTextInput(p.Gadgets(), 1), 4);
  // Gadget 2 is alone in group 2. The 0 can mean no partner because index 0 is the header.
  EXPECT_EQ(Gui_FindGroupSlider(p.Gadgets(), 2), 0);
}

class GuiTexts : public testing::Test {
 protected:
  void SetUp() override {
    table_ = dir_.File("translate.vks");
    // The stream is a temporary, destroyed at the end of the statement, so the file is complete
    // and closed before the table is loaded from it.
    std::ofstream(table_) << VksWriter()
                                 .Open("Low|Mid|High").Set("elvish", "Nen|Nar|Tar").Close()
                                 .Open("Nen").Set("elvish", "Nen-e").Close()
                                 .Open("Tar").Set("elvish", "Tar-e").Close()
                                 .Open("Name").Set("elvish", "Esse").Close()
                                 .Text();
    ASSERT_EQ(Vks_LoadTranslations(table_.c_str(), "elvish"), 1);
  }
  // The table is loaded again for a language it has no texts in, so the translations do not carry
  // over into other tests.
  void TearDown() override { Vks_LoadTranslations(table_.c_str(), "none"); }
  TempDir dir_;
  std::string table_;
};

// Nar has no entry of its own, so it stays as the first pass left it, while Nen and Tar are
// translated a second time. This is why the three results differ in form.
TEST_F(GuiTexts, AStagedButtonGetsEachStageTranslated) {
  Gadget staged = Fixture_Gadget(GADGET_BUTTON, "LEVEL", 0, 0, 1, 1);
  staged.button.stages = 3;
  GuiTestPanel p({Header(), staged});
  EXPECT_EQ(Gui_SetGadgetText(&p.manager, "LEVEL", "Low|Mid|High", 0), &p.manager);
  // The whole text first ("Nen|Nar|Tar"), then each part again.
  EXPECT_EQ(Stages(p.At(1)), (std::vector<std::string>{"Nen-e", "Nar", "Tar-e"}));
  EXPECT_EQ(p.manager.redrawRequest, 1u);
  EXPECT_EQ(Gui_SetGadgetText(&p.manager, "MISSING", "x", 0), nullptr);
}

TEST_F(GuiTexts, StagesPastTheTextsPartsAreEmpty) {
  Gadget staged = Fixture_Gadget(GADGET_BUTTON, "TWO", 0, 0, 1, 1);
  staged.button.stages = 4;
  // The buffer is filled beforehand so that stages left unwritten would show up as a run of x
  // instead of as empty texts.
  std::memset(staged.button.text, 'x', sizeof staged.button.text);
  GuiTestPanel p({Header(), staged});
  Gui_SetGadgetText(&p.manager, "TWO", "Off|On", 0);
  EXPECT_EQ(p.At(1).button.stages, 4);
  EXPECT_EQ(Stages(p.At(1)), (std::vector<std::string>{"Off", "On", "", ""}));
}

TEST_F(GuiTexts, TextInputsLabelsAndOtherKinds) {
  Gadget input = Fixture_Gadget(GADGET_TEXTINPUT, "TYPE", 0, 0, 1, 1);
  input.input.maxchars = 20;
  GuiTestPanel p({Header(), input, Fixture_Gadget(GADGET_LABEL, "LABEL", 0, 0, 1, 1),
                  Fixture_Gadget(GADGET_HOTAREA, "HOT", 0, 0, 1, 1)});
  // Gadget 1 is the engaged one, so setting its text also moves the text cursor to the end, after
  // the four letters of the translation.
  p.manager.engaged = 1;
  // The last argument replaces the character limit, here 20 by 40; the later call with 0 keeps the
  // 40.
  Gui_SetGadgetText(&p.manager, "TYPE", "Name", 40);
  EXPECT_STREQ(p.At(1).input.text, "Esse");
  EXPECT_EQ(p.manager.textCursor, 4);
  EXPECT_EQ(p.At(1).input.maxchars, 40);
  Gui_SetGadgetText(&p.manager, "TYPE", std::string(300, 'w').c_str(), 0);
  EXPECT_EQ(std::string(p.At(1).input.text), std::string(127, 'w'));  // the field keeps its terminator
  EXPECT_EQ(p.At(1).input.maxchars, 40);  // 0 leaves it
  Gui_SetTextInputTextByIndex(&p.manager, 1, "Name");  // not translated
  EXPECT_STREQ(p.At(1).input.text, "Name");
  Gui_SetGadgetText(&p.manager, "LABEL", "Name", 0);
  EXPECT_STREQ(p.At(2).label.text, "Esse");
  char buffer[kGadgetTextLength];
  EXPECT_STREQ(Gui_GetGadgetText(&p.manager, "LABEL", buffer), "Esse");
  EXPECT_STREQ(buffer, "Esse");
  // A kind that carries no text gives null, the same as a name that is not found.
  EXPECT_EQ(Gui_GetGadgetText(&p.manager, "HOT", buffer), nullptr);
  EXPECT_EQ(Gui_GetGadgetText(&p.manager, "NONE", nullptr), nullptr);
}

TEST_F(GuiTexts, TheTextBeneathChangesThePanelUnderTheTop) {
  // The second list of gadgets is the panel beneath. Both have a TITLE, so the check on the top
  // panel shows that the search did not start there.
  GuiTestPanel p({Header(), Fixture_Gadget(GADGET_LABEL, "TITLE", 0, 0, 1, 1)},
                 {Header(), Fixture_Gadget(GADGET_LABEL, "TITLE", 0, 0, 1, 1)});
  Gui_SetTextBeneath(&p.manager, "TITLE", "Name");
  EXPECT_STREQ(p.under->records[1].label.text, "Name");  // not translated
  EXPECT_STREQ(p.At(1).label.text, "");
}

TEST(GuiActive, HidingAndShowingCarriesTheGroupAlong) {
  Gadget focusButton = Fixture_Gadget(GADGET_BUTTON, "FIRST", 0, 50, 10, 10);
  GuiTestPanel p({Header(), InGroup(Fixture_Gadget(GADGET_LISTBOX, "LIST", 0, 0, 1, 1), 1),
                  InGroup(Fixture_Gadget(GADGET_SLIDER, "SLIDE", 0, 0, 1, 1), 1),
                  InGroup(Fixture_Gadget(GADGET_BUTTON, "ARROW", 0, 0, 1, 1), 1),
                  InGroup(Fixture_Gadget(GADGET_LISTBOX, "ALONE", 0, 0, 1, 1), 2), focusButton,
                  Fixture_Gadget(GADGET_BUTTON, "OTHER", 20, 50, 10, 10)});
  // Index 3 is the button in the slider's group. It goes and comes back with the slider.
  Gui_SetGadgetActive(&p.manager, "SLIDE", 0);
  EXPECT_EQ(p.At(3).active, 0);  // the slider's buttons follow it
  Gui_SetGadgetActive(&p.manager, "SLIDE", 1);
  EXPECT_EQ(p.At(3).active, 1);
  Gui_SetGadgetActive(&p.manager, "LIST", 1);  // showing a list changes nothing else
  // The list does not reach the button directly: it hides its slider, which in turn hides the
  // button.
  Gui_SetGadgetActive(&p.manager, "LIST", 0);
  EXPECT_EQ(p.At(2).active, 0);  // hiding it hides its slider, and the slider its buttons
  EXPECT_EQ(p.At(3).active, 0);
  // No slider shares group 2, so only the list itself is hidden, and the two buttons outside it
  // stay.
  Gui_SetGadgetActive(&p.manager, "ALONE", 0);
  EXPECT_EQ(p.At(4).active, 0);
  EXPECT_EQ(p.At(5).active, 1);
  EXPECT_EQ(p.At(6).active, 1);
  EXPECT_EQ(Gui_GetGadgetActive(&p.manager, "LIST") & 0xFF, 0);
  EXPECT_EQ(Gui_GetGadgetActive(&p.manager, "FIRST") & 0xFF, 1);
  // Only the low byte is compared; for a missing gadget it reads 0xFF, distinct from both 0 and 1.
  EXPECT_EQ(Gui_GetGadgetActive(&p.manager, "NOSUCH") & 0xFF, 0xFF);
  // FIRST is gadget 5 at x 0, and OTHER is gadget 6 on the same height at x 20, so it is the
  // neighbour to the right.
  p.top->focus = 5;
  Gui_SetGadgetActive(&p.manager, "FIRST", 0);
  EXPECT_EQ(p.top->focus, 6);  // the focus moves on from a hidden gadget, to the right
}

TEST(GuiActive, GrayingSetsEachKindsOwnBit) {
  Gadget arrow = InGroup(Fixture_Gadget(GADGET_BUTTON, "UP", 0, 0, 1, 1), 3);
  // This attribute marks the button as a slider's arrow. PLAIN is in the same group without it, so
  // graying the slider passes it by.
  arrow.attribs = 0x800;
  GuiTestPanel p({Header(), Fixture_Gadget(GADGET_BUTTON, "B", 0, 0, 1, 1), Fixture_Gadget(GADGET_LISTBOX, "L", 0, 0, 1, 1),
                  InGroup(Fixture_Gadget(GADGET_SLIDER, "S", 0, 0, 1, 1), 3), arrow,
                  InGroup(Fixture_Gadget(GADGET_BUTTON, "PLAIN", 0, 0, 1, 1), 3), Fixture_Gadget(GADGET_LABEL, "T", 0, 0, 1, 1),
                  Fixture_Gadget(GADGET_TIMED, "A", 0, 0, 1, 1)});
  for (const char* name : {"B", "L", "S", "T", "A"}) Gui_SetGadgetGrayed(&p.manager, name, 1);
  EXPECT_EQ(p.At(1).button.grayed, 1);
  // A list box is grayed through an attribute bit, while the other kinds here have a field of
  // their own.
  EXPECT_EQ(p.At(2).attribs, 0x100u);
  EXPECT_EQ(p.At(3).slider.sliderGrayed, 1);
  EXPECT_EQ(p.At(4).button.grayed, 1);  // the slider's arrow
  EXPECT_EQ(p.At(5).button.grayed, 0);  // a button of the group that is no arrow
  EXPECT_EQ(p.At(6).label.labelGrayed, 1);
  EXPECT_EQ(p.At(7).timed.timedGrayed, 1);
  // Graying does not ask for a redraw by itself, unlike setting a text.
  EXPECT_EQ(p.manager.redrawRequest, 0u);
  Gui_SetGadgetGrayed(&p.manager, "L", 0);
  EXPECT_EQ(p.At(2).attribs, 0u);
  Gui_SetButtonGrayed(&p.manager, "B", 0);
  EXPECT_EQ(p.At(1).button.grayed, 0);
}

TEST(GuiButtons, StatusStageQuickKeyAndColour) {
  GuiTestPanel p({Header(), InGroup(Fixture_Gadget(GADGET_BUTTON, "ONE", 0, 0, 1, 1), 4),
                  InGroup(Fixture_Gadget(GADGET_BUTTON, "TWO", 0, 0, 1, 1), 4), Fixture_Gadget(GADGET_LABEL, "L", 0, 0, 1, 1)});
  EXPECT_EQ(Gui_SetButtonStatus(&p.manager, "ONE", 1), 1);
  EXPECT_EQ(Gui_GetButtonStatusByIndex(&p.manager, 1), 1);
  EXPECT_EQ(Gui_SetButtonStatus(&p.manager, "NONE", 1), 0);
  // Both buttons of the group are now down; the release must clear the partner and also the button
  // whose index is given.
  p.At(2).button.status = 1;
  Gui_ReleaseButtonGroup(&p.manager, 2);
  EXPECT_EQ(p.At(1).button.status, 0);
  EXPECT_EQ(p.At(2).button.status, 0);
  EXPECT_EQ(Gui_SetButtonStage(&p.manager, "TWO", 2), 1);
  EXPECT_EQ(Gui_GetButtonStage(&p.manager, "TWO"), 2);
  // A gadget that is no button gives the same -1 as a missing one, so it cannot be mistaken for
  // stage 0.
  EXPECT_EQ(Gui_GetButtonStage(&p.manager, "L"), -1);
  EXPECT_EQ(Gui_GetButtonStage(&p.manager, "NONE"), -1);
  EXPECT_EQ(Gui_SetButtonStageByIndex(&p.manager, 3, 1), 0);
  Gui_SetQuickKey(&p.manager, "ONE", 'q');
  EXPECT_EQ(p.At(1).button.quickKey, 'q');
  EXPECT_EQ(Gui_SetGadgetColour(&p.manager, "L", 7), &p.manager);
  EXPECT_EQ(p.At(3).colorf, 7u);
  // Failure is a pointer with the value -1 and not null, so a caller's plain null check would not
  // notice it.
  EXPECT_EQ(Gui_SetGadgetColour(&p.manager, "NONE", 7), reinterpret_cast<GuiManager*>(intptr_t(-1)));
  p.At(1).button.status = p.At(2).button.status = 1;
  Gui_ReleaseAllButtons(&p.manager);
  EXPECT_EQ(p.At(1).button.status + p.At(2).button.status, 0);
}

// By name a released button leaves its group as it is; by index the group is released whatever
// the status set.
TEST(GuiButtons, AStatusSetByIndexReleasesTheGroupEvenWhenItIsZero) {
  GuiTestPanel p({Header(), InGroup(Fixture_Gadget(GADGET_BUTTON, "ONE", 0, 0, 1, 1), 4),
                  InGroup(Fixture_Gadget(GADGET_BUTTON, "TWO", 0, 0, 1, 1), 4),
                  InGroup(Fixture_Gadget(GADGET_BUTTON, "ELSE", 0, 0, 1, 1), 5)});
  p.At(2).button.status = p.At(3).button.status = 1;
  EXPECT_EQ(Gui_SetButtonStatus(&p.manager, "ONE", 0), 1);
  EXPECT_EQ(p.At(2).button.status, 1);
  // The status set is 0, yet TWO is released along with ONE; only ELSE, in group 5, keeps its
  // status.
  Gui_SetButtonStatusByIndex(&p.manager, 1, 0);
  EXPECT_EQ(p.At(1).button.status, 0);
  EXPECT_EQ(p.At(2).button.status, 0);
  EXPECT_EQ(p.At(3).button.status, 1);  // another group
}

// A list 52 pixels high with lines of 10 shows (52 - 2) / 10 = 5 lines.
Gadget List(const char* name, int assoc) {
  Gadget list = InGroup(Fixture_Gadget(GADGET_LISTBOX, name, 0, 0, 80, 52), assoc);
  // The line height has to be given, because the number of visible lines is the usable height
  // divided by it.
  list.list.itemheight = 10;
  return list;
}

TEST(GuiLists, ItemsThatDoNotFitShowTheGroupsSlider) {
  Gadget slider = InGroup(Fixture_Gadget(GADGET_SLIDER, "SLIDE", 0, 0, 10, 52), 1);
  slider.active = 0;
  slider.slider.range = 30;
  GuiTestPanel p({Header(), List("LIST", 1), slider});
  // The items are separated by NULs, and the literal's own terminator closes the last one, so the
  // count of 8 has to be passed separately.
  char items[] = "a\0b\0c\0d\0e\0f\0g\0h";
  uint8_t flags[8] = {};
  Gui_SetListBoxItems(&p.manager, "LIST", items, 8, flags);
  // This refers to the record itself, so it shows what the later calls change without being read
  // again.
  const GadgetListBoxPart& l = p.At(1).list;
  EXPECT_EQ(p.At(1).attribs, 0x810u);
  EXPECT_EQ(l.itemFlags, flags);
  EXPECT_EQ(l.itemCount, 8);
  EXPECT_EQ(l.lastTopLine, 3);  // items 3..7 fill the five lines
  EXPECT_EQ(p.At(2).active, 1);
  // Item 7 is below the view, so the list scrolls only as far as needed: five lines ending at 7
  // start at 3.
  Gui_SelectListItem(&p.manager, "LIST", 7);
  EXPECT_EQ(l.selected, 7);
  EXPECT_EQ(l.topLine, 3);
  EXPECT_EQ(p.At(2).slider.knobpos, 30);  // range x 3 / 3
  Gui_SelectListItem(&p.manager, "LIST", 4);  // visible: the list stays
  EXPECT_EQ(l.topLine, 3);
  // Item 1 is above the view and becomes the top line; the knob goes to 30 x 1 / 3 = 10.
  Gui_SelectListItem(&p.manager, "LIST", 1);
  EXPECT_EQ(l.topLine, 1);
  EXPECT_EQ(p.At(2).slider.knobpos, 10);
  // Five items fill the five lines exactly, which counts as fitting: the last top line is 0 and
  // the scroll position of 1 is taken back.
  Gui_SetListBoxItems(&p.manager, "LIST", items, 5, nullptr);
  EXPECT_EQ(p.At(1).list.lastTopLine, 0);
  EXPECT_EQ(p.At(1).list.topLine, 0);
  EXPECT_EQ(p.At(2).active, 0);  // all fit: the slider goes
  FatalTrap trap;
  EXPECT_THROW(Gui_SetListBoxItems(&p.manager, "NOLIST", items, 1, nullptr), FatalError);
}

TEST(GuiLists, GroupPartnersFollowTheListOrTheSlider) {
  Gadget input = InGroup(Fixture_Gadget(GADGET_TEXTINPUT, "PICK", 0, 0, 80, 12), 1);
  Gadget slider = InGroup(Fixture_Gadget(GADGET_SLIDER, "SLIDE", 0, 0, 10, 52), 1);
  slider.slider.range = 9;
  GuiTestPanel p({Header(), List("LEFT", 1), List("RIGHT", 1), input, slider});
  // Here newlines separate the items where other tests use NULs; the text input later receives
  // "seven" without its separator.
  char items[] = "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight";
  Gui_SetListBoxItems(&p.manager, "RIGHT", items, 8, nullptr);
  Gui_SetListBoxItems(&p.manager, "LEFT", items, 8, nullptr);
  p.At(1).attribs |= 0x8;  // the list shows its selection in the group's text input
  p.At(1).list.topLine = 2;
  p.At(1).list.selected = 6;
  // The list is the source: the other list takes over its top line and selection, the input its
  // selected item and the slider its position.
  Gui_SyncGroup(&p.manager, 1);
  EXPECT_EQ(p.At(2).list.topLine, 2);
  EXPECT_EQ(p.At(2).list.selected, 6);
  EXPECT_STREQ(p.At(3).input.text, "seven");
  EXPECT_EQ(p.At(4).slider.knobpos, 6);  // 2 x 9 / 3
  // From the slider: top line = (8 - 52 / 10) x knob / (range - 1) = 3 x 4 / 8.
  p.At(4).slider.knobpos = 4;
  // Now the slider is the source. Integer division turns 12 / 8 into 1, and both lists follow.
  Gui_SyncGroup(&p.manager, 4);
  EXPECT_EQ(p.At(1).list.topLine, 1);
  EXPECT_EQ(p.At(2).list.topLine, 1);
  // With this range the divisor, range - 1, would be zero, so this case must be caught and puts
  // the lists at the top.
  p.At(4).slider.range = 1;  // one position cannot scroll
  Gui_SyncGroup(&p.manager, 4);
  EXPECT_EQ(p.At(1).list.topLine, 0);
}

// A list, a slider and a button that each stand alone (group 0) have no partners: the list's
// items neither show nor hide the slider, hiding the slider leaves the button, and neither
// moves the other.
TEST(GuiLists, GadgetsOfGroupZeroStandAlone) {
  Gadget slider = Fixture_Gadget(GADGET_SLIDER, "AMOUNT", 0, 0, 10, 52);
  slider.slider.range = 30;
  slider.slider.knobpos = 12;
  GuiTestPanel p({Header(), List("NAMES", 0), slider, Fixture_Gadget(GADGET_BUTTON, "OK", 0, 0, 1, 1),
                  List("OTHER", 0)});
  EXPECT_EQ(Gui_FindGroupSlider(p.Gadgets(), 1), 0);
  EXPECT_EQ(Gui_FindGroupListBox(p.Gadgets(), 2), 0);
  EXPECT_EQ(Gui_FindGroupTextInput(p.Gadgets(), 1), 0);
  char items[] = "a\0b\0c\0d\0e\0f\0g\0h";
  Gui_SetListBoxItems(&p.manager, "NAMES", items, 2, nullptr);  // the two fit
  EXPECT_EQ(p.At(2).active, 1);
  EXPECT_EQ(p.At(3).active, 1);
  // In a shared group this would hide the button as well; with group 0 the button stays.
  Gui_SetGadgetActive(&p.manager, "AMOUNT", 0);
  EXPECT_EQ(p.At(3).active, 1);
  Gui_SetGadgetActive(&p.manager, "AMOUNT", 1);
  Gui_SetListBoxItems(&p.manager, "NAMES", items, 8, nullptr);  // too many to fit
  Gui_SetGadgetActive(&p.manager, "NAMES", 0);
  EXPECT_EQ(p.At(2).active, 1);
  p.At(1).list.topLine = 2;
  p.At(1).list.selected = 3;
  Gui_SyncGroup(&p.manager, 1);
  EXPECT_EQ(p.At(4).list.selected, 0);
  EXPECT_EQ(p.At(2).slider.knobpos, 12);
  // As a partner, the slider would scroll the list to 3 x 12 / 29 = 1, so the top line of 2 shows
  // that it did not.
  Gui_SyncGroup(&p.manager, 2);
  EXPECT_EQ(p.At(1).list.topLine, 2);
}

TEST(GuiLists, ResetsOfListsAndSliders) {
  Gadget slider = Fixture_Gadget(GADGET_SLIDER, "S", 0, 0, 10, 50);
  slider.slider.knobpos = 5;
  slider.slider.callbackValue = 3;
  GuiTestPanel p({Header(), List("L", 0), slider});
  p.At(1).list.selected = p.At(1).list.topLine = 4;
  Gui_ResetListBox(&p.manager, 1);
  EXPECT_EQ(p.At(1).list.selected, 0);
  EXPECT_EQ(p.At(1).list.topLine, 0);
  // The value kept for the callback is cleared together with the knob, so the two still agree.
  Gui_ResetSlider(&p.manager, 2);
  EXPECT_EQ(p.At(2).slider.knobpos, 0);
  EXPECT_EQ(p.At(2).slider.callbackValue, 0);
}

TEST(GuiGeometry, RectanglesAreInclusiveAndTheHeaderSitsAtTheOrigin) {
  GuiTestPanel p({Header(200, 100), Fixture_Gadget(GADGET_BUTTON, "B", 5, 6, 10, 4)});
  EnvRect r{};
  Gui_GetGadgetRect(p.Gadgets(), 0, &r);
  // The right and bottom edges belong to the rectangle: a width of 200 ends at 199. The header's
  // own 30, 40 is left out here.
  EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{0, 0, 199, 99}));
  Gui_GetGadgetRect(p.Gadgets(), 1, &r);
  EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{5, 6, 14, 9}));
  // On screen the panel's position is added: 30 + 5 = 35 to 30 + 14 = 44, and 40 + 6 = 46 to 40 +
  // 9 = 49.
  Gui_GetScreenRect(p.Gadgets(), 1, &r);
  EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{35, 46, 44, 49}));
  EXPECT_EQ(Gui_PointInRect(&r, 44, 49), 1);
  EXPECT_EQ(Gui_PointInRect(&r, 45, 49), 0);
  EXPECT_EQ(Gui_IsAbove(&r, 45), 1);
  EXPECT_EQ(Gui_IsAbove(&r, 46), 0);
  EXPECT_EQ(Gui_IsBelow(&r, 50), 1);
  EXPECT_EQ(Gui_IsBelow(&r, 49), 0);
  p.manager.mouse.x = 20;
  p.manager.mouse.y = 30;
  MouseEvent e{};
  // Only the gadget's own position is taken off the mouse's, 20 - 5 and 30 - 6; the panel's
  // position plays no part.
  Gui_GetMouseRelative(&p.manager, &p.At(1), &e);
  EXPECT_EQ(e.x, 15);
  EXPECT_EQ(e.y, 24);
}

TEST(GuiGeometry, HoverHelpGoesToTheHelpText) {
  Gadget button = Fixture_Gadget(GADGET_BUTTON, "B", 0, 0, 1, 1);
  std::strcpy(button.help, "Press to go");
  GuiTestPanel p({Header(), button, Fixture_Gadget(GADGET_LABEL, "HELPTEXT", 0, 0, 1, 1)});
  p.manager.hover = 1;
  Gui_ShowHoverHelp(&p.manager);
  EXPECT_STREQ(p.At(2).label.text, "Press to go");
  EXPECT_EQ(p.manager.lastHover, 1);
  // With nothing under the mouse the label is emptied, so the help of the last gadget does not
  // linger.
  p.manager.hover = -1;
  Gui_ShowHoverHelp(&p.manager);
  EXPECT_STREQ(p.At(2).label.text, "");
}

TEST(GuiAdding, GadgetsAreAppendedUntilThePanelIsFull) {
  GuiTestPanel p({Header(200, 100), Fixture_Gadget(GADGET_BUTTON, "B", 0, 0, 1, 1)});
  // A width of -1 asks for the room up to 5 pixels before the panel's right edge. The 200
  // characters are cut to what the label's text can hold.
  Gui_AddLabel(p.top.get(), "NOTE", std::string(200, 'n').c_str(), 20, 8, -1, 0x2);
  const Gadget& label = p.At(2);
  EXPECT_EQ(p.Gadgets()[0].header.count, 2);
  EXPECT_EQ(label.kind, GADGET_LABEL);
  EXPECT_EQ(label.width, 175);  // 200 - 20 - 5
  EXPECT_EQ(label.height, 15);
  EXPECT_EQ(label.colorf, 15u);
  EXPECT_EQ(label.active, 1);
  EXPECT_EQ(label.attribs, 0x2u);
  EXPECT_EQ(std::string(label.label.text), std::string(127, 'n'));
  Gadget model = Fixture_Gadget(GADGET_LABEL, "COPY", 1, 2, 3, 4);
  // The callback is set so that its absence in the added gadget shows that it is reset and not
  // taken over; the model's kind is replaced as well.
  model.hot.hotCallback = [](GuiManager*, Gadget*) {};
  EXPECT_EQ(Gui_AddHotArea(&p.manager, &model), 1);
  EXPECT_EQ(p.At(3).kind, GADGET_HOTAREA);
  EXPECT_EQ(p.At(3).hot.hotCallback, nullptr);
  EXPECT_EQ(Gui_AddButton(&p.manager, &model), 1);
  EXPECT_EQ(p.At(4).kind, GADGET_BUTTON);
  EXPECT_STREQ(p.At(4).name, "COPY");
  EXPECT_EQ(Gui_AppendGadget(&p.manager, GADGET_PROGRESS), 5);
  EXPECT_EQ(p.At(5).active, 1);
  while (p.Gadgets()[0].header.count < kGuiMaxGadgets) ASSERT_NE(Gui_AppendGadget(&p.manager, GADGET_NONE), 0);
  // A successful call returns the new index, so 0, the header's index, is free to mean that the
  // panel is full.
  EXPECT_EQ(Gui_AppendGadget(&p.manager, GADGET_NONE), 0);
  EXPECT_EQ(Gui_AddButton(&p.manager, &model), 0);
  EXPECT_EQ(Gui_AddProgressBar(&p.manager, &model), 0);
  // Adding a label gives no result to check, so the unchanged count is the proof that nothing was
  // written past the last gadget.
  Gui_AddLabel(p.top.get(), "LAST", "x", 0, 0, 1, 0);
  EXPECT_EQ(p.Gadgets()[0].header.count, kGuiMaxGadgets);
}

TEST(GuiAdding, MovingToTheFrontShiftsTheOthersBack) {
  GuiTestPanel p({Header(), Fixture_Gadget(GADGET_BUTTON, "A", 0, 0, 1, 1), Fixture_Gadget(GADGET_BUTTON, "B", 0, 0, 1, 1),
                  Fixture_Gadget(GADGET_BUTTON, "C", 0, 0, 1, 1)});
  // The front is index 1, right after the header, which keeps its place. The other two move back
  // by one and keep their order.
  Gui_MoveGadgetToFront(p.Gadgets(), 3);
  EXPECT_STREQ(p.At(1).name, "C");
  EXPECT_STREQ(p.At(2).name, "A");
  EXPECT_STREQ(p.At(3).name, "B");
  EXPECT_STREQ(p.At(0).name, "PANEL");
}

// Texts measured in a graphics font whose printable glyphs are 6 pixels wide.
class GuiFitting : public testing::Test {
 protected:
  void SetUp() override {
    const std::vector<uint8_t> file = BuildBoxFont(6, 8);
    font_ = Gfx_ReadFont(file.data(), file.size());
    ASSERT_NE(font_, nullptr);
    // The font in use is kept before it is replaced, because the current font is global and
    // TearDown frees the one made here.
    previous_ = Gfx_GetFont();
    Gfx_SetFont(font_);
  }
  void TearDown() override {
    if (previous_) Gfx_SetFont(previous_);
    Gfx_FreeFont(font_);
  }
  Font* font_ = nullptr;
  const Font* previous_ = nullptr;
};

TEST_F(GuiFitting, TextsAreCutAndLabelsFittedToTheirText) {
  Gadget label = Fixture_Gadget(GADGET_LABEL, "L", 10, 5, 40, 30);
  std::strcpy(label.label.text, "abcdefgh");
  // All start as 40 wide at x 10 with three letters, 18 pixels, to fit, so the results differ only
  // through the alignment attribute.
  Gadget right = label, centred = label, left = label;
  std::strcpy(right.label.text, "abc");
  right.attribs = 0x4;
  std::strcpy(centred.label.text, "abc");
  centred.attribs = 0x2;
  std::strcpy(left.label.text, "abc");
  left.attribs = 0x1;
  GuiTestPanel p({Header(), label, right, centred, left, Fixture_Gadget(GADGET_BUTTON, "EMPTY", 0, 0, 40, 10)});
  EXPECT_EQ(Gui_FitGadgetText(&p.manager, 1), 30);  // five characters fit 40 - 6
  EXPECT_STREQ(p.At(1).label.text, "abcde");
  EXPECT_EQ(Gui_FitGadgetText(&p.manager, 5), 0);  // no text
  Gui_FitLabelToText(&p.manager, 2);
  // The position becomes 32 while the width stays 40: only the left end moves for a label aligned
  // to the right.
  EXPECT_EQ(p.At(2).xpos, 10 + 40 - 18);  // the right end stays
  EXPECT_EQ(p.At(2).width, 40);
  EXPECT_EQ(p.At(2).height, Gfx_GetFontHeight());
  Gui_FitLabelToText(&p.manager, 3);
  EXPECT_EQ(p.At(3).width, 18);
  // The old centre is 10 + 40 / 2 = 30, and half of the new width goes to its left, giving 21.
  EXPECT_EQ(p.At(3).xpos, 30 - 9);  // on the old centre
  Gui_FitLabelToText(&p.manager, 4);
  EXPECT_EQ(p.At(4).width, 18);
  EXPECT_EQ(p.At(4).xpos, 10);
  char items[] = "abcdef\nxy\0ab\0";
  // At 24 pixels four letters fit, so "abcdef" loses two and the later items move up by two. Each
  // item keeps its own separator.
  Gui_FitListTexts(&p.manager, 24, items, 3);
  // The length is given because the result contains NULs: 5 + 3 + 3 bytes with the separators.
  EXPECT_EQ(std::string(items, 11), std::string("abcd\nxy\0ab\0", 11));  // closed up
}

TEST(GuiLists, PictureRowsScrollFromTheFirstRowFromWhichTheRestFits) {
  GuiTestPanel p({Header(), Fixture_Gadget(GADGET_LISTBOX, "ROWS", 0, 0, 50, 30)});
  std::vector<AnmFrame> rows(4, AnmFrame{});
  const uint16_t heights[] = {10, 20, 15, 5};
  for (int i = 0; i < 4; ++i) rows[size_t(i)].height = heights[i];
  Gui_SetListBoxRows(p.top.get(), "ROWS", rows.data(), 4);
  EXPECT_EQ(p.At(1).attribs, 0x80u);
  // Counting from the end, rows 3 and 2 take 20 pixels and row 1 would make it 40, so scrolling
  // stops with row 2 on top.
  EXPECT_EQ(p.At(1).list.lastTopLine, 2);  // 15 + 5 fit 30, 20 more do not
  EXPECT_EQ(p.At(1).list.itemCount, 4);
  FatalTrap trap;
  EXPECT_THROW(Gui_SetListBoxRows(p.top.get(), "NONE", rows.data(), 4), FatalError);
}

// Picture rows count the heights of the records' pictures (an empty record none) over the 28
// pixels below the list's top margin; the list takes picture rows in place of frame rows.
TEST(GuiLists, PictureListsScrollByTheirPicturesHeights) {
  GuiTestPanel p({Header(), Fixture_Gadget(GADGET_LISTBOX, "PICS", 0, 0, 50, 30)});
  std::vector<AnmFrame> frames(3, AnmFrame{});
  frames[0].height = 20, frames[1].height = 10, frames[2].height = 19;
  GuiPictureRow tall{&frames[0]}, mid{&frames[1]}, low{&frames[2]}, empty{nullptr};
  // A record without a picture and a null pointer are different cases, and both add no height.
  GuiPictureRow* rows[] = {&tall, &mid, &empty, nullptr, &low};
  // The list starts out with frame rows, so the attribute checked below shows that the pictures
  // replaced that mode and were not added to it.
  Gui_SetListBoxRows(p.top.get(), "PICS", frames.data(), 3);
  p.At(1).list.topLine = p.At(1).list.selected = 2;
  Gui_SetListBoxPictures(p.top.get(), "PICS", rows, 5);
  EXPECT_EQ(p.At(1).attribs, 0x20u);
  EXPECT_EQ(p.At(1).list.itemCount, 5);
  EXPECT_EQ(p.At(1).list.topLine, 0);
  EXPECT_EQ(p.At(1).list.selected, 0);
  // From the end: 19, then two rows of nothing, then 10 would make 29, one more than the 28
  // available. The top can therefore go down to row 2.
  EXPECT_EQ(p.At(1).list.lastTopLine, 2);  // 19 + 0 + 0 fit 28, 10 more do not
  // A fixed line height takes precedence over the pictures: 28 / 14 = 2 rows are visible, and 5 -
  // 2 = 3.
  p.At(1).list.itemheight = 14;
  Gui_SetListBoxPictures(p.top.get(), "PICS", rows, 5);
  EXPECT_EQ(p.At(1).list.lastTopLine, 3) << "itemheight rows: two of 14 fit";
  FatalTrap trap;
  EXPECT_THROW(Gui_SetListBoxPictures(p.top.get(), "NONE", rows, 5), FatalError);
}

TEST(GuiGeometry, TheMouseIsInThePanelWithinItsScreenRectangle) {
  GuiTestPanel p({Header(200, 100)});
  p.manager.mouse.x = 30, p.manager.mouse.y = 40;
  EXPECT_EQ(Gui_MouseInPanel(&p.manager), 1);
  // The last pixel inside is 30 + 200 - 1 = 229 across and 40 + 100 - 1 = 139 down; one pixel
  // further is outside.
  p.manager.mouse.x = 229, p.manager.mouse.y = 139;
  EXPECT_EQ(Gui_MouseInPanel(&p.manager), 1);
  p.manager.mouse.x = 230;
  EXPECT_EQ(Gui_MouseInPanel(&p.manager), 0);
  // Without a panel the answer is simply no, where asking for a gadget's text is fatal.
  GuiManager none{};
  EXPECT_EQ(Gui_MouseInPanel(&none), 0);
}

}  // namespace
