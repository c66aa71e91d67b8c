#include "ui/endgame.h"

#include "session/modes.h"

namespace {
int g_state = 0;
}

void EndGame_SetState(int state) { g_state = state; }
void EndGame_Update() { Game_SetMode(kModeStartFrontEnd); }
