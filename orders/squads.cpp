#include "orders/squads.h"

#include <new>

#include "world/player.h"

void Select_CreateSquads(Player* player) {
  Select_FreeSquads(player);
  player->squads = new (std::nothrow) Squad[kSquadCount];
  if (!player->squads) return;
  for (int i = 0; i < kSquadCount; ++i) {
    player->squads[i].owner = player;
    player->squads[i].number = i;
  }
}

void Select_FreeSquads(Player* player) {
  delete[] player->squads;
  player->squads = nullptr;
}
