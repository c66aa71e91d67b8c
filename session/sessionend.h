// The end of a game session. Stand-in: no per-game world exists to free.
#pragma once

// Ends the session: clears the start request; the world would be freed here.
void Game_EndSession();
