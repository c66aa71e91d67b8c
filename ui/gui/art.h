// Panel surfaces, GUI art and the colour remap of the GUI palette.
#pragma once
#include <cstdint>

#include "ui/gui/records.h"

struct DisplayColour;

// Positions, builds, redraws and frees the top panel as the flags say; 1, or 0 when no panel
// is open or the panel does not fit.
int Gui_BuildPanel(GuiManager* manager, uint32_t flags);
// Tiles a frame from art over the gadget's rectangle (0: the panel).
void Gui_DrawPanelFrame(GuiManager* manager, int index, AnmSequence* sequence);
// A sequence of the GUI art. Stand-in: no GUI art is loaded, so none.
AnmSequence* Gui_FindArtSequence(GuiManager* manager, const char* name);
// For each entry of the GUI art's palette the nearest entry of the display palette into remap
// (smallest sum of the red, green and blue differences; the first such entry wins).
void Gui_SetPaletteRemap(GuiManager* manager, const DisplayColour* display, const DisplayColour* gui);
