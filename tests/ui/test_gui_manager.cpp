/*
 * Checks the palette remapping and then the life of panels: opening, merging, handling input frame
 * by frame, drawing and closing. The fixture writes a layout, opens it at (100, 50) and attaches
 * RecordingHandler, which notes in g_calls what was activated. The flag g_consume decides whether
 * the handler consumes the activation, and with that whether the panel stays open. Mouse places
 * are given on the screen but gadget places within the panel, so a press at (115, 65) falls on the
 * panel's point (15, 15).
 */
#include "ui/gui/art.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/keyboard.h"
#include "foundation/mouse.h"
#include "graphics/anm.h"
#include "graphics/surface.h"
#include "platform/display.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/palette_fixture.h"
#include "ui/gui/manager.h"

namespace {

// Each GUI colour takes the display colour with the smallest sum of channel differences; of
// equally near ones the first.
TEST(GuiRemap, EachGuiColourTakesTheNearestDisplayColour) {
  DisplayColour display[256];
  // White fills the table, so entries 4 to 255 are equal and the search has to settle on the first
  // of them.
  for (DisplayColour& c : display) c = {255, 255, 255, 0};
  display[0] = {0, 0, 0, 0};
  display[1] = {10, 10, 10, 0};
  display[2] = {10, 10, 10, 0};
  display[3] = {200, 0, 0, 0};
  DisplayColour gui[256];
  for (DisplayColour& c : gui) c = {0, 0, 0, 0};
  gui[1] = {9, 9, 9, 0};        // 3 from entry 1 (and from 2, which comes later)
  gui[2] = {180, 20, 0, 0};     // 40 from entry 3
  gui[3] = {250, 250, 250, 7};  // the flags count for nothing; entry 4 is the first white
  gui[4] = {5, 5, 5, 0};        // 15 from entry 0 and from entry 1: the first wins
  // The remapping needs only the manager's own table, so a zeroed manager will do and no panel is
  // opened.
  GuiManager manager{};
  Gui_SetPaletteRemap(&manager, display, gui);
  EXPECT_EQ(manager.remap[0], 0);
  EXPECT_EQ(manager.remap[1], 1);
  // Entry 3 wins with 20 + 20 + 0 = 40, against 170 + 10 + 10 = 190 for entry 1.
  EXPECT_EQ(manager.remap[2], 3);
  EXPECT_EQ(manager.remap[3], 4);
  EXPECT_EQ(manager.remap[4], 0);
}

}  // namespace

namespace {

// Each call of the handler, with the name of the gadget activated then ("" for none).
std::vector<std::string> g_calls;
// While this is false an activated button closes its panel. Tests that go on using the panel after
// a click set it to true.
bool g_consume = false;
void RecordingHandler(GuiManager* manager) {
  // The index is read before the activation is consumed, because consuming it clears it.
  const int a = manager->activated;
  g_calls.push_back(a < 0 ? "" : manager->top->gadgets[a].name);
  if (g_consume) Gui_ConsumeActivation(manager);
}

class GuiManagerTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    g_calls.clear();
    g_consume = false;
  }
  // A panel at (100, 50), 200 x 100, with the gadgets given.
  GuiPanel* OpenWith(const std::vector<FixtureGadget>& gadgets, const std::string& file = "PANEL1.GUI",
                     uint32_t flags = 0) {
    FixtureLayout layout;
    layout.x = 100, layout.y = 50, layout.width = 200, layout.height = 100;
    layout.gadgets = gadgets;
    WriteLayout(file, layout);
    GuiPanel* panel = Gui_OpenPanel(Gui(), file.c_str(), flags);
    // Some layouts are expected not to open, so the panel may be null. The handler is attached
    // after the opening and therefore sees nothing of it.
    if (panel) panel->handler = RecordingHandler;
    return panel;
  }
};

TEST_F(GuiManagerTest, InitLeavesNoPanelAndKeysOn) {
  EXPECT_EQ(Gui_GetManager(), Gui());
  EXPECT_EQ(Gui_IsPanelOpen(Gui()), 0);
  // With no panel open, running a frame is allowed and returns 0.
  EXPECT_EQ(Gui_ProcessFrame(Gui()), 0);
  Gui_ClosePanel(Gui());  // nothing to close
  // -1 stands for no gadget, since 0 is the index of the header record.
  EXPECT_EQ(Gui()->hover, -1);
  EXPECT_EQ(Gui()->keysEnabled, 1u);
  EXPECT_EQ(Gui()->quickKeysEnabled, 1u);
  // The folder is given without a backslash and stored with one.
  Gui_SetArtFolder(Gui(), "anims");
  EXPECT_STREQ(Gui()->artFolder, "anims\\");
  EXPECT_STREQ(Gui()->guiFolder, "guis\\");
}

TEST_F(GuiManagerTest, AMissingLayoutOpensNothing) {
  EXPECT_EQ(Gui_OpenPanel(Gui(), "NOSUCH.GUI", 0), nullptr);
  EXPECT_EQ(Top(), nullptr);
  ASSERT_NE(OpenWith({GuiFixture_Button("GO", 10, 10, 40, 20)}), nullptr);
  // A failed opening must leave the panel that is already open on top, under its old name.
  EXPECT_EQ(Gui_OpenPanel(Gui(), "NOSUCH.GUI", 0), nullptr);
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "panel1.gui")) << "case is ignored for panel names";
}

TEST_F(GuiManagerTest, OpeningNamesThePanelAfterItsFileAndAnyExtensionReadsTheGuiFile) {
  ASSERT_NE(OpenWith({GuiFixture_Button("GO", 10, 10, 40, 20)}), nullptr);
  // No file has the extension XYZ; PANEL1.GUI is read, but the panel keeps the name it was asked
  // for.
  ASSERT_NE(Gui_OpenPanel(Gui(), "PANEL1.XYZ", 0), nullptr);
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "PANEL1.XYZ"));
  // Opening the same layout again pushes a second panel, so there are exactly two: the top one and
  // the one beneath it.
  EXPECT_EQ(Top()->next->next, nullptr);
  EXPECT_EQ(G(0).header.count, 1);
  EXPECT_EQ(Gui()->activated, -1);
  EXPECT_EQ(Gui()->engaged, -1);
}

TEST_F(GuiManagerTest, EmptyDefaultsTakeTheFirstButtonsNamedForThem) {
  FixtureGadget okLabel;
  okLabel.kind = GADGET_LABEL, okLabel.name = "OKLABEL", okLabel.width = 10, okLabel.height = 10;
  // OKLABEL comes first but is a label, and Info has no fitting name. The button oKAY shows that
  // case does not matter, and CANCELIT that the name may go on after the word. NEXT and prevpage
  // come later and are not taken.
  ASSERT_NE(OpenWith({okLabel, GuiFixture_Button("Info", 0, 0, 10, 10), GuiFixture_Button("oKAY", 0, 20, 10, 10),
                      GuiFixture_Button("NEXT", 0, 40, 10, 10), GuiFixture_Button("CANCELIT", 0, 60, 10, 10),
                      GuiFixture_Button("prevpage", 0, 80, 10, 10)}),
            nullptr);
  EXPECT_STREQ(G(0).header.crdefault, "oKAY");
  EXPECT_STREQ(G(0).header.escdefault, "CANCELIT");
}

TEST_F(GuiManagerTest, AButtonNotConsumedClosesThePanelAndItsHandlerRunsTwice) {
  ASSERT_NE(OpenWith({GuiFixture_Button("GO", 10, 10, 40, 20)}), nullptr);
  Press(115, 65);
  EXPECT_TRUE(g_calls.empty()) << "a plain button acts on its release";
  Release(115, 65);
  // The second call comes from the closing of the panel, when no gadget is activated any more, and
  // is recorded as an empty name.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"GO", ""}));
  EXPECT_EQ(Top(), nullptr);
}

TEST_F(GuiManagerTest, AConsumedActivationKeepsThePanelOpen) {
  g_consume = true;
  ASSERT_NE(OpenWith({GuiFixture_Button("GO", 10, 10, 40, 20)}), nullptr);
  Click(115, 65);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"GO"}));
  ASSERT_NE(Top(), nullptr);
  EXPECT_EQ(Top()->focus, 1);
  Gui_ClosePanel(Gui());
  // Closing the panel calls the handler too, even though the click was consumed long before.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"GO", ""}));
}

TEST_F(GuiManagerTest, IsActivatedComparesTheWholeNameExactly) {
  ASSERT_NE(OpenWith({GuiFixture_Button("GO", 10, 10, 40, 20), GuiFixture_Button("GONE", 10, 40, 40, 20)}), nullptr);
  // The activation is set by hand, so the comparison is tested without any input. GO is the
  // beginning of GONE and must not match it.
  Gui()->activated = 2;
  EXPECT_EQ(Gui_IsActivated(Gui(), "GONE"), 1);
  EXPECT_EQ(Gui_IsActivated(Gui(), "GO"), 0);
  EXPECT_EQ(Gui_IsActivated(Gui(), "gone"), 0);
  EXPECT_EQ(Gui_ConsumeActivation(Gui()), Gui());
  EXPECT_EQ(Gui_IsActivated(Gui(), "GONE"), 0);
}

// Moved by 20 + (100 - 40) / 2 = 50 and 30 + (60 - 20) / 2 = 50; by a narrower PANEL
// 20 + (30 - 41) / 2 = 15 (the division rounds toward zero).
TEST_F(GuiManagerTest, AMergeIsCentredInThePanelGadgetOrPlacedByItsHeader) {
  struct Case {
    const char* name;
    bool withPanel;
    int panelWidth, mergedWidth;
    int x, y;  // of the merged gadget, whose layout place is (2, 3)
  };
  // The first two rows have a PANEL gadget at (20, 30). The last has none, so the merged layout's
  // own header place (5, 7) is the offset.
  const Case cases[] = {
      {"centred", true, 100, 40, 50 + 2, 50 + 3},
      {"wider than the PANEL", true, 30, 41, 15 + 2, 50 + 3},
      {"no PANEL gadget", false, 100, 40, 5 + 2, 7 + 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // FRAME has the same place and size as PANEL, so only the name can make the difference.
    FixtureGadget panel = GuiFixture_Button(c.withPanel ? "PANEL" : "FRAME", 20, 30, c.panelWidth, 60);
    ASSERT_NE(OpenWith({GuiFixture_Button("GO", 0, 0, 10, 10), panel}), nullptr);
    FixtureLayout merged;
    merged.x = 5, merged.y = 7, merged.width = c.mergedWidth, merged.height = 20;
    merged.gadgets = {GuiFixture_Button("INNER", 2, 3, 8, 8), GuiFixture_Button("INNER2", 4, 5, 8, 8)};
    WriteLayout("MERGED.GUI", merged);
    GuiPanel* before = Top();
    EXPECT_EQ(Gui_OpenPanel(Gui(), "MERGED.GUI", GUI_MERGE), before);
    EXPECT_TRUE(Gui_IsTopPanel(Gui(), "MERGED.GUI"));
    EXPECT_EQ(Top()->next, nullptr) << "no panel is pushed";
    // The two merged gadgets are added after the two already there, so they start at index 3.
    ASSERT_EQ(G(0).header.count, 4);
    EXPECT_STREQ(G(3).name, "INNER");
    EXPECT_EQ(G(3).xpos, c.x);
    EXPECT_EQ(G(3).ypos, c.y);
    // Both merged gadgets move by the same amount, so their distance stays 4 - 2 = 2.
    EXPECT_EQ(G(4).xpos - G(3).xpos, 2);
    // The PANEL gadget is switched off once it has served as the frame for the merge; an ordinary
    // gadget stays active.
    EXPECT_EQ(G(2).active, c.withPanel ? 0 : 1);
    EXPECT_EQ(Top()->handler, RecordingHandler) << "the handler stays";
    Gui_ClosePanel(Gui());
  }
}

TEST_F(GuiManagerTest, AMergePastTheGadgetLimitIsRefused) {
  std::vector<FixtureGadget> many;
  for (int i = 0; i < 150; ++i) many.push_back(GuiFixture_Button("B" + std::to_string(i), 0, 0, 4, 4));
  ASSERT_NE(OpenWith(many), nullptr);
  FixtureLayout merged;
  for (int i = 0; i < 50; ++i) merged.gadgets.push_back(GuiFixture_Button("M" + std::to_string(i), 0, 0, 4, 4));
  WriteLayout("MERGED.GUI", merged);
  // 150 + 50 = 200 is one more than a panel can hold. The refusal must come before anything is
  // changed, so the count and the panel's name are checked next.
  EXPECT_EQ(Gui_OpenPanel(Gui(), "MERGED.GUI", GUI_MERGE), nullptr);
  EXPECT_EQ(G(0).header.count, 150);
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "PANEL1.GUI"));
  // With one gadget fewer the sum is 199, which just fits.
  merged.gadgets.resize(49);
  WriteLayout("MERGED.GUI", merged);
  EXPECT_NE(Gui_OpenPanel(Gui(), "MERGED.GUI", GUI_MERGE), nullptr);
  EXPECT_EQ(G(0).header.count, 199);
}

TEST_F(GuiManagerTest, APanelLargerThanTheScreenIsNotOpened) {
  FixtureLayout layout;
  layout.width = 700;
  WriteLayout("HUGE.GUI", layout);
  EXPECT_EQ(Gui_OpenPanel(Gui(), "HUGE.GUI", 0), nullptr);
  EXPECT_EQ(Top(), nullptr);
}

// A quick key and a click in one frame: the lower index wins and the other is not processed.
TEST_F(GuiManagerTest, OfTwoActivationsInOneFrameTheLowerIndexWins) {
  FixtureGadget quick = GuiFixture_Button("QUICK", 10, 10, 40, 20);
  // The letter is written as its code, 97. The key pushed below is a capital A, so the match
  // ignores case.
  quick.keys["quickkey"] = std::to_string(int('a'));
  Gui()->resetQuickKeys = 0;  // the build keeps the layout's quick key
  ASSERT_NE(OpenWith({quick, GuiFixture_Button("CLICK", 10, 40, 40, 20)}), nullptr);
  g_consume = true;
  // This is the panel's point (15, 45), which lies in CLICK, the second gadget.
  Press(115, 95);
  EXPECT_EQ(Gui()->engaged, 2);
  // The key is only queued here. The frame run by Release then finds both the key and the end of
  // the click.
  Input_PushKey('A');
  Release(115, 95);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"QUICK"}));
  EXPECT_EQ(Input_PeekKey(), 0u) << "the quick key is taken from the ring";
  EXPECT_EQ(Gui()->engaged, -1) << "the activation ends the press";
}

TEST_F(GuiManagerTest, AClickOutsideThePanelIsLeftForTheGameAndAMoveIsTaken) {
  ASSERT_NE(OpenWith({GuiFixture_Button("GO", 10, 10, 40, 20)}), nullptr);
  MouseEvent e;
  Press(10, 10);
  ASSERT_EQ(Input_PeekMouseEvent(&e), 1);
  EXPECT_EQ(e.message, 513u);
  // The press is still in the queue and would otherwise be mistaken for the move that follows.
  Input_ClearMouseEvents();
  Move(10, 10);
  EXPECT_EQ(Input_PeekMouseEvent(&e), 0);
  // The move is taken from the queue even outside the panel, and its place is remembered.
  EXPECT_EQ(Gui()->mouse.x, 10);
  // The panel's point (50, 50) is below GO, which ends at y 30. A press on bare panel is still
  // kept from the game.
  Press(150, 100);
  EXPECT_EQ(Input_PeekMouseEvent(&e), 0) << "a press inside is taken";
  EXPECT_EQ(Gui_MouseHeld(Gui(), 1), 1);
  EXPECT_EQ(Gui_MouseDown(Gui(), 1), 1);
  EXPECT_EQ(Gui_MouseDown(Gui(), 2), 0);
}

TEST_F(GuiManagerTest, TheStartFocusIsTheNamedGadgetOrTheFirstInReadingOrder) {
  ASSERT_NE(OpenWith({GuiFixture_Button("RIGHT", 50, 10, 10, 10), GuiFixture_Button("LEFT", 10, 10, 10, 10)}), nullptr);
  // LEFT is second in the layout but comes first in reading order, being on the same line and
  // further left.
  EXPECT_EQ(Top()->focus, 2);
  FixtureLayout layout;
  layout.defaultfocus = "RIGHT";
  layout.gadgets = {GuiFixture_Button("RIGHT", 50, 10, 10, 10), GuiFixture_Button("LEFT", 10, 10, 10, 10)};
  WriteLayout("FOCUS.GUI", layout);
  ASSERT_NE(Gui_OpenPanel(Gui(), "FOCUS.GUI", 0), nullptr);
  EXPECT_EQ(Top()->focus, 1);
  // A default that names no gadget leaves the panel without a focus; it does not fall back to the
  // reading order.
  layout.defaultfocus = "NONE";
  WriteLayout("FOCUS.GUI", layout);
  ASSERT_NE(Gui_OpenPanel(Gui(), "FOCUS.GUI", 0), nullptr);
  EXPECT_EQ(Top()->focus, -1);
}

TEST_F(GuiManagerTest, APanelOfOneTextInputStartsEditingAtOnce) {
  FixtureGadget input;
  input.kind = GADGET_TEXTINPUT, input.name = "NAME", input.x = 5, input.y = 5, input.width = 80, input.height = 12;
  input.keys = {{"maxchars", "20"}, {"text", "Alba"}};
  // This key was pressed before the panel existed. Opening empties the key ring, so the x does not
  // end up in the name being typed.
  Input_PushKey('x');
  ASSERT_NE(OpenWith({input}), nullptr);
  EXPECT_EQ(Gui()->engaged, 1);
  EXPECT_EQ(Top()->focus, 1);
  EXPECT_STREQ(G(1).input.text, "");  // the build clears a text input's text
  EXPECT_EQ(Gui()->textCursor, 0);
  EXPECT_EQ(Input_PeekKey(), 0u);
}

namespace {
int g_keyCallbacks = 0;
void CountKey(GuiManager*) { ++g_keyCallbacks; }
int g_frameCallbacks = 0;
void CountFrame() { ++g_frameCallbacks; }
}  // namespace

TEST_F(GuiManagerTest, KeysNoGadgetUsesGoToTheHistoryAndTheKeyCallback) {
  ASSERT_NE(OpenWith({GuiFixture_Button("GO", 10, 10, 40, 20)}), nullptr);
  g_keyCallbacks = g_frameCallbacks = 0;
  Top()->keyCallback = CountKey;
  Top()->frameCallback = CountFrame;
  Key('q');  // the panel does not take keys: nothing happens to it
  EXPECT_EQ(g_keyCallbacks, 0);
  // The key stays in the ring, so the game can still read it. It is cleared next so that it does
  // not count as a key press for the panel.
  EXPECT_EQ(Input_PeekKey(), uint32_t('q'));
  Input_ClearKeys();
  Gui_SetPanelTakesKeys(Gui(), 1);
  EXPECT_EQ(Gui_GetPanelTakesKeys(Gui()), 1u);
  Key('q');
  Key('w');
  EXPECT_EQ(g_keyCallbacks, 2);
  // Typed letters are stored as capitals. The newest is in slot 14, and older ones have moved
  // down.
  EXPECT_EQ(Top()->typedKeys[13], 'Q');
  EXPECT_EQ(Top()->typedKeys[14], 'W');
  // Each Key call runs one frame, so the first q counts here although the panel did not take it.
  EXPECT_EQ(g_frameCallbacks, 3);
  Gui_DisableKeys(Gui());
  Key('e');
  EXPECT_EQ(g_keyCallbacks, 2) << "keys are off";
}

TEST_F(GuiManagerTest, TheHoveredGadgetsHelpShowsInTheHelpText) {
  FixtureGadget help;
  help.kind = GADGET_LABEL, help.name = "HELPTEXT", help.x = 0, help.y = 80, help.width = 200, help.height = 20;
  help.attribs = 0x10;
  FixtureGadget go = GuiFixture_Button("GO", 10, 10, 40, 20);
  go.help = "Starts the game";
  ASSERT_NE(OpenWith({go, help}), nullptr);
  Move(115, 65);
  EXPECT_EQ(Gui()->hover, 1);
  EXPECT_EQ(Gui()->lastHover, 1);
  EXPECT_STREQ(G(2).label.text, "Starts the game");
  // This is the panel's point (90, 10), to the right of GO, which ends at x 50. The hover and the
  // help text are cleared, but lastHover keeps the last gadget hit.
  Move(190, 60);
  EXPECT_EQ(Gui()->hover, -1);
  EXPECT_EQ(Gui()->lastHover, 1);
  EXPECT_STREQ(G(2).label.text, "");
}

TEST_F(GuiManagerTest, ClosingTheTopPanelUncoversTheOneBeneath) {
  ASSERT_NE(OpenWith({GuiFixture_Button("GO", 10, 10, 40, 20)}, "LOWER.GUI"), nullptr);
  ASSERT_NE(OpenWith({GuiFixture_Button("GO", 10, 10, 40, 20)}, "UPPER.GUI", GUI_DIM_BENEATH), nullptr);
  EXPECT_EQ(Top()->flags, uint32_t(GUI_DIM_BENEATH));
  // The mark is cleared by hand so that finding it set afterwards proves that the closing did it.
  Top()->next->dirty = 0;
  Gui_ClosePanel(Gui());
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "LOWER.GUI"));
  EXPECT_EQ(Top()->dirty, 1u);
  EXPECT_EQ(g_calls, (std::vector<std::string>{""}));
}

// The panels are copied bottom first, each at its header's place, and only dirty ones (or
// those meeting the rectangle).
TEST_F(GuiManagerTest, BlittingCopiesDirtyPanelsBottomFirst) {
  // The lower panel covers x 0 to 19 and y 0 to 9, the upper x 10 to 29 and y 5 to 14. Of the
  // points read below, (5, 2) is in the lower only, (15, 7) in both, (25, 12) in the upper only
  // and (35, 2) in neither.
  FixtureLayout lower;
  lower.x = 0, lower.y = 0, lower.width = 20, lower.height = 10;
  WriteLayout("LOWER.GUI", lower);
  FixtureLayout upper;
  upper.x = 10, upper.y = 5, upper.width = 20, upper.height = 10;
  WriteLayout("UPPER.GUI", upper);
  ASSERT_NE(Gui_OpenPanel(Gui(), "LOWER.GUI", 0), nullptr);
  // Each panel is filled with its own number, so a pixel of the target tells which panel was
  // copied there last.
  Gfx_ClearSurface(G(0).header.surface, 1);
  ASSERT_NE(Gui_OpenPanel(Gui(), "UPPER.GUI", 0), nullptr);
  Gfx_ClearSurface(G(0).header.surface, 2);
  Surface* target = Gfx_CreateSurface("TARGET", 40, 20);
  Gfx_ClearSurface(target, 0);
  Top()->next->dirty = 1;
  EXPECT_EQ(Gui_BlitPanels(Gui(), target, nullptr), 1);
  auto at = [&](int x, int y) { return target->pixels[y * target->pitch + x]; };
  EXPECT_EQ(at(5, 2), 1);
  EXPECT_EQ(at(15, 7), 2) << "the upper panel covers the lower";
  EXPECT_EQ(at(35, 2), 0);
  EXPECT_EQ(Top()->dirty, 0u);
  Gfx_ClearSurface(target, 0);
  Gui_BlitPanels(Gui(), target, nullptr);
  EXPECT_EQ(at(5, 2), 0) << "clean panels are not copied";
  const GuiRect rect{0, 0, 3, 3};
  // Both panels are clean now, so only the rectangle can cause a copy. The point (5, 2) lies
  // outside it and is filled all the same: a panel that meets the rectangle is copied whole.
  Gui_BlitPanels(Gui(), target, &rect);
  EXPECT_EQ(at(5, 2), 1);
  EXPECT_EQ(at(25, 12), 0) << "the upper panel does not meet the rectangle";
  Gfx_FreeSurface(target);
}

// With the arithmetic tables shade level -24 adds 8 (row -24 + 32) to each colour.
TEST_F(GuiManagerTest, DimmingDarkensThePanelBeneathEachTimeAndItsCloseRedrawsIt) {
  // Dimming looks colours up in the shading tables, so these must be in place before a panel opens
  // with GUI_DIM_BENEATH.
  InstallArithmeticTables();
  ASSERT_NE(OpenWith({GuiFixture_Button("GO", 10, 10, 40, 20)}, "LOWER.GUI"), nullptr);
  Surface* lower = G(0).header.surface;
  Gfx_ClearSurface(lower, 10);
  ASSERT_NE(OpenWith({GuiFixture_Button("GO", 10, 10, 40, 20)}, "MIDDLE.GUI", GUI_DIM_BENEATH), nullptr);
  // 10 + 8 = 18. The middle panel, filled with 20, becomes 28 in the same way when the upper one
  // opens.
  EXPECT_EQ(lower->pixels[0], 18);
  Surface* middle = G(0).header.surface;
  Gfx_ClearSurface(middle, 20);
  ASSERT_NE(OpenWith({GuiFixture_Button("GO", 10, 10, 40, 20)}, "UPPER.GUI", GUI_DIM_BENEATH), nullptr);
  EXPECT_EQ(middle->pixels[0], 28);
  EXPECT_EQ(lower->pixels[0], 18) << "only the panel directly beneath is dimmed";
  Gui_ClosePanel(Gui());
  // The point (10, 10) is the upper left corner of GO. Its edge colour in place of the dimmed 28
  // shows that the panel was redrawn.
  EXPECT_EQ(middle->pixels[10 * middle->pitch + 10], 117) << "its button is drawn again (raised: light edge)";
  RemoveColourTables();
}

namespace {
AnmFrame g_still{}, g_inside{};
int g_modalFrames = 0;
void CloseAfterThreeFrames() {
  // Frame callbacks get no argument, so the manager is fetched here. Closing the panel on the
  // third frame is what ends the modal loop.
  if (++g_modalFrames == 3) Gui_ClosePanel(Gui_GetManager());
}
}  // namespace

TEST_F(GuiManagerTest, TheCursorFollowsTheMouseInAndOutOfThePanel) {
  Gui_InitCursor(Gui(), &g_still);
  EXPECT_EQ(Input_GetCursorImage(), &g_still);
  Gui()->insideCursor = &g_inside;
  ASSERT_NE(OpenWith({GuiFixture_Button("GO", 10, 10, 40, 20)}), nullptr);
  Move(150, 100);
  EXPECT_EQ(Input_GetCursorImage(), &g_inside);
  Move(10, 10);
  EXPECT_EQ(Input_GetCursorImage(), &g_still);
  Gui_ShowDefaultCursor(Gui());
  EXPECT_EQ(Gui()->cursorAnimFlags & 1, 0u);
  // The cursor image is kept by the input code, not by the manager, so it is taken away before the
  // test ends.
  Input_SetCursorImage(nullptr);
}

TEST_F(GuiManagerTest, AModalLoopRunsFramesWhileItsPanelIsOnTop) {
  ASSERT_NE(OpenWith({GuiFixture_Button("GO", 10, 10, 40, 20)}), nullptr);
  g_modalFrames = 0;
  Top()->frameCallback = CloseAfterThreeFrames;
  // The name is matched without regard to case. The call returns only when that panel is no longer
  // on top, so a callback that closes it must be set beforehand.
  Gui_RunModal(Gui(), "panel1.GUI");
  EXPECT_EQ(g_modalFrames, 3);
  EXPECT_EQ(Top(), nullptr);
  Gui_RunModal(Gui(), "panel1.GUI");  // no panel: returns at once
}

}  // namespace
