// The campaign and mission object. Stand-in: no missions or maps yet.
#pragma once

// Replaces the campaign object by a fresh one of the game type unless it already has it.
void Campaign_Create(int gameType);
// Builds the list of playable maps when needed and selects its first map.
void Campaign_SelectFirstMap(int quick);
// The current map file name (empty when none is selected).
const char* Campaign_GetMissionName();
