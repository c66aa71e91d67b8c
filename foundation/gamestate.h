// The one record that holds nearly all of the game's state, reached through one global pointer.
// Each region is declared by the module that owns it; regions whose owners are not built yet
// are absent.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/settings.h"
#include "world/player.h"

struct Environment;
struct AudioManager;
struct SkirmishInfo;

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

  // The options and the command line's choices. Each field sits with the region it belongs to
  // until that region's owner gathers it.
  SkirmishInfo* skirmishInfo;      // skirmish block (allocated by the game initialisation)
  char gameName[17];               // battle room and front end
  char nickname[17];
  char sessionPassword[11];        // never stored: it lives for the run only
  uint16_t cmdLineFlags;           // launch flags: kCmdLineLock
  uint8_t scrollspeed;             // camera
  GameSettings settings;
  GameRules singleRules;           // single-player games
  GameRules gameRules;             // multiplayer games
  uint16_t requestedSpeed;         // game clock
  uint16_t currentSpeed;
  char imageOutputDir[256];        // output folders
  uint8_t imageOutputDirChanged;
  int32_t movieOutputRate;         // frames per second of game time, at least 1
  uint8_t movieOutputRateChanged;
  int32_t numSkirmishPlayers;      // session tail: 2..10
  int32_t playMovie;
  uint8_t allMissions;
  int32_t onlineLaunch;            // online launch: set by "-c" and "-n"
};

constexpr uint16_t kNetFlagNetworkGame = 0x0001;
constexpr uint16_t kCmdLineLock = 0x0001;

extern GameState* g_gameState;

// Allocates the record at a shift of 7 x (tick count mod 1000) bytes inside a zeroed block,
// constructs its players and stores the global pointer.
void GameState_Allocate();
// The same placement for any block; returns the shifted address (the block is never freed).
void* Mem_AllocAtRandomOffset(size_t size);
// The shift for a tick count: 7 x (ticks mod 1000).
uint32_t GameState_PlacementShift(uint32_t tickCount);
