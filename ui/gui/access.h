// Gadget accessors: finding gadgets of the top panel by name and setting their state.
#pragma once
#include <cstdint>

#include "ui/gui/records.h"

// Index 1..count of the gadget with exactly that name, or -1.
int Gui_FindGadget(const Gadget* gadgets, const char* name);
// The first gadget whose name contains the text, or -1.
int Gui_FindGadgetContaining(const Gadget* gadgets, const char* text);
// Result manager, 0 when the gadget is not found.
GuiManager* Gui_SetGadgetText(GuiManager* manager, const char* name, const char* text, int maxchars);
void Gui_SetGadgetActive(GuiManager* manager, const char* name, int active);
// Every pressed button of the gadget's group (itself included) is released.
void Gui_ReleaseButtonGroup(GuiManager* manager, int index);
void Gui_SelectListItem(GuiManager* manager, const char* name, int item);
// Brings the partners of a list box or slider in line.
void Gui_SyncGroup(GuiManager* manager, int index);
// Stand-in: sets a button's quick key; nothing when not found. Result manager.
GuiManager* Gui_SetQuickKey(GuiManager* manager, const char* name, int character);
