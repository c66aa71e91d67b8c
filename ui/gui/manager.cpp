#include "ui/gui/manager.h"

int Gui_ProcessFrame(GuiManager* manager) { return manager->panelCount > 0 ? 1 : 0; }
void Gui_ClosePanel(GuiManager* manager) {
  if (manager->panelCount > 0) --manager->panelCount;
}
void Gui_EnableKeys(GuiManager*) {}
void Gui_RedrawPanelIfTop(GuiManager*, const char*) {}
int Gui_BlitPanels(GuiManager*, Surface*, const GuiRect*) { return 1; }
