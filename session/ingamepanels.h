// The in-game panels of the session. Stand-in: the tab menu has no panel yet.
#pragma once

// Opens the tab menu of a multiplayer game, or closes it when it is open.
void Game_OpenTabMenu();
