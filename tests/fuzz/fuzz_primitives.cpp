// Random lines, rectangles, circles, polygons and quads with extreme coordinates, drawn onto a
// guard-banded surface with a random clip rectangle and into guard-banded frames with and
// without a depth plane: every drawing must stay inside its target.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/depthpoly.h"
#include "graphics/primitives.h"
#include "tests/support/depth_frame.h"
#include "tests/support/palette_fixture.h"
#include "tests/support/pixels.h"

namespace {

// Reads the input as a stream of choices; past its end every read gives 0.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool more() const { return p_ < end_; }
  uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
  int32_t word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(byte()) << (8 * i);
    return int32_t(v);
  }
  // Mostly near the targets, sometimes at the ends of the 32-bit range or anywhere.
  int32_t coordinate() {
    static const int32_t extremes[] = {INT32_MIN, INT32_MIN + 1, -65536, -32769, 32768, 65535, INT32_MAX - 1, INT32_MAX};
    const uint8_t kind = byte();
    if (kind < 160) return int32_t(byte()) - 100;
    if (kind < 220) return extremes[byte() % 8];
    return word();
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

void Check(bool intact) {
  if (!intact) std::abort();
}

std::vector<GfxPoint> Points(Input& in, int count) {
  std::vector<GfxPoint> points(static_cast<size_t>(count));
  for (GfxPoint& p : points) p = {in.coordinate(), in.coordinate()};
  return points;
}

std::vector<GfxVertex> Vertices(Input& in, int count) {
  std::vector<GfxVertex> v(static_cast<size_t>(count));
  for (GfxVertex& p : v) p = {in.coordinate(), in.coordinate(), in.coordinate()};
  return v;
}

std::vector<GfxShadedVertex> ShadedVertices(Input& in) {
  std::vector<GfxShadedVertex> v(4);
  for (GfxShadedVertex& p : v) p = {in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate()};
  return v;
}

// Null, or four corners that may lie far outside the texture.
const GfxTexCorner* Corners(Input& in, GfxTexCorner out[4]) {
  if (in.byte() & 1) return nullptr;
  for (int i = 0; i < 4; ++i) out[i] = {in.coordinate(), in.coordinate()};
  return out;
}

GfxRect Rect(Input& in) { return {in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate()}; }

void DrawOnSurface(Input& in, uint8_t op, Surface* s, const AnmFrame* texture) {
  const uint8_t colour = in.byte();
  switch (op % 17) {
    case 0: Gfx_DrawLine(s, in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate(), colour); break;
    case 1: Gfx_DrawLightLine(s, in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate(), colour % 32); break;
    case 2: Gfx_DrawBlendLine(s, in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate(), colour); break;
    case 3:
      Gfx_PutPixel(s, in.coordinate(), in.coordinate(), colour);
      Gfx_GetPixel(s, in.coordinate(), in.coordinate());
      break;
    case 4: {
      const auto points = Points(in, in.byte() % 7);
      const int counts[] = {int(points.size()) / 2, int(points.size()) - int(points.size()) / 2};
      Gfx_DrawPolylines(s, points.data(), counts, 2, colour);
      break;
    }
    case 5: {
      const auto v = Vertices(in, 1 + in.byte() % 6);
      Gfx_DrawPolygonOutline(s, v.data(), int(v.size()), colour);
      break;
    }
    case 6: {
      const GfxRect r = Rect(in);
      Gfx_DrawRect(s, &r, colour);
      Gfx_DrawLightRect(s, &r, colour % 32);
      break;
    }
    case 7: {
      const GfxRect r = Rect(in);
      Gfx_FillRect(s, &r, colour);
      break;
    }
    case 8: {
      const GfxRect r = Rect(in);
      Gfx_ShadeRect(s, (colour & 1) ? &r : nullptr, in.coordinate());
      break;
    }
    case 9: {
      const GfxRect r = Rect(in);
      Gfx_GrayRect(s, &r);
      Gfx_StippleRect(s, &r, in.coordinate());
      break;
    }
    case 10: Gfx_DrawCircle(s, in.coordinate(), in.coordinate(), in.coordinate(), colour); break;
    case 11: {
      const int32_t cx = in.coordinate(), cy = in.coordinate(), r = in.coordinate();
      // Segment counts up to a few hundred, or anything (a huge count is held to one a step).
      const int n = in.byte() < 200 ? int(in.byte()) - 10 : in.word();
      Gfx_DrawDashedCircle(s, cx, cy, r, colour, n, in.coordinate());
      break;
    }
    case 12: {
      const auto points = Points(in, in.byte() % 9);
      Gfx_FillPolygon(s, points.data(), int(points.size()), colour);
      Gfx_PointInPolygon(points.data(), int(points.size()), in.coordinate(), in.coordinate());
      break;
    }
    default: {
      const auto points = Points(in, 4);
      GfxTexCorner corners[4];
      Gfx_DrawTexturedQuad(s, texture, points.data(), Corners(in, corners));
      break;
    }
  }
}

void DrawIntoFrame(Input& in, uint8_t op, AnmFrame* target, const AnmFrame* texture) {
  const uint8_t colour = in.byte();
  GfxTexCorner corners[4];
  switch (op % 5) {
    case 0: {
      const auto v = Vertices(in, 1 + in.byte() % 8);
      Gfx_FillPolygonDepth(target, v.data(), int(v.size()), colour);
      break;
    }
    case 1: {
      const auto v = ShadedVertices(in);
      Gfx_FillPolygonShaded(target, v.data(), 4, colour);
      break;
    }
    case 2: {
      const auto v = Vertices(in, 1 + in.byte() % 8);
      Gfx_OutlinePolygonDepth(target, v.data(), int(v.size()), colour);
      break;
    }
    case 3: {
      const auto v = Vertices(in, 4);
      Gfx_DrawTexturedQuadDepth(target, texture, v.data(), Corners(in, corners));
      break;
    }
    default: {
      const auto v = ShadedVertices(in);
      Gfx_DrawTexturedQuadShaded(target, texture, v.data(), Corners(in, corners));
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool tables = (InstallArithmeticTables(), true);
  (void)tables;
  Input in(data, size);
  GuardedPicture picture(40, 30, 24, 1);
  // A clip rectangle inside the surface, possibly empty or a single pixel.
  const int left = in.byte() % 40, top = in.byte() % 30;
  Gfx_SetClipRect(&picture.surface, left, top, left + in.byte() % (40 - left), top + in.byte() % (30 - top));
  DepthFrame depth(32, 24, true, 2, 50), flat(32, 24, false, 2);
  DepthFrame texture16(16, 16, false, 3), texture20(20, 12, false, 4);
  for (int step = 0; step < 64 && in.more(); ++step) {
    const uint8_t op = in.byte();
    const AnmFrame* texture = (op & 0x80) ? &texture16.frame : &texture20.frame;
    if (op & 0x40) {
      DrawIntoFrame(in, op, (op & 0x20) ? &depth.frame : &flat.frame, texture);
    } else {
      DrawOnSurface(in, op, &picture.surface, texture);
    }
  }
  // A stray write stays in the guards, so one look at the end finds it.
  Check(picture.GuardsIntact() && depth.GuardsIntact() && flat.GuardsIntact() && texture16.GuardsIntact() &&
        texture20.GuardsIntact());
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  // Clip bytes, then operations whose coordinates are mostly small, one of each kind.
  std::vector<uint8_t> all = {3, 2, 30, 20};
  for (int op = 0; op < 128; ++op) {
    all.push_back(uint8_t(op < 64 ? op : 0x40 + op));
    for (int i = 0; i < 40; ++i) all.push_back(uint8_t(i % 3 == 0 ? 100 : 37 * i + op));
  }
  seeds->push_back(all);
  // Extreme coordinates everywhere.
  std::vector<uint8_t> extreme = {0, 0, 39, 29};
  for (int op = 0; op < 64; ++op) {
    extreme.push_back(uint8_t(op * 5));
    for (int i = 0; i < 40; ++i) extreme.push_back(uint8_t(i % 2 ? 200 + i % 8 : 210));
  }
  seeds->push_back(extreme);
  return seeds->size();
}
