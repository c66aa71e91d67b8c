// The current palette and the brightness it is shown through, and the five colour tables of
// the 8-bit renderer, each entry the palette colour nearest to a computed colour.
#pragma once
#include <cstdint>

#include "platform/display.h"

struct Environment;

// {red, green, blue, flags}; the flags are carried along and shown as 0. A palette is 256 of them.
using PaletteEntry = DisplayColour;

// The tables, in the order of their availability bits (display flags bits 5 to 9).
enum ColourTable : int { kAlphaTable, kShadeTable, kLightTable, kGrayTable, kBlueTable, kColourTableCount };

// The table when it is available, else null; drawing that needs it then does nothing.
const uint8_t* Gfx_GetColourTable(ColourTable table);

int Gfx_SetPalette(const PaletteEntry* entries, int first, int count);
void Gfx_SetBrightness(float factor);
int Gfx_GetPalette(PaletteEntry* out, int first, int count);

int Gfx_AllocAlphaTable(Environment* env);
int Gfx_AllocShadeTable(Environment* env);
int Gfx_AllocLightTable(Environment* env);
int Gfx_AllocGrayTable(Environment* env);
int Gfx_AllocBlueTable(Environment* env);
void Gfx_FreeAlphaTable(Environment* env);
void Gfx_FreeShadeTable(Environment* env);
void Gfx_FreeLightTable(Environment* env);
void Gfx_FreeGrayTable(Environment* env);
void Gfx_FreeBlueTable(Environment* env);

uint8_t* Gfx_BuildAlphaTable(const PaletteEntry* palette);
uint8_t* Gfx_BuildShadeTable(const PaletteEntry* palette);
uint8_t* Gfx_BuildLightTable(const PaletteEntry* palette);
uint8_t* Gfx_BuildGrayTable(const PaletteEntry* palette);
uint8_t* Gfx_BuildBlueTable(const PaletteEntry* palette);
void Gfx_SetAlphaTable(const uint8_t* table);
void Gfx_SetShadeTable(const uint8_t* table);
void Gfx_SetLightTable(const uint8_t* table);
void Gfx_SetGrayTable(const uint8_t* table);
void Gfx_SetBlueTable(const uint8_t* table);

// Nearest colours. The brightness order lists the indices by r + g + b, ascending.
uint8_t Gfx_NearestColourExact(const PaletteEntry* palette, uint32_t colour);
void Gfx_SortByBrightness(const PaletteEntry* palette, int32_t keys[256], uint8_t order[256]);
uint8_t Gfx_NearestColour(const PaletteEntry* palette, const int32_t keys[256], const uint8_t order[256], uint32_t colour);

// Colours are packed r | g << 8 | b << 16.
constexpr uint32_t Gfx_Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }
