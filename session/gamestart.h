// Game start and the loading mode. Stand-in: no world is loaded; the game begins at once.
#pragma once
#include <cstdint>

// 1 while the game start builds the world of a saved game. Stand-in: no saved games are loaded.
int Game_IsLoadingSave();
// The mode-5 callback: starts the game clock and enters the game (mode 6).
void Game_ModeLoading();
// Sets player flag bit 0 (the commander provides storage) and the base storages to the
// values given, at least 200 each.
void Game_SetPlayerStorage(struct Player* player, int32_t metal, int32_t energy);
