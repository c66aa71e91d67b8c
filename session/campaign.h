// Campaigns and the mission object: the game being set up or played (its type, the campaign
// file and its current mission, or the chosen map of a skirmish or multiplayer game), the data
// files that belong to the mission, its settings, and the units, start positions and features
// it places. The mission description file itself is read by session/missionfile.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/vks.h"

constexpr int kGameTypeNone = 0;
constexpr int kGameTypeCampaign = 1;
constexpr int kGameTypeSkirmish = 2;
constexpr int kGameTypeMultiplayer = 3;

// The mission's map settings. Each is -1 (tidal strength -1.0) until a mission header is read,
// then the mission's value, 0 when the mission does not give the key; the map takes a negative
// value as not given.
struct MissionMapSettings {
  int32_t surfaceMetal;
  int32_t minWindSpeed;
  int32_t maxWindSpeed;
  int32_t gravity;
  float tidalStrength;
  int32_t lavaWorld;  // non-zero: lava explosion art and lava map edges
};
constexpr MissionMapSettings kMapSettingsNotGiven = {-1, -1, -1, -1, -1.0f, -1};

constexpr int kCampaignFileSlots = 9;
constexpr int kCampaignSlotCampaign = 0;      // the campaign file, camps\<name>.VKS
constexpr int kCampaignSlotMap = 1;           // the mission's map file (folder "Maps", extension "TRN")
constexpr int kCampaignSlotBriefing = 2;      // briefing text
constexpr int kCampaignSlotNarration = 3;     // narration sound
constexpr int kCampaignSlotHint = 4;          // mission hint text
constexpr int kCampaignSlotGlamour = 5;       // glamour picture
constexpr int kCampaignSlotUseOnlyUnits = 6;  // the mission's list of the unit types it allows
constexpr int kCampaignSlotAiProfile = 7;     // the computer players' profile script
constexpr int kCampaignSlotGlamourSound = 8;
constexpr int kCampaignPathSize = 256;
constexpr int kCampaignTextSize = 128;
constexpr int kCampaignMaxSlots = 10;

// One entry of the mission's feature list: a feature type's name (an empty name is skipped)
// and the cell it stands on.
struct MissionFeature {
  char name[128];
  int32_t x;
  int32_t z;
};

// One of the mission's start units: the type's unitname, an ident the orders of other start
// units may name, the initial orders text (each empty when not given), the position (16.16
// pixels), the heading, health in percent, the creation countdown, the build priority, the
// player counted from 1 and the flags (bits 0-3 initial group, then kMissionUnit*).
struct MissionUnit {
  std::string unitname;
  std::string ident;
  std::string initialOrders;
  int32_t x, y, z;
  int16_t angle;
  int16_t healthPercent;
  int32_t creationCountdown;
  int16_t buildPriority;
  uint8_t player;
  uint8_t flags;
};
constexpr uint8_t kMissionUnitGroupMask = 0x0F;
constexpr uint8_t kMissionUnitCritical = 0x10;
constexpr uint8_t kMissionUnitAiIgnore = 0x20;
constexpr uint8_t kMissionUnitAiPriorityTarget = 0x40;
constexpr uint8_t kMissionUnitImmune = 0x80;

// One of the schema's specials: kind 1 is a start position (index counted from 0), kind 0
// anything else; x and z in whole pixels.
struct MissionSpecial {
  int32_t kind;
  int32_t index;
  int16_t x;
  int16_t z;
};
constexpr int32_t kMissionSpecialStartPosition = 1;

struct Campaign {
  int32_t gameType;
  char name[kCampaignPathSize];  // the campaign file's name as passed in; empty for none
  char filePaths[kCampaignFileSlots][kCampaignPathSize];  // empty: the slot holds no file
  int32_t mapFileSize;           // bytes of the file in slot 1
  VksDocument document;          // the parsed campaign file
  char missionName[kCampaignPathSize];     // campaign: the mission's name; else the map's
  char mapDisplayName[kCampaignPathSize];  // the map's name as shown (skirmish, multiplayer)
  char* briefingText;            // "Briefing" block, zero-terminated, or null
  int32_t missionIndex;          // n of the current "MISSION%d" section
  int32_t mapChecksum;           // cached; 0 = not yet computed
  int32_t headerChecksum;        // block checksum of the mission file's "GlobalHeader"
  char missionDescription[kCampaignTextSize];
  char planet[kCampaignTextSize];
  char* mapList;                 // "MULTI MAPS" block taken by Campaign_SelectFirstMap
  int32_t mapListCount;
  int32_t mapListQuick;
  MissionMapSettings mapSettings;
  int32_t noSeaLevelTrigger;
  int32_t waterDoesDamage;  // "waterdoesdamage": non-zero, water hurts units at or below sea level
  int32_t waterDamage;      // "waterdamage": the amount, every 30 ticks
  float killMul;            // score multipliers
  float timeMul;
  float startMetal[kCampaignMaxSlots];  // the mission's starting resources per player slot
  float startEnergy[kCampaignMaxSlots];
  std::vector<MissionUnit> units;
  std::vector<MissionSpecial> specials;  // the chosen schema's specials
  std::vector<MissionFeature> features;
  char memory[kCampaignTextSize];      // the front end's texts of the mission
  char numPlayers[kCampaignTextSize];
};

// Makes the campaign object for a game type unless one of that type exists.
void Campaign_Create(int gameType);
// Frees the object's conditions, mission objects, briefing, map list and document.
void Campaign_Destroy(Campaign* campaign);
// Empties the map list cache and deletes the object (program exit).
void Campaign_Free();
// Reads the campaign file "camps\<name>.VKS" and loads its first mission; an empty name
// clears the object. 1 when the file was read.
int Campaign_Load(const char* name);

int Campaign_GetGameType();
// The campaign's name, null when empty.
const char* Campaign_GetName();
// The path held in file slot 0..8, or null when the slot is empty.
const char* Campaign_GetFilePath(const Campaign* campaign, int slot);
const char* Campaign_GetFilePath(int slot);
int32_t Campaign_GetMapFileSize();
const char* Campaign_GetMissionDescription();
const char* Campaign_GetPlanet();
const char* Campaign_GetMapDisplayName();
// The current mission's (campaign) or map's name; empty when none is selected.
const char* Campaign_GetMissionName();
int Campaign_HasMissionName();
int Campaign_GetMissionIndex();
const char* Campaign_GetBriefingText();

// The path of a slot: folder\name.ext (the name's own extension replaced), or the same below
// "<folder>-<language>" when a language is set and that file exists; an empty or unplain name
// empties the slot. Slot 1 also records the map file's size.
void Campaign_SetFilePath(int slot, const char* folder, const char* name, const char* extension);
void Campaign_SetPathDirect(int slot, const char* path);

int Campaign_CountMissions();
int Campaign_MissionExists(int index);
// A new "MissionList" block of 256 bytes per mission with each mission's name; the count.
int Campaign_ListMissionNames(char** list);
// Campaign: the mission of that name; skirmish and multiplayer: the map of that name. The
// mission load's result, or 0.
int Campaign_SelectMission(const char* name);
int Campaign_SelectMissionByIndex(int index);
// Makes the next mission of the campaign current: 1, or 0 after the last.
int Campaign_NextMission();

// The names of the maps usable in a network game as one "MULTI MAPS" block of zero-terminated
// names ended by an empty one (into *list when not null; the caller frees it); their count.
int Campaign_ListMaps(char** list, int quick, int take);
// Builds the map list when needed and selects its first map.
void Campaign_SelectFirstMap(int quick);

struct Vec3i;
// The number of the mission's specials that are start positions.
int Campaign_CountStartPositions();
// The first start position whose index is `number`, as 16.16 pixels at height 0: 1, or 0
// when the mission has none of that number.
int Campaign_GetStartPosition(Vec3i* position, int number);

// The checksum of the map file (version 0x2000 only; 0 otherwise) XOR the mission header's.
int32_t Campaign_GetMapChecksum();
// The memory figure the front end shows for the map's size.
int Campaign_GetMemoryNeed();
int Campaign_FileExists(const char* name);
// Reads the briefing text of slot 2 whole; 0 when there is none or it is empty.
int Campaign_LoadBriefing();
void Campaign_FreeMissionObjects();
