#include "world/player.h"

#include <cstring>

#include "foundation/memory.h"

void Player_Init(Player* player) {
  player->inUse = 0;
  player->controller = 0;
  player->losBuffer = nullptr;
  player->losWidth = player->losHeight = player->losSize = 0;
  player->playerNumber = 10;
  player->info = static_cast<uint8_t*>(Mem_Alloc("Player Info", kPlayerNetInfoSize));
  if (player->info) std::memset(player->info, 0, kPlayerNetInfoSize);
}
