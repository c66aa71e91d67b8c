// Panel surfaces and art: where a panel sits on the screen, its build (art, fonts and pictures
// loaded, surfaces made, gadgets drawn), redraw and free; frames tiled from art; the GUI font
// slots; the GUI palette and the remap of its colours onto the display palette.
#pragma once
#include <cstdint>

#include "graphics/palette.h"
#include "ui/gui/records.h"

// Positions, builds (GUI_BUILD), redraws and frees (GUI_FREE) the top panel, as the flags ask.
// 0 when no panel is open or it is larger than the screen, else 1.
int Gui_BuildPanel(GuiManager* manager, uint32_t flags);
// Tiles a 3 x 3 frame from the sequence over the gadget's rectangle (index 0: the panel); null
// takes the common "Listbox" around the rectangle, 3 pixels wider on every side.
void Gui_DrawPanelFrame(GuiManager* manager, int index, AnmSequence* sequence);

// The sequence of that name in the top panel's own art, else in the common art; or null.
AnmSequence* Gui_FindArtSequence(GuiManager* manager, const char* name);
// The common art "<art folder><name>.ANM", kept while the GUI lives.
void Gui_LoadCommonArt(GuiManager* manager, const char* name);
void Gui_FreeCommonArt(GuiManager* manager);
// A GUI font into slot 0..2, made current; its glyphs' y origins are lowered by the height of
// glyph 'I'. A missing file leaves the slot empty.
void Gui_LoadFont(GuiManager* manager, const char* name, int slot);
void Gui_FreeFont(GuiManager* manager, int slot);
// The top panel's own art; 1 when loaded.
int Gui_LoadPanelArt(GuiManager* manager, const char* name);
void Gui_GetArtFolder(const GuiManager* manager, char* buffer);  // 257 bytes

// Keeps the GUI palette and maps each of its colours onto the nearest display colour.
void Gui_SetPaletteRemap(GuiManager* manager, const PaletteEntry* display, const PaletteEntry* gui);
void Gui_GetGuiPalette(const GuiManager* manager, uint8_t* buffer);  // 1,024 bytes
// For each entry of a, the first entry of b with the smallest sum of channel differences.
void Gui_BuildNearestColourMap(const PaletteEntry* a, const PaletteEntry* b, uint8_t* map);
