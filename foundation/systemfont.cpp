/*
 * Draws short texts straight into a buffer of one-byte pixels from a glyph table held as strings.
 * SystemFont_Draw looks up each character with Find and writes the lit pixels that fall inside the
 * target, leaving the others as they were. The caller supplies pixels that are ready to write, as
 * the frame-rate text does by locking the back buffer first.
 */
#include "foundation/systemfont.h"

#include <cstddef>

namespace {
struct Glyph {
  char code;
  const char* rows[kSystemFontHeight];  // '#' a lit pixel
};

// Holds what "FRATE %d" can print, the minus sign included. Each row must be a terminated string,
// because the drawing loop takes the glyph's width from it.
constexpr Glyph kGlyphs[] = {
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
};

const Glyph* Find(char code) {
  for (const Glyph& g : kGlyphs)
    if (g.code == code) return &g;
  return nullptr;  // a blank cell (the space among them)
}
}  // namespace

void SystemFont_Draw(const DisplayPixels& target, int x, int y, const char* text, uint8_t colour) {
  if (!target.pixels) return;
  // The position advances in the loop header, so a character without a glyph still takes up its 6
  // pixels.
  for (; *text; ++text, x += kSystemFontCellWidth) {
    const Glyph* g = Find(*text);
    if (!g) continue;
    for (int r = 0; r < kSystemFontHeight; ++r)
      for (int c = 0; g->rows[r][c]; ++c) {
        const int px = x + c, py = y + r;
        // Clipping is done pixel by pixel: at x = -2 a glyph still shows its last three columns.
        // It also keeps negative values out of the unsigned index below.
        if (g->rows[r][c] != '#' || px < 0 || py < 0 || px >= target.width || py >= target.height) continue;
        // Rows are pitch bytes apart, which may differ from the width: with a pitch of 640, pixel
        // (3, 2) is byte 1283.
        target.pixels[size_t(py) * size_t(target.pitch) + size_t(px)] = colour;
      }
  }
}
