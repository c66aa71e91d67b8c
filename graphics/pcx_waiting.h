// Waiting for the picture module: the PCX readers the game data loading calls. Until that
// module is in place they read nothing and fail, so a picture or a palette made from one
// counts as missing.
#pragma once
#include "graphics/palette.h"

struct Surface;

// A new surface with the picture, and its palette as 256 x {r, g, b, 0} when palette is not
// null; null on any failure.
Surface* Image_LoadPcx(const char* path, PaletteEntry* palette);
// The 256-colour palette only; 1, or 0 on any failure.
int Image_LoadPcxPalette(const char* path, PaletteEntry* palette);
