// Campaigns and the mission object. Stand-in: the object with its game type, name, mission
// index, file slots and map settings; no campaign or mission file is read, so campaign loads
// and mission selections fail and the map settings stay "not given"; a skirmish or
// multiplayer map is selected by its file maps\<name>.TRN alone, which also gives the game a new,
// empty condition manager; Campaign_NextMission finds no next mission.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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
constexpr int kCampaignSlotMap = 1;  // the mission's map file (folder "Maps", extension "TRN")
constexpr int kCampaignSlotUseOnlyUnits = 6;  // the mission's list of the unit types it allows

// One entry of the mission's feature list: a feature type's name (an empty name is skipped)
// and the cell it stands on.
struct MissionFeature {
  char name[128];
  int32_t x;
  int32_t z;
};

// One of the mission's start units: the type's unitname, an ident the orders of other start
// units may name, the initial orders text, the position (16.16 pixels), the heading, health
// in percent, the creation countdown, the build priority, the player counted from 1 and the
// flags (bits 0-3 initial group, then kMissionUnit*).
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
  int gameType;
  char name[64];
  int missionIndex;
  char filePaths[kCampaignFileSlots][256];  // empty: the slot holds no file
  MissionMapSettings mapSettings;
  float startEnergy[10];  // the mission's starting resources per player slot
  float startMetal[10];
  char aiProfile[64];     // the mission's "aiprofile"
  int32_t waterDoesDamage;  // "waterdoesdamage": non-zero, water hurts units at or below sea level
  int32_t waterDamage;      // "waterdamage": the amount, every 30 ticks
  std::vector<MissionFeature> features;  // the mission's feature list; no mission file fills it yet
  std::vector<MissionUnit> units;         // the mission's start units; no mission file fills it yet
  std::vector<MissionSpecial> specials;   // the chosen schema's specials; no mission file fills it yet
  char missionName[64];   // the selected map or mission
};

// Makes the campaign object for a game type unless one of that type exists.
void Campaign_Create(int gameType);
// The path held in file slot 0..8, or null when the slot is empty.
const char* Campaign_GetFilePath(const Campaign* campaign, int slot);
// The game type of the campaign object (0 when there is none).
int Campaign_GetGameType();
// The campaign's name, null when empty.
const char* Campaign_GetName();
int Campaign_GetMissionIndex();
// Reads the campaign file "camps\<name>.VKS"; the name is kept whatever the result.
int Campaign_Load(const char* name);
int Campaign_SelectMissionByIndex(int index);
// Makes the campaign's next mission current: 1, or 0 when the current one is the last.
int Campaign_NextMission();
// Makes the mission (campaign) or the map (skirmish, multiplayer) of that name current.
int Campaign_SelectMission(const char* name);
// Builds the list of playable maps when needed and selects its first map.
void Campaign_SelectFirstMap(int quick);
struct VksNode;
// The meteor shower of a mission's chosen schema: with "MeteorWeapon" its radius, density,
// duration and interval (the defaults file's values when any of them is 0) and showers on;
// without it showers off and the defaults. Either way the values become the game's shower.
void Campaign_ReadMeteorShower(const VksNode* schema);

struct Vec3i;
// The number of the mission's specials that are start positions.
int Campaign_CountStartPositions();
// The first start position whose index is `number`, as 16.16 pixels at height 0: 1, or 0
// when the mission has none of that number.
int Campaign_GetStartPosition(Vec3i* position, int number);

// The current map file name (empty when none is selected).
const char* Campaign_GetMissionName();
