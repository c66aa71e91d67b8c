// Game start and the loading mode. Stand-in: no loading screen or load thread; the loading
// mode builds the world on the main thread, in the load thread's order of the steps that
// exist, and enters the game at once.
#pragma once
#include <cstdint>
#include <string>

// 1 while the game start builds the world of a saved game (the load bank is set).
int Game_IsLoadingSave();
// The mode-5 callback: starts the game clock, builds the world, says on standard error what it
// loaded and enters the game (mode 6).
void Game_ModeLoading();
// The load thread's work: the mission's unit list, the world, its line of sight and explored
// squares made afresh, a campaign mission's start units, the start resources and the computer
// players. Stand-in: run by the loading mode itself; no
// commanders are placed.
void Game_LoadThread();
// Builds the per-game world: textures, categories, weapon types, the map, the unit types with
// their models, scripts and build menus, and every player's game data.
void Game_StartSession();
// One line naming what the game start loaded: the map and its size in cells, the unit types,
// the weapons and the players.
std::string Game_DescribeWorld();
// Sets player flag bit 0 (the commander provides storage) and the base storages to the
// values given, at least 200 each.
void Game_SetPlayerStorage(struct Player* player, int32_t metal, int32_t energy);

// The call point of the loading mode that tests may replace.
struct GameStartCalls {
  void (*loadThread)();
};
GameStartCalls& Game_StartCalls();
