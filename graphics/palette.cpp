#include "graphics/palette.h"

#include <algorithm>
#include <cstring>

#include "foundation/environment.h"
#include "foundation/memory.h"
#include "foundation/mouse.h"
#include "graphics/blit.h"

namespace {

// Availability bits of the tables in the environment's state flags, in table order.
constexpr int kFirstTableBit = 5;

struct TableInfo {
  uint8_t* Environment::*field;
  const char* tag;
  uint32_t size;
};
constexpr TableInfo kTables[kColourTableCount] = {
    {&Environment::alphaTable, "ALPHA TABLE", kAlphaTableSize},
    {&Environment::shadeTable, "SHADE TABLE", kShadeTableSize},
    {&Environment::lightTable, "LIGHT TABLE", kLightTableSize},
    {&Environment::grayTable, "GRAY TABLE", kGrayTableSize},
    {&Environment::blueTable, "BLUE TABLE", kBlueTableSize},
};

uint8_t* Available(ColourTable t) {
  Environment* env = Env_Get();
  if (!(env->stateFlags & (1u << (kFirstTableBit + t)))) return nullptr;
  return env->*kTables[t].field;
}

int Alloc(Environment* env, ColourTable t) {
  auto* table = static_cast<uint8_t*>(Mem_Alloc(kTables[t].tag, kTables[t].size));
  if (table) std::memset(table, 0, kTables[t].size);
  env->*kTables[t].field = table;
  return 1;
}

void Free(Environment* env, ColourTable t) {
  Mem_Free(env->*kTables[t].field);
  env->*kTables[t].field = nullptr;
}

void Set(ColourTable t, const uint8_t* from) {
  if (uint8_t* table = Available(t)) std::memcpy(table, from, kTables[t].size);
}

uint8_t Scaled(uint8_t channel, float factor) {
  const float v = channel * factor;
  return v > 255.0f ? 255 : uint8_t(v);
}

// The nearest-colour search with its brightness order built for one table.
struct Nearest {
  const PaletteEntry* palette;
  int32_t keys[256];
  uint8_t order[256];
  explicit Nearest(const PaletteEntry* p) : palette(p) { Gfx_SortByBrightness(p, keys, order); }
  uint8_t operator()(int r, int g, int b) const { return Gfx_NearestColour(palette, keys, order, Gfx_Rgb(r, g, b)); }
};

// The shade and light tables: entry [row][c] is the colour nearest to palette colour c with
// each channel scaled by the row's rule, scale(channel, row).
template <typename Scale>
void FillScaledRows(uint8_t* table, const PaletteEntry* palette, Scale scale) {
  const Nearest nearest(palette);
  for (int row = 0; row < kTableRows; ++row)
    for (int c = 0; c < 256; ++c) {
      const PaletteEntry& e = palette[c];
      table[row * 256 + c] = nearest(scale(e.red, row), scale(e.green, row), scale(e.blue, row));
    }
}

// channel x (1 + row / 30), exactly: the product channel x (30 + row) is a whole number and
// one division by 30 rounds correctly, so the truncation never falls a step short.
uint8_t Brightened(uint8_t channel, int row) {
  const double v = channel * double(30 + row) / 30.0;
  return v > 255.0 ? 255 : uint8_t(v);
}

}  // namespace

const uint8_t* Gfx_GetColourTable(ColourTable table) { return Available(table); }

int Gfx_SetPalette(const PaletteEntry* entries, int first, int count) {
  first = std::clamp(first, 0, 256);
  count = std::clamp(count, 0, 256 - first);
  Environment* env = Env_Get();
  DisplayLock lock(kLockOwnerMain);
  std::memmove(env->palette + first, entries, sizeof(PaletteEntry) * count);
  PaletteEntry shown[256];
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry& e = env->palette[i];
    shown[i] = {Scaled(e.red, env->brightness), Scaled(e.green, env->brightness), Scaled(e.blue, env->brightness), 0};
  }
  // A window shows the whole palette again; full screen loads only the entries that changed.
  if (env->stateFlags & kEnvStateFullScreen) return Display_SetPalette(shown + first, first, count) ? 1 : 0;
  return Display_SetPalette(shown, 0, 256) ? 1 : 0;
}

void Gfx_SetBrightness(float factor) {
  Environment* env = Env_Get();
  env->brightness = factor;
  Gfx_SetPalette(env->palette, 0, 256);
}

int Gfx_GetPalette(PaletteEntry* out, int first, int count) {
  first = std::clamp(first, 0, 256);
  count = std::clamp(count, 0, 256 - first);
  PaletteEntry shown[256];
  if (!Display_GetPalette(shown)) return 0;
  for (int i = 0; i < count; ++i) {
    out[i] = shown[first + i];
    out[i].flags = 0;
  }
  return 1;
}

int Gfx_AllocAlphaTable(Environment* env) { return Alloc(env, kAlphaTable); }
int Gfx_AllocShadeTable(Environment* env) { return Alloc(env, kShadeTable); }
int Gfx_AllocLightTable(Environment* env) { return Alloc(env, kLightTable); }
int Gfx_AllocGrayTable(Environment* env) { return Alloc(env, kGrayTable); }
int Gfx_AllocBlueTable(Environment* env) { return Alloc(env, kBlueTable); }
void Gfx_FreeAlphaTable(Environment* env) { Free(env, kAlphaTable); }
void Gfx_FreeShadeTable(Environment* env) { Free(env, kShadeTable); }
void Gfx_FreeLightTable(Environment* env) { Free(env, kLightTable); }
void Gfx_FreeGrayTable(Environment* env) { Free(env, kGrayTable); }
void Gfx_FreeBlueTable(Environment* env) { Free(env, kBlueTable); }

uint8_t* Gfx_BuildAlphaTable(const PaletteEntry* palette) {
  uint8_t* table = Available(kAlphaTable);
  if (!table) return nullptr;
  const Nearest nearest(palette);
  for (int a = 0; a < 256; ++a) {
    const PaletteEntry& p = palette[a];
    for (int b = 0; b < 256; ++b) {
      const PaletteEntry& q = palette[b];
      table[a * 256 + b] =
          a == b ? uint8_t(a) : nearest((p.red + q.red) >> 1, (p.green + q.green) >> 1, (p.blue + q.blue) >> 1);
    }
  }
  return table;
}

uint8_t* Gfx_BuildShadeTable(const PaletteEntry* palette) {
  uint8_t* table = Available(kShadeTable);
  if (!table) return nullptr;
  // The factor is accumulated row by row in single precision, as the tables have always been made.
  float factors[kTableRows];
  float factor = 0.0f;
  for (float& f : factors) f = factor, factor += 0.06875f;
  FillScaledRows(table, palette, [&factors](uint8_t channel, int row) { return Scaled(channel, factors[row]); });
  return table;
}

uint8_t* Gfx_BuildLightTable(const PaletteEntry* palette) {
  uint8_t* table = Available(kLightTable);
  if (!table) return nullptr;
  FillScaledRows(table, palette, Brightened);
  return table;
}

uint8_t* Gfx_BuildGrayTable(const PaletteEntry* palette) {
  uint8_t* table = Available(kGrayTable);
  if (!table) return nullptr;
  const Nearest nearest(palette);
  for (int c = 0; c < 256; ++c) {
    const PaletteEntry& e = palette[c];
    const int g = (e.red + e.green + e.blue) / 3;
    table[c] = nearest(g, g, g);
  }
  return table;
}

uint8_t* Gfx_BuildBlueTable(const PaletteEntry* palette) {
  uint8_t* table = Available(kBlueTable);
  if (!table) return nullptr;
  const Nearest nearest(palette);
  for (int c = 0; c < 256; ++c) {
    const PaletteEntry& e = palette[c];
    table[c] = nearest(e.red >> 1, e.green >> 1, e.blue / 2 + 50);
  }
  return table;
}

void Gfx_SetAlphaTable(const uint8_t* table) { Set(kAlphaTable, table); }
void Gfx_SetShadeTable(const uint8_t* table) { Set(kShadeTable, table); }
void Gfx_SetLightTable(const uint8_t* table) { Set(kLightTable, table); }
void Gfx_SetGrayTable(const uint8_t* table) { Set(kGrayTable, table); }
void Gfx_SetBlueTable(const uint8_t* table) { Set(kBlueTable, table); }

namespace {
int32_t Distance(const PaletteEntry& e, int r, int g, int b) {
  return (e.red - r) * (e.red - r) + (e.green - g) * (e.green - g) + (e.blue - b) * (e.blue - b);
}
}  // namespace

uint8_t Gfx_NearestColourExact(const PaletteEntry* palette, uint32_t colour) {
  const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  int best = 0;
  for (int i = 1; i < 256; ++i)
    if (Distance(palette[i], r, g, b) < Distance(palette[best], r, g, b)) best = i;
  return uint8_t(best);
}

void Gfx_SortByBrightness(const PaletteEntry* palette, int32_t keys[256], uint8_t order[256]) {
  for (int i = 0; i < 256; ++i) {
    keys[i] = palette[i].red + palette[i].green + palette[i].blue;
    order[i] = uint8_t(i);
  }
  // An exchange sort on purpose: the order it leaves among equal keys decides ties in the
  // search, and a library sort would break them differently.
  for (int p = 0; p < 256; ++p)
    for (int i = p + 1; i < 256; ++i)
      if (keys[i] < keys[p]) {
        std::swap(keys[i], keys[p]);
        std::swap(order[i], order[p]);
      }
}

uint8_t Gfx_NearestColour(const PaletteEntry* palette, const int32_t keys[256], const uint8_t order[256],
                          uint32_t colour) {
  const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  const int s = r + g + b;
  int best = -1;
  int32_t bestDistance = 0;
  for (int k = 0; k < 256; ++k) {
    if (keys[k] < s - 40) continue;
    if (keys[k] > s + 40) return best >= 0 ? order[best] : order[k];
    const int32_t d = Distance(palette[order[k]], r, g, b);
    if (best < 0 || d < bestDistance) best = k, bestDistance = d;
  }
  // Past the end without a candidate the colour is brighter than the whole palette: the
  // brightest entry is the nearest, not the darkest.
  return best >= 0 ? order[best] : order[255];
}
