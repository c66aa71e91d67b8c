// The GUI manager and its panel stack. Stand-in: a count of open panels; no panel is drawn or
// processed, so no key reaches one.
#pragma once
#include <cstdint>

struct Surface;
struct GuiRect;

struct GuiManager {
  int32_t panelCount;  // open panels
  uint8_t textColour;       // game messages
  uint8_t highlightColour;  // the current game message
};

// One GUI frame over the top panel; 0 when no panel is open, else 1.
int Gui_ProcessFrame(GuiManager* manager);
void Gui_ClosePanel(GuiManager* manager);
void Gui_EnableKeys(GuiManager* manager);
// Asks for a redraw of the top panel when it comes from that file; no panel opens yet.
void Gui_RedrawPanelIfTop(GuiManager* manager, const char* fileName);
// Copies the dirty panels to target (null: the back buffer), or those meeting rect; 1.
int Gui_BlitPanels(GuiManager* manager, Surface* target, const GuiRect* rect);
