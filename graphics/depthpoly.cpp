#include "graphics/depthpoly.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "graphics/blit.h"
#include "graphics/palette.h"
#include "graphics/scanedges.h"

namespace {

bool Drawable(const AnmFrame* f) {
  return f && f->pixels && !f->compressed && !f->subFrameCount && f->width && f->height;
}

// Written when the depth byte (z >> 16, cut to a byte) is at least the stored one, which it
// then replaces. Depths wrap at 256 as the renderer's model heights expect.
inline bool DepthPass(uint8_t* depth, int64_t z) {
  const uint8_t d = uint8_t(z >> 16);
  if (d < *depth) return false;
  *depth = d;
  return true;
}

// Shades come from model data: rows outside the table are held to its first or last row.
inline const uint8_t* ShadeRow(const uint8_t* table, int64_t shade) {
  return table + std::clamp<int64_t>(shade >> 16, 0, kTableRows - 1) * 256;
}

// Rows [0, H - 1) and columns [0, W - 1): the frame's last row and column are never drawn.
// draw(offset of the span's first pixel, span) for each row.
template <int N, class Get, class Draw>
int FillFrame(AnmFrame* target, int count, Get get, Draw draw) {
  const ScanBounds bounds{0, 0, target->width - 1, target->height - 1};
  ScanRows rows;
  if (!Scan_Rows<N>(count, get, bounds, &rows)) return 0;
  ScanRow<N>* table = Scan_Table<N>(rows.bottom - rows.top);
  Scan_Edges<N>(count, get, rows, table);
  const size_t width = target->width;
  Scan_DrawRows<N>(rows, table, bounds.left, bounds.right, [width, &draw](int32_t y, const ScanSpan<N>& span) {
    draw(size_t(y) * width + size_t(span.x), span);
  });
  return 1;
}

// The span's pixels in order with the depth test. The values are the depth, then the shade
// (when N is 2 or 4), then the texture position u, v (when N is 3 or 4); colour(shade, u, v)
// gives the pixel. The values are held in locals so that the loop keeps them in registers.
template <int N, class Colour>
inline void DepthSpan(uint8_t* pixels, uint8_t* plane, const ScanSpan<N>& span, Colour colour) {
  constexpr int kShade = N == 2 || N == 4 ? 1 : -1, kU = N >= 3 ? N - 2 : -1, kV = N >= 3 ? N - 1 : -1;
  const auto start = [&span](int k) { return k < 0 ? 0 : span.values.v[k]; };
  const auto step = [&span](int k) { return k < 0 ? 0 : span.step.v[k]; };
  int64_t z = start(0), s = start(kShade), u = start(kU), v = start(kV);
  const int64_t dz = step(0), ds = step(kShade), du = step(kU), dv = step(kV);
  for (int32_t i = 0, n = span.count; i < n; ++i, z += dz, s += ds, u += du, v += dv) {
    const uint8_t d = uint8_t(z >> 16), old = plane[i], c = colour(s, u, v);
    const bool pass = d >= old;
    plane[i] = pass ? d : old;
    pixels[i] = pass ? c : pixels[i];
  }
}

// The texels by value: byte stores into the frame could otherwise alias the record's fields,
// which would then be read again for every pixel.
struct Texels {
  const uint8_t* pixels;
  int64_t width;
  explicit Texels(const AnmFrame* texture) : pixels(texture->pixels), width(texture->width) {}
  uint8_t operator()(int64_t u, int64_t v) const { return pixels[(v >> 16) * width + (u >> 16)]; }
};

// An outline's end pixel; ends outside the frame are left out.
void PlotEnd(AnmFrame* f, int32_t y, const ScanEnd<1>& end, uint8_t colour) {
  if (end.x < 0 || end.x >= f->width) return;
  const size_t at = size_t(y) * f->width + size_t(end.x);
  if (!f->plane || DepthPass(f->plane + at, end.values.v[0])) f->pixels[at] = colour;
}

}  // namespace

int Gfx_FillPolygonDepth(AnmFrame* target, const GfxVertex* vertices, int count, uint8_t colour) {
  if (!Drawable(target) || !vertices) return 0;
  const auto get = [vertices](int i) {
    const GfxVertex& p = vertices[i];
    return ScanVertex<1>{p.x, p.y, {{p.z}}};
  };
  uint8_t* pixels = target->pixels;
  uint8_t* plane = target->plane;
  if (!plane)
    return FillFrame<1>(target, count, get, [pixels, colour](size_t at, const ScanSpan<1>& span) {
      std::memset(pixels + at, colour, size_t(span.count));
    });
  return FillFrame<1>(target, count, get, [pixels, plane, colour](size_t at, const ScanSpan<1>& span) {
    DepthSpan<1>(pixels + at, plane + at, span, [colour](int64_t, int64_t, int64_t) { return colour; });
  });
}

int Gfx_FillPolygonShaded(AnmFrame* target, const GfxShadedVertex* vertices, int count, uint8_t colour) {
  const uint8_t* shade = Gfx_GetColourTable(kShadeTable);
  if (!Drawable(target) || !vertices || !shade) return 0;
  const auto get = [vertices](int i) {
    const GfxShadedVertex& p = vertices[i];
    return ScanVertex<2>{p.x, p.y, {{p.z, p.shade}}};
  };
  uint8_t* pixels = target->pixels;
  uint8_t* plane = target->plane;
  const auto shaded = [shade, colour](int64_t s, int64_t, int64_t) { return ShadeRow(shade, s)[colour]; };
  return FillFrame<2>(target, count, get, [pixels, plane, shaded](size_t at, const ScanSpan<2>& span) {
    if (plane) return DepthSpan<2>(pixels + at, plane + at, span, shaded);
    int64_t s = span.values.v[1];
    for (int32_t i = 0; i < span.count; ++i, s += span.step.v[1]) pixels[at + i] = shaded(s, 0, 0);
  });
}

// Model data can place an outline anywhere, so its rows and end pixels are kept to the frame;
// inside the frame it draws what it always did, the frame's last row and column included.
int Gfx_OutlinePolygonDepth(AnmFrame* target, const GfxVertex* vertices, int count, uint8_t colour) {
  if (!Drawable(target) || !vertices) return 0;
  const auto get = [vertices](int i) {
    const GfxVertex& p = vertices[i];
    return ScanVertex<1>{p.x, p.y, {{p.z}}};
  };
  ScanRows rows;
  if (!Scan_Rows<1>(count, get, ScanBounds{INT32_MIN, 0, INT32_MAX, target->height}, &rows)) return 0;
  ScanRow<1>* table = Scan_Table<1>(rows.bottom - rows.top);
  Scan_Edges<1>(count, get, rows, table);
  for (int32_t y = rows.top; y < rows.bottom; ++y) {
    const ScanRow<1>& row = table[y - rows.top];
    if (row.end.x <= row.start.x) continue;
    PlotEnd(target, y, row.start, colour);
    PlotEnd(target, y, row.end, colour);
  }
  return 1;
}

void Gfx_DrawTexturedQuadDepth(AnmFrame* target, const AnmFrame* texture, const GfxVertex vertices[4],
                               const GfxTexCorner* corners) {
  GfxTexCorner c[4];
  if (!Drawable(target) || !vertices || !Gfx_TextureCorners(texture, corners, c)) return;
  const auto get = [vertices, &c](int i) {
    const GfxVertex& p = vertices[i];
    return ScanVertex<3>{p.x, p.y, {{p.z, c[i].u, c[i].v}}};
  };
  uint8_t* pixels = target->pixels;
  uint8_t* plane = target->plane;
  FillFrame<3>(target, 4, get, [pixels, plane, texture](size_t at, const ScanSpan<3>& span) {
    if (!plane)
      return Gfx_DrawTexturedSpan(pixels + at, texture, span.count, span.values.v[1], span.values.v[2],
                                  span.step.v[1], span.step.v[2]);
    DepthSpan<3>(pixels + at, plane + at, span,
                 [texels = Texels(texture)](int64_t, int64_t u, int64_t v) { return texels(u, v); });
  });
}

void Gfx_DrawTexturedQuadShaded(AnmFrame* target, const AnmFrame* texture, const GfxShadedVertex vertices[4],
                                const GfxTexCorner* corners) {
  GfxTexCorner c[4];
  if (!Drawable(target) || !vertices || !Gfx_TextureCorners(texture, corners, c)) return;
  const uint8_t* shade = Gfx_GetColourTable(kShadeTable);
  uint8_t* pixels = target->pixels;
  uint8_t* plane = target->plane;
  if (plane && !shade) return;
  const auto get = [vertices, &c](int i) {
    const GfxShadedVertex& p = vertices[i];
    return ScanVertex<4>{p.x, p.y, {{p.z, p.shade, c[i].u, c[i].v}}};
  };
  FillFrame<4>(target, 4, get, [pixels, plane, texture, shade](size_t at, const ScanSpan<4>& span) {
    if (!plane)
      return Gfx_DrawTexturedSpan(pixels + at, texture, span.count, span.values.v[2], span.values.v[3],
                                  span.step.v[2], span.step.v[3]);
    DepthSpan<4>(pixels + at, plane + at, span, [texels = Texels(texture), shade](int64_t s, int64_t u, int64_t v) {
      return ShadeRow(shade, s)[texels(u, v)];
    });
  });
}
