// Campaigns and the mission object. Stand-in: the object with its game type, name and mission
// index; no campaign or mission file is read, so loads and selections fail.
#pragma once

constexpr int kGameTypeNone = 0;
constexpr int kGameTypeCampaign = 1;
constexpr int kGameTypeSkirmish = 2;
constexpr int kGameTypeMultiplayer = 3;

struct Campaign {
  int gameType;
  char name[64];
  int missionIndex;
  float startEnergy[10];  // the mission's starting resources per player slot
  float startMetal[10];
  char aiProfile[64];     // the mission's "aiprofile"
};

// Makes the campaign object for a game type unless one of that type exists.
void Campaign_Create(int gameType);
// The game type of the campaign object (0 when there is none).
int Campaign_GetGameType();
// The campaign's name, null when empty.
const char* Campaign_GetName();
int Campaign_GetMissionIndex();
// Reads the campaign file "camps\<name>.VKS"; the name is kept whatever the result.
int Campaign_Load(const char* name);
int Campaign_SelectMissionByIndex(int index);
// Makes the mission (campaign) or the map (skirmish, multiplayer) of that name current.
int Campaign_SelectMission(const char* name);
// Builds the list of playable maps when needed and selects its first map.
void Campaign_SelectFirstMap(int quick);
// The current map file name (empty when none is selected).
const char* Campaign_GetMissionName();
