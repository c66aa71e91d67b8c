// Game start and the loading mode. Stand-in: no world is loaded; the game begins at once.
#pragma once

// The mode-5 callback: starts the game clock and enters the game (mode 6).
void Game_ModeLoading();
