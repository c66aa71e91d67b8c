#include "ui/endgame.h"

#include <cstring>

#include "foundation/gamestate.h"
#include "session/modes.h"

// No end screens yet, so there is no state to keep.
void EndGame_SetState(int) {}
void EndGame_CollectPlayerStats() {}

void EndGame_ResetCampaignProgress() {
  char* letters = g_gameState->endGame.campaignProgress;
  std::memset(letters, 'U', sizeof g_gameState->endGame.campaignProgress - 1);
  letters[sizeof g_gameState->endGame.campaignProgress - 1] = 0;
}
void EndGame_Update() { Game_SetMode(kModeStartFrontEnd); }
void EndGame_ReopenScoreScreen() {}
