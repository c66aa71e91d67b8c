#include "ui/gui/gadget.h"

#include <gtest/gtest.h>

#include <cstring>

#include <map>
#include <string>
#include <vector>

#include "foundation/keyboard.h"
#include "graphics/surface.h"
#include "tests/support/gui_fixture.h"
#include "ui/gui/art.h"
#include "ui/gui/manager.h"

namespace {

// GUI colours as the fixture remaps them (k -> 100 + k).
constexpr uint8_t D = 100, L = 117, G19 = 119, F = 120;

std::vector<std::string> g_calls;
bool g_consume = true;
void Handler(GuiManager* m) {
  g_calls.push_back(m->activated < 0 ? "" : m->top->gadgets[m->activated].name);
  if (g_consume) Gui_ConsumeActivation(m);
}

std::vector<int32_t> g_values;
void OnChange(GuiManager*, int32_t value) { g_values.push_back(value); }

class GadgetTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    g_calls.clear();
    g_values.clear();
    g_consume = true;
  }
  // A 100 x 60 panel at (0, 0) holding the gadgets.
  void Open(const std::vector<FixtureGadget>& gadgets) {
    FixtureLayout layout;
    layout.width = 100, layout.height = 60;
    layout.gadgets = gadgets;
    WriteLayout("GADGETS.GUI", layout);
    ASSERT_NE(Gui_OpenPanel(Gui(), "GADGETS.GUI", 0), nullptr);
    Top()->handler = Handler;
  }
  Surface* S() { return G(0).header.surface; }
  uint8_t At(int x, int y) { return S()->pixels[y * S()->pitch + x]; }
  // Rows of the panel surface, each pixel as its letter (others '.').
  std::vector<std::string> Picture(int x0, int y0, int w, int h, const std::map<uint8_t, char>& letters) {
    std::vector<std::string> rows;
    for (int y = y0; y < y0 + h; ++y) {
      std::string row;
      for (int x = x0; x < x0 + w; ++x) {
        const auto it = letters.find(At(x, y));
        row += it == letters.end() ? '.' : it->second;
      }
      rows.push_back(row);
    }
    return rows;
  }
  static FixtureGadget Kind(uint8_t kind, const std::string& name, int x, int y, int w, int h, uint32_t attribs = 0) {
    FixtureGadget g;
    g.kind = kind, g.name = name, g.x = x, g.y = y, g.width = w, g.height = h, g.attribs = attribs;
    return g;
  }
};

// Two-pixel edges: the top two rows and left two columns in one colour, then the right two
// columns (from one and two rows down) and the bottom two rows (from one and two columns in)
// in the other, over the fill.
TEST_F(GadgetTest, AButtonWithoutArtIsARaisedSunkenOrGrayedFace) {
  const std::map<uint8_t, char> letters = {{D, 'D'}, {L, 'L'}, {F, 'F'}, {G19, 'G'}};
  Open({GuiFixture_Button("B", 2, 2, 10, 8)});
  EXPECT_EQ(Picture(1, 1, 12, 10, letters), (std::vector<std::string>{
                                                "............",
                                                ".LLLLLLLLLL.",
                                                ".LLLLLLLLLD.",
                                                ".LLFFFFFFDD.",
                                                ".LLFFFFFFDD.",
                                                ".LLFFFFFFDD.",
                                                ".LLFFFFFFDD.",
                                                ".LLDDDDDDDD.",
                                                ".LDDDDDDDDD.",
                                                "............",
                                            }));
  G(1).button.status = 1;
  Gui_DrawButton(Gui(), 1);
  EXPECT_EQ(Picture(2, 2, 10, 8, letters), (std::vector<std::string>{
                                               "DDDDDDDDDD",
                                               "DDDDDDDDDL",
                                               "DDFFFFFFLL",
                                               "DDFFFFFFLL",
                                               "DDFFFFFFLL",
                                               "DDFFFFFFLL",
                                               "DDLLLLLLLL",
                                               "DLLLLLLLLL",
                                           }));
  G(1).button.status = 0;
  G(1).button.grayed = 1;
  G(1).attribs = 0x80000000u;  // bit 31 set: not darkened, so the face shows as drawn
  Gui_DrawButton(Gui(), 1);
  EXPECT_EQ(Picture(2, 2, 10, 8, letters), (std::vector<std::string>{
                                               "DDDDDDDDDD",
                                               "DDDDDDDDDG",
                                               "DDGGGGGGGG",
                                               "DDGGGGGGGG",
                                               "DDGGGGGGGG",
                                               "DDGGGGGGGG",
                                               "DDGGGGGGGG",
                                               "DGGGGGGGGG",
                                           }));
}

TEST_F(GadgetTest, PlaceholdersHotAreasAndProgressBarsDrawTheirColours) {
  FixtureGadget lines = Kind(GADGET_PLACEHOLDER, "LINES", 0, 0, 4, 4, 0x1 | 0x2 | 0x4);
  lines.colorf = 5;
  FixtureGadget hot = Kind(GADGET_HOTAREA, "HOT", 10, 0, 3, 2);
  Open({lines, hot});
  EXPECT_EQ(Picture(0, 0, 4, 4, {{105, '#'}}), (std::vector<std::string>{"####", "##..", "#.#.", "#..#"}));
  EXPECT_EQ(Picture(9, 0, 5, 3, {{107, '#'}}), (std::vector<std::string>{".###.", ".###.", "....."}));
}

// The inner width of a bar 20 wide is 17 (x 2..18); half of it, truncated, is 8 pixels.
TEST_F(GadgetTest, AProgressBarFillsItsShareOfTheInnerWidthInRawColours) {
  Open({Kind(GADGET_PROGRESS, "BAR", 0, 0, 20, 6)});
  Gadget& bar = G(1);
  bar.colorf = 3, bar.colorb = 4;
  bar.progress.fullScale = 100;
  bar.progress.value = 50;
  Gui_DrawProgressBar(Gui(), 1);
  EXPECT_EQ(Picture(2, 3, 18, 1, {{3, 'x'}, {4, '-'}}), (std::vector<std::string>{"xxxxxxxx---------."}));
  EXPECT_EQ(At(0, 0), L) << "a raised face";
  EXPECT_EQ(At(20, 6), D);
}

TEST_F(GadgetTest, AProgressBarStepsAtItsIntervalAndStopsAtItsMaximum) {
  Open({Kind(GADGET_PROGRESS, "BAR", 0, 0, 20, 6)});
  GadgetProgressPart& p = G(1).progress;
  p.fullScale = 10, p.value = 0, p.stepAmount = 4.7f, p.stepInterval = 3, p.running = 1;
  Gui_RestartProgressTimer(Gui(), 1);
  std::vector<int> values;
  for (int frame = 0; frame < 12; ++frame) {
    Frame();
    values.push_back(p.value);
  }
  // Steps of 4 (4.7 truncated) at every third timer unit, capped at 10, where it stops.
  EXPECT_EQ(values, (std::vector<int>{0, 0, 4, 4, 4, 8, 8, 8, 10, 10, 10, 10}));
  EXPECT_EQ(p.running, 0);
}

TEST_F(GadgetTest, AHorizontalSliderWithoutArtIsASunkenTrackWithARaisedKnob) {
  FixtureGadget slider = Kind(GADGET_SLIDER, "S", 0, 0, 30, 8, 0x1);
  slider.keys = {{"knobsize", "6"}};
  Open({slider});
  // The build gives a slider without art the range 30 - 6 and puts its knob at 0.
  G(1).slider.knobpos = 5;
  G(1).slider.range = 20;
  Gui_DrawSlider(Gui(), 1);
  // Track: dark top-left edges; knob (6, 1)..(11, 6): light top-left edges, dark bottom-right.
  EXPECT_EQ(At(0, 0), D);
  EXPECT_EQ(At(29, 7), L);
  EXPECT_EQ(Picture(6, 1, 6, 6, {{D, 'D'}, {L, 'L'}, {F, 'F'}}), (std::vector<std::string>{
                                                                    "LLLLLL",
                                                                    "LLLLLD",
                                                                    "LLFFDD",
                                                                    "LLFFDD",
                                                                    "LLDDDD",
                                                                    "LDDDDD",
                                                                }));
}

TEST_F(GadgetTest, ATextInputWithPlainBackgroundShowsItsCursorWhileEngaged) {
  FixtureGadget input = Kind(GADGET_TEXTINPUT, "IN", 4, 4, 20, 10, 0x1);
  input.keys = {{"maxchars", "10"}};
  FixtureGadget other = GuiFixture_Button("OK", 40, 40, 10, 10);
  Open({input, other});
  EXPECT_EQ(At(4, 4), D);
  EXPECT_EQ(At(23, 13), D);
  EXPECT_EQ(Gui()->engaged, 1) << "the first gadget in reading order is a text input: it takes the focus";
  Gui_DrawTextInput(Gui(), 1);
  // No font: the text is empty and the cursor stands at the input's left edge from y + 3.
  EXPECT_EQ(At(4, 7), 109);
}

TEST_F(GadgetTest, AThreeStageButtonStepsItsStageOnEachReleaseInside) {
  FixtureGadget b = GuiFixture_Button("STAGES", 10, 10, 30, 12);
  b.keys["stages"] = "3";
  Open({b});
  std::vector<int> stages;
  for (int i = 0; i < 4; ++i) {
    Click(15, 15);
    stages.push_back(G(1).button.stage);
  }
  EXPECT_EQ(stages, (std::vector<int>{1, 2, 0, 1}));
  EXPECT_EQ(g_calls.size(), 4u);
  Press(15, 15);
  Release(60, 50);  // released outside: no step, no activation
  EXPECT_EQ(G(1).button.stage, 1);
  EXPECT_EQ(g_calls.size(), 4u);
  EXPECT_EQ(G(1).button.status, 0);
}

TEST_F(GadgetTest, ARadioButtonActsOnThePressAndReleasesItsGroup) {
  FixtureGadget a = GuiFixture_Button("A", 0, 0, 20, 10, "", 0x10);
  FixtureGadget b = GuiFixture_Button("B", 30, 0, 20, 10, "", 0x10);
  FixtureGadget other = GuiFixture_Button("C", 60, 0, 20, 10, "", 0x10);
  a.assoc = b.assoc = 1;
  other.assoc = 2;
  Open({a, b, other});
  Press(5, 5);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"A"}));
  Release(5, 5);
  Press(65, 5);
  Release(65, 5);
  EXPECT_EQ(G(1).button.status, 1) << "another group leaves it alone";
  Press(35, 5);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_EQ(G(1).button.status, 0);
  EXPECT_EQ(G(2).button.status, 1);
  EXPECT_EQ(G(3).button.status, 1);
}

TEST_F(GadgetTest, ACheckBoxTogglesOnAReleaseInsideAndATogglesOnEveryRelease) {
  Open({GuiFixture_Button("CHECK", 0, 0, 20, 10, "", 0x40), GuiFixture_Button("TOGGLE", 30, 0, 20, 10, "", 0x8)});
  Press(5, 5);
  EXPECT_EQ(G(1).button.status, 1) << "shown ticked while held inside";
  Move(60, 40);
  EXPECT_EQ(G(1).button.status, 0) << "and not outside";
  Release(60, 40);
  EXPECT_EQ(G(1).button.status, 0) << "released outside: as it was";
  EXPECT_TRUE(g_calls.empty());
  Click(5, 5);
  EXPECT_EQ(G(1).button.status, 1);
  Click(5, 5);
  EXPECT_EQ(G(1).button.status, 0);
  Click(35, 5);
  EXPECT_EQ(G(2).button.status, 1);
  Click(35, 5);
  EXPECT_EQ(G(2).button.status, 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"CHECK", "CHECK", "TOGGLE", "TOGGLE"}));
}

TEST_F(GadgetTest, AGrayedButtonIgnoresClicksAndQuickKeysNeedThemOn) {
  FixtureGadget b = GuiFixture_Button("B", 0, 0, 20, 10);
  b.keys["quickkey"] = "x";
  FixtureGadget grayed = GuiFixture_Button("G", 30, 0, 20, 10);
  grayed.keys["grayedout"] = "1";
  Gui()->resetQuickKeys = 0;  // the build keeps the layout's quick key
  Open({b, grayed});
  Click(35, 5);
  EXPECT_TRUE(g_calls.empty());
  Gui_SetQuickKeysEnabled(Gui(), 0);
  Key('X');
  EXPECT_TRUE(g_calls.empty());
  Input_ClearKeys();
  Gui_SetQuickKeysEnabled(Gui(), 1);
  Key('X');
  EXPECT_EQ(g_calls, (std::vector<std::string>{"B"}));
}

// Dragging moves the knob by the mouse's distance, kept within 0..range - 1; the callback
// hears each change only.
TEST_F(GadgetTest, DraggingASliderKnobStopsAtBothEnds) {
  FixtureGadget slider = Kind(GADGET_SLIDER, "S", 20, 0, 60, 8, 0x1);
  slider.keys = {{"knobsize", "6"}};
  Open({slider});
  G(1).slider.knobpos = 5;  // the build puts the knob at 0 and the range at 60 - 6
  G(1).slider.range = 20;
  G(1).slider.changeCallback = OnChange;
  G(1).slider.callbackValue = 77;
  Press(28, 3);  // on the knob (26..31)
  EXPECT_EQ(Gui()->dragging, 1u);
  Mouse(31, 3, 512, 1);
  EXPECT_EQ(G(1).slider.knobpos, 8);
  Mouse(31, 3, 512, 1);
  Mouse(99, 3, 512, 1);
  EXPECT_EQ(G(1).slider.knobpos, 19);
  Mouse(0, 3, 512, 1);
  EXPECT_EQ(G(1).slider.knobpos, 0);
  Mouse(150, 3, 512, 1);  // outside the panel with the button held: the game's event
  EXPECT_EQ(G(1).slider.knobpos, 0);
  Input_ClearMouseEvents();
  Release(0, 3);
  EXPECT_EQ(Gui()->dragging, 0u);
  EXPECT_EQ(g_values, (std::vector<int32_t>{77, 77, 77}));
}

TEST_F(GadgetTest, HoldingOnTheTrackMovesTheKnobAStepAFrame) {
  FixtureGadget slider = Kind(GADGET_SLIDER, "S", 0, 0, 60, 8, 0x1);
  slider.keys = {{"knobpos", "0"}, {"knobsize", "6"}, {"range", "20"}};
  Open({slider});
  Press(40, 3);
  Frame();
  Frame();
  EXPECT_EQ(G(1).slider.knobpos, 3);
}

TEST_F(GadgetTest, ArrowButtonsStepTheirGroupsSliderAndRepeatWhenHeld) {
  FixtureGadget slider = Kind(GADGET_SLIDER, "S", 0, 20, 60, 8, 0x1);
  slider.assoc = 4;
  slider.keys = {{"knobsize", "6"}, {"range", "20"}};
  FixtureGadget up = GuiFixture_Button("UP", 70, 0, 10, 10, "", 0x2C00);
  FixtureGadget down = GuiFixture_Button("DOWN", 0, 0, 10, 10, "", 0x1000);
  up.assoc = down.assoc = 4;
  Open({slider, up, down});
  Click(75, 5);
  EXPECT_EQ(G(1).slider.knobpos, 1);
  EXPECT_TRUE(g_calls.empty()) << "an arrow is not activated";
  Click(5, 5);
  Click(5, 5);
  EXPECT_EQ(G(1).slider.knobpos, 0);
  Press(75, 5);  // step 1
  for (int i = 0; i < 14; ++i) Frame();
  EXPECT_EQ(G(1).slider.knobpos, 1) << "no repeat before 15 units";
  Frame();
  Frame();
  EXPECT_EQ(G(1).slider.knobpos, 3);
  Release(75, 5);
}

TEST_F(GadgetTest, AListClickSelectsTheLineButNeverAGrayedItem) {
  FixtureGadget list = Kind(GADGET_LISTBOX, "LIST", 0, 0, 60, 42, 0x10);
  list.keys["itemheight"] = "10";
  Open({list});
  static char items[] = "Alder\n&GBirch\nCedar\nDogwood";
  GadgetListBoxPart& l = G(1).list;
  l.items = items;
  l.itemCount = 4;
  // No font: the line height is 0, so one pixel; the lines lie at y 2, 3, 4, ...
  Click(10, 4);
  EXPECT_EQ(l.selected, 2);
  Click(10, 3);
  EXPECT_EQ(l.selected, 2) << "the grayed item keeps the old selection";
  EXPECT_EQ(Gui()->redrawRequest, 1u);
  EXPECT_TRUE(g_calls.empty()) << "without 0x40 a click does not activate";
  EXPECT_EQ(Top()->focus, 1);
  Mouse(10, 5, 515, 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"LIST"})) << "a double-click activates";
}

TEST_F(GadgetTest, ALabelActivatesTheButtonItLinksTo) {
  FixtureGadget label = Kind(GADGET_LABEL, "LABEL", 0, 0, 40, 10);
  label.keys = {{"text", "Go"}, {"link", "STAGED"}};
  FixtureGadget staged = GuiFixture_Button("STAGED", 0, 30, 40, 10);
  staged.keys["stages"] = "2";
  Open({label, staged});
  Click(5, 5);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"STAGED"}));
  EXPECT_EQ(G(2).button.stage, 1);
  G(2).button.grayed = 1;
  Click(5, 5);
  EXPECT_EQ(g_calls.size(), 1u) << "a grayed target gives nothing";
}

TEST_F(GadgetTest, ATextInputEndsWithEnterOrEscAndIsActivated) {
  FixtureGadget input = Kind(GADGET_TEXTINPUT, "IN", 0, 0, 40, 10);
  input.keys = {{"maxchars", "20"}, {"text", "Kept"}};
  Open({GuiFixture_Button("B", 0, 30, 40, 10), input});
  std::strcpy(G(2).input.text, "Kept");  // the build cleared the layout's text
  EXPECT_EQ(Gui()->engaged, -1);
  Click(5, 5);
  EXPECT_EQ(Gui()->engaged, 2);
  EXPECT_EQ(Top()->focus, 2);
  EXPECT_EQ(Gui()->textCursor, 4);
  Key(KEY_ENTER);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"IN"}));
  EXPECT_STREQ(G(2).input.text, "Kept");
  Click(5, 5);
  Key(KEY_ESCAPE);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"IN", "IN"}));
  EXPECT_STREQ(G(2).input.text, "");
}

TEST_F(GadgetTest, TheFocusGlowLightsTheFocusedTextInputOnly) {
  FixtureGadget a = Kind(GADGET_TEXTINPUT, "A", 0, 0, 40, 10);
  FixtureGadget b = Kind(GADGET_TEXTINPUT, "B", 0, 20, 40, 10);
  Open({a, b});
  G(1).colorf = 30;
  Gui_DrawFocusGlow(Gui(), 2);
  EXPECT_EQ(G(1).colorf, 0u);
  EXPECT_EQ(G(2).colorf, 30u);
  EXPECT_EQ(Gui()->redrawRequest, 1u);
}

TEST_F(GadgetTest, ReleasingTheGroupLeavesOtherGroupsAlone) {
  FixtureGadget a = GuiFixture_Button("A", 0, 0, 10, 10);
  FixtureGadget b = GuiFixture_Button("B", 20, 0, 10, 10);
  FixtureGadget c = GuiFixture_Button("C", 40, 0, 10, 10);
  a.assoc = b.assoc = 3;
  c.assoc = 5;
  Open({a, b, c});
  for (int i = 1; i <= 3; ++i) G(i).button.status = 1;
  Gui_ReleaseOtherButtons(Gui(), 1);
  EXPECT_EQ(G(1).button.status, 1);
  EXPECT_EQ(G(2).button.status, 0);
  EXPECT_EQ(G(3).button.status, 1);
}

}  // namespace
