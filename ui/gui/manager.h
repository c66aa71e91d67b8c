// The GUI manager and its panel stack. Stand-in: a count of open panels; no panel is drawn or
// processed, so no key reaches one.
#pragma once
#include <cstdint>

struct Surface;
struct DisplayColour;
struct GuiRect;

struct GuiManager {
  int32_t panelCount;  // open panels
  uint8_t textColour;       // game messages
  uint8_t highlightColour;  // the current game message
  int32_t keysEnabled;      // keys reach the top panel
  int32_t quickKeysEnabled;
  uint8_t remap[256];       // GUI colour k: the display colour nearest to entry k of the GUI palette
};

// 1 when the top panel comes from that file. Stand-in: no panel opens, so never.
int Gui_IsTopPanel(GuiManager* manager, const char* fileName);
// A sequence of the GUI art. Stand-in: no GUI art is loaded, so none.
struct AnmSequence;
AnmSequence* Gui_FindArtSequence(GuiManager* manager, const char* name);

// One GUI frame over the top panel; 0 when no panel is open, else 1.
int Gui_ProcessFrame(GuiManager* manager);
void Gui_ClosePanel(GuiManager* manager);
void Gui_EnableKeys(GuiManager* manager);
// The panels' quick keys on (1) or off (0). Stand-in: only the switch is kept.
void Gui_SetQuickKeysEnabled(GuiManager* manager, int enabled);
struct GuiGadget;
// The top panel's first gadget whose name contains text. Stand-in: no panel is open, so none.
GuiGadget* Gui_FindGadgetContaining(GuiManager* manager, const char* text);
// Releases every pressed button of the gadget's button group. Stand-in: there are no buttons.
void Gui_ReleaseButtonGroup(GuiManager* manager, GuiGadget* gadget);
void Gui_DisableKeys(GuiManager* manager);
// 1 when the gadget with the keyboard focus is a text input. Stand-in: no panel is open, so no
// gadget has the focus.
int Gui_FocusIsTextInput(GuiManager* manager);
// For each entry of the GUI art's palette the nearest entry of the display palette into remap
// (smallest sum of the red, green and blue differences; the first such entry wins).
void Gui_SetPaletteRemap(GuiManager* manager, const DisplayColour* display, const DisplayColour* gui);
// Stand-in: no panel is open, so there is no top panel to mark.
void Gui_InvalidateTopPanel(GuiManager* manager);
// Text in the current graphics font and colours (maxWidth -1: no limit). Stand-in: no GUI font
// is loaded, so the light level, which lights a GUI font's glyphs, changes nothing.
void Gui_DrawText(Surface* surface, const char* text, int32_t x, int32_t y, int32_t maxWidth, int32_t light);
// Asks for a redraw of the top panel when it comes from that file; no panel opens yet.
void Gui_RedrawPanelIfTop(GuiManager* manager, const char* fileName);
// Copies the dirty panels to target (null: the back buffer), or those meeting rect; 1.
int Gui_BlitPanels(GuiManager* manager, Surface* target, const GuiRect* rect);

// A panel as its handler sees it: the gadget that was activated (empty when the panel
// closes), and whether a handler consumed the activation, which keeps the panel open.
struct GuiPanel {
  char activeGadget[32];
  int32_t consumed = 0;
};
// Keeps the panel open after the activation its handler is given.
void Gui_ConsumeActivation(GuiPanel* panel);
using GuiPanelHandler = void (*)(GuiPanel* panel);
// Opens the top panel from a .GUI file; 0 when it cannot. Stand-in: no layout is read, so no
// panel opens and the calls that set up an open panel do nothing.
int Gui_OpenPanel(GuiManager* manager, const char* file, uint32_t flags);
void Gui_SetPanelTakesKeys(GuiManager* manager, int takes);
void Gui_SetGadgetText(GuiManager* manager, const char* gadget, const char* text, int flags);
void Gui_SetPanelDefaults(GuiManager* manager, const char* enterGadget, const char* escapeGadget);
void Gui_SetPanelHandler(GuiManager* manager, GuiPanelHandler handler);
void Gui_BuildPanel(GuiManager* manager);
// Makes a gadget of the top panel active (1) or inactive (0). Stand-in: no panel is open; the
// last state asked for each gadget name is kept for the tests to read.
void Gui_SetGadgetActive(GuiManager* manager, const char* gadget, int active);
int Gui_StandInGadgetActive(const char* gadget);  // -1 when never asked
// The handling a panel gets for a gadget its own handler does not know.
void Gui_DefaultPanelHandler(GuiPanel* panel);
// Opening flag: what lies beneath the panel is dimmed.
constexpr uint32_t kGuiPanelDimBeneath = 0x800;
// A callback the top panel runs once per GUI frame. Stand-in: no panel is open to run it.
void Gui_SetPanelFrameCallback(GuiManager* manager, void (*callback)());
// Gives a list box its items: count NUL-separated lines. Stand-in: no panel is open.
void Gui_SetListBoxItems(GuiManager* manager, const char* name, char* items, int count, uint8_t* itemFlags);
// The height in pixels of a gadget of the top panel, and of the panel font. Stand-in: no
// panel is open, so 0.
int Gui_GetGadgetHeight(GuiManager* manager, const char* name);
int Gui_GetFontHeight(GuiManager* manager);
// Gives the text input the keyboard and starts editing. Stand-in: no panel is open.
void Gui_StartTextInput(GuiManager* manager, const char* name);
// The gadget's text, copied into buffer (at least 256 bytes). Stand-in: no panel is open, so
// the text is empty.
const char* Gui_GetGadgetText(GuiManager* manager, const char* name, char* buffer);
