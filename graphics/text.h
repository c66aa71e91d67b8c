// Bitmap fonts read from ".FNT" files, the current font and text colours, text width and text
// drawing with an optional width limit, centred and outlined.
#pragma once
#include <cstddef>
#include <cstdint>

#include "graphics/surface.h"

// A font checked whole at load. The block is laid out as the file (height, spare byte,
// vertical offset, first code, u16 glyph offsets, glyphs), but its table always covers every
// code from the first to 255: codes past the file's own table have offset 0 (no glyph), and
// every non-zero offset names a glyph that lies wholly inside the block.
struct Font {
  uint8_t* block;
  uint32_t size;
};

// Null when the bytes are not a font: shorter than the header, a glyph offset inside the
// header or table, or a glyph that runs past the end.
Font* Gfx_ReadFont(const uint8_t* bytes, size_t size);
Font* Gfx_LoadFont(const char* path);  // disk first, then the archives
void Gfx_FreeFont(Font* font);

void Gfx_SetFont(const Font* font);  // null is ignored
const Font* Gfx_GetFont();
int32_t Gfx_GetFontHeight();  // 0 without a current font
int32_t Gfx_FontHeight(const Font* font);
int32_t Gfx_FontVerticalOffset(const Font* font);

// Colours of -1 are left as they are.
void Gfx_SetTextColours(int32_t foreground, int32_t background);
void Gfx_SetTextTransparentColour(int32_t colour);
int32_t Gfx_GetTextTransparentColour();
int32_t Gfx_GetTextForeground();
int32_t Gfx_GetTextBackground();

// The sum of the glyph widths up to NUL or a newline; 0 for a null font or text.
int32_t Gfx_TextWidth(const Font* font, const char* text);

// Draws in the current font and colours; maxWidth -1 means no limit. Wider text loses
// characters from its end until it fits. Nothing is drawn unless the text box lies wholly in
// the clip rectangle and the glyph rows lie inside the surface.
void Gfx_DrawText(Surface* surface, const char* text, int32_t x, int32_t y, int32_t maxWidth);
void Gfx_DrawCentredText(Surface* surface, const char* text, int32_t y);
// Centred text with a one-pixel outline; the text colours stay foreground = textColour and
// background = the transparent colour.
void Gfx_DrawCentredTextShadowed(Surface* surface, const char* text, int32_t outline, int32_t textColour, int32_t y);
