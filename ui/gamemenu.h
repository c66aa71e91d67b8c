// The game menu during a game (ARMOPT.GUI) and what it leads to: the help pages, the mission
// briefing, the game settings summary, the exit menu, the restart screen and the exit question.
#pragma once

struct GuiManager;
struct GuiPanel;

constexpr int kExitToMainMenu = 0;
constexpr int kExitToWindows = 2;
constexpr int kHelpRowsPerPage = 17;

// The menus' program-wide state.
struct GameMenuState {
  int exitMode;         // kExitToMainMenu or kExitToWindows, for the next exit question
  int helpGadgetCount;  // the help panel's gadget count before any help row was added
};

// Opens the game menu: pauses a single-player game and the CD. The caller marks the game as
// held by a menu.
void Options_OpenGameMenu();
void Options_OnGameMenu(GuiManager* manager);
// The window-close handler while a game runs: asks whether to exit to the system.
void Options_AskExitToWindows();
void Options_OpenExitMenu();
void Options_OnExitMenu(GuiManager* manager);
// The yes/no question for the exit mode in effect.
void Options_AskExit();
void Options_OnExitQuestion(GuiManager* manager);
void Options_OpenRestartScreen();
void Options_OnRestartScreen(GuiManager* manager);
void Options_OpenGameSettings();
void Options_OnGameSettings(GuiManager* manager);
void Options_OpenBriefing();
void Options_OnBriefing(GuiManager* manager);
void Options_OpenHelp();
void Options_OnHelp(GuiManager* manager);
// Replaces the help rows of the panel by those of the page: keys "Line%d" of block "Help" of
// the help file, page x rows to page x rows + rows - 1.
void Options_FillHelpPage(GuiPanel* panel, int page, int rows);
