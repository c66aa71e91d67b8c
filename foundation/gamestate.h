// The one record that holds nearly all of the game's state, reached through one global pointer.
// Each region is declared by the module that owns it; regions whose owners are not built yet
// are absent.
#pragma once
#include <cstddef>
#include <cstdint>

#include "world/player.h"

struct Environment;
struct AudioManager;

struct GameStateHeader {
  uint8_t versionMajor;
  uint8_t versionMinor;
  uint8_t versionThird;
  const char* buildDate;
  const char* buildTime;
  Environment* environment;
  AudioManager* audioManager;
};

constexpr int kPlayerRecords = 11;

struct GameState {
  GameStateHeader header;
  Player players[kPlayerRecords];  // the eleventh holds a scratch send buffer
  uint16_t networkFlags;           // bit 0 network game, bit 2 start the game, bit 3 between missions
};

constexpr uint16_t kNetFlagNetworkGame = 0x0001;

extern GameState* g_gameState;

// Allocates the record at a shift of 7 x (tick count mod 1000) bytes inside a zeroed block,
// constructs its players and stores the global pointer.
void GameState_Allocate();
// The same placement for any block; returns the shifted address (the block is never freed).
void* Mem_AllocAtRandomOffset(size_t size);
// The shift for a tick count: 7 x (ticks mod 1000).
uint32_t GameState_PlacementShift(uint32_t tickCount);
