#include "ui/gui/gadget.h"

#include <gtest/gtest.h>

#include <cstring>

#include <map>
#include <string>
#include <vector>

#include "foundation/keyboard.h"
#include "foundation/memory.h"
#include "graphics/surface.h"
#include "graphics/anm.h"
#include "graphics/text.h"
#include "tests/support/anm_builder.h"
#include "tests/support/font_builder.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/palette_fixture.h"
#include "ui/gui/access.h"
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
    return GuiFixture_Gadget(kind, name, x, y, w, h, attribs);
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

// The build gives the lists of one group the larger of their item heights; lists of group 0
// stand alone and keep their own.
TEST_F(GadgetTest, ListsOfOneGroupShareTheLargerItemHeight) {
  std::vector<FixtureGadget> lists;
  const struct {
    const char* name;
    uint8_t assoc;
    const char* height;
  } made[] = {{"NEAR", 3, "10"}, {"FAR", 3, "14"}, {"LONE", 0, "8"}, {"SOLO", 0, "12"}};
  for (const auto& m : made) {
    FixtureGadget list = Kind(GADGET_LISTBOX, m.name, 0, 0, 40, 40, 0x10);
    list.assoc = m.assoc;
    list.keys["itemheight"] = m.height;
    lists.push_back(list);
  }
  Open(lists);
  EXPECT_EQ(G(1).list.itemheight, 14);
  EXPECT_EQ(G(2).list.itemheight, 14);
  EXPECT_EQ(G(3).list.itemheight, 8);
  EXPECT_EQ(G(4).list.itemheight, 12);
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

// A box font of 4-pixel cells (glyphs 3 wide, 6 high). "Ab" is 8 wide: centred in 20 it starts
// at x 6, at y (10 - 6) / 2 = 2; the quick-key letter b (x 10) is drawn again in GUI colour 0
// and underlined on the text's last row (y 7) in GUI colour 2, as wide as its cell.
TEST_F(GadgetTest, ACentredButtonTextShowsItsQuickKeyLetterUnderlined) {
  const std::vector<uint8_t> bytes = BuildBoxFont(4, 6);
  Font* font = Gfx_ReadFont(bytes.data(), bytes.size());
  ASSERT_NE(font, nullptr);
  Gui()->defaultFont = font;
  Gfx_SetTextTransparentColour(254);
  Gfx_SetTextColours(55, 254);
  FixtureGadget b = GuiFixture_Button("B", 0, 0, 20, 10, "Ab", 0x2 | 0x10000);  // keeps the layout's key
  b.keys["quickkey"] = "b";
  Gui()->resetQuickKeys = 0;
  Open({b});
  const std::map<uint8_t, char> letters = {{55, 'a'}, {100, 'b'}, {102, '_'}, {F, 'F'}};
  EXPECT_EQ(Picture(5, 2, 10, 6, letters), (std::vector<std::string>{
                                              "FaaaFbbbFF",
                                              "FaFaFbFbFF",
                                              "FaFaFbFbFF",
                                              "FaFaFbFbFF",
                                              "FaFaFbFbFF",
                                              "FaaaF____F",
                                          }));
  Gui()->defaultFont = nullptr;
  Gfx_FreeFont(font);
}

// Common art: "BUTTONS0" in two groups of four frames, 20 x 10 (colours 1..4) and 40 x 16
// (colours 5..8), each with an origin the choice clears; "stagebuttn1", "stagebuttn3",
// "CHECKBOX" and "OWN" of one frame each.
class ButtonArt : public GadgetTest {
 protected:
  void SetUp() override {
    GadgetTest::SetUp();
    AnmSequenceDesc buttons{"BUTTONS0", false, {}, {}};
    for (int i = 0; i < 8; ++i) {
      AnmFrameDesc f = MakeFrameDesc(i < 4 ? 20 : 40, i < 4 ? 10 : 16, 0, [i](int, int) { return i + 1; });
      f.originX = 3, f.originY = 2;
      buttons.frames.push_back(f);
      buttons.durations.push_back(1);
    }
    std::vector<AnmSequenceDesc> sequences = {buttons};
    for (const char* name : {"stagebuttn1", "stagebuttn3", "CHECKBOX", "OWN"})
      sequences.push_back({name, false, {MakeFrameDesc(12, 12, 0, [](int, int) { return 9; })}, {1}});
    bytes_ = BuildAnmFile(sequences);
    art_ = Anm_ParseFile(bytes_.data(), bytes_.size());
    ASSERT_NE(art_, nullptr);
    Gui()->commonArt = art_;
  }
  void TearDown() override {
    Gui()->commonArt = nullptr;
    GadgetTest::TearDown();
    Anm_FreeFile(art_);
  }
  std::vector<uint8_t> bytes_;
  AnmFile* art_ = nullptr;
};

TEST_F(ButtonArt, TheCommonButtonsFrameGroupNearestTheLayoutSizeIsTaken) {
  Open({GuiFixture_Button("PLAIN", 2, 2, 38, 15)});
  Gadget& b = G(1);
  b.attribs = 0x80000000u;  // a grayed button is not darkened
  Gui_ChooseButtonArt(Gui(), &b);
  ASSERT_NE(b.art, nullptr);
  EXPECT_STREQ(b.art->name, "BUTTONS0");
  EXPECT_EQ(b.button.frame, 4);  // |40 - 38| + |16 - 15| = 3 against 18 + 5 = 23
  EXPECT_EQ(b.width, 40);
  EXPECT_EQ(b.height, 16);
  EXPECT_EQ(Anm_SequenceFrame(b.art, 5)->originX, 0);
  struct Case {
    int16_t status;
    uint16_t grayed;
    uint8_t colour;
  };
  // Released: frame 4; pressed: frame 4 + status; grayed: frame min(status + 2, 7) + 4.
  for (const Case& c : {Case{0, 0, 5}, Case{1, 0, 6}, Case{0, 1, 7}, Case{1, 1, 8}}) {
    b.button.status = c.status;
    b.button.grayed = c.grayed;
    Gui_DrawButton(Gui(), 1);
    EXPECT_EQ(At(2, 2), c.colour) << c.status << " " << c.grayed;
    EXPECT_EQ(At(41, 17), c.colour);
    EXPECT_EQ(At(42, 18), 0);
  }
}

TEST_F(ButtonArt, KindsAndStagesPickTheirCommonSequences) {
  FixtureGadget own = GuiFixture_Button("OWN", 0, 0, 5, 5);
  FixtureGadget check = GuiFixture_Button("C", 0, 10, 5, 5, "", 0x80);
  FixtureGadget one = GuiFixture_Button("S1", 0, 20, 5, 5);
  one.keys["stages"] = "1";
  FixtureGadget five = GuiFixture_Button("S5", 0, 30, 5, 5);
  five.keys["stages"] = "5";
  FixtureGadget three = GuiFixture_Button("S3", 0, 40, 5, 5);
  three.keys["stages"] = "3";
  Open({own, check, one, five, three});
  for (int i = 1; i <= 5; ++i) Gui_ChooseButtonArt(Gui(), &G(i));
  EXPECT_STREQ(G(1).art->name, "OWN") << "a sequence named like the button comes first";
  EXPECT_EQ(G(1).width, 12);
  EXPECT_STREQ(G(2).art->name, "CHECKBOX");
  EXPECT_STREQ(G(3).art->name, "stagebuttn1");
  EXPECT_EQ(G(3).button.stages, 2);
  EXPECT_EQ(G(3).attribs & 0x4000, 0x4000u);
  EXPECT_EQ(G(4).art, nullptr) << "five stages look for stagebuttn4, which this art lacks";
  EXPECT_STREQ(G(5).art->name, "stagebuttn3");
}

// A label at x -1 is centred in the 100-wide panel: (100 - 20) / 2 = 40; its background is
// GUI colour 6, its text of box glyphs 4 wide in GUI colour 3, its quick key (the i of "Hi",
// x 44) underlined in GUI colour 2 on the text's last row.
TEST_F(GadgetTest, ALabelIsCentredFilledAndUnderlinesItsQuickKey) {
  const std::vector<uint8_t> bytes = BuildBoxFont(4, 6);
  Font* font = Gfx_ReadFont(bytes.data(), bytes.size());
  ASSERT_NE(font, nullptr);
  Gui()->defaultFont = font;
  Gfx_SetTextTransparentColour(254);
  FixtureGadget label = Kind(GADGET_LABEL, "LABEL", -1, 10, 20, 8);
  label.colorb = 6;
  label.colorf = 3;
  label.keys = {{"text", "Hi"}, {"link", "B"}};
  Open({label, GuiFixture_Button("B", 0, 40, 10, 10)});
  G(1).label.labelQuickKey = 'i';
  G(1).colorf = 3;  // the build clears a label's colour
  Gui_DrawLabel(Gui(), 1);
  EXPECT_EQ(G(1).xpos, 40);
  const std::map<uint8_t, char> letters = {{103, 't'}, {106, '-'}, {102, '_'}};
  const std::string rest(13, '-'), empty(20, '-');
  EXPECT_EQ(Picture(39, 10, 22, 8, letters), (std::vector<std::string>{
                                                ".ttt-ttt" + rest + ".",
                                                ".t-t-t-t" + rest + ".",
                                                ".t-t-t-t" + rest + ".",
                                                ".t-t-t-t" + rest + ".",
                                                ".t-t-t-t" + rest + ".",
                                                ".ttt-____" + std::string(12, '-') + ".",
                                                "." + empty + ".",
                                                "." + empty + ".",
                                            }));
  Gui()->defaultFont = nullptr;
  Gfx_FreeFont(font);
}

TEST_F(GadgetTest, ATimedAnimationDrawsItsFrameAtItsPlaceAndAHotAreaStretchesItsPicture) {
  AnmFrame* frame = Anm_CreateFrame("TEST FRAME", 2, 2);
  Anm_FillFrame(frame, 44);
  frame->originX = 1;  // drawn at the place plus the origin: its pixel (0, 0) lands on the place
  frame->transparent = 0;
  Open({Kind(GADGET_TIMED, "T", 10, 10, 2, 2), Kind(GADGET_HOTAREA, "H", 20, 20, 4, 2)});
  G(1).timed.timedFrame = frame;
  Gui_DrawTimedGadget(Gui(), 1);
  EXPECT_EQ(Picture(9, 10, 4, 1, {{44, '#'}}), (std::vector<std::string>{".##."}));
  frame->originX = 0;
  G(2).hot.hotPicture = frame;
  Gui_DrawHotArea(Gui(), 2);
  EXPECT_EQ(Picture(19, 20, 6, 2, {{44, '#'}}), (std::vector<std::string>{".####.", ".####."}));
  Mem_Free(frame);
}

// Lines 7 high (font height 6 + 1) from y 2, text at x 2; with the arithmetic tables the
// selected line is lightened by 30 and a grayed one shaded by 13 + 12 + 11 + 10 = 46. Each
// line's rectangle takes its bottom row from the next line's top.
TEST_F(GadgetTest, AListDrawsItsItemsLightensTheSelectionAndShadesGrayedItems) {
  InstallArithmeticTables();
  const std::vector<uint8_t> bytes = BuildBoxFont(4, 6);
  Font* font = Gfx_ReadFont(bytes.data(), bytes.size());
  ASSERT_NE(font, nullptr);
  Gui()->defaultFont = font;
  Gfx_SetTextTransparentColour(254);
  Gfx_SetTextColours(55, 254);
  Open({Kind(GADGET_LISTBOX, "LIST", 0, 0, 60, 30, 0x10)});
  static char items[] = "A\n&GB";
  G(1).list.items = items;
  G(1).list.itemCount = 2;
  G(1).list.selected = 0;
  Gui_DrawListBox(Gui(), 1);
  EXPECT_EQ(At(2, 2), 55 + 30) << "the selected item's glyph";
  EXPECT_EQ(At(3, 3), 30) << "inside the glyph's box";
  EXPECT_EQ(At(2, 10), 55 + 46) << "the grayed item, drawn without its &G";
  EXPECT_EQ(At(3, 10), 46);
  EXPECT_EQ(At(2, 14), 55 + 46) << "its box's last row";
  EXPECT_EQ(At(2, 16), 46) << "the last row of its line";
  EXPECT_EQ(At(5, 9), 30 + 46) << "the row both lines' rectangles hold";
  EXPECT_EQ(At(2, 17), 0) << "no third item";
  Gui()->defaultFont = nullptr;
  Gfx_FreeFont(font);
  RemoveColourTables();
}

// Row lists: each row's picture stretched over the row, 2 pixels in from the list's sides, rows
// stacked from y + 2 while they fit. With the arithmetic tables a shaded row (flag bit 0) gains
// 12, the selected row 20, and a framed row (flag bit 1) has an edge in GUI colour 12 (112).
class RowListTest : public GadgetTest {
 protected:
  void SetUp() override {
    GadgetTest::SetUp();
    InstallArithmeticTables();
  }
  void TearDown() override {
    for (AnmFrame* f : owned_) Mem_Free(f);
    RemoveColourTables();
    GadgetTest::TearDown();
  }
  AnmFrame* Plain(int w, int h, uint8_t colour) {
    AnmFrame* f = Anm_CreateFrame("TEST ROW", w, h);
    Anm_FillFrame(f, colour);
    f->transparent = 0;
    owned_.push_back(f);
    return f;
  }
  // The list's columns 10..17 (its rows at 12..15) over its first rows.
  std::vector<std::string> Rows(int h) {
    return Picture(10, 0, 8, h, {{40, 'a'}, {62, 'b'}, {132, 'F'}, {80, 'c'}, {70, 'd'}, {50, 'e'}});
  }
  std::vector<AnmFrame*> owned_;
};

// Frames 2x2, 4x3, 1x4 and 1x5 in a list 14 high: 12 pixels hold the first three; the fourth
// shows from the first row from which the rest fit, row 1.
TEST_F(RowListTest, AFrameListStretchesItsRowsMarksThemByTheirFlagsAndScrollsToTheLastThatFit) {
  Open({Kind(GADGET_LISTBOX, "ROWS", 10, 0, 8, 14)});
  std::vector<AnmFrame> rows = {*Plain(2, 2, 40), *Plain(4, 3, 50), *Plain(1, 4, 60), *Plain(1, 5, 70)};
  uint8_t flags[4] = {0, 0x1, 0x2, 0};
  Gui_SetListBoxRows(Top(), "ROWS", rows.data(), 4);
  G(1).list.itemFlags = flags;
  G(1).list.selected = 2;
  EXPECT_EQ(G(1).list.lastTopLine, 1);
  Gui_DrawListBox(Gui(), 1);
  EXPECT_EQ(Rows(12), (std::vector<std::string>{"........", "........", "..aaaa..", "..aaaa..", "..bbbb..", "..bbbb..",
                                                 "..bbbb..", "..FFFF..", "..FccF..", "..FccF..", "..FFFF..", "........"}));
  G(1).list.topLine = 1;
  Gui_DrawListBox(Gui(), 1);
  EXPECT_EQ(Rows(14), (std::vector<std::string>{"........", "........", "..bbbb..", "..bbbb..", "..bbbb..", "..FFFF..",
                                                 "..FccF..", "..FccF..", "..FFFF..", "..dddd..", "..dddd..", "..dddd..",
                                                 "..dddd..", "..dddd.."}));
}

// A click picks the row under the mouse by the rows' heights; holding below the list scrolls it
// down to its last top row, selecting the last shown row.
TEST_F(RowListTest, AClickPicksTheRowByItsHeightAndHoldingBelowScrollsToTheLastTopRow) {
  Open({Kind(GADGET_LISTBOX, "ROWS", 10, 0, 8, 14)});
  std::vector<AnmFrame> rows = {*Plain(2, 2, 40), *Plain(4, 3, 50), *Plain(1, 4, 60), *Plain(1, 5, 70)};
  Gui_SetListBoxRows(Top(), "ROWS", rows.data(), 4);
  const GadgetListBoxPart& l = G(1).list;
  const struct {
    int y, row;
  } clicks[] = {{2, 0}, {3, 0}, {4, 1}, {6, 1}, {7, 2}, {10, 2}};
  for (const auto& c : clicks) {
    Click(13, c.y);
    EXPECT_EQ(l.selected, c.row) << "y " << c.y;
  }
  Press(13, 3);
  for (int i = 0; i < 6; ++i) Mouse(13, 30, 512, 1);
  Release(13, 30);
  EXPECT_EQ(l.topLine, 1);
  EXPECT_EQ(l.selected, 3);
}

// Picture rows: row n shows the picture of the record rows[n] points to; an empty record or
// one without a picture is a row of no height.
TEST_F(RowListTest, APictureListShowsTheRecordsPicturesAndPicksByTheirHeights) {
  Open({Kind(GADGET_LISTBOX, "PICS", 10, 0, 8, 14)});
  GuiPictureRow first{Plain(2, 2, 40)}, none{nullptr}, third{Plain(1, 3, 50)};
  GuiPictureRow* rows[] = {&first, nullptr, &none, &third};
  Gui_SetListBoxPictures(Top(), "PICS", rows, 4);
  EXPECT_EQ(G(1).attribs, 0x20u);
  G(1).list.selected = 1;
  Gui_DrawListBox(Gui(), 1);
  EXPECT_EQ(Rows(6), (std::vector<std::string>{"........", "........", "..aaaa..", "..aaaa..", "..eeee..", "..eeee.."}));
  Click(13, 5);
  EXPECT_EQ(G(1).list.selected, 3);
  Gui_DrawListBox(Gui(), 1);
  EXPECT_EQ(Rows(8)[6], "..dddd..") << "the selected picture lightened by 20";
}

// The slider of a row list's group sizes its knob by the shown share of the rows: frame rows by
// itemheight, (42 / 10) x 40 / 8 = 20; picture rows by the first row's height, 42 x 40 / (8 x 7)
// = 30; the range is the rest of the slider's 40 pixels.
TEST_F(RowListTest, TheGroupsSliderKnobIsTheShownShareOfTheRows) {
  FixtureGadget list = Kind(GADGET_LISTBOX, "ROWS", 10, 0, 8, 42), slider = Kind(GADGET_SLIDER, "S", 40, 0, 10, 40);
  list.assoc = slider.assoc = 3;
  Open({list, slider});
  std::vector<AnmFrame> frames(8, *Plain(1, 7, 40));
  G(1).list.itemheight = 10;
  Gui_SetListBoxRows(Top(), "ROWS", frames.data(), 8);
  Gui_DrawSlider(Gui(), 2);
  EXPECT_EQ(G(2).slider.knobsize, 20);
  EXPECT_EQ(G(2).slider.range, 20);
  std::vector<GuiPictureRow> records(8, GuiPictureRow{&frames[0]});
  std::vector<GuiPictureRow*> pictures;
  for (GuiPictureRow& r : records) pictures.push_back(&r);
  G(1).list.itemheight = 0;
  Gui_SetListBoxPictures(Top(), "ROWS", pictures.data(), 8);
  Gui_DrawSlider(Gui(), 2);
  EXPECT_EQ(G(2).slider.knobsize, 30);
  EXPECT_EQ(G(2).slider.range, 10);
}

class BoxFontTest : public GadgetTest {
 protected:
  void SetUp() override {
    GadgetTest::SetUp();
    bytes_ = BuildBoxFont(4, 6);
    font_ = Gfx_ReadFont(bytes_.data(), bytes_.size());
    ASSERT_NE(font_, nullptr);
    Gui()->defaultFont = font_;
    Gfx_SetFont(font_);
    Gfx_SetTextTransparentColour(254);
    Gfx_SetTextColours(55, 254);
  }
  void TearDown() override {
    Gui()->defaultFont = nullptr;
    GadgetTest::TearDown();
    Gfx_FreeFont(font_);
  }
  std::vector<uint8_t> bytes_;
  Font* font_ = nullptr;
};

// "ab" is 8 wide and "ab cd" 20, so in 12 pixels each word has a line; lines advance by 6 + 2,
// and the third (y 16, needing 8 more) does not fit a height of 20.
TEST_F(BoxFontTest, WrappedTextBreaksAtSpacesAndStopsAtTheHeight) {
  Open({});
  EXPECT_EQ(Gui_TextWidth("ab cd"), 20);
  EXPECT_EQ(Gui_FontHeight(), 6);
  EXPECT_EQ(Gui_DrawWrappedText(S(), "ab cd ef", 0, 0, 12, 20, 0), 16);
  EXPECT_EQ(At(0, 0), 55);
  EXPECT_EQ(At(4, 8), 55) << "the second line's second glyph";
  EXPECT_EQ(At(0, 16), 0) << "no third line";
  EXPECT_EQ(Gui_DrawWrappedText(S(), "one\rtwo", 40, 0, 60, 40, 0), 16) << "a carriage return breaks";
}

// The text at (x, y + 3); the cursor after the two characters before it (x + 8), in GUI colour 9,
// as high as the font.
TEST_F(BoxFontTest, ATextInputDrawsItsTextAndTheCursorAfterTheCharactersBeforeIt) {
  FixtureGadget input = Kind(GADGET_TEXTINPUT, "IN", 10, 10, 40, 10, 0x1);
  input.colorf = 4;
  input.keys = {{"maxchars", "20"}, {"text", "abc"}};
  Open({input});
  std::strcpy(G(1).input.text, "abc");  // the build cleared the layout's text
  ASSERT_EQ(Gui()->engaged, 1);
  Gui()->textCursor = 2;
  Gui_DrawTextInput(Gui(), 1);
  EXPECT_EQ(At(10, 13), 104) << "the text in GUI colour 4";
  EXPECT_EQ(At(11, 14), 100) << "over the plain fill";
  for (int y = 13; y < 19; ++y) EXPECT_EQ(At(18, y), 109) << y;
  EXPECT_EQ(At(18, 19), 100);
}

}  // namespace
