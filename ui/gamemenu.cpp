#include "ui/gamemenu.h"

#include "session/sessionend.h"

void Options_AskExitToWindows() { Game_QuitFromGame(); }
void Options_OpenGameMenu() {}
void GameMenu_OpenChat() {}
void GameMenu_OpenShareMenu() {}
void GameMenu_OpenUnitInfo() {}
void GameMenu_HandleTabMenu(GuiManager*) {}
