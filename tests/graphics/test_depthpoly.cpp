/*
 * Draws polygons and textured quads into small frames and checks the resulting colour and depth
 * bytes pixel by pixel. Each test builds its own frames, with or without a depth plane, so no
 * picture carries over from one test to the next. What the tests do share is the set of colour
 * tables, installed before a test and removed after it, which the shaded drawing needs. The
 * expected values rest on a few rules: a greater or equal depth byte wins, fills leave out their
 * right and bottom edges, and shading adds the row number to the colour.
 */
#include "graphics/depthpoly.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "graphics/palette.h"
#include "tests/support/depth_frame.h"
#include "tests/support/palette_fixture.h"

namespace {

// Texel (x, y) of the test textures: distinct over a 16 x 16 block.
uint8_t Texel(int x, int y) { return uint8_t((y * 16 + x) & 0xFF); }

// Corners run from the top left through the top right, in the order the drawing calls take them.
// One z for all four keeps the depth constant over the square.
std::vector<GfxVertex> Square(int left, int top, int right, int bottom, int z) {
  return {{left, top, z}, {right, top, z}, {right, bottom, z}, {left, bottom, z}};
}

class DepthPoly : public testing::Test {
 protected:
  void SetUp() override { InstallArithmeticTables(); }  // SHADE TABLE row r adds r
  void TearDown() override { RemoveColourTables(); }
};

struct DepthCase {
  int first, second;
  uint8_t overlap;  // colour of the overlap: 1 from the first square, 2 from the second
};

// Two squares overlapping on rows and columns 5..9; the depth byte is z cut to a byte.
TEST_F(DepthPoly, DepthTestKeepsTheNearer) {
  // The greater byte is the nearer, and a tie goes to the later square. The cut comes before the
  // comparison: 259 becomes 3 and ties with 3, while 300 becomes 44 and loses to 200 although its
  // z is larger.
  const DepthCase cases[] = {{5, 5, 2}, {9, 4, 1}, {4, 9, 2}, {0, 0, 2}, {3, 259, 2}, {200, 300, 1}, {255, 511, 2}};
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
    DepthFrame f(16, 16, true);
    const auto a = Square(0, 0, 10, 10, c.first), b = Square(5, 5, 15, 15, c.second);
    EXPECT_EQ(Gfx_FillPolygonDepth(&f.frame, a.data(), 4, 1), 1);
    // The result is 1 even when the overlap is rejected, since the rest of the square is still
    // drawn.
    EXPECT_EQ(Gfx_FillPolygonDepth(&f.frame, b.data(), 4, 2), 1);
    EXPECT_EQ(f.pixel(7, 7), c.overlap);
    // A rejected pixel must keep its old depth as well as its colour: after 9 then 4 the byte is
    // still 9.
    EXPECT_EQ(f.depth(7, 7), uint8_t(c.overlap == 2 ? c.second : c.first));
    EXPECT_EQ(f.pixel(2, 2), 1);
    EXPECT_EQ(f.pixel(12, 12), 2);
    EXPECT_EQ(f.depth(12, 12), uint8_t(c.second));
    EXPECT_EQ(f.pixel(15, 12), 0);  // the frame's last column is never filled
    EXPECT_EQ(f.pixel(12, 15), 0);  // nor its last row
  }
}

TEST_F(DepthPoly, DepthStepsAlongRowsAndEdges) {
  DepthFrame across(16, 16, true), down(16, 16, true);
  // z rises by 10 over 10 columns, so each column's depth equals its x. The slope below rises by
  // 20 over 10 rows, 2 a row, and ends at 18 in row 9.
  const GfxVertex ramp[] = {{0, 0, 0}, {10, 0, 10}, {10, 10, 10}, {0, 10, 0}};
  const GfxVertex slope[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 20}, {0, 10, 20}};
  Gfx_FillPolygonDepth(&across.frame, ramp, 4, 1);
  Gfx_FillPolygonDepth(&down.frame, slope, 4, 1);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      ASSERT_EQ(across.depth(x, y), x) << x << "," << y;
      ASSERT_EQ(down.depth(x, y), 2 * y) << x << "," << y;
    }
}

TEST_F(DepthPoly, WithoutAPlaneEverythingIsDrawn) {
  DepthFrame f(16, 16, false);
  // With a plane the second square would lose the overlap, 4 against 9; here drawing order alone
  // decides.
  const auto a = Square(0, 0, 10, 10, 9), b = Square(5, 5, 15, 15, 4);
  Gfx_FillPolygonDepth(&f.frame, a.data(), 4, 1);
  Gfx_FillPolygonDepth(&f.frame, b.data(), 4, 2);
  EXPECT_EQ(f.pixel(7, 7), 2);
  EXPECT_EQ(f.pixel(2, 2), 1);
  EXPECT_TRUE(f.GuardsIntact());
}

// Rows above the frame are skipped with the texture advanced as if they had been drawn.
TEST_F(DepthPoly, QuadAboveTheFrameStartsAtRowZero) {
  DepthFrame texture(16, 16, false);
  texture.Paint(Texel);
  for (bool plane : {true, false}) {
    SCOPED_TRACE(plane);
    DepthFrame f(20, 20, plane, 0xEE);
    // Null corners spread the 16 x 16 texture over 15 pixels each way, one texel a pixel. Four
    // rows lie above the frame, so pixel (3, 0) shows Texel(3, 4), which is 67.
    const GfxVertex v[] = {{0, -4, 1}, {15, -4, 1}, {15, 11, 1}, {0, 11, 1}};
    Gfx_DrawTexturedQuadDepth(&f.frame, &texture.frame, v, nullptr);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) ASSERT_EQ(f.pixel(x, y), x < 15 && y < 11 ? Texel(x, y + 4) : 0xEE) << x << "," << y;
    if (plane) {
      EXPECT_EQ(f.depth(3, 3), 1);
    }
  }
}

TEST_F(DepthPoly, TexturedQuadsAreDepthTested) {
  DepthFrame texture(16, 16, false);
  texture.Paint(Texel);
  // The plane starts at depth 6 throughout: the quad at 5 fails against it and the one at 6 passes
  // as a tie.
  DepthFrame f(20, 20, true, 0xEE, 6);
  const GfxVertex far[] = {{0, 0, 5}, {15, 0, 5}, {15, 15, 5}, {0, 15, 5}};
  Gfx_DrawTexturedQuadDepth(&f.frame, &texture.frame, far, nullptr);
  EXPECT_EQ(f.pixel(4, 4), 0xEE);
  const GfxVertex level[] = {{0, 0, 6}, {15, 0, 6}, {15, 15, 6}, {0, 15, 6}};
  Gfx_DrawTexturedQuadDepth(&f.frame, &texture.frame, level, nullptr);
  EXPECT_EQ(f.pixel(4, 4), Texel(4, 4));
}

// With a plane each texel goes through SHADE TABLE row shade; without one it is drawn plain.
TEST_F(DepthPoly, ShadedQuadIsShadedOnlyWithAPlane) {
  DepthFrame texture(16, 16, false);
  texture.Paint(Texel);
  const GfxShadedVertex v[] = {{0, 0, 1, 3}, {15, 0, 1, 3}, {15, 15, 1, 3}, {0, 15, 1, 3}};
  for (bool plane : {true, false}) {
    DepthFrame f(16, 16, plane);
    Gfx_DrawTexturedQuadShaded(&f.frame, &texture.frame, v, nullptr);
    // Texel(5, 6) is 101, so the shaded pixel is 104 and the plain one 101.
    EXPECT_EQ(f.pixel(5, 6), uint8_t(Texel(5, 6) + (plane ? 3 : 0))) << plane;
    EXPECT_EQ(f.pixel(15, 6), 0) << plane;
  }
}

struct ShadeCase {
  int shade;
  int row;  // the SHADE TABLE row used
};

TEST_F(DepthPoly, ShadeRowsAreKeptToTheTable) {
  // Shades beyond 0..31 are held to the nearest row: 40 gives colour 131 and -10 gives 100. The
  // two extreme values would pick a wrong row if scaling them wrapped round.
  const ShadeCase cases[] = {{0, 0}, {5, 5}, {31, 31}, {40, 31}, {-10, 0}, {INT32_MAX, 31}, {INT32_MIN, 0}};
  for (const ShadeCase& c : cases) {
    DepthFrame f(16, 16, true);
    const GfxShadedVertex v[] = {{0, 0, 1, c.shade}, {10, 0, 1, c.shade}, {10, 10, 1, c.shade}, {0, 10, 1, c.shade}};
    EXPECT_EQ(Gfx_FillPolygonShaded(&f.frame, v, 4, 100), 1);
    EXPECT_EQ(f.pixel(4, 4), 100 + c.row) << c.shade;
  }
  // Unlike the textured quad, a plain fill is shaded without a plane too. The shade climbs 20 over
  // 10 columns, so column 3 is 106.
  DepthFrame f(16, 16, false);
  const GfxShadedVertex ramp[] = {{0, 0, 1, 0}, {10, 0, 1, 20}, {10, 10, 1, 20}, {0, 10, 1, 0}};
  Gfx_FillPolygonShaded(&f.frame, ramp, 4, 100);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(f.pixel(x, 5), 100 + 2 * x) << x;

  // Shaded drawing needs the tables: without them the fill reports 0 and the quad leaves the frame
  // blank. TearDown removes them again, so removal must stand being repeated.
  RemoveColourTables();
  DepthFrame none(16, 16, true);
  EXPECT_EQ(Gfx_FillPolygonShaded(&none.frame, ramp, 4, 100), 0);
  Gfx_DrawTexturedQuadShaded(&none.frame, &f.frame, ramp, nullptr);
  EXPECT_EQ(none.pixel(4, 4), 0);
}

TEST_F(DepthPoly, OutlineDrawsTheEndsOfEachRow) {
  DepthFrame f(16, 16, true);
  const auto square = Square(2, 2, 8, 8, 7);
  EXPECT_EQ(Gfx_OutlinePolygonDepth(&f.frame, square.data(), 4, 3), 1);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // The right end is drawn at x = 8 itself, where a fill would stop at 7. The bottom row is
      // still left out, and the top edge is not joined across.
      const bool end = (x == 2 || x == 8) && y >= 2 && y < 8;
      ASSERT_EQ(f.pixel(x, y), end ? 3 : 0) << x << "," << y;
      if (end) {
        ASSERT_EQ(f.depth(x, y), 7);
      }
    }
  // Behind what is there: nothing.
  DepthFrame behind(16, 16, true, 0, 10);
  Gfx_OutlinePolygonDepth(&behind.frame, square.data(), 4, 3);
  EXPECT_EQ(behind.pixel(2, 4), 0);

  // Inside the frame the outline reaches its last row and column; beyond them nothing is drawn.
  DepthFrame edge(16, 16, false);
  // The second square's left end falls at -5 and must be dropped, not moved to column 0; its right
  // end at 8 still shows.
  const auto whole = Square(0, 0, 15, 15, 1), left = Square(-5, 2, 8, 8, 1);
  Gfx_OutlinePolygonDepth(&edge.frame, whole.data(), 4, 3);
  EXPECT_EQ(edge.pixel(15, 14), 3);
  EXPECT_EQ(edge.pixel(0, 0), 3);
  DepthFrame cut(16, 16, false);
  Gfx_OutlinePolygonDepth(&cut.frame, left.data(), 4, 3);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(cut.pixel(x, y), x == 8 && y >= 2 && y < 8 ? 3 : 0) << x << "," << y;
}

TEST_F(DepthPoly, NothingForMissingArguments) {
  // The texture is filled with 9, so a quad drawn by mistake would show up in the final check for
  // zeros. That check is needed because the quad calls' results are not tested.
  DepthFrame f(16, 16, true), texture(16, 16, false, 9);
  const auto square = Square(0, 0, 10, 10, 1);
  const GfxShadedVertex shaded[] = {{0, 0, 1, 1}, {10, 0, 1, 1}, {10, 10, 1, 1}, {0, 10, 1, 1}};
  EXPECT_EQ(Gfx_FillPolygonDepth(nullptr, square.data(), 4, 1), 0);
  EXPECT_EQ(Gfx_FillPolygonDepth(&f.frame, nullptr, 4, 1), 0);
  EXPECT_EQ(Gfx_OutlinePolygonDepth(nullptr, square.data(), 4, 1), 0);
  EXPECT_EQ(Gfx_FillPolygonShaded(nullptr, shaded, 4, 1), 0);
  Gfx_DrawTexturedQuadDepth(nullptr, &texture.frame, square.data(), nullptr);
  Gfx_DrawTexturedQuadDepth(&f.frame, nullptr, square.data(), nullptr);
  Gfx_DrawTexturedQuadDepth(&f.frame, &texture.frame, nullptr, nullptr);
  Gfx_DrawTexturedQuadShaded(&f.frame, nullptr, shaded, nullptr);
  // A frame marked compressed is refused just as a null one is.
  f.frame.compressed = 1;
  EXPECT_EQ(Gfx_FillPolygonDepth(&f.frame, square.data(), 4, 1), 0);
  Gfx_DrawTexturedQuadDepth(&f.frame, &texture.frame, square.data(), nullptr);
  f.frame.compressed = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(f.pixel(x, y), 0) << x << "," << y;
  const auto wide = Square(-40, -40, -20, -20, 1);
  EXPECT_EQ(Gfx_FillPolygonDepth(&f.frame, wide.data(), 4, 1), 0);  // wholly outside
}

// Vertices and corners as far-off as model data can make them stay inside both blocks.
TEST_F(DepthPoly, FarOffVerticesAndCornersStayInside) {
  DepthFrame texture(16, 16, false);
  texture.Paint(Texel);
  DepthFrame f(24, 24, true);
  // The width alone, INT32_MAX - INT32_MIN, does not fit in 32 bits, so edge steps and clipping
  // are tried at their limits.
  const GfxVertex huge[] = {{INT32_MIN, INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN, INT32_MIN},
                            {INT32_MAX, INT32_MAX, 0},         {INT32_MIN, INT32_MAX, 7}};
  const GfxShadedVertex hugeShaded[] = {{INT32_MIN, INT32_MIN, 1, INT32_MAX}, {INT32_MAX, INT32_MIN, 1, 40},
                                        {INT32_MAX, INT32_MAX, 1, -40},        {INT32_MIN, INT32_MAX, 1, INT32_MIN}};
  // The corners lie past both ends of the texture; 16 is just one beyond the last texel, 15.
  const GfxTexCorner beyond[] = {{300, 300}, {INT32_MAX, INT32_MIN}, {-300, 40}, {16, 16}};
  Gfx_FillPolygonDepth(&f.frame, huge, 4, 1);
  Gfx_FillPolygonShaded(&f.frame, hugeShaded, 4, 1);
  Gfx_OutlinePolygonDepth(&f.frame, huge, 4, 1);
  Gfx_DrawTexturedQuadDepth(&f.frame, &texture.frame, huge, beyond);
  Gfx_DrawTexturedQuadShaded(&f.frame, &texture.frame, hugeShaded, beyond);
  // No particular picture is expected from such shapes, just that the guards around both blocks
  // are untouched.
  EXPECT_TRUE(f.GuardsIntact());
  EXPECT_TRUE(texture.GuardsIntact());

  // Corners past the texture take its nearest texels.
  DepthFrame g(20, 20, true);
  const GfxVertex v[] = {{0, 0, 1}, {19, 0, 1}, {19, 19, 1}, {0, 19, 1}};
  // With four equal corners the whole quad shows a single texel: 300 is held to 15 on both axes,
  // giving colour 255.
  const GfxTexCorner far[] = {{300, 300}, {300, 300}, {300, 300}, {300, 300}};
  Gfx_DrawTexturedQuadDepth(&g.frame, &texture.frame, v, far);
  EXPECT_EQ(g.pixel(9, 9), Texel(15, 15));
}

}  // namespace
