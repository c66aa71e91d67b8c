// Vector drawing on a surface: clipped lines in a colour, through a light row or blended,
// points, polylines and outlines, rectangle outlines, fills and in-place effects (shade, grey,
// black checkerboard), circles and dashed circles, the flat polygon fill, the point-in-polygon
// test and texture-mapped quadrilaterals. Everything clips to the surface's clip rectangle; a
// null surface means the back buffer, locked for the call.
#pragma once
#include <cstdint>

#include "graphics/anm.h"
#include "graphics/surface.h"

// A polygon vertex of the object renderer; z is not used by the surface operations.
struct GfxVertex {
  int32_t x, y, z;
};
// A texture position in texels.
struct GfxTexCorner {
  int32_t u, v;
};

// One pass over the clip edges, moving one end onto one edge per step; an end can be left
// outside another edge. 0 when the line is seen to miss the clip rectangle.
int Gfx_ClipLine(const Surface* surface, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1);
int Gfx_DrawLine(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour);
// Each pixel d becomes LIGHT TABLE[row * 256 + d]; 0 when the table is absent.
int Gfx_DrawLightLine(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int row);
// Each pixel d becomes ALPHA TABLE[colour * 256 + d]; 0 when the table is absent.
int Gfx_DrawBlendLine(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour);
int Gfx_PutPixel(Surface* surface, int32_t x, int32_t y, uint8_t colour);
// A point outside the surface reads as 0.
uint8_t Gfx_GetPixel(Surface* surface, int32_t x, int32_t y);

int Gfx_DrawPolyline(Surface* surface, const GfxPoint* points, int count, uint8_t colour);
// listCount polylines whose points follow each other in one array; list i has counts[i] points.
int Gfx_DrawPolylines(Surface* surface, const GfxPoint* points, const int* counts, int listCount, uint8_t colour);
// Closed: the last vertex joins the first.
int Gfx_DrawPolygonOutline(Surface* surface, const GfxVertex* vertices, int count, uint8_t colour);

void Gfx_DrawRect(Surface* surface, const GfxRect* rect, uint8_t colour);
// The four sides as light lines: each corner belongs to two of them and is brightened twice.
void Gfx_DrawLightRect(Surface* surface, const GfxRect* rect, int row);
// Clips the rectangle in place; 0 when nothing of it is inside the clip rectangle.
int Gfx_ClipRect(const Surface* surface, GfxRect* rect);
int Gfx_FillRect(Surface* surface, const GfxRect* rect, uint8_t colour);
// level < 0 darkens through SHADE TABLE row level + 32 (at least row 0), level >= 0 brightens
// through LIGHT TABLE row min(level, 31). A null rectangle means the whole screen.
int Gfx_ShadeRect(Surface* surface, const GfxRect* rect, int level);
void Gfx_GrayRect(Surface* surface, const GfxRect* rect);
// Sets every pixel (X, Y) of the area with X + Y + parity even to colour 0.
int Gfx_StippleRect(Surface* surface, const GfxRect* rect, int parity);

// 32 lines through the points at angles 2048 k of the 16-bit turn.
void Gfx_DrawCircle(Surface* surface, int32_t cx, int32_t cy, int32_t radius, uint8_t colour);
// n segments, every other one drawn (those with phase + k - 1 odd); n < 1 draws nothing.
void Gfx_DrawDashedCircle(Surface* surface, int32_t cx, int32_t cy, int32_t radius, uint8_t colour, int n, int phase);

// Flat fill of a clockwise polygon: rows [top, bottom), pixels [start, end) of each row.
int Gfx_FillPolygon(Surface* surface, const GfxPoint* points, int count, uint8_t colour);
// 1 when (x, y) lies strictly on the inner side of every edge of a convex polygon.
int Gfx_PointInPolygon(const GfxPoint* points, int count, int32_t x, int32_t y);
// A clockwise quadrilateral mapped with an uncompressed texture frame; null corners mean the
// texture's own corners matched to the points in order. Corners are kept inside the texture.
void Gfx_DrawTexturedQuad(Surface* surface, const AnmFrame* texture, const GfxPoint points[4],
                          const GfxTexCorner* corners);
// count texels along a span, u and v in 16.16 texels, stepping by du and dv.
void Gfx_DrawTexturedSpan(uint8_t* destination, const AnmFrame* texture, int32_t count, int64_t u, int64_t v,
                          int64_t du, int64_t dv);

// Internal to the polygon fills of surfaces and frames: the texture's own corners, or the
// given ones kept inside the texture. False when the frame has no plain pixels to map.
bool Gfx_TextureCorners(const AnmFrame* texture, const GfxTexCorner* given, GfxTexCorner out[4]);
