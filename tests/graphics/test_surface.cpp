#include "graphics/surface.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/bank.h"
#include "foundation/environment.h"
#include "foundation/memory.h"
#include "foundation/mouse.h"
#include "graphics/anm.h"
#include "graphics/palette.h"
#include "tests/support/pixels.h"

namespace {

constexpr int kW = 48, kH = 40;

// A headless display of 48 x 40, full screen or windowed, with no draw target.
class SurfaceDisplay : public testing::Test {
 protected:
  void Open(bool fullScreen) {
    Environment* env = Env_Get();
    env->width = kW;
    env->height = kH;
    env->clipRect = {0, 0, kW - 1, kH - 1};
    env->brightness = 1.0f;
    ASSERT_EQ(Env_SetDisplayMode(fullScreen ? 1 : 0), 1);
  }
  void SetUp() override {
    Gfx_InstallDisplayHooks();
    Gfx_SetRestoreSurface(nullptr);
    Gfx_SetDrawTarget(nullptr);
    Gfx_SetPageFlipping(0);
    Display_KeepLastFrame(true);
    Open(true);
  }
  void TearDown() override {
    Gfx_UnlockAll();
    Gfx_SetDrawTarget(nullptr);
    Gfx_SetRestoreSurface(nullptr);
    Display_SimulateLoss(false);
  }
  static std::vector<uint8_t> BackBuffer() {
    DisplayPixels px;
    EXPECT_TRUE(Display_Lock(DISPLAY_BACK, &px));
    std::vector<uint8_t> out(px.pixels, px.pixels + size_t(px.pitch) * px.height);
    Display_Unlock(DISPLAY_BACK);
    return out;
  }
  static std::vector<uint8_t> LastFrame() {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    DisplayColour pal[256];
    EXPECT_TRUE(Display_LastFrame(&px, &w, &h, pal));
    return px;
  }
};

Surface* Patterned(const char* tag, int w, int h, int seed) {
  Surface* s = Gfx_CreateSurface(tag, w, h);
  for (int i = 0; i < w * h; ++i) s->pixels[i] = uint8_t(i * 7 + seed);
  return s;
}

// Rows of width pixels, top row first (the pitch's padding left out).
std::vector<uint8_t> PixelsOf(const Surface* s) {
  std::vector<uint8_t> out;
  for (int y = 0; y < s->height; ++y) out.insert(out.end(), s->pixels + y * s->pitch, s->pixels + y * s->pitch + s->width);
  return out;
}

TEST(SurfaceRecord, ConstructorsSetTheDefaults) {
  Surface* s = Gfx_CreateSurface("OFFSCREEN", 7, 5);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->width, 7);
  EXPECT_EQ(s->height, 5);
  EXPECT_EQ(s->pitch, 7u);
  EXPECT_EQ(s->pixels, reinterpret_cast<uint8_t*>(s + 1));
  EXPECT_EQ(s->originX, 0);
  EXPECT_EQ(s->originY, 0);
  GfxRect clip;
  Gfx_GetClipRect(s, &clip);
  EXPECT_EQ(std::vector<int>({clip.left, clip.top, clip.right, clip.bottom}), std::vector<int>({0, 0, 6, 4}));
  EXPECT_EQ(s->flags & kSurfaceMemory, kSurfaceMemory);
  Gfx_SetClipRect(s, 1, 2, 3, 4);
  Gfx_GetClipRect(s, &clip);
  EXPECT_EQ(std::vector<int>({clip.left, clip.top, clip.right, clip.bottom}), std::vector<int>({1, 2, 3, 4}));
  Gfx_ResetClipRect(s);
  EXPECT_EQ(s->clipRight, 6);
  Gfx_FreeSurface(s);
  Gfx_FreeSurface(nullptr);
  Surface locked{};
  locked.flags = 0;
  Gfx_FreeSurface(&locked);  // not a memory surface: ignored
}

TEST_F(SurfaceDisplay, LockSemantics) {
  Surface s{};
  EXPECT_EQ(Gfx_UnlockBackBuffer(&s), 1);  // nothing is locked: nothing to release
  EXPECT_EQ(Gfx_LockDepth(), 0);
  // Full screen without a draw target: the display's back buffer, recorded.
  ASSERT_EQ(Gfx_LockBackBuffer(&s), 1);
  EXPECT_EQ(s.width, kW);
  EXPECT_EQ(s.height, kH);
  EXPECT_EQ(s.flags & kSurfaceMemory, 0u);
  EXPECT_EQ(s.clipRight, kW - 1);
  EXPECT_EQ(Gfx_LockDepth(), 1);
  EXPECT_EQ(Gfx_UnlockBackBuffer(&s), 1);
  EXPECT_EQ(Gfx_LockDepth(), 0);

  // A draw target: a copy of its record, nothing recorded, unlocking does nothing.
  Surface* target = Patterned("OFFSCREEN", kW, kH, 1);
  Gfx_SetClipRect(target, 2, 2, 9, 9);
  Gfx_SetDrawTarget(target);
  ASSERT_EQ(Gfx_LockBackBuffer(&s), 1);
  EXPECT_EQ(s.pixels, target->pixels);
  EXPECT_EQ(s.clipRight, 9);
  EXPECT_EQ(Gfx_LockDepth(), 0);
  EXPECT_EQ(Gfx_UnlockBackBuffer(&s), 1);
  EXPECT_EQ(Gfx_LockDepth(), 0);
  Gfx_ResetDrawTarget();
  EXPECT_EQ(Env_Get()->drawTarget, target);  // the pointer stays
  EXPECT_EQ(Env_Get()->drawTargetActive, 0u);

  // A lost display refuses the lock.
  Display_SimulateLoss(true);
  EXPECT_EQ(Gfx_LockBackBuffer(&s), 0);
  Display_SimulateLoss(false);

  // Windowed: the window's picture.
  Open(false);
  ASSERT_EQ(Gfx_LockBackBuffer(&s), 1);
  EXPECT_EQ(s.width, kW);
  EXPECT_EQ(Gfx_UnlockBackBuffer(&s), 1);
  EXPECT_EQ(Gfx_LockDepth(), 0);
  EXPECT_EQ(Gfx_UnlockBackBuffer(&s), 1);  // once more, with nothing locked
  ASSERT_EQ(Gfx_LockBackBuffer(&s), 1);    // the window's picture was really let go
  EXPECT_EQ(Gfx_UnlockBackBuffer(&s), 1);
  Gfx_FreeSurface(target);
}

TEST_F(SurfaceDisplay, ElevenNestedLocksKeepTheRecordConsistent) {
  Surface s[11];
  for (Surface& one : s) ASSERT_EQ(Gfx_LockBackBuffer(&one), 1);
  EXPECT_EQ(Gfx_LockDepth(), kMaxRecordedLocks);
  // The eleventh lock was not recorded, so its unlock leaves the record alone.
  Gfx_UnlockBackBuffer(&s[10]);
  EXPECT_EQ(Gfx_LockDepth(), 10);
  for (int i = 9; i >= 0; --i) {
    Gfx_UnlockBackBuffer(&s[i]);
    EXPECT_EQ(Gfx_LockDepth(), i);
  }
}

TEST_F(SurfaceDisplay, UnlockAllEmptiesTheRecord) {
  Surface a{}, b{}, front{};
  ASSERT_EQ(Gfx_LockBackBuffer(&a), 1);
  ASSERT_EQ(Gfx_LockFrontBuffer(&front), 1);
  Gfx_PushLock(&front, kLockFrontBuffer);
  ASSERT_EQ(Gfx_LockBackBuffer(&b), 1);
  EXPECT_EQ(Gfx_LockDepth(), 3);
  Gfx_UnlockAll();
  EXPECT_EQ(Gfx_LockDepth(), 0);
  Gfx_PopLock();  // nothing left to drop
  EXPECT_EQ(Gfx_LockDepth(), 0);
  // The display works on after the crash path let go of everything.
  ASSERT_EQ(Gfx_LockBackBuffer(&a), 1);
  Gfx_UnlockBackBuffer(&a);
}

// The present of a draw target with the cursor: the presented frame shows the cursor at the
// mouse position less its origin, and the draw target holds the frame as drawn.
TEST_F(SurfaceDisplay, PresentWithTheCursorLeavesTheDrawTargetClean) {
  Input_InitMouse(20, 0);
  Env_Get()->cursor.threadDraws = 1;
  Input_EnableCursor(1);
  AnmFrame* arrow = Anm_CreateFrame("cursor", 3, 3);
  Anm_FillFrame(arrow, 200);
  arrow->pixels[4] = 0;  // transparent centre
  arrow->originX = 1;
  arrow->originY = 1;
  ASSERT_EQ(Input_SetCursorImage(arrow), 1);
  Input_SetCursorPos(10, 8);
  Surface* target = Patterned("OFFSCREEN", kW, kH, 3);
  const std::vector<uint8_t> drawn = PixelsOf(target);
  Gfx_SetDrawTarget(target);
  const uint64_t presents = Display_PresentCount();
  EXPECT_EQ(Gfx_UpdateScreen(), 0);
  EXPECT_EQ(Display_PresentCount(), presents + 1);
  EXPECT_EQ(PixelsOf(target), drawn);
  const std::vector<uint8_t> frame = LastFrame();
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool cursor = x >= 9 && x <= 11 && y >= 7 && y <= 9 && !(x == 10 && y == 8);
      ASSERT_EQ(frame[y * kW + x], cursor ? 200 : drawn[y * kW + x]) << x << "," << y;
    }
  Input_SetCursorImage(nullptr);
  Input_ShutdownMouse();
  Mem_Free(arrow);
  Gfx_FreeSurface(target);
}

TEST_F(SurfaceDisplay, DrawTargetOfAnotherSizeIsNotPresented) {
  Surface* target = Patterned("OFFSCREEN", kW / 2, kH, 5);
  Gfx_SetDrawTarget(target);
  const uint64_t presents = Display_PresentCount();
  EXPECT_EQ(Gfx_UpdateScreen(), 0);
  EXPECT_EQ(Display_PresentCount(), presents);
  Gfx_FreeSurface(target);
}

TEST_F(SurfaceDisplay, SurfaceLossIsRecovered) {
  Surface* offscreen = Patterned("OFFSCREEN", kW, kH, 9);
  Gfx_SetRestoreSurface(offscreen);
  // The draw-target path restores the display and shows nothing this frame.
  Gfx_SetDrawTarget(offscreen);
  Display_SimulateLoss(true);
  uint64_t presents = Display_PresentCount();
  EXPECT_EQ(Gfx_UpdateScreen(), 0);
  EXPECT_FALSE(Display_IsLost());
  EXPECT_EQ(Display_PresentCount(), presents);
  EXPECT_EQ(Gfx_UpdateScreen(), 0);
  EXPECT_EQ(LastFrame(), PixelsOf(offscreen));

  // The back-buffer path restores and refills the back buffer from the restore surface.
  Gfx_ResetDrawTarget();
  Display_SimulateLoss(true);
  EXPECT_EQ(Gfx_UpdateScreen(), 0);
  EXPECT_FALSE(Display_IsLost());
  EXPECT_EQ(BackBuffer(), PixelsOf(offscreen));

  // Ending the draw target after a loss refills the back buffer too.
  Gfx_SetDrawTarget(offscreen);
  Display_SimulateLoss(true);
  Gfx_ResetDrawTarget();
  EXPECT_FALSE(Display_IsLost());
  EXPECT_EQ(BackBuffer(), PixelsOf(offscreen));

  Display_SimulateLoss(true);
  EXPECT_EQ(Gfx_RestoreSurfaces(), 0);
  EXPECT_EQ(BackBuffer(), PixelsOf(offscreen));
  Gfx_FreeSurface(offscreen);
}

TEST_F(SurfaceDisplay, PresentThatKeepsFailingDropsTheFrame) {
  Display_Close();  // the record still says full screen: every try fails, none is a loss
  EXPECT_EQ(Gfx_UpdateScreen(), kGfxPresentFailed);
  EXPECT_EQ(Gfx_RestoreSurfaces(), kGfxPresentFailed);
  Surface* target = Gfx_CreateSurface("OFFSCREEN", kW, kH);
  Gfx_SetDrawTarget(target);
  EXPECT_EQ(Gfx_UpdateScreen(), kGfxPresentFailed);
  Gfx_FreeSurface(target);
}

TEST_F(SurfaceDisplay, PageFlippingAndTheBlitPresentTheBackBuffer) {
  Surface back{};
  ASSERT_EQ(Gfx_LockBackBuffer(&back), 1);
  for (int i = 0; i < kW * kH; ++i) back.pixels[i] = uint8_t(i);
  Gfx_UnlockBackBuffer(&back);
  const std::vector<uint8_t> drawn = BackBuffer();
  EXPECT_EQ(Gfx_UpdateScreen(), 0);  // blit
  EXPECT_EQ(LastFrame(), drawn);
  EXPECT_EQ(Gfx_SetPageFlipping(1), 1);
  EXPECT_EQ(Gfx_UpdateScreen(), 0);  // flip
  EXPECT_EQ(LastFrame(), drawn);
  Open(false);
  EXPECT_EQ(Gfx_SetPageFlipping(1), 0);  // a window has no flipping chain
  EXPECT_EQ(Gfx_SetPageFlipping(0), 1);
}

// Page flipping is bit 0 of the display flags: whoever sets that bit gets the flip, which
// leaves the old front buffer behind as the back buffer; the blit leaves the back buffer alone.
TEST_F(SurfaceDisplay, PageFlippingIsBitZeroOfTheDisplayFlags) {
  Environment* env = Env_Get();
  EXPECT_EQ(Gfx_SetPageFlipping(1), 1);
  EXPECT_EQ(env->stateFlags & 1, 1);
  EXPECT_EQ(Gfx_SetPageFlipping(0), 1);
  EXPECT_EQ(env->stateFlags & 1, 0);
  auto drawPattern = [] {
    Surface back{};
    ASSERT_EQ(Gfx_LockBackBuffer(&back), 1);
    for (int i = 0; i < kW * kH; ++i) back.pixels[i] = uint8_t(i * 3 + 1);
    Gfx_UnlockBackBuffer(&back);
  };
  drawPattern();
  const std::vector<uint8_t> drawn = BackBuffer();
  EXPECT_EQ(Gfx_UpdateScreen(), 0);  // the blit
  EXPECT_EQ(LastFrame(), drawn);
  EXPECT_EQ(BackBuffer(), drawn);
  // The front now holds the pattern too; a black back buffer shows which way the flip went.
  Surface back{};
  ASSERT_EQ(Gfx_LockBackBuffer(&back), 1);
  std::fill(back.pixels, back.pixels + kW * kH, uint8_t(0));
  Gfx_UnlockBackBuffer(&back);
  env->stateFlags |= 1;  // as the environment's start-up leaves it
  EXPECT_EQ(Gfx_UpdateScreen(), 0);
  EXPECT_EQ(LastFrame(), std::vector<uint8_t>(size_t(kW) * kH, 0));
  EXPECT_EQ(BackBuffer(), drawn) << "the flip hands the old front buffer back";
  env->stateFlags &= uint16_t(~1u);
}

TEST_F(SurfaceDisplay, WindowedPresentCopiesTheDrawTargetAndDrawsTheCursor) {
  Open(false);
  Surface* target = Patterned("OFFSCREEN", kW, kH, 4);
  const std::vector<uint8_t> drawn = PixelsOf(target);
  Gfx_SetDrawTarget(target);
  EXPECT_EQ(Gfx_UpdateScreen(), 0);
  EXPECT_EQ(LastFrame(), drawn);
  Input_InitMouse(20, 0);
  Env_Get()->cursor.threadDraws = 1;
  Input_EnableCursor(1);
  AnmFrame* dot = Anm_CreateFrame("cursor", 1, 1);
  dot->pixels[0] = 250;
  dot->transparent = 0;
  ASSERT_EQ(Input_SetCursorImage(dot), 1);
  Input_SetCursorPos(4, 6);
  EXPECT_EQ(Gfx_UpdateScreen(), 0);
  std::vector<uint8_t> want = drawn;
  want[6 * kW + 4] = 250;
  EXPECT_EQ(LastFrame(), want);
  EXPECT_EQ(PixelsOf(target), drawn);
  Input_SetCursorImage(nullptr);
  Input_ShutdownMouse();
  Mem_Free(dot);
  Gfx_FreeSurface(target);
}

// A frame drawn into the draw target reaches the display through the palette and brightness.
TEST_F(SurfaceDisplay, DrawnFrameAppearsWithThePaletteAndBrightness) {
  for (bool fullScreen : {true, false}) {
    Open(fullScreen);
    std::vector<PaletteEntry> palette(256, PaletteEntry{0, 0, 0, 0});
    palette[1] = {10, 20, 30, 0};
    palette[2] = {200, 100, 0, 0};
    Gfx_SetPalette(palette.data(), 0, 256);
    Gfx_SetBrightness(2.0f);
    Surface* offscreen = Gfx_CreateSurface("OFFSCREEN", kW, kH);
    Gfx_SetDrawTarget(offscreen);
    Gfx_ClearSurface(nullptr, 1);
    AnmFrame* dot = Anm_CreateFrame("dot", 2, 1);
    Anm_FillFrame(dot, 2);
    Anm_DrawFrame(nullptr, dot, 5, 3);
    ASSERT_EQ(Gfx_UpdateScreen(), 0);
    const std::vector<uint32_t> rgb = Display_LastFrameRgb();
    ASSERT_EQ(rgb.size(), size_t(kW * kH));
    EXPECT_EQ(rgb[3 * kW + 5] & 0xFFFFFF, 0xFFC800u);  // (200, 100, 0) doubled and clamped
    EXPECT_EQ(rgb[3 * kW + 6] & 0xFFFFFF, 0xFFC800u);
    EXPECT_EQ(rgb[0] & 0xFFFFFF, 0x14283Cu);  // (10, 20, 30) doubled
    EXPECT_EQ(rgb[3 * kW + 7] & 0xFFFFFF, 0x14283Cu);
    Gfx_SetBrightness(1.0f);
    Gfx_SetDrawTarget(nullptr);
    Mem_Free(dot);
    Gfx_FreeSurface(offscreen);
  }
}

TEST_F(SurfaceDisplay, ClearFillsTheWholeSurface) {
  TestPicture p(5, 3, 1, 8);
  EXPECT_EQ(Gfx_ClearSurface(&p.surface, 6), 1);
  EXPECT_EQ(p.pixels, std::vector<uint8_t>(24, 6));  // pitch x height bytes
  Surface* target = Gfx_CreateSurface("OFFSCREEN", kW, kH);
  Gfx_SetDrawTarget(target);
  EXPECT_EQ(Gfx_ClearSurface(nullptr, 9), 1);
  EXPECT_EQ(PixelsOf(target), std::vector<uint8_t>(kW * kH, 9));
  Gfx_ResetDrawTarget();
  EXPECT_EQ(Gfx_ClearSurface(nullptr, 4), 1);
  EXPECT_EQ(BackBuffer(), std::vector<uint8_t>(kW * kH, 4));
  Display_SimulateLoss(true);
  EXPECT_EQ(Gfx_ClearSurface(nullptr, 5), 0);
  Gfx_FreeSurface(target);
}

TEST_F(SurfaceDisplay, CopiesPlaceBySourceOriginAndTheBackBuffer) {
  TestPicture src(4, 3), dst(10, 8);
  for (size_t i = 0; i < src.pixels.size(); ++i) src.pixels[i] = uint8_t(i + 1);
  src.surface.originX = 2;
  src.surface.originY = 1;
  struct Case {
    int x, y;
  };
  for (const Case c : {Case{2, 1}, Case{5, 4}, Case{0, 0}, Case{11, 3}, Case{-3, 9}, Case{9, 7}}) {
    std::fill(dst.pixels.begin(), dst.pixels.end(), 0);
    Gfx_CopySurface(&dst.surface, &src.surface, c.x, c.y);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 10; ++x) {
        const int sx = x - c.x + 2, sy = y - c.y + 1;
        const bool in = sx >= 0 && sx < 4 && sy >= 0 && sy < 3;
        ASSERT_EQ(dst.at(x, y), in ? src.at(sx, sy) : 0) << c.x << "," << c.y << " pixel " << x << "," << y;
      }
  }
  // A null destination is the back buffer; a null source reads it back.
  Gfx_ClearSurface(nullptr, 0);
  Gfx_CopySurface(nullptr, &src.surface, 2, 1);
  TestPicture back(kW, kH);
  Gfx_CopySurface(&back.surface, nullptr, 0, 0);
  EXPECT_EQ(back.at(0, 0), 1);
  EXPECT_EQ(back.at(3, 2), 12);
  EXPECT_EQ(back.at(4, 0), 0);
  // Keyed: source pixels equal to the key leave the back buffer alone.
  src.at(0, 0) = 77;
  Gfx_ClearSurface(nullptr, 5);
  Gfx_CopySurfaceKeyed(nullptr, &src.surface, 2, 1, 77);
  Gfx_CopySurface(&back.surface, nullptr, 0, 0);
  EXPECT_EQ(back.at(0, 0), 5);
  EXPECT_EQ(back.at(1, 0), 2);
  // Rectangles and tiles.
  const GfxRect rect{1, 1, 2, 2};
  const GfxPoint at{6, 5};
  Gfx_BlitRect(&dst.surface, &src.surface, &rect, &at);
  EXPECT_EQ(dst.at(6, 5), src.at(1, 1));
  EXPECT_EQ(dst.at(7, 6), src.at(2, 2));
  std::vector<uint8_t> tile(32 * 32, 3);
  tile[0] = 77;
  Gfx_BlitRectKeyed(&dst.surface, &src.surface, &rect, &at, src.at(1, 1));
  Gfx_DrawTile(nullptr, 8, 4, tile.data());
  Gfx_CopySurface(&back.surface, nullptr, 0, 0);
  EXPECT_EQ(back.at(8, 4), 77);
  EXPECT_EQ(back.at(39, 35), 3);
  EXPECT_EQ(back.at(40, 35), 5);
}

}  // namespace

namespace {

TEST(SurfaceBank, RoundTripDropsThePitchPadding) {
  TestPicture pic(5, 3, 0, 8);
  for (size_t i = 0; i < pic.pixels.size(); ++i) pic.pixels[i] = uint8_t(i + 1);
  OrbaBank bank;
  bank.NewBank();
  bank.SelectAccount("Summary");
  bank.SelectBoxByName("Minimap");
  Gfx_SaveSurface(&pic.surface, &bank);
  EXPECT_EQ(bank.GetBoxSize(), 8 + 15);
  // Through the bank's own bytes, as a save file holds it.
  std::vector<uint8_t> bytes;
  ASSERT_EQ(bank.BuildBankBytes("save", 0, &bytes), 1);
  OrbaBank loaded;
  ASSERT_EQ(loaded.LoadBankBytes(bytes.data(), bytes.size(), "save", nullptr), 1);
  loaded.SelectAccount("Summary");
  loaded.SelectBoxByName("Minimap");
  Surface* s = Gfx_LoadSurface(&loaded);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->width, 5);
  EXPECT_EQ(s->height, 3);
  EXPECT_EQ(s->pitch, 5u);
  EXPECT_EQ(PixelsOf(s), PixelsOf(&pic.surface));
  EXPECT_EQ(s->flags & kSurfaceMemory, kSurfaceMemory);
  Gfx_FreeSurface(s);
}

TEST(SurfaceBank, DamagedBoxesAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> box;
  };
  const Case cases[] = {
      {"empty", {}},
      {"shorter than the sizes", {2, 0, 0, 0, 2}},
      {"a short row", {2, 0, 0, 0, 2, 0, 0, 0, 1, 2, 3}},
      {"width times height past the box", {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 1, 2, 3, 4}},
      {"huge sides that wrap in 32 bits", {0, 0, 0, 0x80, 2, 0, 0, 0, 1, 2}},
      {"a side above the limit", {0x01, 0x20, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    OrbaBank bank;
    bank.NewBank();
    bank.SelectAccount("Summary");
    bank.SelectBoxByName("Minimap");
    if (!c.box.empty()) bank.WriteBox(c.box.data(), int32_t(c.box.size()));
    EXPECT_EQ(Gfx_LoadSurface(&bank), nullptr) << c.what;
  }
  OrbaBank bank;
  bank.NewBank();
  bank.SelectAccount("Summary");
  bank.SelectBoxByName("Minimap");
  const std::vector<uint8_t> tiny = {2, 0, 0, 0, 1, 0, 0, 0, 7, 8};
  bank.WriteBox(tiny.data(), int32_t(tiny.size()));
  Surface* s = Gfx_LoadSurface(&bank);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(PixelsOf(s), std::vector<uint8_t>({7, 8}));
  Gfx_FreeSurface(s);
}

}  // namespace
