// The end of a game session: the per-game world freed in the reverse of its building.
#pragma once

// Ends the session: clears the start request, then frees the players' game data, the map, the
// build menus, the unit types' game data, the weapon types, the textures, the movement-class
// maps and the categories. The first-pass unit types and the campaign object stay.
void Game_EndSession();
// Leaves a running game and the program: a black screen, the session ended, the end of the
// program requested without a message.
void Game_QuitFromGame();
