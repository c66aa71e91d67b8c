/*
 * Opens the ready-made dialogs from small layout files written by the tests, then checks the
 * gadgets they filled in and how they close. Text is measured in a fixed-width font, so expected
 * sizes can be worked out by hand. An opened dialog is the top panel; the tests read its gadgets
 * by index or name and drive it with simulated keys and clicks.
 */
#include "ui/gui/dialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/text.h"
#include "tests/support/font_builder.h"
#include "tests/support/gui_fixture.h"
#include "ui/gui/access.h"
#include "ui/gui/manager.h"

namespace {

FixtureGadget Label(const std::string& name, int x, int y, int w, int h) {
  FixtureGadget g;
  g.kind = GADGET_LABEL;
  g.name = name;
  g.x = x, g.y = y, g.width = w, g.height = h;
  return g;
}

FixtureGadget TextInput(const std::string& name) {
  FixtureGadget g;
  g.kind = GADGET_TEXTINPUT;
  g.name = name;
  g.width = 100, g.height = 12;
  g.keys = {{"maxchars", "40"}};
  return g;
}

// Text in a graphics font whose printable glyphs are 6 pixels wide and 8 high.
class GuiDialogs : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    const std::vector<uint8_t> file = BuildBoxFont(6, 8);
    font_ = Gfx_ReadFont(file.data(), file.size());
    ASSERT_NE(font_, nullptr);
    Gfx_SetFont(font_);
  }
  void MessageBoxLayout() {
    WriteLayout("MSGBOX.GUI", {0, 0, 300, 100, "", "", "", {GuiFixture_Button("OK", 10, 10, 40, 20, "OK")}});
  }
  void TearDown() override {
    // The font is freed last, so it is still there while the base tears the GUI down.
    GuiTest::TearDown();
    Gfx_FreeFont(font_);
  }
  // Needs an open panel. The header is gadget 0 and is not part of its own count, hence the loop
  // from 1 up to and including the count. The pointers lead into the top panel's gadgets, so use
  // them while it stays open.
  std::vector<const Gadget*> Lines() {
    std::vector<const Gadget*> lines;
    for (int i = 1; i <= Top()->gadgets[0].header.count; ++i)
      if (std::strcmp(G(i).name, "TEXT") == 0) lines.push_back(&G(i));
    return lines;
  }
  Font* font_ = nullptr;
};

TEST_F(GuiDialogs, AFittedMessageBoxIsAsWideAsItsWidestLinePlusTwenty) {
  MessageBoxLayout();
  // The arguments after the width ask for the OK button and for fitting. Five letters of 6 pixels
  // make 30, and 20 more give the 50; the limit of 400 does not set the width.
  ASSERT_EQ(Gui_MessageBox(Gui(), "alpha\nbe\ngamma", 400, 1, 1), 1);
  ASSERT_EQ(Gui_IsMessageBoxOpen(Gui()), 1);
  const std::vector<const Gadget*> lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_STREQ(lines[0]->label.text, "alpha");
  EXPECT_STREQ(lines[2]->label.text, "gamma");
  EXPECT_EQ(lines[0]->ypos, 20);
  EXPECT_EQ(lines[1]->ypos, 33);  // the font's 8 + 5 lower each
  EXPECT_EQ(lines[2]->ypos, 46);
  for (const Gadget* l : lines) {
    EXPECT_EQ(l->width, 50);  // "gamma" 30 + 20
    EXPECT_EQ(l->attribs & 0x2u, 0x2u);
  }
  const Gadget& box = G(0);
  EXPECT_EQ(box.width, 50);
  EXPECT_EQ(box.height, 3 * 25 + 20 + 40);
  EXPECT_EQ(box.xpos, (640 - 50) / 2);
  EXPECT_EQ(box.ypos, (480 - 135) / 2);
  const Gadget& ok = G(1);
  // The button keeps its 40 x 20 from the layout but not its position: it goes 15 in from the
  // right and bottom edges, here to -5 and 100.
  EXPECT_EQ(ok.xpos, 50 - 40 - 15);
  EXPECT_EQ(ok.ypos, 135 - 20 - 15);
  EXPECT_STREQ(box.header.crdefault, "OK");
  EXPECT_STREQ(box.header.escdefault, "OK");
  Key(13);
  EXPECT_EQ(Gui_IsMessageBoxOpen(Gui()), 0);  // Enter closes it
}

TEST_F(GuiDialogs, LongTextIsWrappedToTheGivenWidth) {
  // "aaaa bbbb" is 54 pixels, at least the width 50: broken at its space.
  MessageBoxLayout();
  ASSERT_EQ(Gui_MessageBox(Gui(), "aaaa bbbb cc", 50, 1, 0), 1);
  const std::vector<const Gadget*> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_STREQ(lines[0]->label.text, "aaaa");
  // The space at the break is dropped, and "bbbb cc" stays whole because its 42 pixels are under
  // 50.
  EXPECT_STREQ(lines[1]->label.text, "bbbb cc");
  // Without fitting, the given width is kept; the widest line plus 20 would be 62.
  EXPECT_EQ(G(0).width, 50);
}

TEST_F(GuiDialogs, AMessageBoxWithoutOkStaysUntilItsCallerClosesIt) {
  MessageBoxLayout();
  ASSERT_EQ(Gui_MessageBox(Gui(), "wait", 200, 0, 0), 1);
  EXPECT_EQ(Gui_GetGadgetActive(Gui(), "OK") & 0xFF, 0);
  // Enter and Escape must both do nothing while the OK button is inactive.
  Key(13);
  Key(27);
  EXPECT_EQ(Gui_IsMessageBoxOpen(Gui()), 1);
  Gui_ClosePanel(Gui());
  EXPECT_EQ(Gui_IsMessageBoxOpen(Gui()), 0);
}

TEST_F(GuiDialogs, MissingLayoutsOpenNothing) {
  EXPECT_EQ(Gui_OpenConfirm(Gui(), "x"), 0);
  EXPECT_EQ(Gui_OpenYesNo(Gui(), "x", "n", "y"), 0);
  EXPECT_EQ(Gui_OpenChoice3(Gui(), "x", "a", "b", "c"), 0);
  EXPECT_EQ(Gui_OpenInput(Gui(), "x", "i", "n", "y"), 0);
  EXPECT_EQ(Gui_OpenNotExist(Gui(), "x"), 0);
  EXPECT_EQ(Top(), nullptr);
  // Captured only from here, so that the exact comparison sees just the message box, which prints
  // its text when it cannot open.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Gui_MessageBox(Gui(), "lost words", 100, 1, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "lost words\n");
  EXPECT_EQ(Top(), nullptr);
}

TEST_F(GuiDialogs, TheChoiceDialogsFillTheirGadgetsAsGiven) {
  WriteLayout("YESORNO.GUI", {100, 100, 300, 100, "", "", "",
                              {Label("TITL", 5, 5, 200, 15), GuiFixture_Button("CHC1", 10, 50, 60, 20),
                               GuiFixture_Button("CHC2", 100, 50, 60, 20)}});
  WriteLayout("INPUT.GUI", {100, 100, 300, 100, "", "", "",
                            {Label("TITL", 5, 5, 200, 15), TextInput("INPT"), GuiFixture_Button("CHC1", 10, 50, 60, 20)}});
  WriteLayout("NOTEXIST.GUI", {100, 100, 300, 100, "", "", "", {Label("NAME", 5, 5, 200, 15)}});
  ASSERT_EQ(Gui_OpenYesNo(Gui(), "Leave?", "Stay", "Go"), 1);
  const int c1 = Gui_FindGadget(Top()->gadgets, "CHC1"), c2 = Gui_FindGadget(Top()->gadgets, "CHC2");
  EXPECT_STREQ(G(c1).button.text, "Go");  // the last argument is the first choice
  EXPECT_STREQ(G(c2).button.text, "Stay");
  EXPECT_STREQ(G(Gui_FindGadget(Top()->gadgets, "TITL")).label.text, "Leave?");
  EXPECT_EQ(Top()->handler, &Gui_OnYesNoClosed);
  // The panel is at 100, 100 and CHC1 at 10, 50 inside it, so 115, 155 is 5 pixels into that
  // button.
  Click(100 + 10 + 5, 100 + 50 + 5);  // either choice closes it
  EXPECT_EQ(Top(), nullptr);
  ASSERT_EQ(Gui_OpenInput(Gui(), "Name?", "Fenn", "Back", "Done"), 1);  // no CHC2: that text is not set
  EXPECT_STREQ(G(Gui_FindGadget(Top()->gadgets, "INPT")).input.text, "Fenn");
  EXPECT_STREQ(G(Gui_FindGadget(Top()->gadgets, "CHC1")).button.text, "Done");
  EXPECT_EQ(G(Gui_FindGadget(Top()->gadgets, "TITL")).xpos, -1);  // centred when drawn
  Gui_ClosePanel(Gui());
  ASSERT_EQ(Gui_OpenNotExist(Gui(), "lostmap"), 1);
  // Gadget 1 is the layout's only one, NAME, after the header at 0.
  EXPECT_STREQ(G(1).label.text, "lostmap");
}

}  // namespace
