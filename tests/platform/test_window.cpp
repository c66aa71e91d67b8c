/*
 * Feeds made-up keyboard, text, mouse and window events into the window layer and compares the
 * messages that come out of its queue. The fixture opens a small window for each test and empties
 * the queue after creating and after destroying it, so a test sees just what it caused. Held keys
 * and buttons are state too, so tests release what they press where it could affect later ones.
 * Other tests cover signals, a file-size limit, default message handling and posted messages.
 */
#include "platform/window.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/eventfeed.h"
#include "platform/files.h"
#include "tests/support/child.h"
#include "tests/support/tempdir.h"

namespace {
struct Msg {
  uint32_t message;
  uint64_t wParam;
  int64_t lParam;
  bool operator==(const Msg&) const = default;
};
// Lives in the namespace of Msg so that GoogleTest finds it when it prints a failed comparison.
// std::hex stays in force on a stream, hence the switch back to decimal.
std::ostream& operator<<(std::ostream& os, const Msg& m) {
  return os << "{0x" << std::hex << m.message << ", " << std::dec << m.wParam << ", " << m.lParam << "}";
}

// Empties the queue and returns what was in it. Peeking only tells whether a message is there and
// Win_GetMessage takes it out. A quit message ends the loop before it is taken, so it never
// appears in the result.
std::vector<Msg> Messages() {
  std::vector<Msg> out;
  WinMessage m;
  while (Win_PeekMessage(&m)) {
    if (m.message == WIN_MSG_QUIT || !Win_GetMessage(&m)) break;
    out.push_back({m.message, m.wParam, m.lParam});
  }
  return out;
}

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Win_Create("Kelvane", 64, 48, false));
    Messages();
  }
  void TearDown() override {
    // Destroying the window queues a message that outlives it, so the queue is drained afterwards
    // or the next test would start with it.
    Win_Destroy();
    Messages();
  }
};

// Packs a position as mouse messages carry it, x in the low 16 bits and y above: Pos(100, 50) is
// 50 * 65536 + 100 = 3276900. x must not be negative, since its sign bits would overwrite y.
constexpr int64_t Pos(int x, int y) { return int64_t(x) | int64_t(y) << 16; }
}  // namespace

TEST_F(Window, KeysBecomeKeyMessagesWithTheCharactersTheKeyboardTypes) {
  // One key press and the messages it must give, in order. Ctrl with a letter also yields a
  // control character, the letter's place in the alphabet: Q is WIN_KEY_A + 16 and gives 17, and
  // Shift does not change this. An empty list means the press gives no message at all.
  struct Case {
    const char* key;
    uint32_t modifiers;
    std::vector<Msg> expected;
  } cases[] = {
      {"F9", 0, {{WIN_MSG_KEYDOWN, WIN_KEY_F1 + 8, 0}}},
      {"F10", 0, {{WIN_MSG_SYSKEYDOWN, WIN_KEY_F1 + 9, 0}}},  // a system key without Alt
      {"Q", FEED_ALT, {{WIN_MSG_SYSKEYDOWN, WIN_KEY_A + 16, kWinKeyAltHeld}}},
      {"Q", FEED_CTRL, {{WIN_MSG_KEYDOWN, WIN_KEY_A + 16, 0}, {WIN_MSG_CHAR, 17, 0}}},
      {"A", FEED_CTRL, {{WIN_MSG_KEYDOWN, WIN_KEY_A, 0}, {WIN_MSG_CHAR, 1, 0}}},
      {"Z", FEED_CTRL | FEED_SHIFT, {{WIN_MSG_KEYDOWN, WIN_KEY_A + 25, 0}, {WIN_MSG_CHAR, 26, 0}}},
      {"Tab", 0, {{WIN_MSG_KEYDOWN, WIN_KEY_TAB, 0}, {WIN_MSG_CHAR, 9, 0}}},
      {"Return", 0, {{WIN_MSG_KEYDOWN, WIN_KEY_RETURN, 0}, {WIN_MSG_CHAR, 13, 0}}},
      {"Keypad Enter", 0, {{WIN_MSG_KEYDOWN, WIN_KEY_RETURN, 0}, {WIN_MSG_CHAR, 13, 0}}},
      {"Escape", 0, {{WIN_MSG_KEYDOWN, WIN_KEY_ESCAPE, 0}, {WIN_MSG_CHAR, 27, 0}}},
      {"Backspace", 0, {{WIN_MSG_KEYDOWN, WIN_KEY_BACK, 0}, {WIN_MSG_CHAR, 8, 0}}},
      {"Tab", FEED_ALT, {{WIN_MSG_SYSKEYDOWN, WIN_KEY_TAB, kWinKeyAltHeld}}},  // no character
      {"Q", 0, {{WIN_MSG_KEYDOWN, WIN_KEY_A + 16, 0}}},  // its character comes as text
      {"Insert", 0, {{WIN_MSG_KEYDOWN, WIN_KEY_INSERT, 0}}},
      {"Delete", 0, {{WIN_MSG_KEYDOWN, WIN_KEY_DELETE, 0}}},
      {"Home", 0, {{WIN_MSG_KEYDOWN, WIN_KEY_HOME, 0}}},
      {"PageDown", 0, {{WIN_MSG_KEYDOWN, WIN_KEY_PAGEDOWN, 0}}},
      {"Pause", 0, {{WIN_MSG_KEYDOWN, WIN_KEY_PAUSE, 0}}},
      {"Left", 0, {{WIN_MSG_KEYDOWN, WIN_KEY_LEFT, 0}}},
      {"Down", 0, {{WIN_MSG_KEYDOWN, WIN_KEY_DOWN, 0}}},
      {"0", FEED_CTRL, {{WIN_MSG_KEYDOWN, WIN_KEY_0, 0}}},
      {"9", 0, {{WIN_MSG_KEYDOWN, WIN_KEY_0 + 9, 0}}},
      {"F12", FEED_CTRL, {{WIN_MSG_KEYDOWN, WIN_KEY_F1 + 11, 0}}},
      {"[", 0, {{WIN_MSG_KEYDOWN, WIN_KEY_LEFTBRACKET, 0}}},
      {"'", 0, {{WIN_MSG_KEYDOWN, WIN_KEY_QUOTE, 0}}},
      {"`", 0, {{WIN_MSG_KEYDOWN, WIN_KEY_BACKQUOTE, 0}}},
      {"F24", 0, {}},  // no key of ours
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Feed_Key(c.key, c.modifiers)) << c.key;
    // Reading the messages also empties the queue, so each case starts clean. The loop feeds
    // presses only, which is why no key-up messages are expected.
    EXPECT_EQ(Messages(), c.expected) << c.key << " with " << c.modifiers;
  }
  // The last two arguments say that the key is down and that this is an automatic repeat, which
  // ends up as a flag in lParam.
  Feed_Key("F9", 0, true, true);
  Feed_Key("F9", 0, false);
  EXPECT_EQ(Messages(), (std::vector<Msg>{{WIN_MSG_KEYDOWN, WIN_KEY_F1 + 8, kWinKeyRepeat},
                                          {WIN_MSG_KEYUP, WIN_KEY_F1 + 8, 0}}));
}

TEST_F(Window, HeldKeysFollowTheEvents) {
  Feed_Key("Left Ctrl", FEED_CTRL);
  // The queue is run before each question, so that the fed events have been handled when the held
  // state is read.
  Messages();
  EXPECT_TRUE(Win_IsKeyHeld(WIN_KEY_CONTROL));
  Feed_Key("Space", FEED_CTRL);
  Messages();
  EXPECT_TRUE(Win_IsKeyHeld(WIN_KEY_SPACE));
  Feed_Key("Space", 0, false);
  Feed_Key("Left Ctrl", 0, false);
  Messages();
  EXPECT_FALSE(Win_IsKeyHeld(WIN_KEY_SPACE));
  EXPECT_FALSE(Win_IsKeyHeld(WIN_KEY_CONTROL));
  EXPECT_FALSE(Win_IsKeyHeld(1000));
}

TEST_F(Window, TextBecomesCharactersOfTheFontsCodePage) {
  // Six UTF-8 bytes become three messages: C3 A9 is U+00E9 and maps to 0xE9, while E2 82 AC is
  // U+20AC and maps to 0x80, as in Windows-1252.
  Feed_Text("a\xC3\xA9\xE2\x82\xAC");  // a, e acute, euro sign
  Feed_Text("\xE6\x97\xA5Z");          // a character the code page lacks, then Z
  // The first byte is a continuation without a lead byte, the second a lead byte with nothing
  // after it.
  Feed_Text("\x80\xC3");               // broken UTF-8 is dropped
  EXPECT_EQ(Messages(), (std::vector<Msg>{{WIN_MSG_CHAR, 'a', 0},
                                          {WIN_MSG_CHAR, 0xE9, 0},
                                          {WIN_MSG_CHAR, 0x80, 0},
                                          {WIN_MSG_CHAR, 'Z', 0}}));
  // With Alt held, the text of an Alt combination is not typing.
  Feed_Key("Left Alt", FEED_ALT);
  Feed_Text("q");
  EXPECT_EQ(Messages(), (std::vector<Msg>{{WIN_MSG_SYSKEYDOWN, WIN_KEY_ALT, kWinKeyAltHeld}}));
  Feed_Key("Left Alt", 0, false);
  Messages();
}

TEST_F(Window, MouseMovesAndButtonsWithDoubleClicks) {
  Feed_MouseMove(100, 50);
  Feed_MouseButton(FEED_LEFT, true, 1, 100, 50);
  Feed_MouseButton(FEED_LEFT, false, 1, 100, 50);
  // The click count follows the down flag. A count of 2 turns the press into a double-click
  // message that replaces the ordinary button-down.
  Feed_MouseButton(FEED_LEFT, true, 2, 101, 50);
  Feed_MouseButton(FEED_LEFT, false, 2, 101, 50);
  // The count alone decides: this is a double click although no right press came before it.
  Feed_MouseButton(FEED_RIGHT, true, 2, 3, 4);
  Feed_MouseButton(FEED_RIGHT, false, 2, 3, 4);
  EXPECT_EQ(Messages(), (std::vector<Msg>{{WIN_MSG_MOUSEMOVE, 0, Pos(100, 50)},
                                          {WIN_MSG_LBUTTONDOWN, WIN_MK_LBUTTON, Pos(100, 50)},
                                          {WIN_MSG_LBUTTONUP, 0, Pos(100, 50)},
                                          {WIN_MSG_LBUTTONDBLCLK, WIN_MK_LBUTTON, Pos(101, 50)},
                                          {WIN_MSG_LBUTTONUP, 0, Pos(101, 50)},
                                          {WIN_MSG_RBUTTONDBLCLK, WIN_MK_RBUTTON, Pos(3, 4)},
                                          {WIN_MSG_RBUTTONUP, 0, Pos(3, 4)}}));
  int x, y;
  // The cursor follows button events as well as moves: 3, 4 came only with the right button.
  Win_GetCursorPos(&x, &y);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 4);
  // Modifiers held go with the button flags, and so do the other buttons held.
  Feed_Key("Left Shift", FEED_SHIFT);
  Feed_MouseButton(FEED_MIDDLE, true, 1, 7, 8);
  Feed_MouseButton(FEED_RIGHT, true, 1, 7, 8);
  std::vector<Msg> shifted = Messages();
  // Stops the test here if the count is wrong, because the lines below index into the vector.
  // Entry 0 is the Shift key's own message.
  ASSERT_EQ(shifted.size(), 3u);
  EXPECT_EQ(shifted[1], (Msg{WIN_MSG_MBUTTONDOWN, WIN_MK_MBUTTON | WIN_MK_SHIFT, Pos(7, 8)}));
  // The flags describe the state after the event, so the button just pressed is included. For the
  // same reason a release with nothing else held carries 0.
  EXPECT_EQ(shifted[2], (Msg{WIN_MSG_RBUTTONDOWN, WIN_MK_MBUTTON | WIN_MK_RBUTTON | WIN_MK_SHIFT, Pos(7, 8)}));
  Feed_Key("Left Shift", 0, false);
  Feed_MouseButton(FEED_RIGHT, false, 1, 7, 8);
  Feed_MouseButton(FEED_MIDDLE, false, 1, 7, 8);
  Messages();
}

TEST_F(Window, ActivationAndCloseRequests) {
  Feed_Window(FEED_FOCUS_LOST);
  Feed_Window(FEED_FOCUS_GAINED);
  Feed_Window(FEED_CLOSE_BUTTON);
  Feed_Window(FEED_QUIT);
  EXPECT_EQ(Messages(), (std::vector<Msg>{{WIN_MSG_ACTIVATE, 0, 0},
                                          {WIN_MSG_ACTIVATE, 1, 0},
                                          {WIN_MSG_CLOSE, 0, 0},
                                          {WIN_MSG_CLOSE, 0, 0}}));
}

TEST_F(Window, SignalsArriveAsCloseRequests) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    // raise returns only after a handler has run, so the request is already waiting when the queue
    // is read. With the default action, any of these signals would end the test program.
    std::raise(sig);
    EXPECT_EQ(Messages(), (std::vector<Msg>{{WIN_MSG_CLOSE, 0, 0}})) << sig;
  }
}

TEST_F(Window, AWritePastTheFileSizeLimitFailsWithoutEndingTheProgram) {
  TempDir dir;
  const std::string path = dir.File("settings.reg");
  ASSERT_TRUE(Files_WriteAtomic(path, "old", 3));
  std::string big(64 * 1024, 'x');
  // The limit applies to a whole process, so it is lowered in a child to spare the later tests.
  // Writing 65536 bytes against a limit of 4096 raises SIGXFSZ, whose default action kills the
  // process. The result 0 therefore shows that the child survived and that the write reported
  // failure; 2 means the limit could not be set.
  int result = Fixture_RunInChild(20, [&] {
    rlimit limit{4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    return Files_WriteAtomic(path, big.data(), big.size()) ? 1 : 0;
  });
  EXPECT_EQ(result, 0);
  // The failed write must leave the earlier contents whole, not cut short or half replaced.
  EXPECT_EQ(ReadWholeFile(path), "old");
}

TEST_F(Window, DefaultHandlingDestroysOnCloseAndQuitsOnDestroy) {
  Win_SetWindowProc(nullptr);
  // With no window procedure, the close message destroys the window at once, but the destroy
  // message waits in the queue. Dispatching that one in turn brings the quit message, for which
  // Win_GetMessage returns 0 and still fills in m.
  Win_DispatchMessage({WIN_MSG_CLOSE, 0, 0, 0});
  EXPECT_FALSE(Win_Exists());
  WinMessage m;
  ASSERT_EQ(Win_GetMessage(&m), 1);
  EXPECT_EQ(m.message, uint32_t(WIN_MSG_DESTROY));
  Win_DispatchMessage(m);
  EXPECT_EQ(Win_GetMessage(&m), 0);
  EXPECT_EQ(m.message, uint32_t(WIN_MSG_QUIT));
}

TEST_F(Window, PostedMessagesComeBackInOrder) {
  Win_PostMessage(WIN_MSG_USER, 1, 2);
  Win_PostMessage(WIN_MSG_MCINOTIFY, 3, 4);
  Win_Wake();  // only wakes the loop: no message of its own
  EXPECT_EQ(Messages(), (std::vector<Msg>{{WIN_MSG_USER, 1, 2}, {WIN_MSG_MCINOTIFY, 3, 4}}));
}
