/*
 * Turns font files into checked in-memory fonts and draws lines of text with them. Gfx_ReadFont
 * does the bounds checks once and widens the offset table, so the width lookups can index it
 * without further tests. The current font and the text colours sit in the shared Environment and
 * stay set between calls, so a caller that needs its own must set them before drawing.
 * Gfx_DrawText measures, shortens, locks the surface and tests the box before it hands the block
 * to Blit_Text; the centred variants only work out x and call it.
 */
#include "graphics/text.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <span>

#include "foundation/environment.h"
#include "foundation/file.h"
#include "foundation/memory.h"
#include "graphics/blit.h"

namespace {

constexpr size_t kHeaderSize = 4;
constexpr size_t kCutLength = 299;  // the longest text the width limit cuts down

uint32_t Read16(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8); }
void Write16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// The file's own table ends where the first glyph begins, or at the end of the file. Its
// codes; 0 with *bad set when an offset points into the header or the table itself.
size_t TableCodes(const uint8_t* bytes, size_t size, size_t codes, bool* bad) {
  // The bound shrinks to the lowest glyph offset met so far. With a first offset of 10 the loop
  // takes entries at 4, 6 and 8 and stops with n = 3, because a fourth entry would end at 12.
  size_t bound = size;
  size_t n = 0;
  for (; n < codes && kHeaderSize + 2 * (n + 1) <= bound; ++n) {
    size_t offset = Read16(bytes + kHeaderSize + 2 * n);
    if (offset == 0) continue;
    if (offset < kHeaderSize + 2 * (n + 1)) {
      *bad = true;
      return 0;
    }
    bound = std::min(bound, offset);
  }
  return n;
}

// A glyph is a width byte followed by width * height bits without row padding: 5 x 10 gives 50
// bits, so 7 bytes plus the width byte.
bool GlyphFits(const uint8_t* bytes, size_t size, size_t offset) {
  if (offset >= size) return false;
  size_t bits = size_t(bytes[offset]) * bytes[0];
  return offset + 1 + (bits + 7) / 8 <= size;
}

Environment* Env() { return Env_Get(); }

// Needs no upper test, since the table reaches code 255. Codes below the first one, and codes with
// offset 0, count as zero pixels wide.
int32_t GlyphWidth(const Font* font, uint8_t code) {
  const uint8_t* b = font->block;
  if (code < b[3]) return 0;
  uint32_t offset = Read16(b + kHeaderSize + 2 * size_t(code - b[3]));
  return offset ? b[offset] : 0;
}

}  // namespace

Font* Gfx_ReadFont(const uint8_t* bytes, size_t size) {
  if (!bytes || size < kHeaderSize) return nullptr;
  const size_t codes = 256 - bytes[3];
  bool bad = false;
  const size_t own = TableCodes(bytes, size, codes, &bad);
  if (bad) return nullptr;
  // The table grows to every code up to 255; the glyphs move down by the added entries.
  const size_t glyphsAt = kHeaderSize + 2 * own, shift = 2 * (codes - own);
  // With first code 32 and 96 entries in the file, codes is 224 and shift is 2 * 128 = 256, so a
  // glyph at 196 moves to 452, right behind the full table.
  const size_t blockSize = size + shift;
  // The struct and its block share one allocation, so a single Mem_Free releases both.
  auto* font = static_cast<Font*>(Mem_Alloc("FONT", sizeof(Font) + blockSize));
  if (!font) return nullptr;
  font->block = reinterpret_cast<uint8_t*>(font + 1);
  font->size = uint32_t(blockSize);
  uint8_t* b = font->block;
  std::memcpy(b, bytes, kHeaderSize);
  std::memset(b + kHeaderSize, 0, 2 * codes);
  std::memcpy(b + kHeaderSize + 2 * codes, bytes + glyphsAt, size - glyphsAt);
  for (size_t i = 0; i < own; ++i) {
    size_t offset = Read16(bytes + kHeaderSize + 2 * i);
    if (offset == 0) continue;
    // Offsets are stored in 16 bits, so a glyph pushed past 0xFFFF by the shift makes the whole
    // font fail.
    if (!GlyphFits(bytes, size, offset) || offset + shift > 0xFFFF) {
      Mem_Free(font);
      return nullptr;
    }
    Write16(b + kHeaderSize + 2 * i, uint32_t(offset + shift));
  }
  return font;
}

Font* Gfx_LoadFont(const char* path) {
  int64_t length = -1;
  auto* bytes = static_cast<uint8_t*>(File_LoadWhole(path, &length));
  if (!bytes) return nullptr;
  Font* font = Gfx_ReadFont(bytes, size_t(length));
  Mem_Free(bytes);
  return font;
}

void Gfx_FreeFont(Font* font) {
  if (!font) return;
  // Clears the current font first, so that later text calls find null instead of a freed block.
  if (Env()->font == font) Env()->font = nullptr;
  Mem_Free(font);
}

void Gfx_SetFont(const Font* font) {
  if (font) Env()->font = font;
}
const Font* Gfx_GetFont() { return static_cast<const Font*>(Env()->font); }
int32_t Gfx_GetFontHeight() { return Gfx_FontHeight(Gfx_GetFont()); }
int32_t Gfx_FontHeight(const Font* font) { return font ? font->block[0] : 0; }
int32_t Gfx_FontVerticalOffset(const Font* font) { return font ? int8_t(font->block[2]) : 0; }

void Gfx_SetTextColours(int32_t foreground, int32_t background) {
  if (foreground != -1) Env()->textForeground = uint32_t(foreground);
  if (background != -1) Env()->textBackground = uint32_t(background);
}
void Gfx_SetTextTransparentColour(int32_t colour) { Env()->textTransparent = uint32_t(colour); }
int32_t Gfx_GetTextTransparentColour() { return int32_t(Env()->textTransparent); }
int32_t Gfx_GetTextForeground() { return int32_t(Env()->textForeground); }
int32_t Gfx_GetTextBackground() { return int32_t(Env()->textBackground); }

int32_t Gfx_TextWidth(const Font* font, const char* text) {
  if (!font || !text) return 0;
  int32_t width = 0;
  for (; *text && *text != '\n'; ++text) width += GlyphWidth(font, uint8_t(*text));
  return width;
}

void Gfx_DrawText(Surface* surface, const char* text, int32_t x, int32_t y, int32_t maxWidth) {
  const Font* font = Gfx_GetFont();
  if (!font || !text) return;
  int32_t width = Gfx_TextWidth(font, text);
  char cut[kCutLength + 1];
  if (maxWidth != -1 && width > maxWidth) {
    size_t n = strnlen(text, kCutLength);
    std::memcpy(cut, text, n);
    cut[n] = '\0';
    while (n > 0 && (width = Gfx_TextWidth(font, cut)) > maxWidth) cut[--n] = '\0';
    // The loop stops before measuring an empty string, so width still belongs to the last
    // one-character text and is set to 0 here.
    if (n == 0) width = 0;
    text = cut;
  }
  SurfaceLock lock(surface);
  Surface* s = lock.get();
  if (!s) return;
  const int32_t height = Gfx_FontHeight(font);
  // The sums are made in 64 bits because x + width or y + height could overflow before the clip
  // test sees them.
  if (int64_t(x) + width > INT32_MAX || int64_t(y) + height > INT32_MAX) return;
  GfxRect clip;
  Gfx_GetClipRect(s, &clip);
  if (!Env_RectInRect(GfxRect{x, y, x + width, y + height}, clip)) return;
  // The glyphs are drawn from y minus the vertical offset: those rows must lie in the surface
  // too, or text with an offset would write outside it.
  const int32_t top = y - Gfx_FontVerticalOffset(font);
  if (top < 0 || int64_t(top) + height > s->height) return;
  const Environment* env = Env();
  Blit_Text(s->pixels, s->pitch, std::span<const uint8_t>(font->block, font->size), text, x, y,
            uint8_t(env->textForeground), uint8_t(env->textBackground), uint8_t(env->textTransparent));
}

void Gfx_DrawCentredText(Surface* surface, const char* text, int32_t y) {
  SurfaceLock lock(surface);
  Surface* s = lock.get();
  if (!s) return;
  Gfx_DrawText(s, text, (s->width - Gfx_TextWidth(Gfx_GetFont(), text)) >> 1, y, -1);
}

void Gfx_DrawCentredTextShadowed(Surface* surface, const char* text, int32_t outline, int32_t textColour,
                                 int32_t y) {
  SurfaceLock lock(surface);
  Surface* s = lock.get();
  if (!s) return;
  const int32_t x = (s->width - Gfx_TextWidth(Gfx_GetFont(), text)) >> 1;
  const int32_t transparent = Gfx_GetTextTransparentColour();
  Gfx_SetTextColours(outline, transparent);
  static constexpr int32_t kAround[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  // The outline copies go first and the text last, so the text ends on top. Each copy takes the
  // box test by itself, so near an edge one may be missing while others appear.
  for (const auto& d : kAround) Gfx_DrawText(s, text, x + d[0], y + d[1], -1);
  Gfx_SetTextColours(textColour, transparent);
  Gfx_DrawText(s, text, x, y, -1);
}
