/*
 * Moves the player's options between the settings store and g_gameState, which has to be set
 * before a load or a save. Settings_Load and Settings_Save open a batch, walk the options through
 * small typed helpers and close the batch again. The helpers call the Reg_ wrappers, and these
 * fill a RegistryRequest for Reg_Access, which does the backend read or write. Loading supplies
 * defaults, brings index values into range and hands sound values to the audio manager. Value
 * names are spelled out separately for loading and saving, so a renamed option has to change on
 * both sides.
 */
#include "foundation/settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "audio/audiomanager.h"
#include "foundation/gamestate.h"
#include "foundation/textcase.h"
#include "net/online.h"
#include "platform/files.h"
#include "platform/process.h"
#include "session/campaign.h"
#include "session/skirmish.h"

// Spells out in full the key that Reg_Access joins from kMakerKey and kProductSubKey, so the three
// have to change together.
const char kSettingsKey[] = "Software\\Fenmoor Entertainment\\Kelvane";
const char kProductSubKey[] = "Kelvane";
const char kSkirmishSubKey[] = "Kelvane\\Skirmish";

namespace {

const char kMakerKey[] = "Software\\Fenmoor Entertainment";
const char* const kP = kProductSubKey;

// Developer access opens when "DisplaymodeDepth" and "Games" hold the two numbers of the
// developer key. The key itself is a setting, so that no build is tied to fixed numbers.
constexpr uint32_t kDeveloperKeyDepth = 4261;
constexpr uint32_t kDeveloperKeyGames = 90217;

// Ranges of the values that others use as indices.
constexpr int32_t kLastSide = 4;          // five side records
constexpr int32_t kLastColour = 9;        // ten player colours
// Doubles as the upper bound when a slot is loaded: a stored group of 7 is clamped to 5 and so
// means no group.
constexpr int32_t kNoAllyGroup = 5;
constexpr int32_t kLastController = 2;
constexpr int32_t kLastDifficulty = 2;
constexpr int32_t kLastCdMode = 4;

// Says what a load does about a missing value: kWriteBack also stores the default, kMemoryOnly
// leaves the store as it was.
enum WriteBack { kMemoryOnly, kWriteBack };

// Creates the key one level at a time, parents first: for "A\B\C" it asks for "A", "A\B" and
// "A\B\C". When no backslash is left, i is npos, substr yields the whole key and the loop ends
// there.
bool CreateKeyPath(RegistryBackend& reg, const std::string& key) {
  for (size_t i = key.find('\\');; i = key.find('\\', i + 1)) {
    if (!reg.CreateKey(REG_CURRENT_USER, key.substr(0, i))) return false;
    if (i == std::string::npos) return true;
  }
}

// A stored value comes back as it is, without a range check; callers clamp where the range
// matters. The result of writing the default back is ignored, so the caller gets its default even
// when the store can't be written.
uint32_t LoadDword(const char* subKey, const char* name, uint32_t def, WriteBack wb) {
  uint32_t v;
  if (Reg_ReadDword(subKey, name, &v)) return v;
  if (wb == kWriteBack) Reg_WriteDword(subKey, name, def);
  return def;
}

// The casts carry negative numbers through the unsigned word: -1 is stored as 0xFFFFFFFF and comes
// back as -1.
int32_t LoadInt(const char* name, int32_t def, WriteBack wb) {
  return int32_t(LoadDword(kP, name, uint32_t(def), wb));
}

// Only bit 0 of a stored bit option counts.
void LoadBit(uint16_t* word, uint16_t bit, const char* name, bool def, WriteBack wb) {
  // A stored 3 switches the option on and a stored 2 switches it off. The other bits of the word
  // are left alone, because several options share one word.
  if (LoadDword(kP, name, def ? 1 : 0, wb) & 1)
    *word |= bit;
  else
    *word &= uint16_t(~bit);
}

int32_t LoadDifficulty(const char* name) {
  // The value is cut to its low 16 bits, read as signed, before the clamp: 65537 becomes 1, and
  // 65535 becomes -1 and then 0.
  return std::clamp<int32_t>(int16_t(LoadInt(name, 1, kWriteBack)), 0, kLastDifficulty);
}

// A stored text longer than the field is cut to it; the field is always terminated.
bool LoadString(const char* name, char* field, size_t size) {
  // One byte is held back for the terminator. Reg_ReadBinary lowers n to the bytes copied, so
  // field[n] stays inside the field: with 26 bytes at most 25 are read and the last possible
  // terminator is field[25]. When nothing is stored the field is left untouched, and the caller
  // has to fill it.
  uint32_t n = uint32_t(size - 1);
  if (!Reg_ReadBinary(kP, name, field, &n)) return false;
  field[n] = '\0';
  return true;
}

// The prefix selects the kind of game, as in "SingleMapping" or "MultiMapping". Each joined name
// is a temporary that lives until its LoadInt call has returned, so passing c_str() is valid.
void LoadRules(const std::string& prefix, GameRules* rules) {
  rules->commanderDeath = LoadInt((prefix + "CommanderDeath").c_str(), 1, kWriteBack);
  rules->mapping = LoadInt((prefix + "Mapping").c_str(), 1, kWriteBack);
  rules->lineOfSight = LoadInt((prefix + "LineOfSight").c_str(), 1, kWriteBack);
  rules->losType = LoadInt((prefix + "LOSType").c_str(), 1, kWriteBack);
}

// Absent: memory holds mode 1 while the store learns the audio manager's own 3D choice.
void LoadSoundMode(GameSettings* s, AudioManager* audio) {
  uint32_t mode;
  if (Reg_ReadDword(kP, "Sound Mode", &mode)) {
    // Keeps the mode within its three bits, so that it can't spill into the options stored above
    // them: a stored 10 becomes 2.
    mode &= kSoundModeMask;
    if (audio) mode == 2 ? audio->Enable3DSound() : audio->Disable3DSound();
  } else {
    mode = 1;
    // The condition groups as (audio && enabled) ? 2 : 1, so 1 is stored when there is no audio
    // manager.
    Reg_WriteDword(kP, "Sound Mode", audio && audio->Is3DSoundEnabled() ? 2 : 1);
  }
  // Replaces bits 0-2 and keeps the rest: 0x79 with mode 2 becomes 0x7A.
  s->soundOptions = uint16_t((s->soundOptions & ~kSoundModeMask) | mode);
}

void LoadVolumes(GameSettings* s, AudioManager* audio) {
  // The voice limit applies whether or not the volumes are to be restored, so it comes before the
  // early return.
  if (audio) audio->SetVoiceLimit(int(LoadDword(kP, "MixingBuffers", 8, kMemoryOnly)));
  LoadBit(&s->soundOptions, kSoundRestoreVolume, "RestoreVolume", false, kMemoryOnly);
  // Tests the bit loaded just above, so that load has to come first. A volume missing from the
  // store leaves the audio manager's own level in place.
  if (!(s->soundOptions & kSoundRestoreVolume) || !audio) return;
  uint32_t v;
  if (Reg_ReadDword(kP, "WaveOutVolume", &v)) audio->SetSoundVolume(int(v));
  if (Reg_ReadDword(kP, "CDAudioVolume", &v)) audio->SetCdVolume(int(v), 0);
}

// An online launch's nickname and game name win over the stored ones.
void LoadNames(GameState* gs) {
  const OnlineConfig& online = Online_GetConfig();
  // SaveEveryOption writes gs->nickname, so a name taken from the online launch reaches the store
  // with the next save unless it changes in between.
  if (Online_IsConfigLoaded() && online.nickname[0])
    Text_CopyCut(gs->nickname, sizeof gs->nickname, online.nickname);
  else if (!LoadString("Nickname", gs->nickname, sizeof gs->nickname))
    gs->nickname[0] = '\0';
  if (!LoadString("Game Name", gs->gameName, sizeof gs->gameName)) gs->gameName[0] = '\0';
  if (online.gameName[0]) Text_CopyCut(gs->gameName, sizeof gs->gameName, online.gameName);
}

// The folder is the user's own below the start folder. The start folder is the program
// folder, whose writes go to the user data folder, so the path kept is relative to it; a
// stored absolute or ".." path would lead outside and gives way to the default.
void LoadImageOutputDirectory(GameState* gs) {
  // LoadString fills the field before the path is checked, so a rejected path stands there until
  // the default below overwrites it.
  if (LoadString("Image Output Directory", gs->imageOutputDir, sizeof gs->imageOutputDir) &&
      Files_IsInsideRelative(gs->imageOutputDir))
    return;
  char user[256];
  // The user name becomes a folder name, so one that is not a plain name is passed over for
  // "user_images".
  bool named = Env_GetUserName(user, sizeof user) && Files_IsPlainName(user);
  Text_CopyCut(gs->imageOutputDir, sizeof gs->imageOutputDir, named ? user : "user_images");
}

void LoadSkirmish(SkirmishInfo* sk, int32_t slots) {
  LoadRules("Skirmish", &sk->rules);
  sk->difficulty = LoadDifficulty("SkirmishDifficulty");
  sk->location = LoadInt("SkirmishLocation", 1, kWriteBack);
  // Without a stored map the name comes from the campaign module. It is copied before
  // Campaign_Create is called again, and then stored so that a later load finds it and skips this
  // detour.
  if (!LoadString("SkirmishMap", sk->mapName, sizeof sk->mapName)) {
    Campaign_Create(2);
    Campaign_SelectFirstMap(1);
    Text_CopyCut(sk->mapName, sizeof sk->mapName, Campaign_GetMissionName());
    Campaign_Create(0);
    Reg_WriteString(kP, "SkirmishMap", sk->mapName);
  }
  // Large enough for any slot number: "Player" takes 6 characters, an int at most 11, "Controller"
  // 10 and the terminator 1, which makes 28.
  char name[32];
  auto slotValue = [&](int i, const char* field, int32_t def) {
    std::snprintf(name, sizeof name, "Player%d%s", i, field);
    return int32_t(LoadDword(kSkirmishSubKey, name, uint32_t(def), kMemoryOnly));
  };
  for (int i = 0; i < slots; ++i) {
    SkirmishSlot& slot = sk->slots[i];
    slot.controller = std::clamp(slotValue(i, "Controller", 0), 0, kLastController);
    // The default alternates the sides: slots 0, 1, 2 and 3 get 0, 1, 0 and 1.
    slot.side = std::clamp(slotValue(i, "Side", i % 2), 0, kLastSide);
    // The default is the slot's own number, which gives the first ten slots different colours.
    slot.colour = std::clamp(slotValue(i, "Color", i), 0, kLastColour);
    slot.allyGroup = std::clamp(slotValue(i, "AllyGroup", kNoAllyGroup), 0, kNoAllyGroup);
    slot.metal = slotValue(i, "Metal", 1000);
    slot.energy = slotValue(i, "Energy", 1000);
  }
}

void LoadDeveloperAccess(uint16_t* flags) {
  uint32_t depth = LoadDword(kP, "DisplaymodeDepth", 0, kMemoryOnly);
  uint32_t games = LoadDword(kP, "Games", 0, kMemoryOnly);
  // Both numbers have to match, and otherwise the developer bit is cleared, even if it was set
  // before. The reads are kMemoryOnly, so a load never writes the key or the two values into the
  // store.
  bool open = depth == LoadDword(kP, "DeveloperKeyDepth", kDeveloperKeyDepth, kMemoryOnly) &&
              games == LoadDword(kP, "DeveloperKeyGames", kDeveloperKeyGames, kMemoryOnly);
  *flags = open ? (*flags | kSettingsDeveloper) : (*flags & uint16_t(~kSettingsDeveloper));
}

// Writers of Settings_Save; each returns the write's result.
int SaveInt(const char* name, int32_t value) { return Reg_WriteDword(kP, name, uint32_t(value)); }
// Writes 0 or 1, the form LoadBit reads back through bit 0.
int SaveBit(const char* name, uint16_t word, uint16_t bit) { return SaveInt(name, (word & bit) ? 1 : 0); }

void SaveRules(const std::string& prefix, const GameRules& rules) {
  SaveInt((prefix + "CommanderDeath").c_str(), rules.commanderDeath);
  SaveInt((prefix + "Mapping").c_str(), rules.mapping);
  SaveInt((prefix + "LineOfSight").c_str(), rules.lineOfSight);
  SaveInt((prefix + "LOSType").c_str(), rules.losType);
}

void SaveSkirmish(const SkirmishInfo& sk, int32_t slots) {
  SaveRules("Skirmish", sk.rules);
  SaveInt("SkirmishLocation", sk.location);
  SaveInt("SkirmishDifficulty", sk.difficulty);
  Reg_WriteString(kP, "SkirmishMap", sk.mapName);
  char name[32];
  // Builds the same names as the lambda in LoadSkirmish; a field spelled differently here would
  // load as its default.
  auto slotValue = [&](int i, const char* field, int32_t value) {
    std::snprintf(name, sizeof name, "Player%d%s", i, field);
    Reg_WriteDword(kSkirmishSubKey, name, uint32_t(value));
  };
  // Slots at or beyond the count are not written, so their earlier values stay in the store.
  for (int i = 0; i < slots; ++i) {
    const SkirmishSlot& slot = sk.slots[i];
    slotValue(i, "Controller", slot.controller);
    slotValue(i, "Side", slot.side);
    slotValue(i, "Color", slot.colour);
    slotValue(i, "AllyGroup", slot.allyGroup);
    slotValue(i, "Metal", slot.metal);
    slotValue(i, "Energy", slot.energy);
  }
}

// The slots read and written never go beyond the block, whatever the count says.
int32_t SlotCount(const GameState* gs) { return std::clamp<int32_t>(gs->numSkirmishPlayers, 0, kSkirmishSlots); }

// Declared ahead because Settings_Load and Settings_Save call them before their definitions. The
// unnamed namespace reopened below is the same one, so these are the same functions.
void LoadEveryOption();
int SaveEveryOption();

}  // namespace

int Reg_Access(RegistryRequest* r) {
  RegistryBackend& reg = RegStore();
  std::string key = std::string(kMakerKey) + "\\" + r->subKey;
  // The path is created before reads too, so a read of a missing value still leaves its key
  // behind.
  if (!CreateKeyPath(reg, key)) return 0;
  if (r->read) {
    RegValue v;
    if (!reg.Read(REG_CURRENT_USER, key, r->valueName, &v)) return 0;
    // Copies the smaller of the stored and the offered size. The caller learns the count through
    // r->size; a short or a cut value still returns 1.
    uint32_t n = uint32_t(std::min<size_t>(v.data.size(), *r->size));
    // Skips the copy for an empty value, whose data pointer may be null.
    if (n) std::memcpy(r->data, v.data.data(), n);
    *r->size = n;
    return 1;
  }
  RegValue v;
  v.type = r->type;
  const auto* p = static_cast<const uint8_t*>(r->data);
  v.data.assign(p, p + *r->size);
  return reg.Write(REG_CURRENT_USER, key, r->valueName, v) ? 1 : 0;
}

int Reg_ReadBinary(const char* subKey, const char* name, void* data, uint32_t* size) {
  // The type only fills its place here: Reg_Access uses it for writes, and a read accepts a value
  // of any type.
  RegistryRequest r{subKey, name, data, size, REG_TYPE_BINARY, 1};
  return Reg_Access(&r);
}

// size is a copy, so the number of bytes read is not passed on. A stored value shorter than the
// buffer leaves the buffer's tail as it was.
int Reg_ReadValue(const char* subKey, const char* name, void* data, uint32_t size) {
  return Reg_ReadBinary(subKey, name, data, &size);
}

int Reg_ReadDword(const char* subKey, const char* name, uint32_t* value) {
  // Starts at 0 because a stored value may be shorter than four bytes, and the bytes it lacks then
  // count as zero. The caller's variable is set only on success.
  uint32_t v = 0;
  if (!Reg_ReadValue(subKey, name, &v, sizeof v)) return 0;
  *value = v;
  return 1;
}

int Reg_WriteBinary(const char* subKey, const char* name, const void* data, uint32_t size) {
  // The request serves both directions and so holds a plain void pointer. With read at 0,
  // Reg_Access only copies from data, which is why the const_cast does no harm.
  RegistryRequest r{subKey, name, const_cast<void*>(data), &size, REG_TYPE_BINARY, 0};
  return Reg_Access(&r);
}

int Reg_WriteString(const char* subKey, const char* name, const char* text) {
  // Counts the terminator as well: "abc" is stored as 4 bytes.
  uint32_t size = uint32_t(std::strlen(text) + 1);
  RegistryRequest r{subKey, name, const_cast<char*>(text), &size, REG_TYPE_STRING, 0};
  return Reg_Access(&r);
}

int Reg_WriteDword(const char* subKey, const char* name, uint32_t value) {
  uint32_t size = sizeof value;
  // Pointing at the parameter is enough, since Reg_Access copies the bytes into its own RegValue
  // before it returns.
  RegistryRequest r{subKey, name, &value, &size, REG_TYPE_DWORD, 0};
  return Reg_Access(&r);
}

int Settings_ReadBinary(const char* name, void* buffer, uint32_t size) {
  return Reg_ReadValue(kP, name, buffer, size);
}

int Settings_WriteBinary(const char* name, const void* buffer, uint32_t size) {
  return Reg_WriteBinary(kP, name, buffer, size);
}

int Env_GetUserName(char* buffer, size_t size) {
  std::string name;
  // Both refusals come before the copy, so the buffer is unchanged when 0 is returned.
  if (size == 0 || !Sys_GetUserName(&name)) return 0;
  Text_CopyCut(buffer, size, name);
  return 1;
}

// One load or save is one write of the store: a kill on the way leaves the old file or the
// new one, never a mix of both.
void Settings_Load() {
  RegistryBackend& reg = RegStore();
  // A load needs the batch as well, because the kWriteBack options may store their defaults on the
  // way.
  reg.BeginBatch(REG_CURRENT_USER);
  LoadEveryOption();
  reg.EndBatch(REG_CURRENT_USER);
}

int Settings_Save() {
  RegistryBackend& reg = RegStore();
  reg.BeginBatch(REG_CURRENT_USER);
  int last = SaveEveryOption();
  bool written = reg.EndBatch(REG_CURRENT_USER);
  // Only the last option's result and the closing of the batch count here; the results of the
  // earlier writes are not collected.
  return last && written ? 1 : 0;
}

namespace {

void LoadEveryOption() {
  GameState* gs = g_gameState;
  GameSettings& s = gs->settings;
  AudioManager* audio = gs->header.audioManager;

  // The clamp acts on memory alone: an out-of-range value stays in the store until the next save
  // replaces it.
  s.interfaceType = std::clamp(LoadInt("Interface Type", 0, kWriteBack), 0, 1);
  s.displayModeWidth = LoadInt("DisplaymodeWidth", 640, kWriteBack);
  s.displayModeHeight = LoadInt("DisplaymodeHeight", 480, kWriteBack);
  s.side = std::clamp(LoadInt("side", 0, kWriteBack), 0, kLastSide);
  s.difficulty = LoadDifficulty("Difficulty");
  gs->scrollspeed = uint8_t(LoadInt("scrollspeed", 32, kWriteBack));
  LoadRules("Single", &gs->singleRules);
  s.screenChat = LoadInt("screenchat", 1, kWriteBack);
  LoadBit(&s.displayOptions, kDisplayDamageBars, "damagebars", false, kWriteBack);
  LoadSoundMode(&s, audio);
  LoadVolumes(&s, audio);
  LoadBit(&s.displayOptions, kDisplayAntiAlias, "Anti-Alias", true, kWriteBack);
  LoadBit(&s.displayOptions, kDisplayShadows, "Shadows", true, kWriteBack);
  LoadBit(&s.displayOptions, kDisplayFeatureShadows, "FeatureShadows", true, kWriteBack);
  LoadBit(&s.displayOptions, kDisplayVehicleShadows, "VehicleShadows", true, kWriteBack);
  LoadBit(&s.displayOptions, kDisplayShading, "Shading", true, kWriteBack);
  LoadBit(&s.displayOptions, kDisplayDitheredFog, "DitheredFog", false, kWriteBack);
  // Deliberate: a stored 10 is read as 12.
  int32_t gamma = LoadInt("Gamma", 12, kWriteBack);
  s.gamma = gamma == 10 ? 12 : gamma;
  LoadBit(&s.displayOptions, kDisplaySwitchAlt, "SwitchAlt", false, kWriteBack);
  // The session password is never kept in the store; one found there is ignored.
  LoadNames(gs);
  LoadImageOutputDirectory(gs);
  // The movie capture divides by the rate.
  gs->movieOutputRate = std::max(LoadInt("Movie Output Rate", 10, kMemoryOnly), 1);
  s.textLines = LoadInt("textlines", 10, kMemoryOnly);
  s.textScroll = LoadInt("textscroll", 10, kMemoryOnly);
  s.mouseSpeed = LoadInt("mousespeed", 10, kMemoryOnly);
  // The speed operations keep the speed in 1..20; a stored 0 would stop the clock for good.
  gs->clock.requestedSpeed = uint16_t(std::clamp(LoadInt("gamespeed", 10, kMemoryOnly), 1, 20));
  gs->clock.currentSpeed = gs->clock.requestedSpeed;
  s.unitChat = uint8_t(LoadInt("unitchat", 10, kMemoryOnly));
  s.unitChatText = uint8_t(LoadInt("unitchattext", 5, kMemoryOnly));
  LoadBit(&s.musicOptions, kMusicCd, "musicmode", true, kMemoryOnly);
  // Clamped before it is narrowed to a byte: 257 becomes 4, while narrowing first would turn it
  // into 1.
  s.cdMode = uint8_t(std::clamp(LoadInt("cdmode", 4, kMemoryOnly), 0, kLastCdMode));
  LoadBit(&s.soundOptions, kSoundAckFx, "ackfx", true, kMemoryOnly);
  LoadBit(&s.soundOptions, kSoundBuildFx, "buildfx", true, kMemoryOnly);
  LoadBit(&s.soundOptions, kSoundSpeechFx, "speechfx", true, kMemoryOnly);
  s.fxVolume = LoadInt("fxvol", 27, kMemoryOnly);
  s.musicVolume = LoadInt("musicvol", 32, kMemoryOnly);
  LoadBit(&s.flags, kSettingsClock, "clock", false, kMemoryOnly);
  // Has to come before LoadSkirmish, which uses the count as its loop limit; the upper bound keeps
  // that loop inside the slots array.
  gs->numSkirmishPlayers = std::clamp(LoadInt("NumSkirmishPlayers", 4, kMemoryOnly), 2, kSkirmishSlots);
  LoadRules("Multi", &gs->gameRules);
  if (gs->skirmishInfo) LoadSkirmish(gs->skirmishInfo, gs->numSkirmishPlayers);
  gs->playMovie = LoadInt("PlayMovie", 1, kMemoryOnly);
  LoadDeveloperAccess(&s.flags);
  if (!LoadString("UnitCopyright", s.unitCopyright, sizeof s.unitCopyright)) s.unitCopyright[0] = '\0';
  // Each load switches selection boxes and feature damage on (0x0004 and 0x0008) and the no-shake
  // bit off (0x0010), whatever they were: 0x0052 becomes 0x004E.
  s.flags = uint16_t((s.flags | 0x000C) & ~0x0010);
  gs->allMissions = uint8_t(LoadInt("AllMissions", 0, kMemoryOnly) & 1);
}

int SaveEveryOption() {
  GameState* gs = g_gameState;
  const GameSettings& s = gs->settings;
  AudioManager* audio = gs->header.audioManager;
  const SkirmishInfo* sk = gs->skirmishInfo;

  SaveInt("Interface Type", s.interfaceType);
  SaveInt("DisplaymodeWidth", s.displayModeWidth);
  SaveInt("DisplaymodeHeight", s.displayModeHeight);
  SaveInt("side", s.side);
  if (sk) SaveInt("FixedLocations", sk->location);
  SaveInt("scrollspeed", gs->scrollspeed);
  SaveRules("Single", gs->singleRules);
  SaveInt("screenchat", s.screenChat);
  SaveBit("damagebars", s.displayOptions, kDisplayDamageBars);
  SaveInt("Sound Mode", s.soundOptions & kSoundModeMask);
  SaveBit("RestoreVolume", s.soundOptions, kSoundRestoreVolume);
  // Without an audio manager there is nothing to ask, and the stored sound values stay as they
  // are.
  if (audio) {
    SaveInt("MixingBuffers", audio->GetVoiceLimit());
    // With the restore option off, the volumes stored earlier are kept rather than overwritten.
    if (s.soundOptions & kSoundRestoreVolume) {
      SaveInt("WaveOutVolume", audio->GetSoundVolume());
      SaveInt("CDAudioVolume", audio->GetCdVolume());
    }
  }
  SaveBit("Anti-Alias", s.displayOptions, kDisplayAntiAlias);
  SaveBit("Shadows", s.displayOptions, kDisplayShadows);
  SaveBit("FeatureShadows", s.displayOptions, kDisplayFeatureShadows);
  SaveBit("VehicleShadows", s.displayOptions, kDisplayVehicleShadows);
  SaveBit("Shading", s.displayOptions, kDisplayShading);
  SaveBit("DitheredFog", s.displayOptions, kDisplayDitheredFog);
  SaveInt("Difficulty", s.difficulty);
  SaveInt("Gamma", s.gamma);
  SaveBit("SwitchAlt", s.displayOptions, kDisplaySwitchAlt);
  // The session password is a secret: it is never written to the store.
  Reg_WriteString(kP, "Nickname", gs->nickname);
  Reg_WriteString(kP, "Game Name", gs->gameName);
  // Written only after a change, so a folder that LoadImageOutputDirectory derived from the user
  // name isn't fixed in the store by an ordinary save.
  if (gs->imageOutputDirChanged) {
    Reg_WriteString(kP, "Image Output Directory", gs->imageOutputDir);
    gs->imageOutputDirChanged = 0;
  }
  if (gs->movieOutputRateChanged) {
    SaveInt("Movie Output Rate", gs->movieOutputRate);
    gs->movieOutputRateChanged = 0;
  }
  SaveInt("unitchat", s.unitChat);
  SaveInt("unitchattext", s.unitChatText);
  SaveInt("textlines", s.textLines);
  SaveInt("textscroll", s.textScroll);
  SaveInt("mousespeed", s.mouseSpeed);
  // Saves the requested speed, from which a load sets both the requested and the current speed.
  SaveInt("gamespeed", gs->clock.requestedSpeed);
  SaveBit("clock", s.flags, kSettingsClock);
  SaveBit("musicmode", s.musicOptions, kMusicCd);
  SaveInt("cdmode", s.cdMode);
  SaveBit("ackfx", s.soundOptions, kSoundAckFx);
  SaveBit("buildfx", s.soundOptions, kSoundBuildFx);
  SaveBit("speechfx", s.soundOptions, kSoundSpeechFx);
  SaveInt("fxvol", s.fxVolume);
  SaveInt("musicvol", s.musicVolume);
  SaveRules("Multi", gs->gameRules);
  if (sk) SaveSkirmish(*sk, SlotCount(gs));
  // Comes last on purpose of the contract in the header: its result is the one Settings_Save
  // passes on.
  return SaveInt("PlayMovie", gs->playMovie);
}

}  // namespace

namespace {
// Any side other than 0 selects "Side1Camp".
const char* CampaignProgressName(int side) { return side ? "Side1Camp" : "Side0Camp"; }
}  // namespace

void Settings_LoadCampaignProgress(int side, char* buffer) {
  // The buffer must hold kCampaignProgressSize bytes. The default is 26 - 1 = 25 letters 'U' and
  // is not stored; a shorter stored text is taken as it is, without padding.
  if (!LoadString(CampaignProgressName(side), buffer, kCampaignProgressSize))
    Text_CopyCut(buffer, kCampaignProgressSize, std::string(kCampaignProgressSize - 1, 'U'));
}

int Settings_SaveCampaignProgress(int side, const char* text) {
  char progress[kCampaignProgressSize];
  // The copy cuts longer text to 25 letters and the terminator; a null text is stored as an empty
  // one.
  Text_CopyCut(progress, sizeof progress, text ? text : "");
  return Reg_WriteString(kP, CampaignProgressName(side), progress);
}

int Settings_SaveCdTracks(const uint8_t tracks[10]) {
  RegistryBackend& reg = RegStore();
  reg.BeginBatch(REG_CURRENT_USER);
  int written = 1;
  char name[16];
  for (int i = 0; i < 10; ++i) {
    std::snprintf(name, sizeof name, "track%d", i);
    // Collects the results without stopping, so a failed write doesn't keep the remaining tracks
    // from being tried.
    written &= SaveInt(name, tracks[i]);
  }
  // EndBatch stands first in the condition so that it runs even after a failed write; with the
  // operands swapped, the batch would then stay open.
  return reg.EndBatch(REG_CURRENT_USER) && written ? 1 : 0;
}

// Settings_Save does not write this value or the number of skirmish players, so a change to either
// is kept only through these two functions.
int Settings_SaveAllMissions() { return SaveInt("AllMissions", g_gameState->allMissions); }
int Settings_SaveNumSkirmishPlayers() { return SaveInt("NumSkirmishPlayers", g_gameState->numSkirmishPlayers); }
