/*
 * Makes two palettes as plain values and fills the environment's colour tables by simple formulas.
 * The tables are shared through the one environment, so whatever is installed stays in force until
 * RemoveColourTables runs.
 */
#include "tests/support/palette_fixture.h"

#include "foundation/environment.h"

std::vector<PaletteEntry> GrayRampPalette() {
  std::vector<PaletteEntry> p(256);
  for (int i = 0; i < 256; ++i) p[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
  return p;
}

std::vector<PaletteEntry> SamplePalette() {
  std::vector<PaletteEntry> p(256);
  const PaletteEntry hues[8] = {{255, 0, 0, 0},   {0, 255, 0, 0},   {0, 0, 255, 0},   {255, 255, 0, 0},
                                {0, 255, 255, 0}, {255, 0, 255, 0}, {255, 255, 255, 0}, {255, 128, 0, 0}};
  for (int i = 0; i < 256; ++i) {
    // The hue changes with each entry and the brightness with each group of eight: entry 20 has
    // hue 4 and level 23, which gives (0, 23, 23).
    const PaletteEntry& h = hues[i % 8];
    const int level = (i / 8) * 8 + 7;  // 7 .. 255 in 32 steps
    p[i] = {uint8_t(h.red * level / 255), uint8_t(h.green * level / 255), uint8_t(h.blue * level / 255), uint8_t(i)};
  }
  return p;
}

namespace {
constexpr uint16_t kAllTables = 0x3E0;  // availability bits 5 to 9
}

void InstallArithmeticTables() {
  Environment* env = Env_Get();
  // Clears the tables of an earlier call before new ones are allocated.
  RemoveColourTables();
  Gfx_AllocAlphaTable(env);
  Gfx_AllocShadeTable(env);
  Gfx_AllocLightTable(env);
  Gfx_AllocGrayTable(env);
  Gfx_AllocBlueTable(env);
  env->stateFlags |= kAllTables;
  for (int s = 0; s < 256; ++s)
    for (int d = 0; d < 256; ++d) env->alphaTable[s * 256 + d] = uint8_t((s + d) / 2);
  // The sum wraps at 256 instead of stopping at 255: colour 250 in row 10 becomes 4.
  for (int row = 0; row < 32; ++row)
    for (int c = 0; c < 256; ++c) env->shadeTable[row * 256 + c] = env->lightTable[row * 256 + c] = uint8_t(c + row);
  for (int c = 0; c < 256; ++c) {
    env->grayTable[c] = uint8_t(c / 2);
    env->blueTable[c] = uint8_t(255 - c);
  }
}

void RemoveColourTables() {
  Environment* env = Env_Get();
  Gfx_FreeAlphaTable(env);
  Gfx_FreeShadeTable(env);
  Gfx_FreeLightTable(env);
  Gfx_FreeGrayTable(env);
  Gfx_FreeBlueTable(env);
  env->stateFlags &= uint16_t(~kAllTables);
}
