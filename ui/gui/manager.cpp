#include "ui/gui/manager.h"

int Gui_ProcessFrame(GuiManager* manager) { return manager->panelCount > 0 ? 1 : 0; }
void Gui_ClosePanel(GuiManager* manager) {
  if (manager->panelCount > 0) --manager->panelCount;
}
void Gui_EnableKeys(GuiManager*) {}
void Gui_RedrawPanelIfTop(GuiManager*, const char*) {}
int Gui_BlitPanels(GuiManager*, Surface*, const GuiRect*) { return 1; }
int Gui_OpenPanel(GuiManager*, const char*, uint32_t) { return 0; }
void Gui_SetPanelTakesKeys(GuiManager*, int) {}
void Gui_SetGadgetText(GuiManager*, const char*, const char*, int) {}
void Gui_SetPanelDefaults(GuiManager*, const char*, const char*) {}
void Gui_SetPanelHandler(GuiManager*, GuiPanelHandler) {}
void Gui_BuildPanel(GuiManager*) {}
void Gui_DefaultPanelHandler(GuiPanel*) {}
int Gui_IsTopPanel(GuiManager*, const char*) { return 0; }
AnmSequence* Gui_FindArtSequence(GuiManager*, const char*) { return nullptr; }
