// Music mood. Stand-in: the mood never changes; battle activity is only counted.
#pragma once

// Once per idle frame.
void Music_UpdateMood();

// The battle activity that chooses the music. Stand-in: the mood never changes; the ring's
// slots are only summed.
int Game_GetBattleActivity();
