// The mouse over the game view: each frame the unit and ground point under the cursor and the
// cursor picture for the armed action; a left click selects (a drag selects a rectangle), a
// right click orders the selection.
#pragma once

// The mouse part of the in-game mode's frame, from the frame's mouse event.
void Game_UpdateViewCursor();
