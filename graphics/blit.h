// The innermost pixel loops of the graphics core. They lock nothing, allocate nothing and
// clip only where stated; callers clip to the clip rectangles and look up the tables.
// Surfaces are read for width, height, pitch and pixels only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "graphics/surface.h"

// First row of the light table that glow pixels index: a glow value v brightens by row v - 79.
constexpr int kGlowBase = 79;
constexpr int kTableRows = 32;

void Blit_CopySurface(Surface* destination, const Surface* source, int32_t x, int32_t y);
void Blit_CopySurfaceKeyed(Surface* destination, const Surface* source, int32_t x, int32_t y, uint8_t key);
void Blit_CopyRect(Surface* destination, const Surface* source, const GfxRect* sourceRect, const GfxPoint* point);
void Blit_CopyRectKeyed(Surface* destination, const Surface* source, const GfxRect* sourceRect,
                        const GfxPoint* point, uint8_t key);
void Blit_CopyTile32(Surface* destination, int32_t x, int32_t y, const uint8_t* tile);
// d = table[s * 256 + d] where s is not the key.
void Blit_BlendRectKeyed(Surface* destination, const Surface* source, const GfxRect* sourceRect,
                         const GfxPoint* point, uint8_t key, const uint8_t* table);
// d = table[d] under every source pixel that is not the key.
void Blit_RemapUnderRect(Surface* destination, const Surface* source, const GfxRect* sourceRect,
                         const GfxPoint* point, uint8_t key, const uint8_t* table);
// d = table[row(s) * 256 + d], row(s) = s - 79 kept to the table's 32 rows.
void Blit_BlendRectGlow(Surface* destination, const Surface* source, const GfxRect* sourceRect,
                        const GfxPoint* point, uint8_t key, const uint8_t* table);

// Row run-length pictures: each row a u16 byte count and that many bytes of packets. The
// window is in the picture's coordinates; its top-left lands on the point. A row never reads
// past its own byte count.
void Blit_RleCopy(uint8_t* pixels, uint32_t pitch, const GfxPoint* point, const uint8_t* rle, const GfxRect* window);
void Blit_RleRemap(uint8_t* pixels, uint32_t pitch, const GfxPoint* point, const uint8_t* rle,
                   const GfxRect* window, const uint8_t* table);
void Blit_RleBlend(uint8_t* pixels, uint32_t pitch, const GfxPoint* point, const uint8_t* rle,
                   const GfxRect* window, const uint8_t* table);
void Blit_RleGlow(uint8_t* pixels, uint32_t pitch, const GfxPoint* point, const uint8_t* rle,
                  const GfxRect* window, const uint8_t* table);

// A run-length picture decoded once for drawing many times (the run-length walker pays a
// packet decode for every run, and runs are often one to four pixels). Each row keeps its
// pixels and a byte mask, 0xFF where the picture draws, and the columns from its first to
// past its last drawn pixel; "solid" when every pixel in them is drawn. A row is drawn as
// wide blends d = (d & ~mask) | (pixel & mask), which write the exact pixels of the walker (a
// drawn pixel that equals the transparent colour included) and put every other byte back as
// it was. Costs 2 bytes a pixel and 6 a row.
struct RleRowExtent {
  uint16_t left, right;  // right is one past the last drawn column; left = right: nothing drawn
  uint16_t solid;
};
struct RleDecoded {
  int32_t width = 0, height = 0;
  std::vector<RleRowExtent> rows;
  std::vector<uint8_t> bytes;  // per row: width pixels, then width mask bytes
};

// Decodes width x height run-length rows, width below 65536 (the caller has checked that
// every row lies inside the data).
void Blit_RleDecode(RleDecoded* out, const uint8_t* rle, int32_t width, int32_t height);
// Blit_RleCopy from the decoded picture; the window lies inside the picture. Destination bytes
// under the window may be read and written back unchanged.
void Blit_RleDecodedCopy(uint8_t* pixels, uint32_t pitch, const GfxPoint* point, const RleDecoded* picture,
                         const GfxRect* window);
// The same in blocks of 16 bytes on every processor; the one above takes masked 64-byte moves
// where the processor has them (AVX-512 BW). Both write the same pixels.
void Blit_RleDecodedCopyPortable(uint8_t* pixels, uint32_t pitch, const GfxPoint* point, const RleDecoded* picture,
                                 const GfxRect* window);

// Moves the line end (m, c) along a line of deltas (dm, dc) onto m = edge:
// c += dc x (edge - m) / dm, truncating toward zero.
void Blit_MoveLineEnd(int32_t* m, int32_t* c, int32_t edge, int64_t dm, int64_t dc);
// Clips the ends in place to the surface; 0 when nothing of the line is left, else 1.
int Blit_ClipLine(const Surface* surface, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1);
void Blit_Line(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour);
// d = table[row * 256 + d] along the line; the caller keeps the ends inside the surface.
void Blit_TableLine(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t row, const uint8_t* table);
void Blit_FillRect(Surface* surface, const GfxRect* rect, uint8_t colour);
void Blit_RemapBlock(uint8_t* first, uint32_t pitch, int32_t width, int32_t height, const uint8_t* table);

// Glyphs of a font block (height, spare, vertical offset, first code, u16 glyph offsets,
// glyphs of a width byte and packed bits). Glyphs that lie outside the block are skipped.
void Blit_Text(uint8_t* pixels, uint32_t pitch, std::span<const uint8_t> font, const char* text, int32_t x,
               int32_t y, uint8_t foreground, uint8_t background, uint8_t transparent);

// count pixels sampled at evenly spaced points from (x0, y0) to (x1, y1) of the source, ends included.
void Blit_LineSampleSpan(uint8_t* destination, const Surface* source, int32_t x0, int32_t y0, int32_t x1,
                         int32_t y1, int32_t count);

// Textured spans for textures 128, 64, 32 and 16 pixels wide with the given number of rows:
// u and v are 16.16 and wrap to the texture.
void Blit_TexSpan128(uint8_t* destination, const uint8_t* texture, int32_t rows, int32_t count, int32_t u,
                     int32_t v, int32_t du, int32_t dv);
void Blit_TexSpan64(uint8_t* destination, const uint8_t* texture, int32_t rows, int32_t count, int32_t u,
                    int32_t v, int32_t du, int32_t dv);
void Blit_TexSpan32(uint8_t* destination, const uint8_t* texture, int32_t rows, int32_t count, int32_t u,
                    int32_t v, int32_t du, int32_t dv);
void Blit_TexSpan16(uint8_t* destination, const uint8_t* texture, int32_t rows, int32_t count, int32_t u,
                    int32_t v, int32_t du, int32_t dv);
