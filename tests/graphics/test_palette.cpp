#include "graphics/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "foundation/environment.h"
#include "platform/display.h"
#include "tests/support/palette_fixture.h"

namespace {

std::vector<PaletteEntry> Filled(PaletteEntry colour) { return std::vector<PaletteEntry>(256, colour); }

uint8_t Nearest(const std::vector<PaletteEntry>& p, int r, int g, int b) {
  int32_t keys[256];
  uint8_t order[256];
  Gfx_SortByBrightness(p.data(), keys, order);
  return Gfx_NearestColour(p.data(), keys, order, Gfx_Rgb(r, g, b));
}

TEST(PaletteSort, ExchangeSortOrdersTiesItsOwnWay) {
  std::vector<PaletteEntry> p = Filled({255, 255, 255, 0});
  p[0] = {10, 5, 5, 0};  // key 20
  p[1] = {10, 5, 5, 0};  // key 20, the same colour
  p[2] = {5, 3, 2, 0};   // key 10
  int32_t keys[256];
  uint8_t order[256];
  Gfx_SortByBrightness(p.data(), keys, order);
  // The exchange with position 0 moves entry 0 behind entry 1 (a stable sort would keep 0 first).
  EXPECT_EQ(std::vector<int>({order[0], order[1], order[2], order[3]}), std::vector<int>({2, 1, 0, 3}));
  EXPECT_EQ(std::vector<int>({keys[0], keys[1], keys[2], keys[3]}), std::vector<int>({10, 20, 20, 765}));
  for (int i = 1; i < 256; ++i) EXPECT_LE(keys[i - 1], keys[i]);
  // Of two entries with the same colour the one first in the brightness order is chosen.
  EXPECT_EQ(Gfx_NearestColour(p.data(), keys, order, Gfx_Rgb(10, 5, 5)), 1);
  EXPECT_EQ(Gfx_NearestColourExact(p.data(), Gfx_Rgb(10, 5, 5)), 0);
}

TEST(PaletteNearest, BrightnessWindowTable) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, PaletteEntry>> entries;  // over a palette of the fill colour
    PaletteEntry fill;
    int r, g, b, want;
  };
  const Case cases[] = {
      {"exact entry", {{3, {90, 90, 90, 0}}}, {255, 255, 255, 0}, 90, 90, 90, 3},
      {"the nearer entry lies outside the window", {{0, {0, 0, 0, 0}}, {1, {60, 60, 60, 0}}}, {255, 255, 255, 0}, 50, 50, 50, 1},
      {"key at s - 40 is a candidate", {{4, {10, 0, 0, 0}}, {5, {90, 0, 0, 0}}}, {255, 255, 255, 0}, 50, 0, 0, 4},
      {"key at s + 40 is a candidate", {{4, {0, 0, 0, 0}}, {5, {90, 0, 0, 0}}}, {255, 255, 255, 0}, 50, 0, 0, 5},
      {"key at s + 41 stops the walk", {{4, {0, 0, 0, 0}}, {5, {91, 0, 0, 0}}}, {255, 255, 255, 0}, 50, 0, 0, 5},
      {"darker than the palette: the darkest", {{9, {100, 100, 100, 0}}}, {200, 200, 200, 0}, 10, 10, 10, 9},
      {"brighter than the palette: the brightest", {{7, {80, 80, 80, 0}}}, {50, 50, 50, 0}, 255, 255, 255, 7},
  };
  for (const Case& c : cases) {
    std::vector<PaletteEntry> p = Filled(c.fill);
    for (const auto& [i, e] : c.entries) p[i] = e;
    EXPECT_EQ(Nearest(p, c.r, c.g, c.b), c.want) << c.what;
  }
}

TEST(PaletteNearest, ExactSearchTakesTheFirstOfEqualDistances) {
  std::vector<PaletteEntry> p = Filled({0, 0, 0, 0});
  p[10] = {100, 0, 0, 0};
  p[20] = {0, 100, 0, 0};
  EXPECT_EQ(Gfx_NearestColourExact(p.data(), Gfx_Rgb(60, 60, 0)), 10);
  EXPECT_EQ(Gfx_NearestColourExact(p.data(), Gfx_Rgb(0, 90, 0)), 20);
  EXPECT_EQ(Gfx_NearestColourExact(p.data(), Gfx_Rgb(1, 1, 1)), 0);
}

class PaletteTables : public testing::Test {
 protected:
  void SetUp() override { InstallArithmeticTables(); }
  void TearDown() override { RemoveColourTables(); }
};

TEST_F(PaletteTables, InvariantsOnAMixedPalette) {
  const std::vector<PaletteEntry> p = SamplePalette();
  const uint8_t* alpha = Gfx_BuildAlphaTable(p.data());
  const uint8_t* shade = Gfx_BuildShadeTable(p.data());
  const uint8_t* light = Gfx_BuildLightTable(p.data());
  ASSERT_TRUE(alpha && shade && light);
  for (int a = 0; a < 256; ++a) {
    ASSERT_EQ(alpha[a * 256 + a], a);
    for (int b = 0; b < 256; ++b) ASSERT_EQ(alpha[a * 256 + b], alpha[b * 256 + a]) << a << "," << b;
  }
  // Row 0 of the shade table is the palette's nearest black for every colour.
  int darkest = 0;
  auto power = [&](int i) { return p[i].red * p[i].red + p[i].green * p[i].green + p[i].blue * p[i].blue; };
  for (int i = 1; i < 256; ++i)
    if (power(i) < power(darkest)) darkest = i;
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(shade[c], shade[0]);
    EXPECT_EQ(power(shade[c]), power(darkest));
  }
  // Row 0 of the light table is the colour itself (or an entry of the same colour).
  for (int c = 0; c < 256; ++c) {
    const PaletteEntry& e = p[light[c]];
    EXPECT_TRUE(e.red == p[c].red && e.green == p[c].green && e.blue == p[c].blue) << c;
  }
}

TEST_F(PaletteTables, GoldenTablesOnAGreyRamp) {
  const std::vector<PaletteEntry> p = GrayRampPalette();
  const uint8_t* alpha = Gfx_BuildAlphaTable(p.data());
  const uint8_t* shade = Gfx_BuildShadeTable(p.data());
  const uint8_t* light = Gfx_BuildLightTable(p.data());
  const uint8_t* gray = Gfx_BuildGrayTable(p.data());
  const uint8_t* blue = Gfx_BuildBlueTable(p.data());
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) ASSERT_EQ(alpha[a * 256 + b], (a + b) >> 1);
  float shadeFactor = 0.0f;
  for (int row = 0; row < 32; ++row, shadeFactor += 0.06875f) {
    for (int c = 0; c < 256; ++c) {
      const float s = c * shadeFactor;
      ASSERT_EQ(shade[row * 256 + c], s > 255 ? 255 : int(s)) << row << "," << c;
      // c x (1 + row / 30) = c x (30 + row) / 30, truncated: whole numbers only.
      ASSERT_EQ(light[row * 256 + c], std::min(255, c * (30 + row) / 30)) << row << "," << c;
    }
  }
  EXPECT_EQ(shade[15 * 256 + 100], 103);  // 1.03125 brightens
  EXPECT_EQ(shade[14 * 256 + 100], 96);   // 0.9625 darkens
  EXPECT_EQ(light[31 * 256 + 100], 203);
  // Exact products that a rounded factor puts just below the whole number.
  EXPECT_EQ(light[5 * 256 + 54], 63);    // 54 x 35 / 30
  EXPECT_EQ(light[12 * 256 + 45], 63);   // 45 x 42 / 30
  EXPECT_EQ(light[16 * 256 + 150], 230); // 150 x 46 / 30
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(gray[c], c);
    // (h, h, h + 50) with h = c / 2 is nearest to the grey h + 17.
    EXPECT_EQ(blue[c], (c >> 1) + 17) << c;
  }
}

// Black, red, blue and 253 whites: entries worked out by hand from the window and the order.
TEST_F(PaletteTables, GoldenEntriesOnAFourColourPalette) {
  std::vector<PaletteEntry> p = Filled({255, 255, 255, 0});
  p[0] = {0, 0, 0, 0};
  p[1] = {255, 0, 0, 0};
  p[2] = {0, 0, 255, 0};
  const uint8_t* alpha = Gfx_BuildAlphaTable(p.data());
  const uint8_t* shade = Gfx_BuildShadeTable(p.data());
  const uint8_t* light = Gfx_BuildLightTable(p.data());
  const uint8_t* gray = Gfx_BuildGrayTable(p.data());
  const uint8_t* blue = Gfx_BuildBlueTable(p.data());
  EXPECT_EQ(alpha[1 * 256 + 2], 1);  // (127, 0, 127): red and blue tie, red comes first
  EXPECT_EQ(alpha[2 * 256 + 1], 1);
  EXPECT_EQ(alpha[0 * 256 + 3], 3);  // (127, 127, 127): nothing within 40, the walk stops at white
  EXPECT_EQ(alpha[0 * 256 + 1], 1);  // (127, 0, 0): nothing within 40, the walk stops at red
  EXPECT_EQ(alpha[4 * 256 + 5], 3);  // two whites blend to the first white
  EXPECT_EQ(alpha[5 * 256 + 5], 5);  // a colour with itself stays
  EXPECT_EQ(gray[1], 1);             // (85, 85, 85): red and blue tie again
  EXPECT_EQ(gray[3], 3);
  EXPECT_EQ(blue[3], 3);             // (127, 127, 177)
  EXPECT_EQ(blue[0], 1);             // (0, 0, 50): the walk stops at red
  for (int c = 0; c < 256; ++c) EXPECT_EQ(shade[c], 0);
  EXPECT_EQ(light[1], 1);
  EXPECT_EQ(light[31 * 256 + 1], 1);  // (255, 0, 0) brightened stays red
  EXPECT_EQ(light[31 * 256 + 9], 3);
}

TEST_F(PaletteTables, MissingTablesAreNeitherBuiltNorSet) {
  const std::vector<PaletteEntry> p = GrayRampPalette();
  Environment* env = Env_Get();
  env->stateFlags &= uint16_t(~(1u << 6));  // the shade table is not available
  EXPECT_EQ(Gfx_BuildShadeTable(p.data()), nullptr);
  EXPECT_EQ(Gfx_GetColourTable(kShadeTable), nullptr);
  std::vector<uint8_t> ready(kShadeTableSize, 42);
  Gfx_SetShadeTable(ready.data());
  EXPECT_NE(env->shadeTable[0], 42);
  Gfx_SetLightTable(ready.data());
  EXPECT_EQ(env->lightTable[8191], 42);
  std::vector<uint8_t> remap(256, 9);
  Gfx_SetGrayTable(remap.data());
  Gfx_SetBlueTable(remap.data());
  EXPECT_EQ(Gfx_GetColourTable(kGrayTable)[255], 9);
  EXPECT_EQ(Gfx_GetColourTable(kBlueTable)[0], 9);
  std::vector<uint8_t> blend(kAlphaTableSize, 1);
  Gfx_SetAlphaTable(blend.data());
  EXPECT_EQ(Gfx_GetColourTable(kAlphaTable)[65535], 1);
  RemoveColourTables();
  EXPECT_EQ(Gfx_BuildAlphaTable(p.data()), nullptr);
  EXPECT_EQ(Gfx_GetColourTable(kAlphaTable), nullptr);
}

class PaletteDisplay : public testing::Test {
 protected:
  void SetUp() override {
    Environment* env = Env_Get();
    env->width = 16;
    env->height = 16;
    env->brightness = 1.0f;
    ASSERT_EQ(Env_SetDisplayMode(0), 1);
  }
  void TearDown() override { Env_Get()->brightness = 1.0f; }
};

TEST_F(PaletteDisplay, BrightnessScalesTheShownPalette) {
  const PaletteEntry orange{200, 100, 0, 7};
  ASSERT_EQ(Gfx_SetPalette(&orange, 5, 1), 1);
  PaletteEntry shown;
  ASSERT_EQ(Gfx_GetPalette(&shown, 5, 1), 1);
  EXPECT_EQ(std::vector<int>({shown.red, shown.green, shown.blue, shown.flags}), std::vector<int>({200, 100, 0, 0}));
  Gfx_SetBrightness(2.0f);
  Gfx_GetPalette(&shown, 5, 1);
  EXPECT_EQ(std::vector<int>({shown.red, shown.green, shown.blue}), std::vector<int>({255, 200, 0}));
  const PaletteEntry& kept = Env_Get()->palette[5];
  EXPECT_EQ(std::vector<int>({kept.red, kept.green, kept.blue, kept.flags}), std::vector<int>({200, 100, 0, 7}));
  Gfx_SetBrightness(0.5f);
  Gfx_GetPalette(&shown, 5, 1);
  EXPECT_EQ(std::vector<int>({shown.red, shown.green, shown.blue}), std::vector<int>({100, 50, 0}));
}

TEST_F(PaletteDisplay, APaletteTheDisplayRefusesGivesZero) {
  const PaletteEntry first{10, 20, 30, 0}, second{40, 50, 60, 0};
  ASSERT_EQ(Gfx_SetPalette(&first, 9, 1), 1);
  Display_FailNextPalettes(1);
  EXPECT_EQ(Gfx_SetPalette(&second, 9, 1), 0);
  EXPECT_EQ(Env_Get()->palette[9].red, 40) << "the current palette takes the entries all the same";
  PaletteEntry shown{1, 1, 1, 1};
  Display_FailNextPalettes(1);
  EXPECT_EQ(Gfx_GetPalette(&shown, 9, 1), 0);
  ASSERT_EQ(Gfx_GetPalette(&shown, 9, 1), 1);
  EXPECT_EQ(shown.red, 10) << "the refused load showed nothing";
  ASSERT_EQ(Env_SetDisplayMode(1), 1);  // full screen loads only the changed entries; the same rule
  Display_FailNextPalettes(1);
  EXPECT_EQ(Gfx_SetPalette(&second, 9, 1), 0);
  EXPECT_EQ(Gfx_SetPalette(&second, 9, 1), 1);
}

TEST_F(PaletteDisplay, PartialRangeChangesOnlyItsEntries) {
  std::vector<PaletteEntry> base = GrayRampPalette();
  Gfx_SetPalette(base.data(), 0, 256);
  const PaletteEntry two[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
  Gfx_SetPalette(two, 10, 2);
  PaletteEntry shown[256];
  Gfx_GetPalette(shown, 0, 256);
  for (int i = 0; i < 256; ++i) {
    const int r = i == 10 ? 1 : i == 11 ? 4 : i;
    EXPECT_EQ(shown[i].red, r) << i;
    EXPECT_EQ(Env_Get()->palette[i].red, r) << i;
  }
  // Full screen loads the same values.
  ASSERT_EQ(Env_SetDisplayMode(1), 1);
  Gfx_SetPalette(two, 200, 2);
  Gfx_GetPalette(shown, 199, 3);
  EXPECT_EQ(std::vector<int>({shown[0].red, shown[1].red, shown[2].red}), std::vector<int>({199, 1, 4}));
}

}  // namespace
