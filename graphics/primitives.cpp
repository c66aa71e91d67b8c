/*
 * Draws lines, outlines, rectangles, circles and filled or textured polygons into an 8-bit
 * surface, within its clip rectangle, whose right and bottom are inclusive. A shape locks the
 * surface first and draws nothing if the lock yields none. Shapes made of lines hold their lock
 * while the line functions lock again, so SurfaceLock has to nest. Lines are cut by Gfx_ClipLine
 * and rectangles by Gfx_ClipRect, while polygons pass through the Scan_ functions as rows, then
 * edges, then spans. Light, blend, shade and gray effects need a colour table from the palette
 * code and draw nothing without it.
 */
#include "graphics/primitives.h"

#include <algorithm>
#include <cstring>

#include "foundation/fixedmath.h"
#include "foundation/timers.h"
#include "graphics/blit.h"
#include "graphics/palette.h"
#include "graphics/scanedges.h"

namespace {

// y is widened before the multiplication so a large offset does not overflow 32 bits. There is no
// range check: callers clip y first.
uint8_t* Row(const Surface* s, int32_t y) { return s->pixels + ptrdiff_t(y) * s->pitch; }

ScanBounds ClipBounds(const Surface* s) { return {s->clipLeft, s->clipTop, s->clipRight, s->clipBottom}; }

// Sums of coordinates wrap in 32 bits, as the drawing always did.
int32_t Add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// The light and blend lines. The table line does not clip, and the one-pass clip can leave an
// end outside, so the ends are cut to the surface first, as the plain line does for itself.
int DrawTableLine(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int row, const uint8_t* table) {
  if (!table) return 0;
  SurfaceLock lock(surface);
  Surface* s = lock.get();
  if (!s) return 0;
  if (Gfx_ClipLine(s, &x0, &y0, &x1, &y1) && Blit_ClipLine(s, &x0, &y0, &x1, &y1))
    Blit_TableLine(s, x0, y0, x1, y1, row, table);
  // 1 means that the surface and the table were there; a line wholly outside the clip returns it
  // too.
  return 1;
}

// Angles count 65536 to a full turn.
GfxPoint CirclePoint(int32_t cx, int32_t cy, int32_t radius, int angle) {
  return {Add(cx, Math_CosMul(angle, radius)), Add(cy, Math_SinMul(angle, radius))};
}

}  // namespace

// Each step runs once, in this order, with the deltas of the ends as given.
int Gfx_ClipLine(const Surface* surface, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
  const int32_t left = surface->clipLeft, top = surface->clipTop, right = surface->clipRight,
                bottom = surface->clipBottom;
  // 64 bits, because two 32-bit coordinates can lie up to 2^32 - 1 apart.
  const int64_t dx = int64_t(*x1) - *x0, dy = int64_t(*y1) - *y0;
  // A start left of the clip whose end is no further right cannot enter it. Otherwise the start
  // slides along the line to the border: with left 0, (-10,0)-(10,20) becomes (0,10)-(10,20).
  if (*x0 < left) {
    if (*x1 <= *x0) return 0;
    Blit_MoveLineEnd(x0, y0, left, dx, dy);
  }
  // For the top and bottom borders the coordinates and deltas are passed swapped, y first, so the
  // same helper moves along the other axis.
  if (*y0 < top) {
    if (*y1 <= *y0) return 0;
    Blit_MoveLineEnd(y0, x0, top, dy, dx);
  }
  if (*x0 > right) {
    if (*x1 >= *x0) return 0;
    Blit_MoveLineEnd(x0, y0, right, dx, dy);
  }
  if (*y0 > bottom) {
    if (*y1 >= *y0) return 0;
    Blit_MoveLineEnd(y0, x0, bottom, dy, dx);
  }
  // The end is tested against the start as already moved, so the four checks on the start have to
  // come first.
  if (*x1 < left) {
    if (*x1 >= *x0) return 0;
    Blit_MoveLineEnd(x1, y1, left, dx, dy);
  }
  if (*y1 < top) {
    if (*y1 >= *y0) return 0;
    Blit_MoveLineEnd(y1, x1, top, dy, dx);
  }
  if (*x1 > right) {
    if (*x1 <= *x0) return 0;
    Blit_MoveLineEnd(x1, y1, right, dx, dy);
  }
  if (*y1 > bottom) {
    if (*y1 <= *y0) return 0;
    Blit_MoveLineEnd(y1, x1, bottom, dy, dx);
  }
  // 1 does not promise that both ends are inside. With a clip of 0 to 10 both ways,
  // (20,13)-(-20,9) passes below the corner, yet both ends finish at (-10,10), because the left
  // border is not checked again for the start.
  return 1;
}

int Gfx_DrawLine(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour) {
  SurfaceLock lock(surface);
  Surface* s = lock.get();
  if (!s) return 0;
  if (Gfx_ClipLine(s, &x0, &y0, &x1, &y1)) Blit_Line(s, x0, y0, x1, y1, colour);
  return 1;
}

int Gfx_DrawLightLine(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int row) {
  return DrawTableLine(surface, x0, y0, x1, y1, row, Gfx_GetColourTable(kLightTable));
}

int Gfx_DrawBlendLine(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour) {
  // The colour doubles as the row number: in a table from Gfx_BuildAlphaTable, row a holds the
  // mixes of colour a with all 256 colours.
  return DrawTableLine(surface, x0, y0, x1, y1, colour, Gfx_GetColourTable(kAlphaTable));
}

int Gfx_PutPixel(Surface* surface, int32_t x, int32_t y, uint8_t colour) {
  // A line with equal ends. Outside the clip, the first failing test finds both ends equal and
  // returns before any move with zero deltas.
  return Gfx_DrawLine(surface, x, y, x, y, colour);
}

uint8_t Gfx_GetPixel(Surface* surface, int32_t x, int32_t y) {
  SurfaceLock lock(surface);
  const Surface* s = lock.get();
  // Tested against the surface size, not the clip rectangle. The 0 returned outside or without a
  // surface looks the same as a pixel of colour 0.
  if (!s || x < 0 || y < 0 || x >= s->width || y >= s->height) return 0;
  return Row(s, y)[x];
}

int Gfx_DrawPolyline(Surface* surface, const GfxPoint* points, int count, uint8_t colour) {
  SurfaceLock lock(surface);
  Surface* s = lock.get();
  if (!s) return 0;
  // The line stays open, and fewer than two points draw nothing but still return 1.
  for (int i = 1; i < count; ++i) Gfx_DrawLine(s, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, colour);
  return 1;
}

int Gfx_DrawPolylines(Surface* surface, const GfxPoint* points, const int* counts, int listCount, uint8_t colour) {
  SurfaceLock lock(surface);
  Surface* s = lock.get();
  if (!s) return 0;
  for (int i = 0, at = 0; i < listCount; ++i) {
    // The lists lie back to back in points, and a negative count is taken as 0 so that the offset
    // never moves backwards: counts 3, -1, 2 start at points 0, 3 and 3.
    const int count = std::max(counts[i], 0);
    Gfx_DrawPolyline(s, points + at, count, colour);
    at += count;
  }
  return 1;
}

int Gfx_DrawPolygonOutline(Surface* surface, const GfxVertex* vertices, int count, uint8_t colour) {
  SurfaceLock lock(surface);
  Surface* s = lock.get();
  if (!s) return 0;
  for (int i = 0; i < count; ++i) {
    const GfxVertex& a = vertices[i];
    // The remainder joins the last vertex to the first: three vertices give edges 0-1, 1-2 and
    // 2-0.
    const GfxVertex& b = vertices[(i + 1) % count];
    Gfx_DrawLine(s, a.x, a.y, b.x, b.y, colour);
  }
  return 1;
}

void Gfx_DrawRect(Surface* surface, const GfxRect* r, uint8_t colour) {
  SurfaceLock lock(surface);
  Surface* s = lock.get();
  if (!s) return;
  Gfx_DrawLine(s, r->left, r->top, r->right, r->top, colour);
  Gfx_DrawLine(s, r->right, r->top, r->right, r->bottom, colour);
  Gfx_DrawLine(s, r->right, r->bottom, r->left, r->bottom, colour);
  Gfx_DrawLine(s, r->left, r->bottom, r->left, r->top, colour);
}

void Gfx_DrawLightRect(Surface* surface, const GfxRect* r, int row) {
  SurfaceLock lock(surface);
  Surface* s = lock.get();
  if (!s) return;
  Gfx_DrawLightLine(s, r->left, r->top, r->right, r->top, row);
  Gfx_DrawLightLine(s, r->right, r->top, r->right, r->bottom, row);
  Gfx_DrawLightLine(s, r->right, r->bottom, r->left, r->bottom, row);
  Gfx_DrawLightLine(s, r->left, r->bottom, r->left, r->top, row);
}

// Trims r in place, and after a 0 it may be inverted and must not be drawn. Against a right border
// of 639, columns 600 to 700 become 600 to 639, which is 40 columns as both ends count.
int Gfx_ClipRect(const Surface* surface, GfxRect* r) {
  r->left = std::max(r->left, surface->clipLeft);
  r->top = std::max(r->top, surface->clipTop);
  r->right = std::min(r->right, surface->clipRight);
  r->bottom = std::min(r->bottom, surface->clipBottom);
  return r->left <= r->right && r->top <= r->bottom;
}

int Gfx_FillRect(Surface* surface, const GfxRect* rect, uint8_t colour) {
  SurfaceLock lock(surface);
  Surface* s = lock.get();
  // Clipped as a copy, so the caller's rectangle keeps its values.
  GfxRect r = *rect;
  if (!s || !Gfx_ClipRect(s, &r)) return 0;
  Blit_FillRect(s, &r, colour);
  return 1;
}

int Gfx_ShadeRect(Surface* surface, const GfxRect* rect, int level) {
  SurfaceLock lock(surface);
  Surface* s = lock.get();
  if (!s) return 0;
  // A null rectangle means the whole screen. Its right and bottom are one too far for inclusive
  // edges and rely on the clip below.
  GfxRect r = rect ? *rect : GfxRect{0, 0, Env_GetScreenWidth(), Env_GetScreenHeight()};
  // Comes before the table check, so a rectangle outside the clip succeeds even when the table is
  // missing.
  if (!Gfx_ClipRect(s, &r)) return 1;
  const uint8_t* table = Gfx_GetColourTable(level < 0 ? kShadeTable : kLightTable);
  if (!table) return 0;
  // Negative levels count back from row 32: -1 is row 31, while -32 and anything lower are row 0.
  // Other levels are the light row itself, capped at the last; as built by Gfx_BuildLightTable,
  // level 15 scales channels by 45 / 30 = 1.5.
  const int row = level < 0 ? std::max(level, -32) + 32 : std::min(level, kTableRows - 1);
  Blit_RemapBlock(Row(s, r.top) + r.left, s->pitch, r.right - r.left + 1, r.bottom - r.top + 1, table + row * 256);
  return 1;
}

void Gfx_GrayRect(Surface* surface, const GfxRect* rect) {
  const uint8_t* gray = Gfx_GetColourTable(kGrayTable);
  if (!gray) return;
  SurfaceLock lock(surface);
  Surface* s = lock.get();
  GfxRect r = *rect;
  if (!s || !Gfx_ClipRect(s, &r)) return;
  Blit_RemapBlock(Row(s, r.top) + r.left, s->pitch, r.right - r.left + 1, r.bottom - r.top + 1, gray);
}

int Gfx_StippleRect(Surface* surface, const GfxRect* rect, int parity) {
  SurfaceLock lock(surface);
  Surface* s = lock.get();
  GfxRect r = *rect;
  if (!s || !Gfx_ClipRect(s, &r)) return 0;
  for (int32_t y = r.top; y <= r.bottom; ++y) {
    uint8_t* row = Row(s, y);
    // Clears the pixels where x + y + parity is even, so the pattern is fixed to the surface and
    // neighbouring rectangles line up. With left 5, y 2 and parity 0 the sum 7 is odd, so the row
    // starts at 6. Unsigned sums keep the parity right for negative values and on wrapping.
    const int32_t first = r.left + int32_t((uint32_t(r.left) + uint32_t(y) + uint32_t(parity)) & 1);
    for (int32_t x = first; x <= r.right; x += 2) row[x] = 0;
  }
  return 1;
}

void Gfx_DrawCircle(Surface* surface, int32_t cx, int32_t cy, int32_t radius, uint8_t colour) {
  SurfaceLock lock(surface);
  Surface* s = lock.get();
  if (!s) return;
  GfxPoint from = CirclePoint(cx, cy, radius, 0);
  // 32 chords of 2048 angle units make 65536, so the last one ends at the full turn.
  for (int k = 1; k <= 32; ++k) {
    const GfxPoint to = CirclePoint(cx, cy, radius, 2048 * k);
    Gfx_DrawLine(s, from.x, from.y, to.x, to.y, colour);
    from = to;
  }
}

// More than 65,536 segments would give a step of 0; a turn has no finer angle than 1.
void Gfx_DrawDashedCircle(Surface* surface, int32_t cx, int32_t cy, int32_t radius, uint8_t colour, int n, int phase) {
  if (n < 1) return;
  // Rounded down, so the last segment can end short of the full turn: n = 10 gives steps of 6553
  // and stops at 65530.
  const int step = 65536 / std::min(n, 65536);
  SurfaceLock lock(surface);
  Surface* s = lock.get();
  if (!s) return;
  GfxPoint from{Add(cx, radius), cy};
  for (int k = 1; k * step <= 65536; ++k) {
    const GfxPoint to = CirclePoint(cx, cy, radius, k * step);
    // Draws every second segment. Phase 0 draws the second, fourth and so on; adding 1 to phase
    // swaps dashes and gaps.
    if ((uint32_t(phase) + uint32_t(k - 1)) & 1) Gfx_DrawLine(s, from.x, from.y, to.x, to.y, colour);
    from = to;
  }
}

int Gfx_FillPolygon(Surface* surface, const GfxPoint* points, int count, uint8_t colour) {
  SurfaceLock lock(surface);
  Surface* s = lock.get();
  if (!s || !points) return 0;
  const auto get = [points](int i) { return ScanVertex<0>{points[i].x, points[i].y, {}}; };
  const ScanBounds bounds = ClipBounds(s);
  ScanRows rows;
  // The rows have to be known first, as they give the size of the table that Scan_Edges fills and
  // Scan_DrawRows reads.
  if (!Scan_Rows<0>(count, get, bounds, &rows)) return 0;
  ScanRow<0>* table = Scan_Table<0>(rows.bottom - rows.top);
  Scan_Edges<0>(count, get, rows, table);
  Scan_DrawRows<0>(rows, table, bounds.left, bounds.right, [s, colour](int32_t y, const ScanSpan<0>& span) {
    std::memset(Row(s, y) + span.x, colour, size_t(span.count));
  });
  return 1;
}

// Tests the side of each edge, so the polygon must be convex and run counterclockwise on screen,
// with y downwards. For (0,0), (0,10), (10,10), (10,0) the point (5,5) is inside; the same corners
// in reverse order give 0. A point on an edge counts as outside, and a repeated neighbouring
// corner makes the result 0.
int Gfx_PointInPolygon(const GfxPoint* points, int count, int32_t x, int32_t y) {
  if (!points || count < 3) return 0;
  for (int i = 0; i < count; ++i) {
    const GfxPoint& a = points[i];
    const GfxPoint& b = points[(i + 1) % count];
    // Coordinate differences need 33 bits, so their product can exceed 64.
    const __int128 across = __int128(int64_t(y) - a.y) * (int64_t(b.x) - a.x);
    const __int128 along = __int128(int64_t(b.y) - a.y) * (int64_t(x) - a.x);
    if (across >= along) return 0;
  }
  return 1;
}

bool Gfx_TextureCorners(const AnmFrame* texture, const GfxTexCorner* given, GfxTexCorner out[4]) {
  // Ruling out an empty texture also keeps maxU and maxV from being -1, which would give
  // std::clamp an invalid range. On false, out is left unwritten.
  if (!texture || !texture->pixels || texture->compressed || texture->subFrameCount || !texture->width ||
      !texture->height)
    return false;
  const int32_t maxU = texture->width - 1, maxV = texture->height - 1;
  // In the order top left, top right, bottom right, bottom left, which the points of a quad have
  // to match.
  const GfxTexCorner own[4] = {{0, 0}, {maxU, 0}, {maxU, maxV}, {0, maxV}};
  for (int i = 0; i < 4; ++i)
    out[i] = given ? GfxTexCorner{std::clamp(given[i].u, 0, maxU), std::clamp(given[i].v, 0, maxV)} : own[i];
  return true;
}

// u and v stay inside the texture: every value is interpolated between corners that are.
void Gfx_DrawTexturedSpan(uint8_t* d, const AnmFrame* texture, int32_t count, int64_t u, int64_t v, int64_t du,
                          int64_t dv) {
  const int32_t w = texture->width, h = texture->height;
  const uint8_t* t = texture->pixels;
  if (h <= INT16_MAX) {  // 16.16 texel positions then fit the spans' 32 bits
    switch (w) {
      case 16: return Blit_TexSpan16(d, t, h, count, int32_t(u), int32_t(v), int32_t(du), int32_t(dv));
      case 32: return Blit_TexSpan32(d, t, h, count, int32_t(u), int32_t(v), int32_t(du), int32_t(dv));
      case 64: return Blit_TexSpan64(d, t, h, count, int32_t(u), int32_t(v), int32_t(du), int32_t(dv));
      case 128: return Blit_TexSpan128(d, t, h, count, int32_t(u), int32_t(v), int32_t(du), int32_t(dv));
      default: break;
    }
  }
  // Handles the other widths and taller textures, with 64-bit positions. For w = 100, u = 163840
  // (2.5) and v = 196608 (3.0) read texel 3 * 100 + 2 = 302.
  for (int32_t i = 0; i < count; ++i, u += du, v += dv) d[i] = t[(v >> 16) * w + (u >> 16)];
}

void Gfx_DrawTexturedQuad(Surface* surface, const AnmFrame* texture, const GfxPoint points[4],
                          const GfxTexCorner* corners) {
  GfxTexCorner c[4];
  if (!points || !Gfx_TextureCorners(texture, corners, c)) return;
  SurfaceLock lock(surface);
  Surface* s = lock.get();
  if (!s) return;
  // Corner i belongs to point i, and u and v travel as the two values that the scan interpolates
  // along the edges and across each row.
  const auto get = [points, &c](int i) { return ScanVertex<2>{points[i].x, points[i].y, {{c[i].u, c[i].v}}}; };
  const ScanBounds bounds = ClipBounds(s);
  ScanRows rows;
  if (!Scan_Rows<2>(4, get, bounds, &rows)) return;
  ScanRow<2>* table = Scan_Table<2>(rows.bottom - rows.top);
  Scan_Edges<2>(4, get, rows, table);
  Scan_DrawRows<2>(rows, table, bounds.left, bounds.right, [s, texture](int32_t y, const ScanSpan<2>& span) {
    Gfx_DrawTexturedSpan(Row(s, y) + span.x, texture, span.count, span.values.v[0], span.values.v[1], span.step.v[0],
                         span.step.v[1]);
  });
}
