// The mouse over the game view. Stand-in: clicks do nothing.
#pragma once

// The mouse part of the in-game mode's frame: the cursor, selections and orders from the
// frame's mouse event.
void Game_UpdateViewCursor();
