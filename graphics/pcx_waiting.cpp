/*
 * Both readers fail at once and leave the caller's palette untouched.
 */
#include "graphics/pcx_waiting.h"

Surface* Image_LoadPcx(const char*, PaletteEntry*) { return nullptr; }
int Image_LoadPcxPalette(const char*, PaletteEntry*) { return 0; }
