// Keyboard work of the top panel: the keys that move and use the focus, the focus operations
// the screens call, the keyboard steps of sliders and lists, and the quick-key letters.
#pragma once
#include <cstdint>

#include "ui/gui/records.h"

// 0 when the key was used, else the key.
uint32_t Gui_HandleKey(GuiManager* manager, uint32_t key);
// Direction 0 previous and 1 next in rows, 2 previous and 3 next in columns.
void Gui_MoveFocus(GuiManager* manager, int direction);
int Gui_SetKeyboardFocus(GuiManager* manager, int index);
void Gui_ClearKeyboardFocus(GuiManager* manager);
int Gui_HasKeyboardFocus(GuiManager* manager, int index);
int Gui_AnyKeyboardFocus(GuiManager* manager);
// 1 when the engaged gadget is a text input (a player typing there owns the keys).
int Gui_FocusIsTextInput(GuiManager* manager);
void Gui_SetPanelFocus(GuiManager* manager, int index);
void Gui_SetFocusByName(GuiManager* manager, const char* name);
void Gui_StartTextInput(GuiManager* manager, int index);
void Gui_SliderStepDown(GuiManager* manager, int index);
void Gui_SliderStepUp(GuiManager* manager, int index);
void Gui_ListSelectPrevious(GuiManager* manager, int index);
void Gui_ListSelectNext(GuiManager* manager, int index);
void Gui_AssignQuickKey(GuiManager* manager, int index);
// The next text input after index, wrapping to the panel's first; -1 when there is none.
int Gui_NextTextInput(const Gadget* gadgets, int index);
