/*
 * Checks the drawing routines by working out each expected pixel with a plain per-pixel rule and
 * comparing it with what the routine left in the destination. A test typically fills a source and
 * a destination, calls one routine and walks the destination, including bytes that should not have
 * been touched. The run-length tests take their input from SamplePicture, written by hand, or from
 * RandomRows, whose output DecodeRows expands for comparison. The line tests gather coloured
 * pixels with Drawn and compare the set with literal coordinates or with ReferenceLine.
 */
#include "graphics/blit.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>

#include "tests/support/pixels.h"

namespace {

// A source whose pixel (x, y) is y * width + x + 1, so that every pixel is distinct and non-zero.
void Number(TestPicture* p) {
  // The + 1 keeps 0 free to mean an untouched destination pixel. Values are cut to a byte, so
  // pixels stay distinct only up to 255 of them; the largest source numbered here is 15 x 12 and
  // ends at 180.
  for (int y = 0; y < p->surface.height; ++y)
    for (int x = 0; x < p->surface.width; ++x) p->at(x, y) = uint8_t(y * p->surface.width + x + 1);
}

struct CopyCase {
  int srcW, srcH, x, y;
};

// Places sources over each edge, wholly outside, and larger than the destination. At {10, 10, 9,
// -9} a single pixel remains: destination (9, 0) shows source (0, 9), which Number set to 9 * 10 +
// 0 + 1 = 91. At {15, 12, -2, -1} the source has to be cut on all four sides.
TEST(BlitCopySurface, ClipsToBothSurfaces) {
  const CopyCase cases[] = {{10, 10, 0, 0},  {10, 10, -5, -5}, {10, 10, 5, 5},  {10, 10, 9, -9}, {10, 10, 10, 0},
                            {10, 10, -10, 0}, {10, 10, 0, 10},  {10, 10, 0, -10}, {7, 3, 8, 8},   {7, 3, -6, 9},
                            {15, 12, -2, -1}, {3, 3, 4, 4},    {1, 1, 9, 9}};
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.srcW << "x" << c.srcH << " at " << c.x << "," << c.y);
    // A pitch of 13 for a width of 10 leaves three padding bytes after each row for the second
    // loop to check.
    TestPicture src(c.srcW, c.srcH), dst(10, 10, 0, 13);
    Number(&src);
    Blit_CopySurface(&dst.surface, &src.surface, c.x, c.y);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        const int sx = x - c.x, sy = y - c.y;
        const bool inside = sx >= 0 && sy >= 0 && sx < c.srcW && sy < c.srcH;
        ASSERT_EQ(dst.at(x, y), inside ? src.at(sx, sy) : 0) << x << "," << y;
      }
    for (int y = 0; y < 10; ++y)
      for (int x = 10; x < 13; ++x) ASSERT_EQ(dst.at(x, y), 0) << "pitch padding written";
  }
}

TEST(BlitCopySurface, NegativePlacementTakesLowerRightBlock) {
  TestPicture src(10, 10), dst(10, 10);
  Number(&src);
  Blit_CopySurface(&dst.surface, &src.surface, -5, -5);
  EXPECT_EQ(dst.at(0, 0), src.at(5, 5));
  EXPECT_EQ(dst.at(4, 4), src.at(9, 9));
  EXPECT_EQ(dst.at(5, 5), 0);
  EXPECT_EQ(dst.at(4, 5), 0);
}

// Widths just below, at and above 8 try a copy that works in groups of bytes with and without a
// remainder. The source at (2, 1) fits inside the destination, so nothing is clipped and old bytes
// remain above it and on both sides.
TEST(BlitCopySurfaceKeyed, KeyKeepsDestination) {
  std::mt19937 rng(7);
  for (int width : {1, 7, 8, 9, 16, 21, 64}) {
    TestPicture src(width, 5), dst(width + 3, 6, 0, width + 5);
    // About a quarter of the pixels are forced to the key 42, so that rows mix kept and copied
    // pixels.
    for (auto& p : src.pixels) p = uint8_t(rng() % 4 == 0 ? 42 : rng() % 256);
    for (auto& p : dst.pixels) p = uint8_t(rng());
    const std::vector<uint8_t> before = dst.pixels;
    Blit_CopySurfaceKeyed(&dst.surface, &src.surface, 2, 1, 42);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < width + 5; ++x) {
        const int sx = x - 2, sy = y - 1;
        const bool inside = sx >= 0 && sy >= 0 && sx < width && sy < 5 && x < width + 3;
        const uint8_t old = before[size_t(y) * dst.surface.pitch + x];
        ASSERT_EQ(dst.at(x, y), inside && src.at(sx, sy) != 42 ? src.at(sx, sy) : old) << width << " " << x << "," << y;
      }
  }
}

// The rectangle members against the rule written out per pixel.
TEST(BlitRect, CopyKeyedBlendRemapAndGlow) {
  std::mt19937 rng(3);
  TestPicture src(12, 9);
  for (auto& p : src.pixels) p = uint8_t(rng() % 3 == 0 ? 0 : 70 + rng() % 50);
  std::vector<uint8_t> table(256 * 256);
  // Since i is row * 256 + column, the entry modulo 256 is column * 7 + row. Row 2, column 3 gives
  // 23 while row 3, column 2 gives 17, so a routine that swapped source and destination as indices
  // would be noticed.
  for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t(i * 7 + i / 256);
  // Right and bottom are inclusive, so the rectangle is 9 x 7 pixels and lands on destination
  // columns 3 to 11 and rows 2 to 8.
  const GfxRect rect{2, 1, 10, 7};
  const GfxPoint at{3, 2};
  enum Kind { kCopy, kKeyed, kBlend, kRemap, kGlow };
  for (int kind = kCopy; kind <= kGlow; ++kind) {
    TestPicture dst(16, 12);
    for (auto& p : dst.pixels) p = uint8_t(rng());
    const std::vector<uint8_t> before = dst.pixels;
    switch (kind) {
      case kCopy: Blit_CopyRect(&dst.surface, &src.surface, &rect, &at); break;
      case kKeyed: Blit_CopyRectKeyed(&dst.surface, &src.surface, &rect, &at, 0); break;
      case kBlend: Blit_BlendRectKeyed(&dst.surface, &src.surface, &rect, &at, 0, table.data()); break;
      case kRemap: Blit_RemapUnderRect(&dst.surface, &src.surface, &rect, &at, 0, table.data()); break;
      case kGlow: Blit_BlendRectGlow(&dst.surface, &src.surface, &rect, &at, 0, table.data()); break;
    }
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) {
        const uint8_t d = before[size_t(y) * 16 + x];
        const int sx = x - at.x + rect.left, sy = y - at.y + rect.top;
        uint8_t want = d;
        if (sx >= rect.left && sx <= rect.right && sy >= rect.top && sy <= rect.bottom) {
          const uint8_t s = src.at(sx, sy);
          // Glow picks one of 32 rows from the source value: 79 to 110 map to 0 to 31, and values
          // outside are clamped. A source pixel of 100 uses row 21.
          const int row = s < 79 ? 0 : s > 110 ? 31 : s - 79;
          // The plain copy also copies zeros, whereas the other kinds leave d wherever s is the
          // key 0. Remap uses s only as a mask and looks d up in the first 256 entries; blend and
          // glow take the row from s and the column from d.
          if (kind == kCopy) want = s;
          else if (s != 0)
            want = kind == kKeyed ? s : kind == kBlend ? table[s * 256 + d] : kind == kRemap ? table[d] : table[row * 256 + d];
        }
        ASSERT_EQ(dst.at(x, y), want) << "kind " << kind << " at " << x << "," << y;
      }
  }
}

// Every row width from 1 to past 64 copies exactly its rectangle, nothing beside it.
TEST(BlitRect, CopyOfEveryShortWidthMatchesThePlainCopy) {
  std::mt19937 rng(5);
  TestPicture src(80, 3);
  for (auto& p : src.pixels) p = uint8_t(rng());
  for (int width = 1; width <= 70; ++width) {
    TestPicture dst(90, 5, 0, 96);
    for (auto& p : dst.pixels) p = uint8_t(rng());
    const std::vector<uint8_t> before = dst.pixels;
    const GfxRect rect{5, 0, 5 + width - 1, 2};
    const GfxPoint at{7, 1};
    Blit_CopyRect(&dst.surface, &src.surface, &rect, &at);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 96; ++x) {
        // The three source rows land on rows 1 to 3, so rows 0 and 4 have to stay whole, and so do
        // the six padding bytes from column 90 on.
        const bool in = x >= 7 && x < 7 + width && y >= 1 && y <= 3;
        ASSERT_EQ(dst.at(x, y), in ? src.at(x - 7 + 5, y - 1) : before[size_t(y) * 96 + x]) << width << " " << x << "," << y;
      }
  }
}

// Each table entry holds its own row number, so the drawn byte tells directly which row was
// chosen: 80 gives 80 - 79 = 1. The fill of 200 is not a row number, so a pixel left undrawn
// cannot pass.
TEST(BlitGlow, ValuesOutsideTheLightRowsAreClamped) {
  const uint8_t values[] = {0, 78, 79, 80, 110, 111, 255};
  const int rows[] = {0, 0, 0, 1, 31, 31, 31};
  std::vector<uint8_t> table(32 * 256);
  for (int r = 0; r < 32; ++r)
    for (int d = 0; d < 256; ++d) table[r * 256 + d] = uint8_t(r);
  TestPicture src(7, 1), dst(7, 1, 200);
  for (int i = 0; i < 7; ++i) src.at(i, 0) = values[i];
  const GfxRect rect{0, 0, 6, 0};
  const GfxPoint at{0, 0};
  // The key is 1, a value absent from the source; with key 0 the first pixel would be skipped and
  // would keep 200.
  Blit_BlendRectGlow(&dst.surface, &src.surface, &rect, &at, 1, table.data());
  for (int i = 0; i < 7; ++i) EXPECT_EQ(dst.at(i, 0), rows[i]) << int(values[i]);
}

TEST(BlitTile, CopiesThirtyTwoRows) {
  std::vector<uint8_t> tile(32 * 32);
  // Values run from 1 to 251, so no tile pixel looks like the 0 background.
  for (size_t i = 0; i < tile.size(); ++i) tile[i] = uint8_t(i % 251 + 1);
  TestPicture dst(40, 36, 0, 45);
  Blit_CopyTile32(&dst.surface, 5, 3, tile.data());
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 45; ++x) {
      const bool in = x >= 5 && x < 37 && y >= 3 && y < 35;
      ASSERT_EQ(dst.at(x, y), in ? tile[(y - 3) * 32 + x - 5] : 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Run-length rows.

// A small picture in run-length rows with what each pixel should show (-1: left alone).
struct RlePicture {
  std::vector<uint8_t> bytes;
  std::vector<std::vector<int>> expected;
  // Has to be set before the first Row call, which pads the expected pixels to it.
  int width = 0;
  // Appends one row: a two-byte count, low byte first, then the packets. The count leaves out its
  // own two bytes, so an empty row is stored as two zeros. Pixels not listed become -1.
  void Row(std::vector<uint8_t> packets, std::vector<int> pixels) {
    bytes.push_back(uint8_t(packets.size()));
    bytes.push_back(uint8_t(packets.size() >> 8));
    bytes.insert(bytes.end(), packets.begin(), packets.end());
    pixels.resize(width, -1);
    expected.push_back(pixels);
  }
};

// A control byte c with bit 0 set skips c >> 1 pixels; otherwise, with bit 1 set, it repeats the
// next byte (c >> 2) + 1 times; otherwise (c >> 2) + 1 literal bytes follow. So 0x0C is a literal
// of 4, 0x12 a repeat of 5 and 0x07 a skip of 3.
RlePicture SamplePicture() {
  RlePicture p;
  p.width = 14;
  // literal 1 2 3 4, repeat 5 x 9, skip 3, literal 7 8
  p.Row({0x0C, 1, 2, 3, 4, 0x12, 9, 0x07, 0x04, 7, 8}, {1, 2, 3, 4, 9, 9, 9, 9, 9, -1, -1, -1, 7, 8});
  p.Row({}, {});  // empty row
  // skip 2, repeat 3 x 5, then the row ends short of the width
  p.Row({0x05, 0x0A, 5}, {-1, -1, 5, 5, 5});
  // a literal that claims four bytes but the row holds two: the row stops at its byte count
  p.Row({0x01 | (1 << 1), 0x0C, 11, 12}, {-1, 11, 12});
  // repeat 14 x 6
  p.Row({0x36, 6}, {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6});
  return p;
}

// Tries the 15 row ranges and 105 column ranges of the 14 x 5 picture, so windows begin and end
// inside skips, repeats and literals as well as between them. No pixel value is 200, so the
// background stays recognisable.
TEST(BlitRle, EveryWindowDrawsItsPartOfThePicture) {
  const RlePicture pic = SamplePicture();
  const int rows = int(pic.expected.size());
  for (int t = 0; t < rows; ++t)
    for (int b = t; b < rows; ++b)
      for (int l = 0; l < pic.width; ++l)
        for (int r = l; r < pic.width; ++r) {
          TestPicture dst(20, 8, 200);
          const GfxRect window{l, t, r, b};
          const GfxPoint at{3, 1};
          Blit_RleCopy(dst.pixels.data(), dst.surface.pitch, &at, pic.bytes.data(), &window);
          for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 20; ++x) {
              // The window's top-left corner, not the picture's, lands at the given point. With l
              // = 6, destination column 3 shows picture column 6, in the middle of the repeat in
              // row 0.
              const int fx = x - at.x + l, fy = y - at.y + t;
              int want = 200;
              if (fx >= l && fx <= r && fy >= t && fy <= b && pic.expected[fy][fx] >= 0) want = pic.expected[fy][fx];
              ASSERT_EQ(dst.at(x, y), want) << "window " << l << "," << t << "," << r << "," << b << " pixel " << x << "," << y;
            }
        }
}

// Unlike Blit_RemapUnderRect, the run-length remap looks up the source value, table[s], and
// ignores what was underneath. The sample's values are all below 79, so glow uses row 0 here; the
// random test further down reaches other rows.
TEST(BlitRle, RemapBlendAndGlowRules) {
  const RlePicture pic = SamplePicture();
  std::vector<uint8_t> table(256 * 256);
  for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t(i * 13 + i / 256 * 5);
  const GfxRect window{1, 0, 12, 4};
  const GfxPoint at{0, 0};
  for (int kind = 0; kind < 3; ++kind) {
    TestPicture dst(14, 5);
    for (size_t i = 0; i < dst.pixels.size(); ++i) dst.pixels[i] = uint8_t(i * 3);
    const std::vector<uint8_t> before = dst.pixels;
    if (kind == 0) Blit_RleRemap(dst.pixels.data(), 14, &at, pic.bytes.data(), &window, table.data());
    if (kind == 1) Blit_RleBlend(dst.pixels.data(), 14, &at, pic.bytes.data(), &window, table.data());
    if (kind == 2) Blit_RleGlow(dst.pixels.data(), 14, &at, pic.bytes.data(), &window, table.data());
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 12; ++x) {
        const int s = pic.expected[y][x + 1];
        const uint8_t d = before[y * 14 + x];
        int want = d;
        if (s >= 0) {
          const int row = s < 79 ? 0 : s > 110 ? 31 : s - 79;
          want = kind == 0 ? table[s] : kind == 1 ? table[s * 256 + d] : table[row * 256 + d];
        }
        ASSERT_EQ(dst.at(x, y), want) << kind << " " << x << "," << y;
      }
  }
}

// The plain reading of the row format: every row decoded whole into pixels (-1 where a skip
// leaves the destination), then the window cut out of that. A repeat without its value byte
// ends the row; a literal cut short by the byte count draws the bytes it has.
std::vector<std::vector<int>> DecodeRows(const std::vector<uint8_t>& rle, int rows) {
  std::vector<std::vector<int>> out;
  size_t at = 0;
  for (int j = 0; j < rows; ++j) {
    // Shifts bind tighter than |, so this is the low byte plus 256 times the high byte: 0x20, 0x03
    // gives 800. Each read of a packet byte below is held against end.
    const size_t count = rle[at] | rle[at + 1] << 8, end = at + 2 + count;
    std::vector<int> row;
    for (size_t q = at + 2; q < end;) {
      const uint8_t c = rle[q++];
      // Bit 0 has to be tested first, because a skip keeps its length in the bits above it and may
      // have bit 1 set as well: 0x07 is a skip of 3, not a repeat.
      if (c & 1) {
        row.insert(row.end(), c >> 1, -1);
      } else if (c & 2) {
        if (q == end) break;
        row.insert(row.end(), (c >> 2) + 1, rle[q++]);
      } else {
        for (int k = 0; k <= c >> 2 && q < end; ++k) row.push_back(rle[q++]);
      }
    }
    out.push_back(row);
    // The next row begins at the counted end, however the packets finished. Rows keep their
    // natural length, so callers have to check the size before they index.
    at = end;
  }
  return out;
}

// Rows of random packets of every kind and length, some ending in a cut-short literal, a
// repeat without its value or a lone skip.
std::vector<uint8_t> RandomRows(std::mt19937& rng, int rows) {
  std::vector<uint8_t> rle;
  for (int j = 0; j < rows; ++j) {
    std::vector<uint8_t> packets;
    const int count = int(rng() % 12);
    for (int k = 0; k < count; ++k) {
      const int kind = int(rng() % 3), n = rng() % 4 == 0 ? int(rng() % 64) : int(rng() % 6);
      if (kind == 0) {
        packets.push_back(uint8_t(1 | (rng() % 4 == 0 ? rng() % 128 : rng() % 8) << 1));
      } else if (kind == 1) {
        packets.push_back(uint8_t(n << 2 | 2));
        packets.push_back(uint8_t(rng()));
      } else {
        packets.push_back(uint8_t(n << 2));
        for (int i = 0; i <= n; ++i) packets.push_back(uint8_t(rng()));
      }
    }
    // The cut drops at least one byte, may drop them all, and can fall inside a packet. It comes
    // before the count is written, so the count still matches the bytes present. The empty check
    // keeps the modulus from being zero.
    if (rng() % 4 == 0 && !packets.empty()) packets.resize(rng() % packets.size());
    rle.push_back(uint8_t(packets.size()));
    rle.push_back(uint8_t(packets.size() >> 8));
    rle.insert(rle.end(), packets.begin(), packets.end());
  }
  return rle;
}

TEST(BlitRle, RandomRowsAndWindowsMatchThePlainReading) {
  std::mt19937 rng(11);
  std::vector<uint8_t> table(256 * 256);
  for (auto& t : table) t = uint8_t(rng());
  constexpr int kRows = 9, kHeight = kRows + 2;
  for (int trial = 0; trial < 3000; ++trial) {
    const std::vector<uint8_t> rle = RandomRows(rng, kRows);
    const std::vector<std::vector<int>> rows = DecodeRows(rle, kRows);
    // Now and then a window wider than any row, as on a wide screen.
    const bool wide = trial % 16 < 2;
    // Wide trials are the first two of each sixteen, and with kind = trial % 4 they draw copy and
    // remap. Their farthest column is 7 + 1497, below the pitch of 1600.
    const int pitch = wide ? 1600 : 120;
    // bottom can be top - 1, and right can be left - 1 or left - 2: empty windows, for which
    // nothing may be drawn. Otherwise bottom stays below kRows.
    const int top = int(rng() % kRows), bottom = top + int(rng() % (kRows - top)) - (rng() % 8 == 0);
    const int left = rng() % 3 == 0 ? 0 : int(rng() % 60), right = left + int(rng() % (wide ? 1500 : 50)) - 2;
    const GfxRect window{left, top, right, bottom};
    const GfxPoint at{int(rng() % 8), 1};
    const int kind = trial % 4;
    TestPicture dst(pitch, kHeight);
    for (auto& p : dst.pixels) p = uint8_t(rng());
    const std::vector<uint8_t> before = dst.pixels;
    switch (kind) {
      case 0: Blit_RleCopy(dst.pixels.data(), pitch, &at, rle.data(), &window); break;
      case 1: Blit_RleRemap(dst.pixels.data(), pitch, &at, rle.data(), &window, table.data()); break;
      case 2: Blit_RleBlend(dst.pixels.data(), pitch, &at, rle.data(), &window, table.data()); break;
      case 3: Blit_RleGlow(dst.pixels.data(), pitch, &at, rle.data(), &window, table.data()); break;
    }
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < pitch; ++x) {
        const uint8_t d = before[size_t(y) * pitch + x];
        const int fx = x - at.x + left, fy = y - at.y + top;
        int s = -1;
        // The size check is needed because decoded rows differ in length; past the end of its row
        // a pixel is left alone, as with a skip.
        if (fx >= left && fx <= right && fy >= top && fy <= bottom && fx < int(rows[fy].size())) s = rows[fy][fx];
        int want = d;
        if (s >= 0) {
          const int row = s < 79 ? 0 : s > 110 ? 31 : s - 79;
          want = kind == 0 ? s : kind == 1 ? table[s] : kind == 2 ? table[s * 256 + d] : table[row * 256 + d];
        }
        ASSERT_EQ(dst.at(x, y), want) << "trial " << trial << " kind " << kind << " window " << left << "," << top
                                      << "," << right << "," << bottom << " pixel " << x << "," << y;
      }
  }
}

// Rows decoded once draw, in both of their drawing paths, the bytes the walker draws: random
// rows of every packet kind (rows cut short, rows longer than the picture), runs of one to
// three pixels, long runs, and rows of no pixels, under windows cut on each side, on
// destinations wider than the window whose other bytes must stay as they were.
TEST(BlitRle, DecodedRowsDrawWhatTheWalkerDraws) {
  std::mt19937 rng(23);
  struct Picture {
    int width, rows;
    std::vector<uint8_t> rle;
  };
  std::vector<Picture> pictures;
  for (int width : {1, 3, 15, 16, 17, 40, 64, 65, 130, 300}) pictures.push_back({width, 9, RandomRows(rng, 9)});
  // Short runs, shown and skipped, with shown pixels of value 0 among them.
  for (int width : {7, 33, 64, 200}) {
    std::vector<uint8_t> rle;
    for (int j = 0; j < 6; ++j) {
      std::vector<uint8_t> packets;
      for (int x = 0; x < width;) {
        const int n = 1 + int(rng() % 3), kind = int(rng() % 3);
        if (kind == 0) packets.push_back(uint8_t(n << 1 | 1));
        // Values are 0 to 3, so shown zeros are common: a decoder that took 0 for a transparent
        // pixel would leave the background there.
        if (kind == 1) packets.insert(packets.end(), {uint8_t((n - 1) << 2 | 2), uint8_t(rng() % 4)});
        if (kind == 2) {
          packets.push_back(uint8_t((n - 1) << 2));
          for (int i = 0; i < n; ++i) packets.push_back(uint8_t(rng() % 4));
        }
        x += n;
      }
      if (j == 3) packets.clear();  // a row of nothing
      rle.insert(rle.end(), {uint8_t(packets.size()), uint8_t(packets.size() >> 8)});
      rle.insert(rle.end(), packets.begin(), packets.end());
    }
    pictures.push_back({width, 6, rle});
  }
  // Long runs: repeats of 64 and skips of 127 across a wide row.
  {
    // 64 pixels of 9, a skip of 127, 64 of 7 and a literal of 64 make 319 pixels. The count is
    // filled in once the row is complete: 72 bytes less 2 is 70, which fits the low byte.
    std::vector<uint8_t> row = {0, 0, 0xFE, 9, 0xFF, 0xFE, 7, 0xFC};
    for (int i = 0; i < 64; ++i) row.push_back(uint8_t(i));
    row[0] = uint8_t(row.size() - 2);
    std::vector<uint8_t> rle = row;
    rle.insert(rle.end(), {0, 0});
    rle.insert(rle.end(), row.begin(), row.end());
    pictures.push_back({318, 3, rle});  // the last pixel of the literal lies past the picture
  }
  for (const Picture& pic : pictures) {
    RleDecoded decoded;
    // Decoded once and then drawn through 200 windows, so drawing must not use the decoded picture
    // up.
    Blit_RleDecode(&decoded, pic.rle.data(), pic.width, pic.rows);
    for (int trial = 0; trial < 200; ++trial) {
      const bool whole = trial == 0;
      const int left = whole ? 0 : int(rng() % pic.width), right = whole ? pic.width - 1 : left + int(rng() % (pic.width - left));
      const int top = whole ? 0 : int(rng() % pic.rows), bottom = whole ? pic.rows - 1 : top + int(rng() % (pic.rows - top));
      const GfxRect window{left, top, right, bottom};
      const int pitch = pic.width + 40;
      const GfxPoint at{int(rng() % 20), int(rng() % 3)};
      std::vector<uint8_t> walked(size_t(pitch) * (pic.rows + 3));
      for (auto& p : walked) p = uint8_t(rng());
      // All three start from the same random bytes, so comparing whole buffers also checks what
      // lies outside the window and under the skips.
      std::vector<uint8_t> portable = walked, fast = walked;
      Blit_RleCopy(walked.data(), pitch, &at, pic.rle.data(), &window);
      Blit_RleDecodedCopyPortable(portable.data(), pitch, &at, &decoded, &window);
      Blit_RleDecodedCopy(fast.data(), pitch, &at, &decoded, &window);
      ASSERT_EQ(portable, walked) << "width " << pic.width << " window " << left << "," << top << "," << right << "," << bottom;
      ASSERT_EQ(fast, walked) << "width " << pic.width << " window " << left << "," << top << "," << right << "," << bottom;
    }
  }
}

// A row far longer than the window, made of short repeats, is cut at the window's right edge
// for every window width, wider and narrower than any row buffer a walker might keep.
TEST(BlitRle, LongRowOfShortRepeatsStopsAtTheWindow) {
  std::vector<uint8_t> rle = {0, 0};
  // Runs of 1 to 16 pixels add up to 136 for 16 packets, so 3400 for the 400. No value is 0, which
  // therefore means not drawn.
  for (int i = 0; i < 400; ++i) rle.insert(rle.end(), {uint8_t((i % 16) << 2 | 2), uint8_t(i % 250 + 1)});
  // The packets take 800 bytes, more than one count byte holds: 0x320 is stored as 0x20, 0x03.
  rle[0] = uint8_t((rle.size() - 2) & 0xff), rle[1] = uint8_t((rle.size() - 2) >> 8);
  const std::vector<int> row = DecodeRows(rle, 1)[0];
  // 3399 columns from column 3 reach two past the end of the row, so there the row's end and not
  // the window stops the drawing.
  for (int width : {1000, 1024, 1025, 2000, 3399}) {
    TestPicture dst(width + 40, 1, 0);
    const GfxRect window{3, 0, 3 + width - 1, 0};
    const GfxPoint at{5, 0};
    Blit_RleCopy(dst.pixels.data(), dst.surface.pitch, &at, rle.data(), &window);
    for (int x = 0; x < width + 40; ++x) {
      const int fx = x - 5 + 3;
      const int want = x >= 5 && x < 5 + width && fx < int(row.size()) ? row[fx] : 0;
      ASSERT_EQ(dst.at(x, 0), want) << width << " " << x;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Lines.

using PixelSet = std::set<std::pair<int, int>>;

// Works only where the colour is absent from the picture beforehand. A set has no drawing order,
// so lines drawn from either end compare equal.
PixelSet Drawn(const TestPicture& p, uint8_t colour) {
  PixelSet out;
  for (int y = 0; y < p.surface.height; ++y)
    for (int x = 0; x < p.surface.width; ++x)
      if (p.at(x, y) == colour) out.insert({x, y});
  return out;
}

// The error rule written out on coordinates: the ends are ordered by x, the major axis steps
// every pixel and the minor axis when the error is not negative.
PixelSet ReferenceLine(int x0, int y0, int x1, int y1) {
  PixelSet out;
  if (x0 == x1) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) out.insert({x0, y});
    return out;
  }
  // After this x1 > x0, so only y needs a sign, and a line gives the same pixels from either end.
  if (x0 > x1) std::swap(x0, x1), std::swap(y0, y1);
  const int dx = x1 - x0, dy = std::abs(y1 - y0), sy = y1 > y0 ? 1 : -1;
  const bool xMajor = dx >= dy;
  const int major = std::max(dx, dy), minor = std::min(dx, dy);
  // For (0, 0) to (5, 2) major is 5 and minor 2, so err starts at -1 and goes 3, -3, 1, -5: y
  // steps after the second and fourth pixels, giving rows 0, 0, 1, 1, 2, 2.
  int err = 2 * minor - major, x = x0, y = y0;
  for (int i = 0; i <= major; ++i) {
    out.insert({x, y});
    if (xMajor) ++x; else y += sy;
    if (err < 0) {
      err += 2 * minor;
    } else {
      err += 2 * minor - 2 * major;
      if (xMajor) y += sy; else ++x;
    }
  }
  return out;
}

TEST(BlitLine, GoldenShallowAndSteepLines) {
  struct Case {
    int x0, y0, x1, y1;
    PixelSet pixels;
  };
  const Case cases[] = {
      {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      {5, 2, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      {0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
      {0, 5, 5, 3, {{0, 5}, {1, 5}, {2, 4}, {3, 4}, {4, 3}, {5, 3}}},
      {1, 1, 4, 4, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
  };
  for (const Case& c : cases) {
    TestPicture p(8, 8);
    Blit_Line(&p.surface, c.x0, c.y0, c.x1, c.y1, 9);
    EXPECT_EQ(Drawn(p, 9), c.pixels) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
  }
}

// The 225 offsets around (8, 8) include the single point, and their ends stay within 1 to 15, so
// clipping plays no part.
TEST(BlitLine, EveryOctantFollowsTheErrorRule) {
  for (int dx = -7; dx <= 7; ++dx)
    for (int dy = -7; dy <= 7; ++dy) {
      TestPicture p(16, 16);
      Blit_Line(&p.surface, 8, 8, 8 + dx, 8 + dy, 9);
      ASSERT_EQ(Drawn(p, 9), ReferenceLine(8, 8, 8 + dx, 8 + dy)) << dx << "," << dy;
    }
}

TEST(BlitLine, HorizontalLineIsTheSameBothWays) {
  TestPicture a(12, 6), b(12, 6);
  Blit_Line(&a.surface, 9, 3, 2, 3, 4);
  Blit_Line(&b.surface, 2, 3, 9, 3, 4);
  EXPECT_EQ(a.pixels, b.pixels);
  EXPECT_EQ(Drawn(a, 4).size(), 8u);
}

TEST(BlitClipLine, RejectsAndClips) {
  TestPicture p(4, 8);
  struct Case {
    int x0, y0, x1, y1, result, cx0, cy0, cx1, cy1;
  };
  const Case cases[] = {
      {-5, 1, -1, 6, 0, 0, 0, 0, 0},     // wholly left
      {5, 1, 9, 6, 0, 0, 0, 0, 0},       // wholly right
      {1, -3, 2, -1, 0, 0, 0, 0, 0},     // wholly above
      {2, 9, 0, 8, 0, 0, 0, 0, 0},       // wholly below
      {-10, 5, 10, 5, 1, 0, 5, 3, 5},    // through the surface
      {-2, -2, 5, 5, 1, 0, 0, 3, 3},     // diagonal through a corner
      {1, 2, 3, 7, 1, 1, 2, 3, 7},       // inside
      {3, 10, 3, -4, 1, 3, 7, 3, 0},     // vertical, both ends outside
      // Ends as far apart as 32 bits allow: the deltas and their products need more.
      {INT32_MIN, 5, INT32_MAX, 5, 1, 0, 5, 3, 5},
      {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 1, 0, 0, 3, 3},
  };
  for (const Case& c : cases) {
    int x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
    const int r = Blit_ClipLine(&p.surface, &x0, &y0, &x1, &y1);
    EXPECT_EQ(r != 0, c.result != 0) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    if (c.result) {
      // The order of the ends is kept as well: the vertical line given from y 10 to -4 comes back
      // from 7 to 0.
      EXPECT_EQ(std::vector<int>({x0, y0, x1, y1}), std::vector<int>({c.cx0, c.cy0, c.cx1, c.cy1}));
    }
  }
  Blit_Line(&p.surface, -10, 5, 10, 5, 7);
  EXPECT_EQ(Drawn(p, 7), (PixelSet{{0, 5}, {1, 5}, {2, 5}, {3, 5}}));
}

TEST(BlitClipLine, ClippedLinesStayInsideTheSurface) {
  std::mt19937 rng(11);
  for (int i = 0; i < 3000; ++i) {
    TestPicture p(9, 7);
    std::uniform_int_distribution<int> coord(-40, 40);
    int x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
    if (Blit_ClipLine(&p.surface, &x0, &y0, &x1, &y1)) {
      ASSERT_TRUE(x0 >= 0 && x0 < 9 && x1 >= 0 && x1 < 9 && y0 >= 0 && y0 < 7 && y1 >= 0 && y1 < 7);
    }
  }
}

// Each picture byte equals its index, and row r of the table adds r. Row 3 therefore turns (2, 3)
// from 20 into 23; a pixel visited twice would show 26.
TEST(BlitTableLine, RemapsAlongTheLine) {
  TestPicture p(6, 6);
  for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = uint8_t(i);
  std::vector<uint8_t> table(32 * 256);
  for (int r = 0; r < 32; ++r)
    for (int d = 0; d < 256; ++d) table[r * 256 + d] = uint8_t(d + r);
  Blit_TableLine(&p.surface, 5, 0, 0, 5, 3, table.data());
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(p.at(x, y), uint8_t(y * 6 + x + (x + y == 5 ? 3 : 0)));
}

// ---------------------------------------------------------------------------------------------
// Fills, remaps, text and spans.

TEST(BlitFillRect, FillsInclusiveRectangleAtAnyAlignment) {
  // Widths 1 to 9 start at columns 0 to 4, so both ends of the filled run fall on each offset
  // within a group of four bytes.
  for (int left = 0; left < 5; ++left)
    for (int right = left; right < left + 9; ++right) {
      TestPicture p(16, 4, 1);
      const GfxRect r{left, 1, right, 2};
      Blit_FillRect(&p.surface, &r, 8);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(p.at(x, y), (x >= left && x <= right && y >= 1 && y <= 2) ? 8 : 1);
    }
}

TEST(BlitRemapBlock, AlignedAndUnalignedBlocksAgree) {
  std::vector<uint8_t> table(256);
  for (int i = 0; i < 256; ++i) table[i] = uint8_t(255 - i);
  for (int offset = 0; offset < 4; ++offset)
    for (int width : {4, 8, 5, 7}) {
      TestPicture p(24, 5);
      for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = uint8_t(i * 5);
      const std::vector<uint8_t> before = p.pixels;
      Blit_RemapBlock(p.pixels.data() + 24 + offset, 24, width, 3, table.data());
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 24; ++x) {
          const uint8_t old = before[y * 24 + x];
          const bool in = y >= 1 && y <= 3 && x >= offset && x < offset + width;
          ASSERT_EQ(p.at(x, y), in ? table[old] : old);
        }
    }
}

// Height 3, vertical offset 1, first code 'A'; 'A' is a 3-wide glyph (rows 101, 010, 111),
// 'B' has no glyph, 'C' points past the end of the block.
std::vector<uint8_t> SampleFont() {
  // The glyph's rows follow each other without padding: 101 010 111 is nine bits, which fill 0xAB
  // and the top bit of 0x80. The entry for 'C' is 240, while the block has 13 bytes.
  std::vector<uint8_t> f = {3, 0, 1, 'A', 10, 0, 0, 0, 0xF0, 0x00, 3, 0xAB, 0x80};
  return f;
}

TEST(BlitText, DrawsGlyphBitsAndSkipsMissingCodes) {
  const std::vector<uint8_t> font = SampleFont();
  TestPicture p(12, 6, 1);
  // The text is placed at row 2, yet its glyphs begin at row 1, since the font's vertical offset
  // is taken off. '@' lies below the first code, and like 'B' and 'C' it draws nothing and takes
  // no width, so the second 'A' follows at column 5. The 'A' after the newline leaves no mark. The
  // background equals the last argument, 6, and clear bits keep the old 1.
  Blit_Text(p.pixels.data(), 12, font, "A@BCA\nA", 2, 2, 5, 6, 6);
  const char* rows[] = {"............", "..5.55.5....", "...5..5.....", "..555555....", "............",
                        "............"};
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_EQ(p.at(x, y), rows[y][x] == '5' ? 5 : 1) << x << "," << y;
}

TEST(BlitText, OpaqueBackgroundPaintsTheGlyphBox) {
  const std::vector<uint8_t> font = SampleFont();
  TestPicture p(5, 4, 1);
  // The background 7 differs from the last argument 6, so clear bits inside the 3 x 3 box are
  // painted 7; outside it the 1 stays.
  Blit_Text(p.pixels.data(), 5, font, "A", 1, 1, 5, 7, 6);
  const char* rows[] = {".575.", ".757.", ".555.", "....."};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      const uint8_t want = rows[y][x] == '5' ? 5 : rows[y][x] == '7' ? 7 : 1;
      EXPECT_EQ(p.at(x, y), want) << x << "," << y;
    }
}

TEST(BlitTexSpan, IndexesTheTextureAndWrapsUAndV) {
  std::vector<uint8_t> tex(16 * 4);
  for (size_t i = 0; i < tex.size(); ++i) tex[i] = uint8_t(i);
  uint8_t out[40];
  // u from 3 by 1.5, v from 1 by 0.25: texel (v, u) while inside, wrapped past the edges.
  Blit_TexSpan16(out, tex.data(), 4, 40, 3 << 16, 1 << 16, 0x18000, 0x4000);
  for (int i = 0; i < 40; ++i) {
    // Positions are 16.16 fixed point, and the shift drops the fraction. At i = 9 u is 16.5, which
    // wraps to column 0, and v is 3.25, row 3, so the texel is 48.
    const int u = (3 * 65536 + i * 0x18000) >> 16, v = (65536 + i * 0x4000) >> 16;
    EXPECT_EQ(out[i], tex[(v % 4) * 16 + u % 16]) << i;
  }
  // Three rows are no power of two, so v has to wrap by remainder and not by a bit mask. At i = 8
  // u is 128, column 0, and v is 10, row 1: texel 128.
  std::vector<uint8_t> big(128 * 3);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
  uint8_t span[10];
  Blit_TexSpan128(span, big.data(), 3, 10, 120 << 16, 2 << 16, 1 << 16, 1 << 16);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(span[i], big[((2 + i) % 3) * 128 + (120 + i) % 128]);
}

// Both ends are sampled, so neighbouring samples lie the distance divided by count - 1 apart: 7 /
// 7 = 1 pixel in the first call and -6 / 3 = -2 in the second, which runs from right to left.
TEST(BlitLineSampleSpan, SamplesEvenlyFromEndToEnd) {
  TestPicture src(8, 8);
  Number(&src);
  uint8_t out[8];
  Blit_LineSampleSpan(out, &src.surface, 0, 0, 7, 7, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], src.at(i, i));
  uint8_t half[4];
  Blit_LineSampleSpan(half, &src.surface, 6, 1, 0, 1, 4);
  EXPECT_EQ(std::vector<uint8_t>(half, half + 4), std::vector<uint8_t>({src.at(6, 1), src.at(4, 1), src.at(2, 1), src.at(0, 1)}));
}

}  // namespace
