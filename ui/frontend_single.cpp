#include "ui/frontend_single.h"

#include <cstring>

#include "audio/sound.h"
#include "foundation/cmdline.h"
#include "foundation/gamestate.h"
#include "foundation/settings.h"
#include "foundation/textcase.h"
#include "session/campaign.h"
#include "session/game.h"
#include "session/modes.h"
#include "ui/frontend.h"
#include "ui/frontend_mainmenu.h"
#include "ui/options.h"
#include "ui/gui/access.h"
#include "ui/gui/art.h"
#include "ui/gui/manager.h"
#include "ui/loadsave.h"
#include "world/player.h"

namespace {

uint8_t& Request() { return g_gameState->frontEnd.requestedSubState; }

void SetSlotSide(int slot, int side) {
  if (slot >= 0 && slot < kPlayerSlots && g_gameState->players[slot].info)
    g_gameState->players[slot].info[kNetInfoSide] = uint8_t(side);
}

// The screen's step: the sound, the busy cursor and the request.
void Ask(const char* sound, uint8_t request) {
  Sound_PlayByName(sound);
  Game_SetCursor(kCursorWait);
  Request() = request;
}

}  // namespace

void SpMenu_OpenSinglePlayer() {
  GameState& gs = *g_gameState;
  GuiManager* gui = &gs.gui;
  GuiPanel* panel = Gui_OpenPanel(gui, "SINGLE.GUI", 0);
  if (panel) {
    panel->handler = SpMenu_OnSinglePlayer;
    panel->keyCallback = SpMenu_OnSinglePlayerKey;
  }
  FrontEnd_ClearScreen();
  FrontEnd_SetBackground("singlebg", 0, 1, 0);
  const int side = gs.settings.side == 1 ? 1 : 0;
  SetSlotSide(gs.localPlayer, side);
  SetSlotSide(gs.localPlayer + 1, 1 - side);
  Campaign_Create(kGameTypeCampaign);
  if (gs.allMissions) Gui_SetGadgetActive(gui, "AnyMsn", 1);
  const char* language = Main_GetLanguage();
  if (language && !Text_EqualsNoCase(language, "spanish")) Gui_SetQuickKey(gui, "Skirmish", 's');
  Gui_SetPanelTakesKeys(gui, 1);
  Game_SetCursor(kCursorArrow);
  Gui_BuildPanel(gui, GUI_REDRAW_ALL);
}

void SpMenu_OnSinglePlayer(GuiManager* gui) {
  if (gui->activated < 0) return;
  if (Gui_IsActivated(gui, "NewCamp")) {
    Ask("BigButton", kFrontEndNewCampaign);
  } else if (Gui_IsActivated(gui, "Skirmish")) {
    Ask("skirmish", kFrontEndChooseSkirmish);
  } else if (Gui_IsActivated(gui, "AnyMsn")) {
    Ask("bigButton", kFrontEndAnyMission);
  } else if (Gui_IsActivated(gui, "PrevMenu")) {
    Ask("Previous", kFrontEndBack);
  } else if (Gui_IsActivated(gui, "LoadGame")) {
    // The load screen opens over the menu, which stays beneath it.
    Sound_PlayByName("BigButton");
    Gui_ConsumeActivation(gui);
    LoadSave_OpenLoadScreen();
  } else if (Gui_IsActivated(gui, "Options")) {
    // The menu stays beneath the options menu.
    Sound_PlayByName("options");
    Gui_ConsumeActivation(gui);
    Options_OpenOptionsMenu();
  } else {
    Gui_ConsumeActivation(gui);
  }
}

void SpMenu_OnSinglePlayerKey(GuiManager* gui) {
  GuiPanel* top = gui->top;
  if (!top) return;
  const size_t n = std::strlen(kAnyMissionCode);
  const size_t keep = sizeof top->typedKeys;
  if (std::memcmp(top->typedKeys + keep - n, kAnyMissionCode, n) != 0) return;
  GameState& gs = *g_gameState;
  gs.allMissions = uint8_t(gs.allMissions ? 0 : 1);
  Gui_SetGadgetActive(gui, "AnyMsn", gs.allMissions);
  Settings_SaveAllMissions();
  Gui_RequestRedraw(gui);
}

void SpMenu_ShowDifficulty() {
  GuiManager* gui = &g_gameState->gui;
  const int difficulty = g_gameState->settings.difficulty;
  Gui_SetButtonStage(gui, "Difficulty", difficulty);
  static const char* const kButtons[] = {"Easy", "Medium", "Hard"};
  if (difficulty >= 0 && difficulty < 3) Gui_SetButtonStatus(gui, kButtons[difficulty], 1);
  Gui_RequestRedraw(gui);
}

void SpMenu_PrepareBriefingText() {}
void SpMenu_ShowBriefingPage() {}
