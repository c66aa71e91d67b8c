#include "ui/frontend.h"

#include "foundation/gamestate.h"
#include "platform/threads.h"
#include "session/campaign.h"
#include "world/player.h"

namespace {

// Until the screens exist, the front end starts one skirmish on the demo map, once a run, so
// that the program enters a real world; without that map it stays where it is.
bool g_demoSkirmishStarted = false;

void StartDemoSkirmish() {
  g_demoSkirmishStarted = true;
  Campaign_Create(kGameTypeSkirmish);
  if (!Campaign_SelectMission(kDemoMapName)) {
    Campaign_Create(kGameTypeNone);
    return;
  }
  SpMenu_SetUpSkirmishPlayers();
  g_gameState->networkFlags |= kNetFlagStartRequested;
}

}  // namespace

void FrontEnd_Update() {
  g_gameState->frontEnd.subState = g_gameState->frontEnd.requestedSubState;
  if (!g_demoSkirmishStarted) StartDemoSkirmish();
  // No screen draws or waits for the display yet: keep an idle front end from spinning a core.
  Sys_Sleep(5);
}

void FrontEnd_ReturnToMainMenu() {
  g_gameState->frontEnd = FrontEndState{kFrontEndMainMenu, 0, 0};
}

void FrontEnd_ClearScreen() {}

void SpMenu_SetUpSkirmishPlayers() {
  g_gameState->playerCount = 2;
  Player_InitSlot(0, kControllerHuman);
  Player_InitSlot(1, kControllerComputer);
}
void SpMenu_AnnounceSideDestroyed(const Player*) {}
