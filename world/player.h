// Player records. Stand-in: only what the game-state allocation constructs.
#pragma once
#include <cstdint>

struct PlayerNetInfo;

struct Player {
  uint8_t inUse;
  uint8_t controller;  // 1 local human, 2 local computer, 3 remote
  uint8_t* losBuffer;
  uint32_t losWidth;
  uint32_t losHeight;
  uint32_t losSize;
  uint8_t playerNumber;  // 10 means none
  uint8_t* info;         // the 185-byte PlayerNetInfo block
};

constexpr int kPlayerNetInfoSize = 185;

// Construction at program start: clears in use and controller and the sight buffer fields,
// sets the player number to 10, allocates and zeroes the info block.
void Player_Init(Player* player);
