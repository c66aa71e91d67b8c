// The colour tables of the game palette: the blend, shade and light tables read from their
// cache files in "palettes" or computed and cached there, and the grey and blue remaps, always
// computed. The tables live in the graphics core.
#pragma once
#include "graphics/palette.h"

// Each returns 1; the table is loaded or computed for the 256-entry palette.
int GameData_LoadBlendTable(const PaletteEntry* palette);
int GameData_LoadShadeTable(const PaletteEntry* palette);
int GameData_LoadLightTable(const PaletteEntry* palette);
void GameData_MakeGrayRemap(const PaletteEntry* palette);
void GameData_MakeTintRemap(const PaletteEntry* palette);
