// The in-game menu, the exit question and the in-game panels. Stand-in: no question is asked.
#pragma once

// The window-close handler while a game runs: leaves the game and the program at once, as the
// answer yes to the exit question does (no question is asked yet).
void Options_AskExitToWindows();
// Stand-in: the in-game menu has no panel yet; the caller still marks the game as held.
void Options_OpenGameMenu();
// Stand-ins for the in-game panels: chat line, resource sharing and unit information open
// nothing yet.
void GameMenu_OpenChat();
void GameMenu_OpenShareMenu();
void GameMenu_OpenUnitInfo();
struct GuiManager;
// The tab menu's buttons. Stand-in: no button is consumed, so each one closes the tab menu.
void GameMenu_HandleTabMenu(GuiManager* manager);
