#include "world/economy.h"

#include "foundation/gamestate.h"

void Economy_InitAccount(ResourceAccount* account, int playerNumber) {
  *account = ResourceAccount{};
  if (playerNumber >= 0 && playerNumber < kPlayerRecords) account->owner = &g_gameState->players[playerNumber];
}

namespace {
int Take(ResourceAccount* account, float Player::*stock, ResourceHalf ResourceAccount::*half, float amount) {
  Player* owner = account ? account->owner : nullptr;
  if (!owner || !(owner->*stock >= amount)) return 0;
  owner->*stock -= amount;
  (account->*half).requested += amount;
  return 1;
}
}  // namespace

int Economy_TakeEnergy(ResourceAccount* account, float amount) {
  return Take(account, &Player::energy, &ResourceAccount::energy, amount);
}
int Economy_TakeMetal(ResourceAccount* account, float amount) {
  return Take(account, &Player::metal, &ResourceAccount::metal, amount);
}

float Economy_GetHandicap(const Player* player) {
  if (player->controller != kControllerComputer) return 1.0f;
  switch (g_gameState->settings.difficulty) {
    case 0: return 0.5f;
    case 1: return 0.7f;
    default: return 1.0f;
  }
}
