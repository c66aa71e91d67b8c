// 8-bit pixels to 32-bit pixels through a 256-entry colour table: the display's present.
#pragma once
#include <cstdint>

// The table in two layouts: whole 32-bit colours, and the same colours split into four planes
// of one byte each, which the wide byte-permute path looks up 64 pixels at a time.
struct PixelExpandTable {
  alignas(64) uint8_t planes[4][256];
  uint32_t colours[256];
};

void PixelExpand_SetColours(PixelExpandTable* table, const uint32_t colours[256]);
// out[i] = colours[in[i]] for i < n, on the fastest path this processor has.
void PixelExpand_Row(uint32_t* out, const uint8_t* in, int n, const PixelExpandTable& table);
// The same on the path every x86-64 (and other) processor has.
void PixelExpand_RowPortable(uint32_t* out, const uint8_t* in, int n, const PixelExpandTable& table);
// True when PixelExpand_Row takes the wide path here.
bool PixelExpand_HasWide();
