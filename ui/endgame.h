// The end-of-game screens. Stand-in: no screens; the program goes back to the front end.
#pragma once
#include <cstdint>

// The end screens' figures. Stand-in: only the finished mission's index and the campaign's
// progress letters (one a mission: 'U' not played, 'W' won, 'L' lost; zero-terminated).
struct EndGameStats {
  int32_t missionIndex;
  char campaignProgress[26];
};

void EndGame_SetState(int state);
// Every campaign progress letter back to 'U'.
void EndGame_ResetCampaignProgress();
// Takes every player's figures for the end screens; the world must still stand. Stand-in: the
// screens show no figures yet, so none are taken.
void EndGame_CollectPlayerStats();
// One frame of the end screens (the mode-7 step).
void EndGame_Update();
// Opens the end-of-mission screen again over the last game's figures. Stand-in: there is no
// screen to reopen.
void EndGame_ReopenScoreScreen();
