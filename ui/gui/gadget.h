// The gadget kinds: how each draws itself into the top panel's surface and reacts to the mouse
// and the key of a GUI frame; and the text measuring and drawing all kinds share.
#pragma once
#include <cstdint>

#include "ui/gui/records.h"

struct Surface;

void Gui_DrawButton(GuiManager* manager, int index);
// 1 when the button is activated in this frame.
int Gui_HandleButton(GuiManager* manager, int index, uint32_t key);
// Every other pressed button of the same nonzero group is released.
void Gui_ReleaseOtherButtons(GuiManager* manager, int index);
// The build's art choice for one button (panel art, common art, or a common sequence picked by
// the button's kind and size); the "Off|On" rule is the build's.
void Gui_ChooseButtonArt(GuiManager* manager, Gadget* button);

void Gui_DrawListBox(GuiManager* manager, int index);
int Gui_HandleListBox(GuiManager* manager, int index);
void Gui_DrawTextInput(GuiManager* manager, int index);
int Gui_HandleTextInput(GuiManager* manager, int index, uint32_t key);
void Gui_DrawSlider(GuiManager* manager, int index);
void Gui_DrawSliderTrack(GuiManager* manager, int index);
void Gui_HandleSlider(GuiManager* manager, int index);
void Gui_DrawLabel(GuiManager* manager, int index);
int Gui_HandleLabel(GuiManager* manager, int index, uint32_t key);
void Gui_DrawHotArea(GuiManager* manager, int index);
int Gui_HandleHotArea(GuiManager* manager, int index);
void Gui_ResetHotArea(GuiManager* manager, int index);
void Gui_DrawPlaceholder(GuiManager* manager, int index, uint32_t buildFlags);
void Gui_DrawTimedGadget(GuiManager* manager, int index);
void Gui_DrawProgressBar(GuiManager* manager, int index);
void Gui_StepProgressBar(GuiManager* manager, int index);
void Gui_RestartProgressTimer(GuiManager* manager, int index);
void Gui_DrawFocusGlow(GuiManager* manager, int index);

// Item n of a text list (the packed list's n-th line), null when there is none.
const char* Gui_ListItemText(const Gadget& list, int n);
// The line height of a list (its font gadget's, else the GUI font's) and its visible lines for
// the keyboard steps: (height - 2) / (line height + 1); for a row list the rows from topLine that
// fit.
int Gui_ListLineHeight(GuiManager* manager, int index);
int Gui_ListVisibleLines(GuiManager* manager, int index);

// Row lists (attribute 0x80: frames; 0x20: picture records). Rows stack from 2 pixels below the
// list's top, each itemheight high, or as high as its picture without one.
bool Gui_ListHasRows(const Gadget& list);
// Row n's picture, null for an empty row or one outside the list.
const AnmFrame* Gui_ListRowPicture(const Gadget& list, int n);
int Gui_ListRowHeight(const Gadget& list, int n);
// The rows from topLine that fit the list's height; the first row from which the rest fit (0
// when all do).
int Gui_ListVisibleRows(const Gadget& list);
int Gui_ListLastTopRow(const Gadget& list);

int32_t Gui_TextWidth(const char* text);
int32_t Gui_FontHeight();
void Gui_DrawText(Surface* surface, const char* text, int32_t x, int32_t y, int32_t maxWidth, int32_t light);
// Result: the y below the last line drawn.
int32_t Gui_DrawWrappedText(Surface* surface, const char* text, int32_t x, int32_t y, int32_t width, int32_t height,
                            int32_t light);
void Gui_SelectFont(int slot);
AnmFrame* Gui_GetGlyph(int character);
// Sets the graphics font of the gadget's font gadget (or the default font); the font gadget's
// index, or -1.
int Gui_UseGadgetFont(const Gadget* gadgets, int index);
