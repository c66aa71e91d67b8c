// Gadget accessors: the screens find gadgets by name (exact over 16 characters, among gadgets
// 1..count; the header is never found by name) and read or change them through these. Most
// act on the manager's top panel; changes to what is shown set the manager's redrawRequest.
#pragma once
#include <cstdint>

#include "foundation/timers.h"
#include "ui/gui/records.h"

// Finding gadgets; the typed finds end the program with "Error in GUI layout" when the
// gadget is missing.
int Gui_FindGadget(const Gadget* gadgets, const char* name);  // 1..count, or -1
int Gui_FindGadgetContaining(const Gadget* gadgets, const char* text);
Gadget* Gui_FindGadgetRecord(Gadget* gadgets, const char* name);
Gadget* Gui_GetListBox(Gadget* gadgets, const char* name);
Gadget* Gui_GetTextInput(Gadget* gadgets, const char* name);
Gadget* Gui_GetLabel(Gadget* gadgets, const char* name);
Gadget* Gui_GetSlider(Gadget* gadgets, const char* name);
Gadget* Gui_GetPictureGadget(Gadget* gadgets, const char* name);
int Gui_IsGadgetNamed(const Gadget* gadgets, int index, const char* name);
int Gui_GadgetExists(GuiManager* manager, const char* name);
// Copies the name of record index (16 characters and a terminator; empty when out of range).
void Gui_GetGadgetName(const Gadget* gadgets, char* buffer, int index);
void Gui_RenameGadget(GuiManager* manager, const char* oldName, const char* newName);
// The first list box, slider or text input sharing the record's group; 0 when none.
int Gui_FindGroupListBox(const Gadget* gadgets, int index);
int Gui_FindGroupSlider(const Gadget* gadgets, int index);
int Gui_FindGroupTextInput(const Gadget* gadgets, int index);

// Texts. Texts are cut to 127 characters so that every field keeps its terminator.
GuiManager* Gui_SetGadgetText(GuiManager* manager, const char* name, const char* text, int maxchars);
GuiManager* Gui_SetGadgetTextByIndex(GuiManager* manager, int index, const char* text, int maxchars);
void Gui_SetButtonLabel(GuiManager* manager, const char* name, const char* text);
void Gui_SetTextInputTextByIndex(GuiManager* manager, int index, const char* text);
void Gui_SetTextBeneath(GuiManager* manager, const char* name, const char* text);
// The text of a button, text input or label (copied into buffer, of at least 128 bytes, when
// given); null for other kinds or no such gadget. "Internal error" is fatal without a panel.
const char* Gui_GetGadgetText(GuiManager* manager, const char* name, char* buffer);
void Gui_RetranslateStages(GuiManager* manager, int index);
// Shortens a button's or label's text until it fits the gadget's width less 6 (labels and
// buttons with 0x8000 measured in GUI font slot 1); its width, 0 without a text.
int Gui_FitGadgetText(GuiManager* manager, int index);
// Fits a label to its text: its height the line height; right-aligned, centred or left.
void Gui_FitLabelToText(GuiManager* manager, int index);
// Cuts every item of a packed list to the width (no "..."); the list closes up behind them.
void Gui_FitListTexts(GuiManager* manager, int width, char* items, int count);
// A button's stage texts: the text split at '|', each of its stages parts translated and stored
// one after the other, NUL-separated; parts that do not fit are dropped, and the rest of the
// field is cleared, so that stages past the parts have empty texts.
void Gui_SplitStageTexts(Gadget* button, const char* text);

// Shown, usable and grayed.
void Gui_SetGadgetActive(GuiManager* manager, const char* name, int active);
void Gui_SetGadgetActiveByIndex(GuiManager* manager, int index, int active);
int Gui_GetGadgetActive(GuiManager* manager, const char* name);  // 0xFF in the low byte: none
void Gui_SetGadgetGrayed(GuiManager* manager, const char* name, int grayed);
void Gui_SetGadgetGrayedByIndex(GuiManager* manager, int index, int grayed);
void Gui_SetButtonGrayed(GuiManager* manager, const char* name, int grayed);
void Gui_SetButtonGrayedByIndex(GuiManager* manager, int index, int grayed);
// Dims the gadget's rectangle on the panel surface.
void Gui_DimGadget(GuiManager* manager, int index);

// Buttons.
int Gui_SetButtonStatus(GuiManager* manager, const char* name, int status);
void Gui_SetButtonStatusByIndex(GuiManager* manager, int index, int status);
int Gui_GetButtonStatusByIndex(GuiManager* manager, int index);
int Gui_SetButtonStage(GuiManager* manager, const char* name, int stage);
int Gui_SetButtonStageByIndex(GuiManager* manager, int index, int stage);
int Gui_GetButtonStage(GuiManager* manager, const char* name);
int Gui_GetButtonStageByIndex(GuiManager* manager, int index);
GuiManager* Gui_SetQuickKey(GuiManager* manager, const char* name, int character);
// Sets colorf; the manager, or -1 as a pointer value when there is no such gadget.
GuiManager* Gui_SetGadgetColour(GuiManager* manager, const char* name, uint32_t value);
void Gui_ReleaseButtonGroup(GuiManager* manager, int index);
void Gui_ReleaseAllButtons(GuiManager* manager);

// Lists and sliders. A packed list holds its texts one after the other, each ended by a NUL or
// a newline.
void Gui_SetListBoxItems(GuiManager* manager, const char* name, char* items, int count, uint8_t* itemFlags);
// A list of frame rows (attribute 0x80, each its frame's height high, or itemheight); missing:
// fatal.
void Gui_SetListBoxRows(GuiPanel* panel, const char* name, AnmFrame* rows, int count);
// A list of picture rows (attribute 0x20): row n shows the picture of the record rows[n] points
// to (a null record or picture is an empty row), as high as the picture, or itemheight; missing:
// fatal.
void Gui_SetListBoxPictures(GuiPanel* panel, const char* name, GuiPictureRow* const* rows, int count);
void Gui_SelectListItem(GuiManager* manager, const char* name, int item);
void Gui_ResetListBox(GuiManager* manager, int index);
void Gui_ResetSlider(GuiManager* manager, int index);
void Gui_SyncGroup(GuiManager* manager, int index);
// The first item from which the rest of the list fits its height (0 when all fit).
int Gui_LastTopLine(const Gadget* list, int lineHeight);

// Geometry: rectangles are inclusive on all four sides.
void Gui_GetGadgetRect(const Gadget* gadgets, int index, EnvRect* rect);
void Gui_GetGadgetRectOf(const Gadget* gadget, EnvRect* rect);
void Gui_GetScreenRect(const Gadget* gadgets, int index, EnvRect* rect);
int Gui_PointInRect(const EnvRect* rect, int32_t x, int32_t y);
int Gui_IsAbove(const EnvRect* rect, int32_t y);
int Gui_IsBelow(const EnvRect* rect, int32_t y);
void Gui_GetMouseRelative(const GuiManager* manager, const Gadget* gadget, MouseEvent* event);
int Gui_MouseInPanel(const GuiManager* manager);
void Gui_ShowHoverHelp(GuiManager* manager);

// Adding and moving gadgets; nothing (0) when the panel already holds 199 gadgets.
void Gui_AddLabel(GuiPanel* panel, const char* name, const char* text, int x, int y, int width, uint32_t attribs);
int Gui_AddButton(GuiManager* manager, const Gadget* model);
int Gui_AddHotArea(GuiManager* manager, const Gadget* model);
int Gui_AddProgressBar(GuiManager* manager, const Gadget* model);
int Gui_AppendGadget(GuiManager* manager, GadgetKind kind);  // the new index
void Gui_MoveGadgetToFront(Gadget* gadgets, int index);
