// The GUI's small shared pieces: editing a text input's text, wrapping and shortening texts to
// a pixel width, boxes with one- and two-pixel edges, the text input's bar and the palette
// colour picker.
#pragma once
#include <cstdint>

#include "graphics/palette.h"
#include "graphics/surface.h"
#include "ui/gui/records.h"

// With clear, or when the text is longer than maxchars, the text is emptied; the text cursor
// goes to its end. The input is redrawn.
void Gui_BeginTextEdit(GuiManager* manager, int index, char* text, int maxchars, int clear);
// One editing step of the engaged text input: the frame's key when the panel takes keys (else
// the ring's next key), then every key left in the ring. The last key handled, 0 for none;
// Esc (27) ends the step at once.
uint32_t Gui_EditTextStep(GuiManager* manager, int index, uint32_t key);

// The text with line breaks ("\r\n" in place of a space or hyphen) so that its lines fit the
// width, measured in the GUI font (index -1) or in the font of gadget index of the top panel.
// A new block (Mem_Free it); null without a text.
char* Gui_WordWrap(GuiManager* manager, const char* text, int width, int index);
// Shortens the text in place until it fits the width, with "..." after it when ellipsis is set.
// The text never grows: with the ellipsis at least three characters give way to it.
void Gui_TruncateText(GuiManager* manager, char* text, int width, int index, int ellipsis);

// The table of blinking texts drawn onto the top panel, each changing between two colours.
void Gui_InitBlinkWords(GuiManager* manager, int count);  // all free, no font gadget, blinking on
void Gui_FreeBlinkWords(GuiManager* manager);
void Gui_PauseBlink(GuiManager* manager);
void Gui_ResumeBlink(GuiManager* manager);
void Gui_SetBlinkFont(GuiManager* manager, int index);
// Takes the first free entry; 1, or 0 when the table is full or there is none.
int Gui_AddBlinkWord(GuiManager* manager, const char* text, int x, int y, int colourA, int colourB, float periodA,
                     float periodB);
void Gui_RemoveBlinkWord(GuiManager* manager, int entry);
void Gui_ClearBlinkWords(GuiManager* manager);
void Gui_DrawBlinkWords(GuiManager* manager);

// Two-pixel edges: top and left in colour a, right and bottom in colour b (inverse: swapped).
void Gui_DrawEdges2(Surface* surface, const GfxRect* rect, uint8_t a, uint8_t b);
void Gui_DrawEdges2Inverse(Surface* surface, const GfxRect* rect, uint8_t a, uint8_t b);
// The rectangle filled, then the edges.
void Gui_DrawBox2(Surface* surface, const GfxRect* rect, uint8_t a, uint8_t b, uint8_t fill);
void Gui_DrawBox2Inverse(Surface* surface, const GfxRect* rect, uint8_t a, uint8_t b, uint8_t fill);
void Gui_DrawBox1(Surface* surface, const GfxRect* rect, uint8_t a, uint8_t b, uint8_t fill);
void Gui_DrawBox1Inverse(Surface* surface, const GfxRect* rect, uint8_t a, uint8_t b, uint8_t fill);
// The input's bar from its art: frame 0 at the left, frame 1 repeated, frame 2 at the right end.
void Gui_DrawTextInputBar(GuiManager* manager, int index);

// The colour picker of a panel with a gadget "COLS" and sliders "RED", "GREN" and "BLUE".
void Gui_DrawColourGrid(GuiManager* manager);
void Gui_OutlineColourCell(GuiManager* manager, int colour, uint8_t outline);
int Gui_ColourAtPoint(GuiManager* manager, int32_t x, int32_t y);
void Gui_SetColourSliders(GuiManager* manager, const PaletteEntry* palette, int colour);
void Gui_ApplyColourSliders(GuiManager* manager, PaletteEntry* palette);
// Entries from the lower to the higher index of a palette of three-byte entries get colours
// interpolated between the two end entries (integer, truncated).
void Gui_BlendPaletteRange(uint8_t* palette, int a, int b);
