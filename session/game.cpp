#include "session/game.h"

#include "platform/threads.h"

void Game_Init() {}
void Game_IdleFrame() {
  // Nothing to draw yet: keep an idle program from spinning a core.
  Sys_Sleep(5);
}
void Game_Shutdown() {}
void Game_SaveCdTrackLists() {}
void Game_RestartCdAudio() {}
