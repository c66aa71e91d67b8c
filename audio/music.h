// Music mood. Stand-in: the mood never changes; battle activity is only counted.
#pragma once

// Once per idle frame.
void Music_UpdateMood();

// Adds to the battle activity that chooses the music. Stand-in: the mood never changes; the
// activity is summed for the tests.
void Game_AddBattleActivity(int amount);
int Game_GetBattleActivity();
