// The player's options: kept in the settings store under the program's key and mirrored in
// GameSettings and a few further GameState fields.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/registry.h"

// The commander-death rule under which a commander comes back and the boards count commanders.
constexpr int32_t kCommanderRuleRespawn = 2;

// The registry-backed options block of GameState, in its fields' order.
struct GameSettings {
  uint16_t gameUnitLimit;        // in effect; sizes the unit array
  uint16_t battleRoomWord;
  uint16_t battleRoomUnitLimit;
  uint16_t configuredUnitLimit;  // "UnitLimit" of the preferences file
  int32_t difficulty;            // 0 easy, 1 medium, 2 hard
  int32_t side;
  int32_t commanderDeathRule;    // the game's rules word, set by the battle room and at game start
  int32_t interfaceType;         // 0 or 1
  int32_t messageFilter;
  int32_t screenChat;
  uint16_t displayOptions;       // kDisplay* bits
  int32_t gamma;
  int32_t fxVolume;
  int32_t musicVolume;
  uint16_t musicOptions;         // bit 0: CD music on
  uint8_t cdMode;                // CD play mode 0..4
  uint8_t unitChat;
  uint8_t unitChatText;
  uint16_t soundOptions;         // bits 0-2 sound mode, then kSound* bits
  int32_t displayModeWidth;
  int32_t displayModeHeight;
  int32_t textScroll;
  int32_t textLines;
  int32_t mouseSpeed;
  uint16_t flags;                // kSettings* bits; console commands switch further bits
  int32_t networkTimeout;        // seconds, 30..300
  int32_t sendErrorRate;         // percent, 0..100
  char unitCopyright[64];        // the notice a unit definition must carry; empty: the built-in one
};

constexpr uint16_t kDisplayDamageBars = 1 << 0;
constexpr uint16_t kDisplayAntiAlias = 1 << 1;
constexpr uint16_t kDisplayShadows = 1 << 2;
constexpr uint16_t kDisplayVehicleShadows = 1 << 3;
constexpr uint16_t kDisplayFeatureShadows = 1 << 4;
constexpr uint16_t kDisplayShading = 1 << 5;
constexpr uint16_t kDisplayDitheredFog = 1 << 6;
constexpr uint16_t kDisplayKillsBoard = 1 << 7;  // F4: the kills and losses board stays shown
constexpr uint16_t kDisplaySwitchAlt = 1 << 8;

constexpr uint16_t kSoundModeMask = 7;
constexpr uint16_t kSoundRestoreVolume = 1 << 3;
constexpr uint16_t kSoundAckFx = 1 << 4;
constexpr uint16_t kSoundBuildFx = 1 << 5;
constexpr uint16_t kSoundSpeechFx = 1 << 6;

constexpr uint16_t kMusicCd = 1 << 0;

constexpr uint16_t kSettingsDrop = 1 << 0;  // console "Drop"
constexpr uint16_t kSettingsDeveloper = 1 << 1;
constexpr uint16_t kSettingsSelectionBoxes = 1 << 2;  // console "SelBoxes"
constexpr uint16_t kSettingsFeatureDamage = 1 << 3;  // weapons damage map features
constexpr uint16_t kSettingsNoShake = 1 << 4;  // console "NoShake"
constexpr uint16_t kSettingsClock = 1 << 6;
constexpr uint16_t kSettingsDoubleShot = 1 << 7;  // every weapon's damage doubled (console cheat)
constexpr uint16_t kSettingsHalfShot = 1 << 8;    // every weapon's damage halved (console cheat)
constexpr uint16_t kSettingsRadar = 1 << 9;       // console "Radar": the minimap shows every unit
constexpr uint16_t kSettingsShootAll = 1 << 10;   // console "ShootAll"

// Commander death, mapping, line of sight and line-of-sight type of one kind of game.
struct GameRules {
  int32_t commanderDeath;
  int32_t mapping;
  int32_t lineOfSight;
  int32_t losType;
};

// The program's key under the current-user root, and the maker's key above it.
extern const char kSettingsKey[];
// Sub-keys of the maker's key.
extern const char kProductSubKey[];
extern const char kSkirmishSubKey[];

// Reads every option into memory, writing the default of many missing ones back.
void Settings_Load();
// Writes every option; the result of the last write.
int Settings_Save();
int Settings_SaveAllMissions();
int Settings_SaveNumSkirmishPlayers();

// A side's campaign progress: one letter per mission of "Side1Camp" (side flag 1) or
// "Side0Camp" (0) into a buffer of kCampaignProgressSize bytes; 25 'U' when none is stored.
constexpr size_t kCampaignProgressSize = 26;
void Settings_LoadCampaignProgress(int side, char* buffer);
// Stores at most 25 letters of text as the side's progress; 1 when written.
int Settings_SaveCampaignProgress(int side, const char* text);
// Stores the ten CD track numbers as "track0" to "track9"; 1 when all were written.
int Settings_SaveCdTracks(const uint8_t tracks[10]);

// Reads a raw value of the program's key into buffer (at most size bytes); 1 when read.
int Settings_ReadBinary(const char* name, void* buffer, uint32_t size);
// Writes size bytes as a raw value of the program's key; 1 when written.
int Settings_WriteBinary(const char* name, const void* buffer, uint32_t size);

// One access to a value under the maker's key: subKey names the key below it ("Kelvane" or
// "Kelvane\Skirmish"); the keys are created when missing, on reads as well as writes.
struct RegistryRequest {
  const char* subKey;
  const char* valueName;
  void* data;
  uint32_t* size;  // in: the buffer's size or the bytes to write; out: the bytes read
  RegType type;    // the type written
  int read;        // 1 read, 0 write
};

// 1 when the value was read or written. A stored value larger than the buffer counts as
// read: the buffer receives its first bytes.
int Reg_Access(RegistryRequest* request);
int Reg_ReadBinary(const char* subKey, const char* name, void* data, uint32_t* size);
int Reg_ReadValue(const char* subKey, const char* name, void* data, uint32_t size);
int Reg_ReadDword(const char* subKey, const char* name, uint32_t* value);
int Reg_WriteBinary(const char* subKey, const char* name, const void* data, uint32_t size);
int Reg_WriteString(const char* subKey, const char* name, const char* text);
int Reg_WriteDword(const char* subKey, const char* name, uint32_t value);

// The name of the user the program runs for, cut to fit and terminated; 1 when there is one.
int Env_GetUserName(char* buffer, size_t size);
