/*
 * Sends key presses to a panel and checks where the focus goes, which gadget is activated and
 * which callback hears of it. Open writes the layout KEYS.GUI, opens it and attaches Handler and
 * KeyCallback; a test then presses keys and reads the panel, its gadgets and the g_ recorders.
 * Gadgets are numbered from 1 in the order given to Open, because record 0 is the header. The
 * recorders are shared by the tests, so SetUp clears them.
 */
#include "ui/gui/keys.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "foundation/keyboard.h"
#include "platform/window.h"
#include "tests/support/gui_fixture.h"
#include "ui/gui/manager.h"

namespace {

std::vector<std::string> g_calls;
// Consuming the activation keeps the panel open, so one test can press several keys in a row. A
// negative index means that no gadget was activated and must not be used to look up a name.
void Handler(GuiManager* m) {
  g_calls.push_back(m->activated < 0 ? "" : m->top->gadgets[m->activated].name);
  Gui_ConsumeActivation(m);
}
int g_unusedKeys = 0;
void KeyCallback(GuiManager*) { ++g_unusedKeys; }
std::vector<int32_t> g_values;
void OnSlider(GuiManager*, int32_t value) { g_values.push_back(value); }
int g_listChanges = 0;
void OnList(GuiManager*, Gadget*) { ++g_listChanges; }

class KeysNavigation : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    g_calls.clear();
    g_values.clear();
    g_unusedKeys = g_listChanges = 0;
  }
  void TearDown() override {
    // The Tab test ends with Shift still held. Releasing it here, even after a failed assertion,
    // keeps it from turning later Tab presses backwards.
    Win_SetKeyHeld(WIN_KEY_SHIFT, false);
    GuiTest::TearDown();
  }
  // A failed ASSERT_NE returns from Open only, not from the test that called it. The macro needs a
  // function returning void.
  void Open(const std::vector<FixtureGadget>& gadgets, const std::string& crdefault = "",
            const std::string& escdefault = "") {
    FixtureLayout layout;
    layout.width = 300, layout.height = 200;
    layout.crdefault = crdefault, layout.escdefault = escdefault;
    layout.gadgets = gadgets;
    WriteLayout("KEYS.GUI", layout);
    ASSERT_NE(Gui_OpenPanel(Gui(), "KEYS.GUI", 0), nullptr);
    Top()->handler = Handler;
    Top()->keyCallback = KeyCallback;
    // Keys that no gadget uses reach keyCallback only on a panel that takes keys. Without this
    // call g_unusedKeys would stay 0 and the checks for 0 would prove nothing.
    Gui_SetPanelTakesKeys(Gui(), 1);
  }
  static FixtureGadget Kind(uint8_t kind, const std::string& name, int x, int y, int w, int h, uint32_t attribs = 0) {
    return GuiFixture_Gadget(kind, name, x, y, w, h, attribs);
  }
  // Records the focus after each press, so that a test checks the whole path and not just where it
  // ends.
  std::vector<int> Tabs(int n) {
    std::vector<int> focus;
    for (int i = 0; i < n; ++i) {
      Key(KEY_TAB);
      focus.push_back(Top()->focus);
    }
    return focus;
  }
};

TEST_F(KeysNavigation, TabWalksTheReadingOrderAndWrapsBothWays) {
  // The layout order is the reverse of the reading order: A is 3, B is 2 and C is 1. From A, Tab
  // therefore gives 2, 1 and wraps to 3, while Shift+Tab wraps at once to 1 and comes back through
  // 2.
  Open({GuiFixture_Button("C", 10, 40, 20, 10), GuiFixture_Button("B", 50, 10, 20, 10),
        GuiFixture_Button("A", 10, 10, 20, 10)});
  EXPECT_EQ(Top()->focus, 3) << "the first in reading order has the focus at open";
  EXPECT_EQ(Tabs(3), (std::vector<int>{2, 1, 3}));
  Win_SetKeyHeld(WIN_KEY_SHIFT, true);
  EXPECT_EQ(Tabs(3), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(g_unusedKeys, 0);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(KeysNavigation, GadgetsWithinNinePixelsShareAColumn) {
  // The two places lie on either side of the limit: 108 is 8 pixels from A's 100, and 110 is 10
  // pixels away.
  for (int bx : {108, 110}) {
    SCOPED_TRACE(bx);
    // From A (100, 0) downward in columns: B (bx, 10) comes next when it shares A's column,
    // else E (105, 50), which does.
    Open({GuiFixture_Button("A", 100, 0, 4, 4), GuiFixture_Button("B", bx, 10, 4, 4),
          GuiFixture_Button("E", 105, 50, 4, 4), GuiFixture_Button("D", 200, 5, 4, 4)});
    ASSERT_EQ(Top()->focus, 1);
    Key(KEY_DOWN);
    EXPECT_EQ(Top()->focus, bx == 108 ? 2 : 3);
    // Each round opens its own panel, so the last one is closed before the next is pushed.
    Gui_ClosePanel(Gui());
  }
}

TEST_F(KeysNavigation, TheFocusSkipsWhatCannotTakeIt) {
  // Both sliders have the same attribs, so their proportions tell them apart: the one 8 wide and
  // 40 high is skipped, the one 40 wide and 8 high is reached.
  FixtureGadget vertical = Kind(GADGET_SLIDER, "V", 40, 10, 8, 40);
  FixtureGadget horizontal = Kind(GADGET_SLIDER, "H", 140, 10, 40, 8);
  FixtureGadget grayed = GuiFixture_Button("G", 60, 10, 10, 10);
  grayed.keys["grayedout"] = "1";
  FixtureGadget inactive = GuiFixture_Button("I", 70, 10, 10, 10);
  inactive.active = 0;
  // But for attribute 0x400 this is an ordinary button like A, so that bit is what takes it out of
  // the Tab order. For the list GL, 0x100 has the same effect.
  FixtureGadget outOfOrder = GuiFixture_Button("O", 80, 10, 10, 10, "", 0x400);
  FixtureGadget label = Kind(GADGET_LABEL, "L", 100, 10, 10, 10);
  FixtureGadget list = Kind(GADGET_LISTBOX, "LIST", 120, 10, 10, 10);
  FixtureGadget grayedList = Kind(GADGET_LISTBOX, "GL", 130, 10, 10, 10, 0x100);
  Open({GuiFixture_Button("A", 10, 10, 10, 10), vertical, grayed, inactive, outOfOrder, label, list, grayedList,
        horizontal});
  // Everything stands at y 10, so x gives the order. From A (1), Tab passes 2 to 6, stops at LIST
  // (7), passes GL (8), stops at H (9) and wraps to A.
  EXPECT_EQ(Tabs(3), (std::vector<int>{7, 9, 1}));
}

TEST_F(KeysNavigation, EnterTakesTheDefaultUnlessItIsGrayedThenActsAsSpace) {
  FixtureGadget ok = GuiFixture_Button("OK", 10, 50, 20, 10);
  Open({GuiFixture_Button("OTHER", 10, 10, 20, 10), ok}, "OK");
  Key(KEY_ENTER);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"OK"}));
  EXPECT_EQ(Top()->focus, 2) << "the activated gadget takes the focus";
  // The first Enter moved the focus to OK. It is put back on OTHER so that the next activation
  // shows whether Enter fell through to the focused gadget.
  Top()->focus = 1;
  // Only the live record is grayed; the panel's default still names OK, so Enter has to look at
  // the gadget's state at the time of the press.
  G(2).button.grayed = 1;
  Key(KEY_ENTER);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"OK", "OTHER"}));
  Key(KEY_SPACE);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"OK", "OTHER", "OTHER"}));
  EXPECT_EQ(g_unusedKeys, 0);
}

TEST_F(KeysNavigation, EnterInATextInputIsTheInputsOwn) {
  FixtureGadget input = Kind(GADGET_TEXTINPUT, "IN", 10, 10, 50, 10);
  input.keys["maxchars"] = "20";
  Open({input, GuiFixture_Button("OK", 10, 50, 20, 10)}, "OK");
  // The input is first in reading order, so it has the focus and is engaged from the start. The
  // check on Enter depends on that state.
  ASSERT_EQ(Gui()->engaged, 1);
  Key(KEY_ENTER);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"IN"})) << "the input ends its editing, not the default";
}

TEST_F(KeysNavigation, EscOnAnInactiveDefaultIsAKeyNoGadgetUsed) {
  FixtureGadget back = GuiFixture_Button("BACK", 10, 50, 20, 10);
  Open({GuiFixture_Button("A", 10, 10, 20, 10), back}, "", "BACK");
  Key(KEY_ESCAPE);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"BACK"}));
  // BACK is still the Esc default by name, but an inactive gadget cannot be activated, so the
  // second Esc goes to the key callback and the history instead.
  G(2).active = 0;
  Key(KEY_ESCAPE);
  EXPECT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_unusedKeys, 1);
  // Slot 14 holds the newest key of the history, and 27 is the character code of Esc.
  EXPECT_EQ(Top()->typedKeys[14], 27);
}

TEST_F(KeysNavigation, SpaceOnARadioButtonPressesItAndReleasesItsGroup) {
  FixtureGadget a = GuiFixture_Button("A", 10, 10, 20, 10, "", 0x10);
  FixtureGadget b = GuiFixture_Button("B", 40, 10, 20, 10, "", 0x10);
  // The shared assoc value puts the two buttons in one group. S is left out of it and has stages
  // instead, so Space advances its stage.
  a.assoc = b.assoc = 2;
  FixtureGadget staged = GuiFixture_Button("S", 70, 10, 20, 10);
  staged.keys["stages"] = "2";
  Open({a, b, staged});
  // B starts pressed so that its release can be seen when Space presses A, which has the focus at
  // open.
  G(2).button.status = 1;
  Key(KEY_SPACE);
  EXPECT_EQ(G(1).button.status, 1);
  EXPECT_EQ(G(2).button.status, 0);
  Top()->focus = 3;
  Key(KEY_SPACE);
  EXPECT_EQ(G(3).button.stage, 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"A", "S"}));
}

TEST_F(KeysNavigation, ArrowsStepAHorizontalSliderAndAlwaysCallBack) {
  FixtureGadget slider = Kind(GADGET_SLIDER, "S", 10, 10, 60, 8, 0x1);
  slider.keys = {{"knobsize", "6"}};
  Open({slider, GuiFixture_Button("B", 10, 50, 20, 10)});
  G(1).slider.range = 3;  // in place of the build's 60 - 6
  ASSERT_EQ(Top()->focus, 1);
  G(1).slider.changeCallback = OnSlider;
  G(1).slider.callbackValue = 5;
  std::vector<int> knob;
  // With a range of 3 the knob stops at 2. The fourth press finds it there and moves nothing, yet
  // five presses still give five callbacks.
  for (uint32_t key : {KEY_LEFT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_LEFT}) {
    Key(key);
    knob.push_back(G(1).slider.knobpos);
  }
  EXPECT_EQ(knob, (std::vector<int>{0, 1, 2, 2, 1}));
  EXPECT_EQ(g_values.size(), 5u);
  Key(KEY_DOWN);
  EXPECT_EQ(Top()->focus, 2) << "up and down move the focus off a slider";
}

TEST_F(KeysNavigation, DownAndUpStepAListsSelectionPastGrayedItems) {
  FixtureGadget list = Kind(GADGET_LISTBOX, "LIST", 10, 10, 60, 42, 0x10);
  list.keys["itemheight"] = "10";
  Open({list});
  // The list is given this array itself, and the panel is still open when the test body returns,
  // so the text must outlive the body.
  static char items[] = "Alder\nBirch\n&GCedar\nDogwood";
  GadgetListBoxPart& l = G(1).list;
  l.items = items;
  // The items are put in by hand, so the count must match the four lines of the text.
  l.itemCount = 4;
  l.lastTopLine = 0;
  l.changeCallback = OnList;
  std::vector<int> selected;
  for (uint32_t key : {KEY_DOWN, KEY_DOWN, KEY_UP, KEY_UP, KEY_UP}) {
    Key(key);
    selected.push_back(l.selected);
  }
  // The second Down meets Cedar, marked &G, and the selection stays at 1 without going on to
  // Dogwood. The last two Ups stay at 0. The callback runs for these presses too, which makes
  // five.
  EXPECT_EQ(selected, (std::vector<int>{1, 1, 0, 0, 0}));
  EXPECT_EQ(g_listChanges, 5);
}

TEST_F(KeysNavigation, QuickKeysTakeTheFirstFreeLetter) {
  FixtureGadget staged = GuiFixture_Button("ST", 0, 40, 10, 10, "Stage");
  staged.keys["stages"] = "2";
  staged.keys["quickkey"] = "q";
  FixtureGadget kept = GuiFixture_Button("KEPT", 0, 60, 10, 10, "Kept", 0x10000);
  kept.keys["quickkey"] = "z";
  FixtureGadget empty = GuiFixture_Button("EMPTY", 0, 80, 10, 10, "");
  empty.keys["quickkey"] = "e";
  FixtureGadget label = Kind(GADGET_LABEL, "LAB", 0, 100, 10, 10);
  label.keys = {{"text", "  Start"}, {"link", "SAVE"}};
  // This has to come before Open, because the build is what would drop the layout's keys.
  Gui()->resetQuickKeys = 0;  // the build keeps the layout's quick keys
  Open({GuiFixture_Button("SAVE", 0, 0, 10, 10, "Save"), GuiFixture_Button("START", 0, 20, 10, 10, "Start"), staged,
        kept, empty, label});
  // The order matters: SAVE goes first and takes S, so START falls back to its second letter, t.
  for (int i = 1; i <= 6; ++i) Gui_AssignQuickKey(Gui(), i);
  EXPECT_EQ(G(1).button.quickKey, 'S');
  EXPECT_EQ(G(2).button.quickKey, 't');
  EXPECT_EQ(G(3).button.quickKey, 0) << "a button with stages has none";
  EXPECT_EQ(G(4).button.quickKey, 'z') << "the layout's key is kept";
  EXPECT_EQ(G(5).button.quickKey, 'e') << "an empty text keeps its key";
  EXPECT_EQ(G(6).label.labelQuickKey, 'a') << "S, t are taken; spaces are skipped";
}

TEST_F(KeysNavigation, KeyboardFocusIsHeldByOneGadgetAtATime) {
  FixtureGadget input = Kind(GADGET_TEXTINPUT, "IN", 10, 30, 50, 10);
  input.keys = {{"maxchars", "20"}, {"text", "abc"}};
  FixtureGadget input2 = Kind(GADGET_TEXTINPUT, "IN2", 10, 60, 50, 10);
  Open({GuiFixture_Button("A", 10, 10, 20, 10), input, input2});
  std::strcpy(G(2).input.text, "abc");  // the build cleared the layout's text
  EXPECT_EQ(Gui_SetKeyboardFocus(Gui(), 1), 1);
  EXPECT_EQ(Gui_HasKeyboardFocus(Gui(), 1), 1);
  EXPECT_EQ(Gui_SetKeyboardFocus(Gui(), 2), 0) << "the button holds it";
  Gui_ClearKeyboardFocus(Gui());
  EXPECT_EQ(Gui_AnyKeyboardFocus(Gui()), 0);
  EXPECT_EQ(Gui_SetKeyboardFocus(Gui(), 2), 1);
  // The cursor is put after the last character, and "abc" has three.
  EXPECT_EQ(Gui()->textCursor, 3);
  EXPECT_EQ(Gui_FocusIsTextInput(Gui()), 1);
  EXPECT_EQ(Gui_SetKeyboardFocus(Gui(), 1), 1) << "an engaged text input gives way";
  // Setting the focus by name is not refused, although gadget 1 was granted the keyboard focus
  // just before. An unknown name, as below, leaves the focus where it was.
  Gui_SetFocusByName(Gui(), "IN2");
  EXPECT_EQ(Top()->focus, 3);
  EXPECT_EQ(Gui()->engaged, 3);
  Gui_SetFocusByName(Gui(), "NONE");
  EXPECT_EQ(Top()->focus, 3);
  // The search passes the button at 1 and wraps: from 2 it finds 3, and from 3 it comes back to 2.
  EXPECT_EQ(Gui_NextTextInput(Top()->gadgets, 2), 3);
  EXPECT_EQ(Gui_NextTextInput(Top()->gadgets, 3), 2);
}

// A label's quick key stands for the gadget it links to; a typing player's keys are not quick
// keys unless Alt is held.
TEST_F(KeysNavigation, ALabelsQuickKeyActivatesItsLinkButNotWhileTyping) {
  FixtureGadget label = Kind(GADGET_LABEL, "LAB", 10, 10, 40, 10);
  label.keys = {{"text", "Go"}, {"link", "GO"}};
  FixtureGadget input = Kind(GADGET_TEXTINPUT, "IN", 10, 60, 50, 10);
  input.keys["maxchars"] = "20";
  Open({label, GuiFixture_Button("GO", 10, 30, 20, 10), input});
  Gui_AssignQuickKey(Gui(), 1);
  ASSERT_EQ(G(1).label.labelQuickKey, 'G');
  // The label holds a capital G and the key sent is a small g, so quick keys match without regard
  // to case.
  Key('g');
  EXPECT_EQ(g_calls, (std::vector<std::string>{"GO"}));
  Gui_SetPanelFocus(Gui(), 3);
  ASSERT_EQ(Gui_FocusIsTextInput(Gui()), 1);
  Key('g');
  EXPECT_EQ(g_calls.size(), 1u);
  // The focus is set again so that the press with Alt starts from the same state as the one
  // without it.
  Gui_SetPanelFocus(Gui(), 3);
  Win_SetKeyHeld(WIN_KEY_ALT, true);
  Key('g');
  // Alt is released before the check, since TearDown lets go of Shift only.
  Win_SetKeyHeld(WIN_KEY_ALT, false);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"GO", "GO"}));
}

}  // namespace
