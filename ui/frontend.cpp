#include "ui/frontend.h"

#include "foundation/gamestate.h"
#include "platform/threads.h"

void FrontEnd_Update() {
  g_gameState->frontEnd.subState = g_gameState->frontEnd.requestedSubState;
  // No screen draws or waits for the display yet: keep an idle front end from spinning a core.
  Sys_Sleep(5);
}

void FrontEnd_ReturnToMainMenu() {
  g_gameState->frontEnd = FrontEndState{kFrontEndMainMenu, 0, 0};
}

void FrontEnd_ClearScreen() {}
void SpMenu_SetUpSkirmishPlayers() {}
