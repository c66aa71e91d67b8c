// Text editing, boxes with two-pixel edges and the small widgets of the GUI.
#pragma once
#include <cstdint>

#include "ui/gui/records.h"

struct Surface;
#include "graphics/surface.h"

// With clear, or when the text is longer than maxchars, the text is emptied; the text cursor
// goes to its end.
void Gui_BeginTextEdit(GuiManager* manager, int index, char* text, int maxchars, int clear);
// One editing step of the engaged text input; the last key handled, 0 for none.
uint32_t Gui_EditTextStep(GuiManager* manager, int index, uint32_t key);
// The rectangle filled, then two-pixel edges: top and left in colour a, right and bottom in
// colour b (the inverse form swaps them).
void Gui_DrawBox2(Surface* surface, const GfxRect* rect, uint8_t a, uint8_t b, uint8_t fill);
void Gui_DrawBox2Inverse(Surface* surface, const GfxRect* rect, uint8_t a, uint8_t b, uint8_t fill);
