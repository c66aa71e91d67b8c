// The object renderer's rasteriser: flat, shaded and outline polygons and textured (optionally
// shaded) quadrilaterals written straight into a frame's pixels, each pixel tested against the
// depth byte of the frame's second plane. A larger depth is nearer and an equal depth
// overwrites; a frame without a second plane is drawn without a test. Drawing clips to the
// frame's own bounds (no surface, no lock).
#pragma once
#include <cstdint>

#include "graphics/anm.h"
#include "graphics/primitives.h"

// shade selects a SHADE TABLE row; z and shade are integers, stepped in 16.16 along the edges.
struct GfxShadedVertex {
  int32_t x, y, z, shade;
};

// 0 when nothing of the polygon lies in the frame.
int Gfx_FillPolygonDepth(AnmFrame* target, const GfxVertex* vertices, int count, uint8_t colour);
// Each pixel is SHADE TABLE[row * 256 + colour], the row (shade >> 16) kept to 0..31; 0 when the
// table is absent.
int Gfx_FillPolygonShaded(AnmFrame* target, const GfxShadedVertex* vertices, int count, uint8_t colour);
// Only the two end pixels of each row's span, each tested with its own depth.
int Gfx_OutlinePolygonDepth(AnmFrame* target, const GfxVertex* vertices, int count, uint8_t colour);
// Null corners mean the texture's own corners matched to the vertices in order; corners are
// kept inside the texture.
void Gfx_DrawTexturedQuadDepth(AnmFrame* target, const AnmFrame* texture, const GfxVertex vertices[4],
                               const GfxTexCorner* corners);
// Shaded through the SHADE TABLE when the frame has a depth plane, plain texels without one.
void Gfx_DrawTexturedQuadShaded(AnmFrame* target, const AnmFrame* texture, const GfxShadedVertex vertices[4],
                                const GfxTexCorner* corners);
