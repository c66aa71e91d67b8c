// Music mood. Stand-in: the mood never changes.
#pragma once

// Once per idle frame.
void Music_UpdateMood();
// Raises the battle activity that chooses the music. Stand-in: the mood never changes.
void Game_AddBattleActivity(int amount);
