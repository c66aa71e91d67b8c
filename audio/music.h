// Music mood. Stand-in: the mood never changes; battle activity is only counted.
#pragma once

// Once per idle frame.
void Music_UpdateMood();

// A fight involving the local player's units: the battle music's activity grows by one.
void Game_AddBattleActivity();
// The count so far (stand-in).
int Game_GetBattleActivity();
