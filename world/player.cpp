#include "world/player.h"

#include <cstdio>
#include <cstring>

#include "foundation/gamestate.h"
#include "foundation/memory.h"

uint16_t Player_GetInfoWord(const Player* player, int offset) {
  if (!player->info) return 0;
  return uint16_t(player->info[offset] | (player->info[offset + 1] << 8));
}

void Player_SetInfoWord(Player* player, int offset, uint16_t value) {
  if (!player->info) return;
  player->info[offset] = uint8_t(value);
  player->info[offset + 1] = uint8_t(value >> 8);
}

void Player_Init(Player* player) {
  player->inUse = 0;
  player->dpid = -1;
  player->controller = 0;
  player->playerNumber = 10;
  player->info = static_cast<uint8_t*>(Mem_Alloc("Player Info", kPlayerNetInfoSize));
  if (player->info) std::memset(player->info, 0, kPlayerNetInfoSize);
}

void Player_InitSlot(int slot, int controller) {
  if (slot < 0 || slot >= kPlayerSlots) return;
  Player& p = g_gameState->players[slot];
  p.inUse = 1;
  p.controller = uint8_t(controller);
  p.leaveReason = 0;
  p.playerNumber = uint8_t(slot);
}

void Player_UpdateAll() {}

void Player_AddMessage(const char* text, int kind, int unit, int) {
  PlayerMessageRing& ring = g_gameState->messages;
  PlayerMessage& m = ring.entries[ring.next];
  std::snprintf(m.text, sizeof m.text, "%s", text ? text : "");
  m.kind = kind;
  m.unit = unit;
  ring.next = uint16_t((ring.next + 1) % kMessageRingSize);
  if (ring.next == ring.oldest) ring.oldest = uint16_t((ring.oldest + 1) % kMessageRingSize);
}

void Player_ClearMessages() {
  g_gameState->messages.oldest = 0;
  g_gameState->messages.next = 0;
}

int Player_ScrollMessages() { return 0; }

int Player_CanSeeUnit(const Player*, const Unit* unit) { return (unit->activity & kActivityCloaked) ? 0 : 1; }
