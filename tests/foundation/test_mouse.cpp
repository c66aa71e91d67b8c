/*
 * Exercises the mouse event ring, the display lock, and cursor drawing from the calling thread and
 * from the cursor thread. The cursor tests build random pictures in memory and register
 * MeasurePicture and DrawPicture as the picture callbacks, so the cursor code and the expected
 * images go through the same drawing routine. An expected image is made by drawing over an
 * untouched copy of the background, and whole pixel buffers are then compared. The Mouse fixture
 * resets ring, mouse state and display around a test; the DisplayLockTest cases have no fixture
 * and must leave the lock released themselves.
 */
#include "foundation/mouse.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "foundation/environment.h"
#include "platform/display.h"
#include "platform/threads.h"
#include "platform/window.h"

namespace {
// A plain picture standing in for the graphics core's frames.
struct TestPicture {
  // The origin is the picture pixel that lands on the cursor position, so the left edge is drawn
  // at x - originX.
  int width, height, originX, originY;
  uint8_t transparent;
  std::vector<uint8_t> pixels;
};
// The pointer serves as a handle that AsPicture casts back, so the picture must outlive its use as
// the cursor image.
const AnmFrame* AsFrame(const TestPicture& p) { return reinterpret_cast<const AnmFrame*>(&p); }
const TestPicture& AsPicture(const AnmFrame* f) { return *reinterpret_cast<const TestPicture*>(f); }

void MeasurePicture(const AnmFrame* f, int* w, int* h, int* ox, int* oy) {
  const TestPicture& p = AsPicture(f);
  *w = p.width, *h = p.height, *ox = p.originX, *oy = p.originY;
}

void DrawPicture(const AnmFrame* f, const DisplayPixels& t, int x, int y) {
  const TestPicture& p = AsPicture(f);
  for (int py = 0; py < p.height; ++py)
    for (int px = 0; px < p.width; ++px) {
      // With x = 30, originX = 2 and a width of 5, sx runs from 28 to 32. Clipping is done per
      // pixel, so a picture partly off the target still draws its visible part.
      int sx = x - p.originX + px, sy = y - p.originY + py;
      uint8_t c = p.pixels[size_t(py * p.width + px)];
      // Rows are pitch apart, which need not equal the width; the bounds tests run before the
      // write.
      if (c != p.transparent && sx >= 0 && sy >= 0 && sx < t.width && sy < t.height) t.pixels[sy * t.pitch + sx] = c;
    }
}

TestPicture MakePicture(int w, int h, int ox, int oy, std::mt19937& rng) {
  TestPicture p{w, h, ox, oy, 0, std::vector<uint8_t>(size_t(w * h))};
  // About a quarter of the pixels become 0, the transparent value chosen above; the others lie in
  // 1 to 255 and so are opaque.
  for (auto& c : p.pixels) c = uint8_t(rng() % 4 == 0 ? 0 : 1 + rng() % 255);  // some transparent
  return p;
}

struct Screen {
  int width, height;
  std::vector<uint8_t> pixels;
  // The view points into the vector, so it is valid only while the Screen lives and pixels is not
  // resized.
  DisplayPixels View() { return {width, height, width, pixels.data()}; }
};

Screen Background(int w, int h, std::mt19937& rng) {
  Screen s{w, h, std::vector<uint8_t>(size_t(w * h))};
  for (auto& c : s.pixels) c = uint8_t(rng());
  return s;
}

class Mouse : public ::testing::Test {
 protected:
  void SetUp() override {
    Display_Close();
    Input_SetCursorPictureOps({MeasurePicture, DrawPicture});
    // Twenty ring slots and no cursor thread; tests that want the thread call Input_InitMouse
    // again with 1.
    Input_InitMouse(20, 0);
    Env_Get()->mouseState = {};
  }
  void TearDown() override {
    // The mouse goes first, so that a running cursor thread has stopped before the display it
    // draws to is closed.
    Input_ShutdownMouse();
    Display_Close();
  }
};

// The number comes back in x, y and the time, which lets a test see the order in which events
// leave the ring.
MouseEvent Event(int n) { return {n, n + 1, 1, uint32_t(n), MOUSE_LBUTTONDOWN, 0}; }
}  // namespace

TEST_F(Mouse, RingKeepsNineteenOfTwentyAndEmptyGivesTheCurrentState) {
  // The ring holds one event fewer than its size: of events 0 to 19 the last is dropped, and the
  // oldest stays.
  for (int i = 0; i < 20; ++i) Input_PushMouseEvent(Event(i));
  MouseEvent e;
  // Peeking leaves the event in the ring, so the loop below still receives x = 0 first.
  ASSERT_EQ(Input_PeekMouseEvent(&e), 1);
  EXPECT_EQ(e.x, 0);
  for (int i = 0; i < 19; ++i) {
    ASSERT_EQ(Input_GetMouseEvent(&e), 1) << i;
    EXPECT_EQ(e.x, i);
    EXPECT_EQ(e.y, i + 1);
    EXPECT_EQ(e.message, uint32_t(MOUSE_LBUTTONDOWN));
  }
  // On an empty ring both calls return 0 but still fill the event from the mouse state, so a
  // caller gets a position either way.
  Input_SetMouseState({77, 88, 2, 5, MOUSE_MOVE, 0});
  EXPECT_EQ(Input_GetMouseEvent(&e), 0);
  EXPECT_EQ(e.x, 77);
  EXPECT_EQ(e.y, 88);
  EXPECT_EQ(e.message, uint32_t(MOUSE_MOVE));
  EXPECT_EQ(Input_PeekMouseEvent(&e), 0);
  EXPECT_EQ(e.x, 77);
}

TEST_F(Mouse, ClearEmptiesAndStateCopiesInAndOut) {
  Input_PushMouseEvent(Event(1));
  Input_ClearMouseEvents();
  MouseEvent e;
  EXPECT_EQ(Input_GetMouseEvent(&e), 0);
  Input_SetMouseState({1, 2, 3, 4, 5, 6});
  Input_GetMouseState(&e);
  EXPECT_EQ(e.keyFlags, 3u);
  EXPECT_EQ(e.doubleClick, 6u);
}

TEST_F(Mouse, ShutdownTwiceIsHarmlessAndDropsEvents) {
  Input_ShutdownMouse();
  Input_ShutdownMouse();
  // A push without a ring is accepted and has no effect.
  Input_PushMouseEvent(Event(1));
  MouseEvent e;
  EXPECT_EQ(Input_GetMouseEvent(&e), 0);
}

TEST(DisplayLockTest, SameTagReentersAndReleasesOnlyThroughTheOuterCall) {
  ASSERT_TRUE(DisplayLock_Take(kLockOwnerMain));
  // False means that the tag already held the lock: this call took nothing and owes no release.
  EXPECT_FALSE(DisplayLock_Take(kLockOwnerMain));
  EXPECT_EQ(DisplayLock_Owner(), kLockOwnerMain);
  {
    DisplayLock inner(kLockOwnerMain);
    EXPECT_FALSE(inner.Took());
  }
  EXPECT_EQ(DisplayLock_Owner(), kLockOwnerMain);  // the inner scope did not release it
  DisplayLock_Release();
  EXPECT_EQ(DisplayLock_Owner(), 0u);
}

TEST(DisplayLockTest, OtherTagWaitsUntilRelease) {
  ASSERT_TRUE(DisplayLock_Take(kLockOwnerMain));
  // 1 means about to take the lock, 2 that it was taken, 3 that the take returned false.
  std::atomic<int> stage{0};
  std::thread mouse([&] {
    stage = 1;
    bool took = DisplayLock_Take(kLockOwnerMouse);
    stage = took ? 2 : 3;
    if (took) DisplayLock_Release();
  });
  while (stage.load() == 0) std::this_thread::yield();
  // Stage 1 is set just before the take, so the pause gives the thread time to get past the lock
  // if it wrongly could.
  Sys_Sleep(50);
  EXPECT_EQ(stage.load(), 1);  // still waiting
  EXPECT_EQ(DisplayLock_Owner(), kLockOwnerMain);
  DisplayLock_Release();
  mouse.join();
  EXPECT_EQ(stage.load(), 2);
  EXPECT_EQ(DisplayLock_Owner(), 0u);
}

TEST(DisplayLockTest, MainTagFromAnotherThreadEntersWhileMainHoldsIt) {
  // The crash hook of any thread works for the main thread and shares its tag.
  ASSERT_TRUE(DisplayLock_Take(kLockOwnerMain));
  // Starts as true, so the check fails unless the hook's take really returned false.
  bool took = true;
  std::thread hook([&] { took = DisplayLock_Take(kLockOwnerMain); });
  hook.join();
  EXPECT_FALSE(took);
  DisplayLock_Release();
}

TEST(DisplayLockTest, TwoTagsExcludeEachOther) {
  // A plain long, so the lock alone keeps read and write together. If both threads read 5 and both
  // wrote 6, the total would end below 40000.
  long counter = 0;
  auto work = [&](uint32_t tag) {
    for (int i = 0; i < 20000; ++i) {
      DisplayLock lock(tag);
      long seen = counter;
      counter = seen + 1;
    }
  };
  std::thread a(work, kLockOwnerMain), b(work, kLockOwnerMouse);
  a.join();
  b.join();
  EXPECT_EQ(counter, 40000);
  EXPECT_EQ(DisplayLock_Owner(), 0u);
}

TEST_F(Mouse, CursorImageOfMoreThanSixteenHundredPixelsIsRefused) {
  std::mt19937 rng(1);
  // 40 * 40 is exactly the limit of 1600; 41 * 40 = 1640 is refused and leaves the earlier image
  // set.
  TestPicture fits = MakePicture(40, 40, 0, 0, rng);
  TestPicture tooBig = MakePicture(41, 40, 0, 0, rng);
  EXPECT_EQ(Input_SetCursorImage(AsFrame(fits)), 1);
  EXPECT_EQ(Input_SetCursorImage(AsFrame(tooBig)), 0);
  EXPECT_EQ(Input_GetCursorImage(), AsFrame(fits));
  EXPECT_EQ(Input_SetCursorImage(nullptr), 1);
  EXPECT_EQ(Input_GetCursorImage(), nullptr);
}

TEST_F(Mouse, RedrawLeavesTheBackgroundWithOneCursorAfterAnyMoves) {
  std::mt19937 rng(1234);
  const Screen background = Background(48, 40, rng);
  TestPicture pictures[] = {MakePicture(7, 5, 3, 2, rng), MakePicture(12, 9, 0, 0, rng), MakePicture(1, 1, 0, 0, rng),
                            MakePicture(40, 40, 20, 20, rng)};
  Screen screen = background;
  Input_EnableCursor(1);
  int x = 20, y = 20;
  for (int step = 0; step < 400; ++step) {
    // Eight changes in 400 steps show each picture twice. The next redraw must erase the old
    // picture by its own size, not the new one's.
    if (step % 50 == 0) {
      ASSERT_EQ(Input_SetCursorImage(AsFrame(pictures[(step / 50) % 4])), 1);
    }
    if (rng() % 8 == 0) {
      x = int(rng() % 80) - 20;  // a jump, often partly off the screen
      y = int(rng() % 70) - 20;
    } else {
      // Small steps of -4 to 4 make the old and new cursor areas overlap, where a wrong order of
      // restore, save and draw would show.
      x += int(rng() % 9) - 4;
      y += int(rng() % 9) - 4;
    }
    DisplayRect a, b;
    Input_RedrawCursor(screen.View(), x, y, &a, &b);
    // Built anew from the clean background, so remains of an earlier cursor cannot hide in the
    // expected image.
    Screen expected = background;
    DrawPicture(Input_GetCursorImage(), expected.View(), x, y);
    ASSERT_EQ(screen.pixels, expected.pixels) << "step " << step << " at " << x << "," << y;
    // The first save-under holds the clean background of the cursor's area.
    const TestPicture& p = AsPicture(Input_GetCursorImage());
    const CursorSaveUnder& first = Env_Get()->cursor.saveUnder[0];
    ASSERT_EQ(first.width, p.width);
    ASSERT_EQ(first.height, p.height);
    for (int py = 0; py < p.height; ++py)
      for (int px = 0; px < p.width; ++px) {
        int sx = x - p.originX + px, sy = y - p.originY + py;
        // Parts of the picture off the screen have no background to compare with.
        if (sx >= 0 && sy >= 0 && sx < 48 && sy < 40) {
          ASSERT_EQ(first.pixels[py * p.width + px], background.pixels[size_t(sy * 48 + sx)]) << "step " << step;
        }
      }
    // The second rectangle is the new cursor area, not clipped: x = -20 with originX = 3 gives
    // left = -23.
    EXPECT_EQ(b.left, x - p.originX);
    EXPECT_EQ(b.bottom - b.top, p.height);
  }
}

TEST_F(Mouse, HideRestoresAndShowDrawsWithoutTheThread) {
  std::mt19937 rng(5);
  TestPicture picture = MakePicture(6, 4, 1, 1, rng);
  ASSERT_TRUE(Display_Open(32, 24, false));
  Screen background = Background(32, 24, rng);
  DisplayPixels front;
  ASSERT_TRUE(Display_Lock(DISPLAY_FRONT, &front));
  // Copies straight through, which relies on the front buffer's pitch being equal to its width of
  // 32.
  std::copy(background.pixels.begin(), background.pixels.end(), front.pixels);
  Display_Unlock(DISPLAY_FRONT);
  Input_SetCursorImage(AsFrame(picture));
  Win_SetCursorPos(10, 8);

  auto frontPixels = [] {
    DisplayPixels f;
    EXPECT_TRUE(Display_Lock(DISPLAY_FRONT, &f));
    std::vector<uint8_t> copy(f.pixels, f.pixels + f.width * f.height);
    Display_Unlock(DISPLAY_FRONT);
    return copy;
  };
  Screen withCursor = background;
  DrawPicture(AsFrame(picture), withCursor.View(), 10, 8);

  Input_ShowCursor();  // hide count 1 -> 0: drawn
  EXPECT_EQ(frontPixels(), withCursor.pixels);
  EXPECT_EQ(Env_Get()->mouseState.x, 10);
  Input_HideCursor();  // 0 -> 1: restored
  EXPECT_EQ(frontPixels(), background.pixels);
  Input_HideCursor();  // 2
  Input_ShowCursor();  // 1: still hidden
  EXPECT_EQ(frontPixels(), background.pixels);
  Input_ShowCursor();  // 0: drawn again
  EXPECT_EQ(frontPixels(), withCursor.pixels);
}

TEST_F(Mouse, OverlayDrawsIntoTheFrameAndRemovalLeavesItClean) {
  std::mt19937 rng(9);
  TestPicture picture = MakePicture(5, 5, 2, 2, rng);
  Input_InitMouse(20, 1);  // the thread draws (no display is open, so it finds nothing to lock)
  ASSERT_EQ(Env_Get()->cursor.threadDraws.load(), 1u);
  Input_SetCursorImage(AsFrame(picture));
  // With originY = 2 the top row falls at y = -1, so drawing and removal are also tried with a
  // clipped cursor.
  Win_SetCursorPos(30, 1);
  Screen frame = Background(40, 30, rng);
  const Screen clean = frame;

  Input_EnableCursor(0);
  EXPECT_FALSE(Input_OverlayCursor(frame.View()));
  EXPECT_EQ(frame.pixels, clean.pixels);

  Input_EnableCursor(1);
  ASSERT_TRUE(Input_OverlayCursor(frame.View()));
  Screen expected = clean;
  DrawPicture(AsFrame(picture), expected.View(), 30, 1);
  EXPECT_EQ(frame.pixels, expected.pixels);
  Input_RemoveCursorOverlay(frame.View());
  EXPECT_EQ(frame.pixels, clean.pixels);
}

TEST_F(Mouse, CursorThreadStoresThePositionIntoTheMouseStateBeforeItRedraws) {
  std::mt19937 rng(4);
  TestPicture picture = MakePicture(3, 3, 1, 1, rng);
  ASSERT_TRUE(Display_Open(32, 24, false));
  Input_SetMouseState({1, 2, 7, 40, MOUSE_MOVE, 0});
  Win_SetCursorPos(17, 11);
  Input_InitMouse(20, 1);
  Input_SetCursorImage(AsFrame(picture));
  Input_EnableCursor(1);
  MouseEvent state{};
  // Polls for up to 200 * 10 ms, and leaves as soon as the thread has stored the position.
  for (int i = 0; i < 200; ++i) {
    Input_GetMouseState(&state);
    if (state.x == 17) break;
    Sys_Sleep(10);
  }
  EXPECT_EQ(state.x, 17);
  EXPECT_EQ(state.y, 11);
  // Only the position is the thread's: the rest is what the window procedure stored.
  EXPECT_EQ(state.keyFlags, 7u);
  EXPECT_EQ(state.time, 40u);
  Input_ShutdownMouse();
}

TEST_F(Mouse, CursorThreadDrawsIntoTheFrontBufferAndStopsOnShutdown) {
  std::mt19937 rng(3);
  TestPicture picture = MakePicture(4, 4, 0, 0, rng);
  for (auto& c : picture.pixels) c = 200;  // opaque
  ASSERT_TRUE(Display_Open(32, 24, false));
  Win_SetCursorPos(5, 6);
  Input_InitMouse(20, 1);
  Input_SetCursorImage(AsFrame(picture));
  Input_EnableCursor(1);
  ASSERT_EQ(Env_Get()->cursor.threadDraws.load(), 1u);

  bool drawn = false;
  for (int i = 0; i < 200 && !drawn; ++i) {
    Sys_Sleep(10);
    DisplayPixels f;
    if (!Display_Lock(DISPLAY_FRONT, &f)) continue;
    // The 4 by 4 picture at (5, 6) has its corners at (5, 6) and (8, 9); (5, 5) lies just above it
    // and must still be 0.
    drawn = f.pixels[6 * f.pitch + 5] == 200 && f.pixels[9 * f.pitch + 8] == 200 && f.pixels[5 * f.pitch + 5] == 0;
    Display_Unlock(DISPLAY_FRONT);
  }
  EXPECT_TRUE(drawn);
  EXPECT_TRUE(Display_PresentPending());  // the thread's change waits for the main thread

  // When shutdown returns, the thread has answered the stop request and the save-under buffer is
  // gone.
  Input_ShutdownMouse();
  EXPECT_EQ(Env_Get()->cursor.threadDraws.load(), 0u);
  EXPECT_EQ(Env_Get()->cursor.stopRequest.load(), 0u);  // the thread acknowledged
  EXPECT_EQ(Env_Get()->cursor.saveUnder[0].pixels, nullptr);
}
