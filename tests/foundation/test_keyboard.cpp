/*
 * Drives keyboard input by translated key messages and by direct pushes, and reads the codes back
 * from the one ring that both feed. The fixture sets that ring up again and releases Control
 * before each test, because both are state that outlives a test. Codes come out in the order they
 * went in, and 0 stands for an empty ring. The held-key test goes round the ring and checks game
 * codes against the window layer's key state.
 */
#include "foundation/keyboard.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/window.h"

namespace {
// Reading stops at the first 0, so this works only because 0 is not stored as a key.
std::vector<uint32_t> Drain() {
  std::vector<uint32_t> codes;
  while (uint32_t c = Input_GetKey()) codes.push_back(c);
  return codes;
}

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    Input_InitKeys(30);
    Win_SetKeyHeld(WIN_KEY_CONTROL, false);
  }
  // A test may end with Control still held, which would change the codes that later tests get.
  void TearDown() override { Win_SetKeyHeld(WIN_KEY_CONTROL, false); }
};

struct KeyCase {
  const char* name;
  uint32_t key;
  bool ctrl;
  int systemKey;
  std::vector<uint32_t> codes;
};
}  // namespace

TEST_F(Keyboard, KeyMessagesBecomeGameKeyCodes) {
  // The codes run in blocks. F1 to F12 start at 226, or at 206 with Control. Letters start at 170
  // with Control, so Q, the 17th, gives 186; with Alt alone they give lower-case ASCII, 113 for Q.
  // An empty list means that the message yields no code.
  const KeyCase cases[] = {
      {"F1", WIN_KEY_F1, false, 0, {226}},
      {"F2", WIN_KEY_F1 + 1, false, 0, {227}},
      {"F9", WIN_KEY_F1 + 8, false, 0, {234}},
      {"F12", WIN_KEY_F1 + 11, false, 0, {237}},
      {"Ctrl+F1", WIN_KEY_F1, true, 0, {206}},
      {"Ctrl+F9", WIN_KEY_F1 + 8, true, 0, {214}},
      {"Ctrl+F12", WIN_KEY_F1 + 11, true, 0, {217}},
      {"F10 as system key", WIN_KEY_F1 + 9, false, 1, {235}},
      {"Alt+F4", WIN_KEY_F1 + 3, false, 1, {229}},
      {"Insert", WIN_KEY_INSERT, false, 0, {238}},
      {"Ctrl+Insert", WIN_KEY_INSERT, true, 0, {238}},
      {"Alt+Insert", WIN_KEY_INSERT, false, 1, {238}},
      {"Delete", WIN_KEY_DELETE, false, 0, {239}},
      {"Home", WIN_KEY_HOME, false, 0, {240}},
      {"End", WIN_KEY_END, false, 0, {241}},
      {"Page Up", WIN_KEY_PAGEUP, false, 0, {242}},
      {"Page Down", WIN_KEY_PAGEDOWN, true, 0, {243}},
      {"Left", WIN_KEY_LEFT, false, 0, {244}},
      {"Up", WIN_KEY_UP, false, 0, {245}},
      {"Right", WIN_KEY_RIGHT, false, 0, {246}},
      {"Down", WIN_KEY_DOWN, false, 1, {247}},
      {"Pause", WIN_KEY_PAUSE, false, 0, {248}},
      {"Q alone", WIN_KEY_A + 16, false, 0, {}},
      {"Alt+Q", WIN_KEY_A + 16, false, 1, {113}},
      {"Ctrl+Q", WIN_KEY_A + 16, true, 0, {186}},
      {"Ctrl+Alt+Q", WIN_KEY_A + 16, true, 1, {186}},
      {"Ctrl+A", WIN_KEY_A, true, 0, {170}},
      {"Ctrl+Z", WIN_KEY_A + 25, true, 0, {195}},
      {"Alt+A", WIN_KEY_A, false, 1, {97}},
      {"Ctrl+0", WIN_KEY_0, true, 0, {196}},
      {"Ctrl+9", WIN_KEY_0 + 9, true, 0, {205}},
      {"Alt+5", WIN_KEY_0 + 5, false, 1, {'5'}},
      {"5 alone", WIN_KEY_0 + 5, false, 0, {}},
      {"Ctrl+;", WIN_KEY_SEMICOLON, true, 0, {59}},
      {"Alt+=", WIN_KEY_EQUALS, false, 1, {61}},
      {"Ctrl+,", WIN_KEY_COMMA, true, 0, {44}},
      {"Ctrl+-", WIN_KEY_MINUS, true, 0, {45}},
      {"Alt+.", WIN_KEY_PERIOD, false, 1, {46}},
      {"Ctrl+/", WIN_KEY_SLASH, true, 0, {47}},
      {"Ctrl+`", WIN_KEY_BACKQUOTE, true, 0, {96}},
      {"Ctrl+[", WIN_KEY_LEFTBRACKET, true, 0, {91}},
      {"Alt+\\", WIN_KEY_BACKSLASH, false, 1, {92}},
      {"Ctrl+]", WIN_KEY_RIGHTBRACKET, true, 0, {93}},
      {"Ctrl+'", WIN_KEY_QUOTE, true, 0, {39}},
      {"; alone", WIN_KEY_SEMICOLON, false, 0, {}},
      {"Escape key", WIN_KEY_ESCAPE, true, 0, {}},
      {"Ctrl+Space", WIN_KEY_SPACE, true, 0, {}},
      {"Ctrl+Shift", WIN_KEY_SHIFT, true, 0, {}},
  };
  for (const KeyCase& c : cases) {
    // Control is not a parameter of the translation, so its state has to be in place before the
    // call.
    Win_SetKeyHeld(WIN_KEY_CONTROL, c.ctrl);
    Input_TranslateVirtualKey(c.key, c.systemKey);
    EXPECT_EQ(Drain(), c.codes) << c.name;
  }
}

TEST_F(Keyboard, RingHoldsTwentyNineAndDropsTheThirtieth) {
  for (uint32_t code = 1; code <= 30; ++code) Input_PushKey(code);
  EXPECT_EQ(Input_PeekKey(), 1u);
  EXPECT_EQ(Input_GetKey(), 1u);
  Input_PushKey(31);  // fits again after one was read
  Input_PushKey(32);  // full again: dropped
  std::vector<uint32_t> expected;
  // Code 30 found the ring full, since 30 slots hold 29 codes. Reading code 1 made room for 31
  // only.
  for (uint32_t code = 2; code <= 29; ++code) expected.push_back(code);
  expected.push_back(31);
  EXPECT_EQ(Drain(), expected);
  EXPECT_EQ(Input_GetKey(), 0u);
  EXPECT_EQ(Input_PeekKey(), 0u);
}

TEST_F(Keyboard, RingCapacityIsAtMostThirtyAndZeroIsNeverAKey) {
  Input_InitKeys(4);
  for (uint32_t code = 1; code <= 5; ++code) Input_PushKey(code);
  EXPECT_EQ(Drain(), (std::vector<uint32_t>{1, 2, 3}));
  // A request for 500 slots still keeps 29 codes, the same as a request for 30.
  Input_InitKeys(500);
  for (uint32_t code = 1; code <= 40; ++code) Input_PushKey(code);
  EXPECT_EQ(Drain().size(), 29u);
  Input_PushKey(0);
  Input_PushKey(9);
  EXPECT_EQ(Drain(), (std::vector<uint32_t>{9}));
}

TEST_F(Keyboard, ClearEmptiesTheRing) {
  Input_PushKey(65);
  Input_PushKey(66);
  Input_ClearKeys();
  EXPECT_EQ(Input_GetKey(), 0u);
}

TEST_F(Keyboard, HeldKeyTestOnlyForItsOwnCodes) {
  struct Case {
    uint32_t code, key;
  } known[] = {{32, WIN_KEY_SPACE}, {244, WIN_KEY_LEFT}, {245, WIN_KEY_UP},      {246, WIN_KEY_RIGHT},
               {247, WIN_KEY_DOWN}, {249, WIN_KEY_SHIFT}, {250, WIN_KEY_CONTROL}, {251, WIN_KEY_ALT}};
  for (const Case& c : known) {
    Win_SetKeyHeld(c.key, true);
    EXPECT_EQ(Input_IsKeyDown(c.code), 1) << c.code;
    Win_SetKeyHeld(c.key, false);
    EXPECT_EQ(Input_IsKeyDown(c.code), 0) << c.code;
  }
  // A is held here, yet neither its ASCII code nor its window key value is a code the test knows,
  // so both answer 0.
  Win_SetKeyHeld(WIN_KEY_A, true);
  EXPECT_EQ(Input_IsKeyDown(65), 0);
  EXPECT_EQ(Input_IsKeyDown(WIN_KEY_A), 0);
  Win_SetKeyHeld(WIN_KEY_A, false);
}
