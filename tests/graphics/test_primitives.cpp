#include "graphics/primitives.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "foundation/environment.h"
#include "graphics/palette.h"
#include "tests/support/depth_frame.h"
#include "tests/support/palette_fixture.h"
#include "tests/support/pixels.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

// The pixels of a picture that differ from `background`.
Pixels Changed(const TestPicture& p, uint8_t background) {
  Pixels out;
  for (int y = 0; y < p.surface.height; ++y)
    for (int x = 0; x < p.surface.width; ++x)
      if (p.at(x, y) != background) out.insert({x, y});
  return out;
}

Pixels Block(int left, int top, int right, int bottom) {
  Pixels out;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) out.insert({x, y});
  return out;
}

class Primitives : public testing::Test {
 protected:
  void SetUp() override { InstallArithmeticTables(); }
  void TearDown() override { RemoveColourTables(); }
};

struct ClipCase {
  const char* what;
  int32_t x0, y0, x1, y1;
  int result;
  int32_t cx0, cy0, cx1, cy1;  // the ends after clipping, when the result is 1
};

// Clip rectangle (0, 0, 9, 9); results worked out step by step by hand.
TEST(GfxClipLine, OnePassOverTheEdges) {
  const ClipCase cases[] = {
      {"starts left of the clip", -10, 5, 10, 5, 1, 0, 5, 9, 5},
      {"wholly right and going further right", 12, 3, 20, 3, 0, 0, 0, 0, 0},
      {"wholly left and going further left", -2, 3, -8, 3, 0, 0, 0, 0, 0},
      {"inside", 1, 2, 8, 7, 1, 1, 2, 8, 7},
      {"truncated toward zero going down", -1, 0, 2, 2, 1, 0, 0, 2, 2},
      {"truncated toward zero going up", -1, 2, 2, 0, 1, 0, 2, 2, 0},
      // Past the corner: each end is moved once per edge and ends outside the surface.
      {"left outside after one pass", -10, 30, 30, -10, 1, 11, 9, 11, 9},
      {"the widest horizontal line", INT32_MIN, 5, INT32_MAX, 5, 1, 0, 5, 9, 5},
      {"the widest diagonal", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 1, 0, 0, 9, 9},
  };
  TestPicture p(10, 10);
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
    ASSERT_EQ(Gfx_ClipLine(&p.surface, &x0, &y0, &x1, &y1), c.result);
    if (c.result) {
      EXPECT_EQ((std::vector<int32_t>{x0, y0, x1, y1}), (std::vector<int32_t>{c.cx0, c.cy0, c.cx1, c.cy1}));
    }
  }
}

TEST_F(Primitives, LinesDrawTheClippedPart) {
  TestPicture p(10, 10, 1);
  Gfx_SetClipRect(&p.surface, 2, 0, 9, 9);
  EXPECT_EQ(Gfx_DrawLine(&p.surface, -10, 5, 10, 5, 7), 1);
  EXPECT_EQ(Changed(p, 1), Block(2, 5, 9, 5));
  // LIGHT TABLE row 3 adds 3, ALPHA TABLE averages the colour with the pixel.
  EXPECT_EQ(Gfx_DrawLightLine(&p.surface, 4, 0, 4, 20, 3), 1);
  EXPECT_EQ(p.at(4, 0), 4);
  EXPECT_EQ(p.at(4, 5), 10);
  EXPECT_EQ(Gfx_DrawBlendLine(&p.surface, 0, 8, 9, 8, 21), 1);
  EXPECT_EQ(p.at(1, 8), 1);  // left of the clip rectangle
  EXPECT_EQ(p.at(2, 8), 11);
  EXPECT_EQ(p.at(4, 8), 12);  // (21 + 4) / 2
}

// A line that the one pass leaves past the surface's corner must not reach the table line,
// which would write beyond the pixels.
TEST_F(Primitives, TableLinesLeftOutsideTouchNothing) {
  for (int kind = 0; kind < 3; ++kind) {
    GuardedPicture p(10, 10, 16, 1);
    if (kind == 0) Gfx_DrawLine(&p.surface, -10, 30, 30, -10, 7);
    if (kind == 1) Gfx_DrawLightLine(&p.surface, -10, 30, 30, -10, 3);
    if (kind == 2) Gfx_DrawBlendLine(&p.surface, -10, 30, 30, -10, 200);
    EXPECT_TRUE(p.GuardsIntact()) << kind;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) ASSERT_EQ(p.at(x, y), 1) << kind << " " << x << "," << y;
  }
}

TEST_F(Primitives, TableLinesNeedTheirTables) {
  RemoveColourTables();
  TestPicture p(10, 10, 1);
  EXPECT_EQ(Gfx_DrawLightLine(&p.surface, 0, 0, 9, 9, 3), 0);
  EXPECT_EQ(Gfx_DrawBlendLine(&p.surface, 0, 0, 9, 9, 3), 0);
  EXPECT_TRUE(Changed(p, 1).empty());
}

TEST_F(Primitives, PointsGoThroughTheClip) {
  TestPicture p(10, 10);
  Gfx_SetClipRect(&p.surface, 1, 1, 8, 8);
  EXPECT_EQ(Gfx_PutPixel(&p.surface, 3, 4, 9), 1);
  Gfx_PutPixel(&p.surface, 0, 4, 9);
  Gfx_PutPixel(&p.surface, 4, 9, 9);
  EXPECT_EQ(Changed(p, 0), (Pixels{{3, 4}}));
  EXPECT_EQ(Gfx_GetPixel(&p.surface, 3, 4), 9);
  EXPECT_EQ(Gfx_GetPixel(&p.surface, 0, 0), 0);
  for (auto [x, y] : {std::pair{-1, 0}, {10, 0}, {0, -1}, {0, 10}, {INT32_MIN, INT32_MAX}})
    EXPECT_EQ(Gfx_GetPixel(&p.surface, x, y), 0) << x << "," << y;
}

TEST_F(Primitives, PolylinesOutlinesAndRectangles) {
  TestPicture p(12, 12);
  const GfxPoint points[] = {{1, 1}, {5, 1}, {8, 1}, {8, 4}, {8, 8}};
  const int counts[] = {2, 3};
  // Lists {1,1}-{5,1} and {8,1}-{8,4}-{8,8}; nothing joins the first list to the second.
  EXPECT_EQ(Gfx_DrawPolylines(&p.surface, points, counts, 2, 5), 1);
  Pixels want = Block(1, 1, 5, 1);
  want.merge(Block(8, 1, 8, 8));
  EXPECT_EQ(Changed(p, 0), want);

  TestPicture q(12, 12);
  const GfxVertex triangle[] = {{1, 1, 99}, {6, 1, 0}, {6, 6, -7}};
  EXPECT_EQ(Gfx_DrawPolygonOutline(&q.surface, triangle, 3, 4), 1);
  Pixels closed = Block(1, 1, 6, 1);
  closed.merge(Block(6, 1, 6, 6));
  for (int i = 1; i <= 6; ++i) closed.insert({i, i});  // the closing diagonal
  EXPECT_EQ(Changed(q, 0), closed);

  TestPicture r(12, 12);
  const GfxRect rect{2, 3, 7, 9};
  Gfx_DrawRect(&r.surface, &rect, 6);
  Pixels frame = Block(2, 3, 7, 9);
  for (const auto& inner : Block(3, 4, 6, 8)) frame.erase(inner);
  EXPECT_EQ(Changed(r, 0), frame);
}

TEST_F(Primitives, LightRectBrightensItsCornersTwice) {
  TestPicture p(10, 10, 10);
  const GfxRect rect{2, 2, 6, 5};
  Gfx_DrawLightRect(&p.surface, &rect, 3);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool side = (x == 2 || x == 6) && y >= 2 && y <= 5, edge = (y == 2 || y == 5) && x >= 2 && x <= 6;
      const int want = 10 + (side ? 3 : 0) + (edge ? 3 : 0);
      ASSERT_EQ(p.at(x, y), want) << x << "," << y;
    }
}

struct RectCase {
  GfxRect rect;
  int result;
  GfxRect filled;  // when the result is 1
};

TEST_F(Primitives, FillRectClipsACopy) {
  const RectCase cases[] = {
      {{2, 3, 5, 4}, 1, {2, 3, 5, 4}},     {{-5, -5, 2, 1}, 1, {1, 1, 2, 1}},
      {{6, 6, 40, 40}, 1, {6, 6, 8, 8}},   {{9, 0, 12, 5}, 0, {}},
      {{0, 0, 0, 9}, 0, {}},               {{5, 5, 4, 6}, 0, {}},
  };
  for (const RectCase& c : cases) {
    TestPicture p(10, 10);
    Gfx_SetClipRect(&p.surface, 1, 1, 8, 8);
    GfxRect rect = c.rect;
    EXPECT_EQ(Gfx_FillRect(&p.surface, &rect, 3), c.result) << c.rect.left << "," << c.rect.top;
    EXPECT_EQ(rect.left, c.rect.left);  // the caller's rectangle stays as it was
    EXPECT_EQ(Changed(p, 0), c.result ? Block(c.filled.left, c.filled.top, c.filled.right, c.filled.bottom) : Pixels{});
  }
}

// Darkening takes SHADE TABLE row level + 32 (never below row 0), brightening LIGHT TABLE row
// level (never above row 31). The shade table here adds 100 + row so the two tell apart.
TEST_F(Primitives, ShadeRectPicksItsRow) {
  std::vector<uint8_t> shade(32 * 256);
  for (int row = 0; row < 32; ++row)
    for (int c = 0; c < 256; ++c) shade[row * 256 + c] = uint8_t(c + 100 + row);
  Gfx_SetShadeTable(shade.data());
  const std::pair<int, int> cases[] = {{-40, 100}, {-32, 100}, {-31, 101}, {-1, 131},
                                       {0, 0},     {5, 5},     {31, 31},   {45, 31}};
  for (auto [level, added] : cases) {
    TestPicture p(6, 6, 20);
    const GfxRect rect{1, 2, 3, 4};
    EXPECT_EQ(Gfx_ShadeRect(&p.surface, &rect, level), 1);
    EXPECT_EQ(Changed(p, 20), added ? Block(1, 2, 3, 4) : Pixels{}) << level;
    EXPECT_EQ(p.at(2, 3), uint8_t(20 + added)) << level;
  }
}

TEST_F(Primitives, ShadeRectWholeScreenAndMissingTables) {
  Environment* env = Env_Get();
  const int32_t width = env->width, height = env->height;
  env->width = 4;
  env->height = 3;
  TestPicture p(8, 8, 20);
  EXPECT_EQ(Gfx_ShadeRect(&p.surface, nullptr, 2), 1);
  EXPECT_EQ(Changed(p, 20), Block(0, 0, 4, 3));  // (0, 0, width, height), inclusive
  env->width = width;
  env->height = height;

  RemoveColourTables();
  TestPicture q(8, 8, 20);
  const GfxRect inside{1, 1, 2, 2}, outside{10, 10, 12, 12};
  EXPECT_EQ(Gfx_ShadeRect(&q.surface, &inside, -3), 0);
  EXPECT_EQ(Gfx_ShadeRect(&q.surface, &outside, -3), 1);  // nothing to change
  Gfx_GrayRect(&q.surface, &inside);
  EXPECT_TRUE(Changed(q, 20).empty());
}

TEST_F(Primitives, GrayRectRemapsTheClippedArea) {
  TestPicture p(8, 8, 40);
  Gfx_SetClipRect(&p.surface, 0, 0, 5, 5);
  const GfxRect rect{3, 4, 9, 9};
  Gfx_GrayRect(&p.surface, &rect);
  EXPECT_EQ(Changed(p, 40), Block(3, 4, 5, 5));
  EXPECT_EQ(p.at(4, 5), 20);  // the gray table halves
}

TEST_F(Primitives, StippleBlackensEveryOtherPixel) {
  TestPicture p(6, 4, 7);
  const GfxRect rect{0, 0, 3, 1};
  EXPECT_EQ(Gfx_StippleRect(&p.surface, &rect, 0), 1);
  EXPECT_EQ(Changed(p, 7), (Pixels{{0, 0}, {2, 0}, {1, 1}, {3, 1}}));
  for (const auto& [x, y] : Changed(p, 7)) EXPECT_EQ(p.at(x, y), 0);

  TestPicture q(6, 4, 7);
  const GfxRect shifted{1, 1, 4, 2};
  EXPECT_EQ(Gfx_StippleRect(&q.surface, &shifted, 1), 1);  // X + Y + 1 even
  EXPECT_EQ(Changed(q, 7), (Pixels{{2, 1}, {4, 1}, {1, 2}, {3, 2}}));
  const GfxRect away{7, 0, 9, 3};
  EXPECT_EQ(Gfx_StippleRect(&q.surface, &away, 0), 0);
}

TEST_F(Primitives, CirclePassesThroughItsQuarterPoints) {
  TestPicture p(41, 41);
  Gfx_DrawCircle(&p.surface, 20, 20, 10, 5);
  const Pixels drawn = Changed(p, 0);
  for (const auto& q : {std::pair{30, 20}, {20, 30}, {10, 20}, {20, 10}}) EXPECT_TRUE(drawn.count(q));
  // Every pixel lies on a chord of the circle, between r cos(pi / 32) and r from the centre,
  // give or take the rounding of the ends (half a pixel on each axis) and half a pixel of the line.
  for (const auto& [x, y] : drawn) {
    const double d = std::hypot(x - 20, y - 20);
    EXPECT_GE(d, 10 * std::cos(M_PI / 32) - 1.25) << x << "," << y;
    EXPECT_LE(d, 10 + 1.25) << x << "," << y;
  }

  TestPicture dot(5, 5);
  Gfx_DrawCircle(&dot.surface, 2, 2, 0, 5);
  EXPECT_EQ(Changed(dot, 0), (Pixels{{2, 2}}));
}

// Four segments: from (r, 0) to (0, r), to (-r, 0), to (0, -r), back to (r, 0). With phase 0
// the second and fourth are drawn.
TEST_F(Primitives, DashedCircleDrawsEveryOtherSegment) {
  for (int phase : {0, 1, 2, -1}) {
    TestPicture p(41, 41);
    Gfx_DrawDashedCircle(&p.surface, 20, 20, 10, 5, 4, phase);
    const bool even = phase % 2 == 0;
    EXPECT_EQ(p.at(15, 25), even ? 5 : 0) << phase;  // on the chord (20, 30) - (10, 20)
    EXPECT_EQ(p.at(25, 15), even ? 5 : 0) << phase;  // on the chord (20, 10) - (30, 20)
    EXPECT_EQ(p.at(25, 25), even ? 0 : 5) << phase;
    EXPECT_EQ(p.at(15, 15), even ? 0 : 5) << phase;
  }
  for (int n : {0, -3, INT_MIN}) {
    TestPicture p(41, 41);
    Gfx_DrawDashedCircle(&p.surface, 20, 20, 10, 5, n, 1);
    EXPECT_TRUE(Changed(p, 0).empty()) << n;
  }
  TestPicture fine(41, 41);
  Gfx_DrawDashedCircle(&fine.surface, 20, 20, 10, 5, 1 << 20, 1);  // ends, with the finest step
  EXPECT_FALSE(Changed(fine, 0).empty());
}

struct FillCase {
  const char* what;
  std::vector<GfxPoint> points;
  int result;
  Pixels filled;
};

// Row y runs from the start edge's x >> 16 to the end edge's, both started at (x << 16) + 0xFFFF.
Pixels Rows(int top, int bottom, int (*start)(int), int (*end)(int)) {
  Pixels out;
  for (int y = top; y < bottom; ++y)
    for (int x = start(y); x < end(y); ++x) out.insert({x, y});
  return out;
}

TEST(GfxFillPolygon, EdgeRules) {
  const FillCase cases[] = {
      {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1, Block(0, 0, 9, 9)},
      {"square, other winding", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, 1, {}},
      {"triangle of slope 1", {{0, 0}, {8, 8}, {0, 8}}, 1, Rows(0, 8, [](int) { return 0; }, [](int y) { return y; })},
      {"triangle of slope 1/2: the end rounds up",
       {{0, 0}, {4, 8}, {0, 8}},
       1,
       Rows(0, 8, [](int) { return 0; }, [](int y) { return (y + 1) / 2; })},
      {"flat", {{2, 3}, {9, 3}, {5, 3}}, 0, {}},
      {"wholly below", {{0, 20}, {5, 20}, {5, 25}}, 0, {}},
      {"wholly right", {{17, 0}, {20, 0}, {20, 5}}, 0, {}},
      {"one point", {{3, 3}}, 0, {}},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestPicture p(16, 16);
    EXPECT_EQ(Gfx_FillPolygon(&p.surface, c.points.data(), int(c.points.size()), 4), c.result);
    EXPECT_EQ(Changed(p, 0), c.filled);
  }
}

TEST(GfxFillPolygon, ClipsRowsAndSpans) {
  // The clip rectangle's last row and column are never filled: rows and spans are half-open.
  TestPicture p(10, 10);
  const GfxPoint square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_EQ(Gfx_FillPolygon(&p.surface, square, 4, 4), 1);
  EXPECT_EQ(Changed(p, 0), Block(0, 0, 8, 8));

  // An edge starting above the clip top is advanced to it.
  TestPicture q(16, 16);
  Gfx_SetClipRect(&q.surface, 2, 3, 15, 15);
  const GfxPoint triangle[] = {{0, 0}, {8, 8}, {0, 8}};
  EXPECT_EQ(Gfx_FillPolygon(&q.surface, triangle, 3, 4), 1);
  EXPECT_EQ(Changed(q, 0), Rows(3, 8, [](int) { return 2; }, [](int y) { return y; }));

  // Taller than any fixed table: every row of a 2,000-row clip is filled.
  TestPicture tall(3, 2001);
  const GfxPoint strip[] = {{0, -50}, {2, -50}, {2, 5000}, {0, 5000}};
  EXPECT_EQ(Gfx_FillPolygon(&tall.surface, strip, 4, 4), 1);
  EXPECT_EQ(Changed(tall, 0), Block(0, 0, 1, 1999));
}

TEST(GfxFillPolygon, ExtremeCoordinatesStayInside) {
  GuardedPicture p(20, 20, 16);
  const GfxPoint huge[] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}};
  EXPECT_EQ(Gfx_FillPolygon(&p.surface, huge, 4, 9), 1);
  EXPECT_TRUE(p.GuardsIntact());
  EXPECT_EQ(p.at(0, 0), 9);
  EXPECT_EQ(p.at(18, 18), 9);
  EXPECT_EQ(p.at(19, 18), 0);  // the last column
}

TEST(GfxPointInPolygon, StrictlyInside) {
  // The inner side of each edge is its left on the screen, so this square runs (0,0) down first.
  const GfxPoint square[] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  const struct {
    int32_t x, y, result;
  } cases[] = {{5, 5, 1}, {1, 9, 1}, {0, 5, 0}, {5, 10, 0}, {10, 10, 0}, {11, 5, 0}, {5, -1, 0}};
  for (const auto& c : cases) EXPECT_EQ(Gfx_PointInPolygon(square, 4, c.x, c.y), c.result) << c.x << "," << c.y;
  const GfxPoint reversed[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_EQ(Gfx_PointInPolygon(reversed, 4, 5, 5), 0);
  EXPECT_EQ(Gfx_PointInPolygon(square, 2, 5, 5), 0);
  const GfxPoint wide[] = {{INT32_MIN, INT32_MIN}, {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MAX}, {INT32_MAX, INT32_MIN}};
  EXPECT_EQ(Gfx_PointInPolygon(wide, 4, 0, 0), 1);
}

// Texel (x, y) of the test textures is distinct for every position of a 16 x 16 block.
uint8_t Texel(int x, int y) { return uint8_t((y * 16 + x) & 0xFF); }

// The texture's own corners onto the points at the texture's corners map texel to pixel one
// to one; the quad's last row and column are never drawn (half-open rows and spans).
TEST(GfxDrawTexturedQuad, OwnCornersCopyTheTexture) {
  for (int w : {8, 16, 32, 64, 128, 20}) {
    SCOPED_TRACE(w);
    const int h = 12;
    DepthFrame texture(w, h, false);
    texture.Paint(Texel);
    TestPicture p(w + 8, h + 8, 0xEE);
    const GfxPoint points[] = {{3, 2}, {3 + w - 1, 2}, {3 + w - 1, 2 + h - 1}, {3, 2 + h - 1}};
    Gfx_DrawTexturedQuad(&p.surface, &texture.frame, points, nullptr);
    for (int y = 0; y < h + 8; ++y)
      for (int x = 0; x < w + 8; ++x) {
        const bool inside = x >= 3 && y >= 2 && x < 3 + w - 1 && y < 2 + h - 1;
        ASSERT_EQ(p.at(x, y), inside ? Texel(x - 3, y - 2) : 0xEE) << x << "," << y;
      }
  }
}

TEST(GfxDrawTexturedQuad, ClippedStartsAdvanceTheTexture) {
  DepthFrame texture(16, 16, false);
  texture.Paint(Texel);
  TestPicture p(20, 20, 0xEE);
  const GfxPoint points[] = {{-3, -2}, {12, -2}, {12, 13}, {-3, 13}};
  Gfx_DrawTexturedQuad(&p.surface, &texture.frame, points, nullptr);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(p.at(x, y), x < 12 && y < 13 ? Texel(x + 3, y + 2) : 0xEE) << x << "," << y;
}

TEST(GfxDrawTexturedQuad, CornersStayInsideTheTexture) {
  for (int w : {16, 20}) {
    DepthFrame texture(w, 16, false);
    texture.Paint(Texel);
    GuardedPicture p(20, 20, 16, 0xEE);
    const GfxPoint points[] = {{0, 0}, {19, 0}, {19, 19}, {0, 19}};
    const GfxTexCorner beyond[] = {{300, 300}, {1000, 400}, {INT32_MAX, INT32_MAX}, {5000, 16}};
    Gfx_DrawTexturedQuad(&p.surface, &texture.frame, points, beyond);
    EXPECT_TRUE(p.GuardsIntact());
    EXPECT_EQ(p.at(7, 7), Texel(w - 1, 15)) << w;
    const GfxTexCorner below[] = {{-300, -1}, {-1, -300}, {INT32_MIN, INT32_MIN}, {-5, -5}};
    Gfx_DrawTexturedQuad(&p.surface, &texture.frame, points, below);
    EXPECT_EQ(p.at(7, 7), Texel(0, 0)) << w;
  }
}

TEST(GfxDrawTexturedQuad, NothingWithoutPlainTexels) {
  DepthFrame texture(16, 16, false, 3);
  TestPicture p(20, 20, 0xEE);
  const GfxPoint points[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  Gfx_DrawTexturedQuad(&p.surface, nullptr, points, nullptr);
  texture.frame.compressed = 1;
  Gfx_DrawTexturedQuad(&p.surface, &texture.frame, points, nullptr);
  EXPECT_TRUE(Changed(p, 0xEE).empty());
  texture.frame.compressed = 0;
  Gfx_DrawTexturedQuad(&p.surface, &texture.frame, points, nullptr);
  EXPECT_EQ(Changed(p, 0xEE), Block(0, 0, 9, 9));
}

TEST(GfxNullSurface, DrawsIntoTheDrawTarget) {
  TestPicture target(10, 10);
  Gfx_SetDrawTarget(&target.surface);
  const GfxPoint square[] = {{1, 1}, {4, 1}, {4, 4}, {1, 4}};
  EXPECT_EQ(Gfx_FillPolygon(nullptr, square, 4, 6), 1);
  EXPECT_EQ(Gfx_DrawLine(nullptr, 0, 8, 9, 8, 6), 1);
  EXPECT_EQ(Gfx_GetPixel(nullptr, 2, 2), 6);
  Gfx_ResetDrawTarget();
  Pixels want = Block(1, 1, 3, 3);
  want.merge(Block(0, 8, 9, 8));
  EXPECT_EQ(Changed(target, 0), want);
}

}  // namespace
