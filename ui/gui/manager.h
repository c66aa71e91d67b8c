// The GUI manager: the stack of open panels, the GUI frame over the top panel, the activation
// protocol of the screens' handlers, the mouse and the cursor.
#pragma once
#include <cstdint>

#include "ui/gui/records.h"

struct Surface;
#include "graphics/surface.h"

using GuiRect = GfxRect;

void Gui_Init(GuiManager* manager);
GuiManager* Gui_GetManager();
void Gui_SetGuiFolder(GuiManager* manager, const char* folder);
void Gui_SetArtFolder(GuiManager* manager, const char* folder);
void Gui_SetFontFolder(GuiManager* manager, const char* folder);
void Gui_SetDefaultFont(GuiManager* manager, Font* font);

// Opens the layout file as a new top panel, or merges it into the top panel (GUI_MERGE); null
// when the file is missing or unreadable or the panel does not fit.
GuiPanel* Gui_OpenPanel(GuiManager* manager, const char* fileName, uint32_t flags);
// Closes the top panel, calling its handler once with no gadget activated.
void Gui_ClosePanel(GuiManager* manager);
int Gui_IsTopPanel(GuiManager* manager, const char* name);
int Gui_IsPanelOpen(GuiManager* manager);
// One GUI frame over the top panel; 0 when no panel is open, else 1.
int Gui_ProcessFrame(GuiManager* manager);
void Gui_RunModal(GuiManager* manager, const char* panelName);

int Gui_IsActivated(GuiManager* manager, const char* gadgetName);
// Keeps the panel open after the handler returns.
GuiManager* Gui_ConsumeActivation(GuiManager* manager);

// Copies the dirty panels (or those meeting rect) to target (null: the back buffer); 1.
int Gui_BlitPanels(GuiManager* manager, Surface* target, const GuiRect* rect);
GuiPanel* Gui_InvalidateTopPanel(GuiManager* manager);
void Gui_ClearTopPanelDirty(GuiManager* manager);
void Gui_RequestRedraw(GuiManager* manager);
void Gui_CancelRedraw(GuiManager* manager);
// Asks for a redraw of the top panel when it comes from that file.
void Gui_RedrawPanelIfTop(GuiManager* manager, const char* fileName);
void Gui_EnableKeys(GuiManager* manager);
void Gui_DisableKeys(GuiManager* manager);
void Gui_SetPanelTakesKeys(GuiManager* manager, int takes);
uint32_t Gui_GetPanelTakesKeys(GuiManager* manager);
void Gui_SetQuickKeysEnabled(GuiManager* manager, int enabled);
int Gui_SetPanelBackground(GuiManager* manager, Surface* background);

void Gui_UpdateMouse(GuiManager* manager);
int Gui_MouseDown(GuiManager* manager, uint32_t mask);
int Gui_MouseDoubleClick(GuiManager* manager, uint32_t mask);
int Gui_MouseHeld(GuiManager* manager, uint32_t mask);
void Gui_SetPressButton(GuiManager* manager, uint32_t button);
uint32_t Gui_GetPressButton(GuiManager* manager);

void Gui_InitCursor(GuiManager* manager, AnmFrame* picture);
void Gui_SetCursor(GuiManager* manager, AnmSequence* sequence);
void Gui_ShowDefaultCursor(GuiManager* manager);
void Gui_UpdateCursorForPanel(GuiManager* manager, int inside);
