#include "ui/endgame.h"

#include "session/modes.h"

// No end screens yet, so there is no state to keep.
void EndGame_SetState(int) {}
void EndGame_CollectPlayerStats() {}
void EndGame_Update() { Game_SetMode(kModeStartFrontEnd); }
void EndGame_ReopenScoreScreen() {}
