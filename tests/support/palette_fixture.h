// Palettes and colour tables for the graphics tests and the demo data.
#pragma once
#include <vector>

#include "graphics/palette.h"

// Entry i is the grey (i, i, i).
std::vector<PaletteEntry> GrayRampPalette();
// A palette of a few hues at several brightnesses, with some repeated colours.
std::vector<PaletteEntry> SamplePalette();

// Allocates the five tables in the environment, marks them available and fills them with
// simple arithmetic rules that the tests can restate: alpha (s + d) / 2, shade and light
// (c + row) & 255, gray c / 2, blue 255 - c.
void InstallArithmeticTables();
// Frees the tables and marks them missing.
void RemoveColourTables();
