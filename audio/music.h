// Music mood: battle music (mood 1) after heavy recent fighting of the local player's side and
// normal music (mood 0) after a long quiet spell. The activity ring (30 runs of about a second)
// is the in-game panels' battle-activity ring, fed by Game_AddBattleActivity.
#pragma once
#include <cstdint>

struct MusicMoodState {
  uint32_t lastMoodRun;     // timer time of the last run
  int32_t runsSinceChange;  // runs since this rule last changed the mood
  int32_t lastChosenMood;   // -1 at program start
};
MusicMoodState& Music_GetState();

// Once per idle frame, also while a menu holds the game.
void Music_UpdateMood();

// The sum of the ring's slots.
int Game_GetBattleActivity();
