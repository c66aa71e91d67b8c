/*
 * Drives an 8-bit display end to end: a test opens it at a size, writes palette indices into a
 * buffer under a lock, presents or flips, and reads back the result. That result is either the
 * last frame the display kept, as indices or as expanded colours, or the pixels of the SDL
 * renderer when the test made a window first. The display, its palette and its test switches are
 * global state, so the fixture closes the display before and after each test.
 */
#include "platform/display.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "platform/sdlwindow.h"
#include "platform/window.h"

namespace {
// Takes a packed frame and copies it row by row, because the buffer's pitch may be larger than its
// width. A failed ASSERT leaves only this helper; the calling test runs on.
void Fill(DisplayBuffer buffer, const std::vector<uint8_t>& pixels) {
  DisplayPixels p;
  ASSERT_TRUE(Display_Lock(buffer, &p));
  ASSERT_EQ(size_t(p.width * p.height), pixels.size());
  for (int y = 0; y < p.height; ++y)
    std::copy_n(pixels.begin() + y * p.width, p.width, p.pixels + y * p.pitch);
  Display_Unlock(buffer);
}

// Copies pitch x height bytes, row padding included, so comparing the result with a packed frame
// holds only where the pitch equals the width. A refused lock gives an empty vector.
std::vector<uint8_t> Read(DisplayBuffer buffer) {
  DisplayPixels p;
  if (!Display_Lock(buffer, &p)) return {};
  std::vector<uint8_t> out(p.pixels, p.pixels + p.pitch * p.height);
  Display_Unlock(buffer);
  return out;
}

class Display : public ::testing::Test {
 protected:
  void SetUp() override {
    Display_Close();
    // FramesAreKeptOnlyWhileAsked switches this off, so it is set anew for each test.
    Display_KeepLastFrame(true);
  }
  void TearDown() override {
    // Ends a loss that a test left simulated, before the next test opens the display.
    Display_SimulateLoss(false);
    Display_Close();
    Win_Destroy();
  }
};
}  // namespace

TEST_F(Display, PresentExpandsTheFrameThroughThePalette) {
  ASSERT_TRUE(Display_Open(4, 2, false));
  DisplayColour palette[4] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 128, 0, 0}, {16, 32, 64, 0}};
  Display_SetPalette(palette, 0, 4);
  const std::vector<uint8_t> pattern = {0, 1, 2, 3, 3, 2, 1, 0};
  Fill(DISPLAY_FRONT, pattern);
  ASSERT_TRUE(Display_Present());

  std::vector<uint8_t> frame;
  int w = 0, h = 0;
  DisplayColour shown[256];
  ASSERT_TRUE(Display_LastFrame(&frame, &w, &h, shown));
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(frame, pattern);
  EXPECT_EQ(shown[3].blue, 64);
  // Colours are packed as 0xAARRGGBB with alpha 0xFF, although the palette entries hold 0 in their
  // fourth field: entry 3 is 16, 32, 64 and gives 0xFF102040.
  const std::vector<uint32_t> rgb = {0xFF000000, 0xFFFF0000, 0xFF008000, 0xFF102040,
                                     0xFF102040, 0xFF008000, 0xFFFF0000, 0xFF000000};
  EXPECT_EQ(Display_LastFrameRgb(), rgb);
}

TEST_F(Display, FramesAreKeptOnlyWhileAsked) {
  Display_KeepLastFrame(false);
  ASSERT_TRUE(Display_Open(2, 1, false));
  Fill(DISPLAY_FRONT, {1, 2});
  ASSERT_TRUE(Display_Present());
  std::vector<uint8_t> frame;
  int w = 0, h = 0;
  DisplayColour shown[256];
  EXPECT_FALSE(Display_LastFrame(&frame, &w, &h, shown));
  EXPECT_TRUE(Display_LastFrameRgb().empty());
  Display_KeepLastFrame(true);
  // The front buffer still holds {1, 2} after the first present, so presenting again without a new
  // fill is enough to get a kept frame.
  ASSERT_TRUE(Display_Present());
  ASSERT_TRUE(Display_LastFrame(&frame, &w, &h, shown));
  EXPECT_EQ(frame, (std::vector<uint8_t>{1, 2}));
}

TEST_F(Display, PaletteRangeIsClampedAndCounted) {
  ASSERT_TRUE(Display_Open(2, 2, false));
  uint64_t before = Display_PaletteLoads();
  DisplayColour entries[4] = {{1, 1, 1, 0}, {2, 2, 2, 0}, {3, 3, 3, 0}, {4, 4, 4, 0}};
  Display_SetPalette(entries, 254, 4);  // only 254 and 255 exist
  DisplayColour now[256];
  Display_GetPalette(now);
  EXPECT_EQ(now[254].red, 1);
  EXPECT_EQ(now[255].red, 2);
  // The count rises by one for the call, not by one for each of the two entries that were stored.
  EXPECT_EQ(Display_PaletteLoads(), before + 1);
}

TEST_F(Display, ChangesOfTheFrontBufferOrPaletteWaitForOnePresent) {
  ASSERT_TRUE(Display_Open(8, 8, false));
  // Takes up whatever the opening left to be shown, so that the next check starts with nothing
  // pending.
  Display_Present();
  EXPECT_FALSE(Display_PresentPending());
  // Another thread changes the front buffer; the main thread shows it.
  std::thread other([] {
    DisplayPixels p;
    ASSERT_TRUE(Display_Lock(DISPLAY_FRONT, &p));
    p.pixels[0] = 9;
    DisplayRect changed{0, 0, 1, 1};
    Display_Unlock(DISPLAY_FRONT, &changed, nullptr);
  });
  // Joining first makes the change complete before the main thread looks for it.
  other.join();
  uint64_t presents = Display_PresentCount();
  // This call both asks and acts: the first one presents the change and returns true, the second
  // finds nothing left and returns false, and the present count has gone up by one.
  EXPECT_TRUE(Display_PresentPending());
  EXPECT_FALSE(Display_PresentPending());
  EXPECT_EQ(Display_PresentCount(), presents + 1);
  DisplayColour c{1, 2, 3, 0};
  Display_SetPalette(&c, 7, 1);
  // A changed palette is enough to make a present due, with no pixel touched.
  EXPECT_TRUE(Display_PresentPending());
}

TEST_F(Display, FullScreenFlipsFrontAndBack) {
  ASSERT_TRUE(Display_Open(2, 2, true));
  EXPECT_TRUE(Display_IsFullScreen());
  ASSERT_TRUE(Display_HasBackBuffer());
  Fill(DISPLAY_BACK, {1, 2, 3, 4});
  Fill(DISPLAY_FRONT, {5, 6, 7, 8});
  ASSERT_TRUE(Display_Flip());
  std::vector<uint8_t> frame;
  int w, h;
  DisplayColour pal[256];
  ASSERT_TRUE(Display_LastFrame(&frame, &w, &h, pal));
  EXPECT_EQ(frame, (std::vector<uint8_t>{1, 2, 3, 4}));
  // The buffers change places: the back frame was shown, and the former front frame is now in the
  // back buffer.
  EXPECT_EQ(Read(DISPLAY_BACK), (std::vector<uint8_t>{5, 6, 7, 8}));
}

TEST_F(Display, WindowedHasNoBackBufferAndNoFlip) {
  ASSERT_TRUE(Display_Open(2, 2, false));
  EXPECT_FALSE(Display_HasBackBuffer());
  DisplayPixels p;
  EXPECT_FALSE(Display_Lock(DISPLAY_BACK, &p));
  EXPECT_FALSE(Display_Flip());
}

TEST_F(Display, LostSurfacesRefuseLocksUntilRestored) {
  ASSERT_TRUE(Display_Open(2, 2, true));
  Fill(DISPLAY_BACK, {1, 1, 1, 1});
  Display_SimulateLoss(true);
  EXPECT_TRUE(Display_IsLost());
  DisplayPixels p;
  EXPECT_FALSE(Display_Lock(DISPLAY_BACK, &p));
  EXPECT_FALSE(Display_Lock(DISPLAY_FRONT, &p));
  EXPECT_FALSE(Display_Present());
  EXPECT_FALSE(Display_Flip());
  // Restoring ends the simulated loss by itself; Display_SimulateLoss(false) is not needed first.
  ASSERT_TRUE(Display_Restore());
  EXPECT_FALSE(Display_IsLost());
  EXPECT_EQ(Read(DISPLAY_BACK), (std::vector<uint8_t>{0, 0, 0, 0}));  // a restored surface is blank
}

TEST_F(Display, UnusableSizesAndInjectedFailuresAreRefused) {
  for (auto [w, h] : {std::pair{0, 480}, {640, 0}, {-1, 10}, {100000, 10}}) EXPECT_FALSE(Display_Open(w, h, false));
  EXPECT_FALSE(Display_IsOpen());
  // Each refused opening uses up one of the two failures. The third call has the same size and
  // succeeds, which shows that the size was not the reason.
  Display_FailNextOpens(2);
  EXPECT_FALSE(Display_Open(640, 480, false));
  EXPECT_FALSE(Display_Open(640, 480, false));
  EXPECT_TRUE(Display_Open(640, 480, false));
  EXPECT_EQ(Display_Width(), 640);
  EXPECT_EQ(Display_Height(), 480);
}

TEST_F(Display, ClosedDisplayHasNothingToLockOrPresent) {
  DisplayPixels p;
  EXPECT_FALSE(Display_Lock(DISPLAY_FRONT, &p));
  EXPECT_FALSE(Display_Present());
  std::vector<uint8_t> frame;
  int w, h;
  DisplayColour pal[256];
  EXPECT_FALSE(Display_LastFrame(&frame, &w, &h, pal));
}

// What reached the window, read back as 0xAARRGGBB.
std::vector<uint32_t> Shown(int width, int height) {
  std::vector<uint32_t> out(size_t(width) * height);
  // A row is width x 4 bytes, as each pixel takes 32 bits. EXPECT is used because ASSERT cannot
  // leave a function that returns a value; if the read fails, the failure is recorded and the
  // caller still gets a vector.
  EXPECT_EQ(SDL_RenderReadPixels(Display_SdlRenderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), width * 4), 0);
  return out;
}

TEST_F(Display, WindowShowsTheFrameThroughThePaletteOfEachPresent) {
  ASSERT_TRUE(Win_Create("Kelvane", 4, 2, false));
  ASSERT_TRUE(Display_Open(4, 2, false));
  DisplayColour palette[3] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {16, 32, 64, 0}};
  Display_SetPalette(palette, 0, 3);
  // Index 255 is not among the three entries set above and is expected to come out black.
  Fill(DISPLAY_FRONT, {0, 1, 2, 255, 2, 2, 1, 0});
  ASSERT_TRUE(Display_Present());
  EXPECT_EQ(Shown(4, 2), (std::vector<uint32_t>{0xFF000000, 0xFFFF0000, 0xFF102040, 0xFF000000, 0xFF102040,
                                                0xFF102040, 0xFFFF0000, 0xFF000000}));
  // A palette change alone shows at the next present.
  DisplayColour green{0, 200, 0, 0};
  // Replaces entry 2 only, so the pixels that were 0xFF102040 become 0xFF00C800 (200 is 0xC8)
  // while the front buffer stays as it was.
  Display_SetPalette(&green, 2, 1);
  ASSERT_TRUE(Display_Present());
  EXPECT_EQ(Shown(4, 2), (std::vector<uint32_t>{0xFF000000, 0xFFFF0000, 0xFF00C800, 0xFF000000, 0xFF00C800,
                                                0xFF00C800, 0xFFFF0000, 0xFF000000}));
}

TEST_F(Display, WindowShowsEveryPixelOfAFrameWiderThanTheFastSteps) {
  // 203 = 3 x 64 + 11: whole wide steps and a tail in every row.
  constexpr int kW = 203, kH = 5;
  ASSERT_TRUE(Win_Create("Kelvane", kW, kH, false));
  ASSERT_TRUE(Display_Open(kW, kH, false));
  // The fixed seed gives the same palette and frame on each run, so a failure can be repeated.
  std::mt19937 rng(5);
  DisplayColour palette[256];
  for (DisplayColour& c : palette) c = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
  Display_SetPalette(palette, 0, 256);
  std::vector<uint8_t> frame(kW * kH);
  for (uint8_t& p : frame) p = uint8_t(rng());
  Fill(DISPLAY_FRONT, frame);
  ASSERT_TRUE(Display_Present());
  std::vector<uint32_t> expected(frame.size());
  for (size_t i = 0; i < frame.size(); ++i) {
    const DisplayColour& c = palette[frame[i]];
    expected[i] = 0xFF000000u | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
  }
  EXPECT_EQ(Shown(kW, kH), expected);
}

TEST_F(Display, PresentsThroughTheWindowInBothModes) {
  ASSERT_TRUE(Win_Create("Kelvane", 64, 48, false));
  // The display is opened again without a close in between, so going from windowed to full screen
  // and back has to work on an open display with the same window.
  for (bool fullScreen : {false, true, false}) {
    ASSERT_TRUE(Display_Open(64, 48, fullScreen)) << fullScreen;
    DisplayColour grey{100, 100, 100, 0};
    Display_SetPalette(&grey, 5, 1);
    Fill(DISPLAY_FRONT, std::vector<uint8_t>(64 * 48, 5));
    ASSERT_TRUE(Display_Present());
    std::vector<uint32_t> rgb = Display_LastFrameRgb();
    ASSERT_EQ(rgb.size(), size_t(64 * 48));
    EXPECT_EQ(rgb[0], 0xFF646464u);
  }
  std::vector<DisplayMode> modes = Display_ListModes();
  // The list may be empty, in which case nothing is checked; a mode that is listed must be at
  // least 640 x 480.
  for (const DisplayMode& m : modes) {
    EXPECT_GE(m.width, 640);
    EXPECT_GE(m.height, 480);
  }
}
