// The small fixed font of the environment's own texts (the frame-rate text): 5 x 7 glyphs in
// cells of 6 x 7 pixels, for the characters that those texts use.
#pragma once
#include <cstdint>

#include "platform/display.h"

constexpr int kSystemFontCellWidth = 6;
constexpr int kSystemFontHeight = 7;

// Draws the text with its top-left corner at (x, y) in one colour on a transparent background;
// pixels outside the buffer and characters the font lacks are skipped.
void SystemFont_Draw(const DisplayPixels& target, int x, int y, const char* text, uint8_t colour);
