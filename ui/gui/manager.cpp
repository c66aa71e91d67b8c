/*
 * Holds the manager's switches and open-panel count, and answers the GUI calls with fixed results
 * where nothing is open. Gui_OpenPanel returns 0 and leaves panelCount alone, so code here only
 * ever lowers the count. Real work is done in the palette remap, the text drawing that goes
 * straight to the graphics font, and a table of gadget states shared by the whole program rather
 * than kept per manager.
 */
#include "ui/gui/manager.h"

#include <cstdlib>
#include <map>
#include <string>

#include "graphics/text.h"
#include "platform/display.h"

int Gui_ProcessFrame(GuiManager* manager) { return manager->panelCount > 0 ? 1 : 0; }
// The count stops at zero, so a surplus close changes nothing.
void Gui_ClosePanel(GuiManager* manager) {
  if (manager->panelCount > 0) --manager->panelCount;
}
void Gui_EnableKeys(GuiManager* manager) { manager->keysEnabled = 1; }
void Gui_DisableKeys(GuiManager* manager) { manager->keysEnabled = 0; }
void Gui_SetQuickKeysEnabled(GuiManager* manager, int enabled) { manager->quickKeysEnabled = enabled; }
GuiGadget* Gui_FindGadgetContaining(GuiManager*, const char*) { return nullptr; }
void Gui_ReleaseButtonGroup(GuiManager*, GuiGadget*) {}

// Both palettes must hold 256 entries. A GUI colour (10,20,30) against a display colour (12,18,30)
// has distance 2 + 2 + 0 = 4.
void Gui_SetPaletteRemap(GuiManager* manager, const DisplayColour* display, const DisplayColour* gui) {
  for (int i = 0; i < 256; ++i) {
    int best = 0, bestDistance = 1 << 30;
    for (int j = 0; j < 256; ++j) {
      const int d = std::abs(gui[i].red - display[j].red) + std::abs(gui[i].green - display[j].green) +
                    std::abs(gui[i].blue - display[j].blue);
      if (d < bestDistance) best = j, bestDistance = d;
    }
    manager->remap[i] = uint8_t(best);
  }
}

void Gui_InvalidateTopPanel(GuiManager*) {}

void Gui_DrawText(Surface* surface, const char* text, int32_t x, int32_t y, int32_t maxWidth, int32_t) {
  Gfx_DrawText(surface, text, x, y, maxWidth);
}
void Gui_RedrawPanelIfTop(GuiManager*, const char*) {}
int Gui_BlitPanels(GuiManager*, Surface*, const GuiRect*) { return 1; }
int Gui_OpenPanel(GuiManager*, const char*, uint32_t) { return 0; }
void Gui_SetPanelTakesKeys(GuiManager*, int) {}
void Gui_SetGadgetText(GuiManager*, const char*, const char*, int) {}
void Gui_SetPanelDefaults(GuiManager*, const char*, const char*) {}
void Gui_SetPanelHandler(GuiManager*, GuiPanelHandler) {}
void Gui_BuildPanel(GuiManager*) {}
// Nothing here resets the flag, so whoever reads it must clear it before the next activation.
void Gui_ConsumeActivation(GuiPanel* panel) { panel->consumed = 1; }

namespace {
// Built on first use, so it is ready even for a call made during static initialisation.
std::map<std::string, int>& GadgetStates() {
  static std::map<std::string, int> states;
  return states;
}
}  // namespace
void Gui_SetGadgetActive(GuiManager*, const char* gadget, int active) { GadgetStates()[gadget] = active; }
// Uses find, since operator[] would add a 0 entry and make an unasked gadget look inactive.
int Gui_StandInGadgetActive(const char* gadget) {
  const auto it = GadgetStates().find(gadget);
  return it == GadgetStates().end() ? -1 : it->second;
}
void Gui_DefaultPanelHandler(GuiPanel*) {}
void Gui_SetPanelFrameCallback(GuiManager*, void (*)()) {}
void Gui_SetListBoxItems(GuiManager*, const char*, char*, int, uint8_t*) {}
int Gui_GetGadgetHeight(GuiManager*, const char*) { return 0; }
int Gui_GetFontHeight(GuiManager*) { return 0; }
void Gui_StartTextInput(GuiManager*, const char*) {}
const char* Gui_GetGadgetText(GuiManager*, const char*, char* buffer) {
  buffer[0] = 0;
  return buffer;
}
int Gui_IsTopPanel(GuiManager*, const char*) { return 0; }
int Gui_FocusIsTextInput(GuiManager*) { return 0; }
AnmSequence* Gui_FindArtSequence(GuiManager*, const char*) { return nullptr; }
