/*
 * Checks how options are loaded from and saved to a registry-like store, and how the file-backed
 * store puts them on disk. The fixture connects a new GameState, AudioManager and SkirmishInfo to
 * the settings code through g_gameState and installs an in-memory store as the backend. A test
 * then puts raw values in, calls Settings_Load or Settings_Save, and looks at the fields or at the
 * stored values. The recording store adds a log for tests that care which rows are touched and in
 * what order, while the file tests count flushes and compare the file's content.
 */
#include "foundation/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "audio/audiomanager.h"
#include "foundation/gamestate.h"
#include "net/online.h"
#include "platform/files.h"
#include "session/skirmish.h"
#include "tests/support/tempdir.h"

namespace {

// The in-memory store is looked up by lower-case key and value names. The cast matters because
// std::tolower is undefined for negative char values.
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The four bytes are kept in the machine's own order, and Stored copies them back the same way.
RegValue Dword(uint32_t v) {
  RegValue r;
  r.type = REG_TYPE_DWORD;
  r.data.resize(4);
  std::memcpy(r.data.data(), &v, 4);
  return r;
}

// With terminated false the closing zero is left out, which gives the loader a text it has to
// terminate itself.
RegValue Text(const std::string& s, bool terminated = true) {
  RegValue r;
  r.type = REG_TYPE_STRING;
  r.data.assign(s.begin(), s.end());
  if (terminated) r.data.push_back(0);
  return r;
}

// The store type is a parameter so that the same setup serves the plain memory store and the
// recording one.
template <class Store>
class SettingsTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = std::make_unique<GameState>();
    g_gameState = state_.get();
    // The settings code reaches the audio manager and the skirmish block through these pointers,
    // so they must be set before any load or save.
    gs().header.audioManager = &audio_;
    gs().skirmishInfo = &skirmish_;
    RegStore_SetBackend(&store_);
    // The online configuration is global; without this reset a game name set by one test would
    // replace the stored one in the next.
    Online_GetConfig() = {};
  }
  void TearDown() override {
    // Members are destroyed after TearDown, so the backend and g_gameState are let go while the
    // objects they point to still exist.
    RegStore_SetBackend(nullptr);
    g_gameState = nullptr;
  }

  GameState& gs() { return *state_; }
  GameSettings& settings() { return state_->settings; }

  void Put(const char* name, const RegValue& v, const char* key = kSettingsKey) {
    store_.Write(REG_CURRENT_USER, key, name, v);
  }
  void PutDword(const char* name, uint32_t v) { Put(name, Dword(v)); }

  // The stored DWORD, or -1 when there is none.
  int64_t Stored(const char* name, const char* key = kSettingsKey) {
    RegValue v;
    // The qualified call goes past any override in a derived store, so looking at a value leaves a
    // recording store's log alone.
    if (!store_.MemoryRegistry::Read(REG_CURRENT_USER, key, name, &v) || v.data.size() != 4) return -1;
    uint32_t n;
    std::memcpy(&n, v.data.data(), 4);
    // Widened to 64 bits, so a stored 0xFFFFFFFF reads as 4294967295 and cannot be mistaken for
    // the -1 of a missing row.
    return n;
  }

  std::set<std::string> StoredNames(const std::string& key) {
    std::set<std::string> names;
    // Indexing creates an empty entry for a key that was not there, so an unwritten key gives an
    // empty set. The names come back in lower case.
    for (const auto& [name, value] : store_.roots[REG_CURRENT_USER][Lower(key)]) names.insert(name);
    return names;
  }

  std::unique_ptr<GameState> state_;
  AudioManager audio_;
  SkirmishInfo skirmish_ = {};
  Store store_;
};

// Gathers the fields into one tuple so that a single EXPECT_EQ compares them; a field left out of
// this list is not compared.
auto Fields(const GameSettings& s) {
  return std::make_tuple(s.gameUnitLimit, s.battleRoomWord, s.battleRoomUnitLimit, s.configuredUnitLimit,
                         s.difficulty, s.side, s.commanderDeathRule, s.interfaceType, s.messageFilter,
                         s.screenChat, s.displayOptions, s.gamma, s.fxVolume, s.musicVolume, s.musicOptions,
                         s.cdMode, s.unitChat, s.unitChatText, s.soundOptions, s.displayModeWidth,
                         s.displayModeHeight, s.textScroll, s.textLines, s.mouseSpeed, s.flags,
                         s.networkTimeout, s.sendErrorRate);
}

using SettingsTest = SettingsTestBase<MemoryRegistry>;
using SettingsRecordingTest = SettingsTestBase<RecordingRegistry>;

const std::string kSkirmishKey = std::string(kSettingsKey) + "\\Skirmish";

// The rows whose default goes back to the store on a first start, with the value stored.
const std::vector<std::pair<std::string, uint32_t>> kWrittenDefaults = {
    {"Interface Type", 0},        {"DisplaymodeWidth", 640},     {"DisplaymodeHeight", 480},
    {"side", 0},                  {"Difficulty", 1},             {"scrollspeed", 32},
    {"SingleCommanderDeath", 1},  {"SingleMapping", 1},          {"SingleLineOfSight", 1},
    {"SingleLOSType", 1},         {"screenchat", 1},             {"damagebars", 0},
    {"Sound Mode", 1},            {"Anti-Alias", 1},             {"Shadows", 1},
    {"FeatureShadows", 1},        {"VehicleShadows", 1},         {"Shading", 1},
    {"DitheredFog", 0},           {"Gamma", 12},                 {"SwitchAlt", 0},
    {"MultiCommanderDeath", 1},   {"MultiMapping", 1},           {"MultiLineOfSight", 1},
    {"MultiLOSType", 1},          {"SkirmishCommanderDeath", 1}, {"SkirmishMapping", 1},
    {"SkirmishLineOfSight", 1},   {"SkirmishLOSType", 1},        {"SkirmishDifficulty", 1},
    {"SkirmishLocation", 1},
};

TEST_F(SettingsTest, FirstStartWritesExactlyTheMarkedRows) {
  Settings_Load();

  // The map name is a text, so it cannot stand in the table of DWORD defaults and is checked on
  // its own below.
  std::set<std::string> expected = {"skirmishmap"};
  for (const auto& [name, value] : kWrittenDefaults) {
    expected.insert(Lower(name));
    EXPECT_EQ(Stored(name.c_str()), value) << name;
  }
  EXPECT_EQ(StoredNames(kSettingsKey), expected);
  // The slot defaults are held in memory but not written back, so the Skirmish key has no values
  // yet.
  EXPECT_TRUE(StoredNames(kSkirmishKey).empty());
  RegValue map;
  ASSERT_TRUE(store_.Read(REG_CURRENT_USER, kSettingsKey, "SkirmishMap", &map));
  EXPECT_EQ(map.type, REG_TYPE_STRING);
  EXPECT_EQ(map.data, std::vector<uint8_t>{0});  // no maps to offer yet
}

TEST_F(SettingsTest, FirstStartHoldsEveryDefaultInMemory) {
  // Set beforehand so that the check of flags below shows the load clearing it.
  settings().flags = 0x0010;  // cleared at every load
  Settings_Load();

  const GameSettings& s = settings();
  EXPECT_EQ(s.interfaceType, 0);
  EXPECT_EQ(s.displayModeWidth, 640);
  EXPECT_EQ(s.displayModeHeight, 480);
  EXPECT_EQ(s.side, 0);
  EXPECT_EQ(s.difficulty, 1);
  EXPECT_EQ(gs().scrollspeed, 32);
  for (const GameRules* r : {&gs().singleRules, &gs().gameRules, &skirmish_.rules}) {
    EXPECT_EQ(r->commanderDeath, 1);
    EXPECT_EQ(r->mapping, 1);
    EXPECT_EQ(r->lineOfSight, 1);
    EXPECT_EQ(r->losType, 1);
  }
  EXPECT_EQ(s.screenChat, 1);
  EXPECT_EQ(s.displayOptions, kDisplayAntiAlias | kDisplayShadows | kDisplayFeatureShadows | kDisplayVehicleShadows |
                                  kDisplayShading);
  // The sound mode sits in the low bits of the same word as the effect switches; 1 is the mode.
  EXPECT_EQ(s.soundOptions, 1 | kSoundAckFx | kSoundBuildFx | kSoundSpeechFx);
  EXPECT_EQ(audio_.GetVoiceLimit(), 8);
  EXPECT_EQ(s.gamma, 12);
  EXPECT_STREQ(gs().nickname, "");
  EXPECT_STREQ(gs().gameName, "");
  EXPECT_STREQ(gs().sessionPassword, "");
  EXPECT_EQ(gs().movieOutputRate, 10);
  EXPECT_EQ(s.textLines, 10);
  EXPECT_EQ(s.textScroll, 10);
  EXPECT_EQ(s.mouseSpeed, 10);
  EXPECT_EQ(gs().clock.requestedSpeed, 10);
  EXPECT_EQ(gs().clock.currentSpeed, 10);
  EXPECT_EQ(s.unitChat, 10);
  EXPECT_EQ(s.unitChatText, 5);
  EXPECT_EQ(s.musicOptions, kMusicCd);
  EXPECT_EQ(s.cdMode, 4);
  EXPECT_EQ(s.fxVolume, 27);
  EXPECT_EQ(s.musicVolume, 32);
  EXPECT_EQ(s.flags, 0x000C);  // no clock, no developer access, bits 2 and 3 set
  EXPECT_EQ(gs().numSkirmishPlayers, 4);
  EXPECT_EQ(skirmish_.difficulty, 1);
  EXPECT_EQ(skirmish_.location, 1);
  EXPECT_STREQ(skirmish_.mapName, "");
  for (int i = 0; i < 4; ++i) {
    const SkirmishSlot& slot = skirmish_.slots[i];
    EXPECT_EQ(slot.controller, 0) << i;
    // Sides alternate by slot number: 0, 1, 0, 1.
    EXPECT_EQ(slot.side, i % 2) << i;
    EXPECT_EQ(slot.colour, i) << i;
    EXPECT_EQ(slot.allyGroup, 5) << i;
    EXPECT_EQ(slot.metal, 1000) << i;
    EXPECT_EQ(slot.energy, 1000) << i;
  }
  EXPECT_EQ(skirmish_.slots[4].allyGroup, 0);  // beyond the player count: not read
  EXPECT_EQ(gs().playMovie, 1);
  EXPECT_EQ(gs().allMissions, 0);
}

// One stored DWORD, the field to read after the load, and the value expected there. The field is
// returned as int64_t so that signed and unsigned members compare without wrapping.
struct ClampCase {
  const char* name;
  uint32_t stored;
  std::function<int64_t(const GameState&)> field;
  int64_t expected;
};

TEST_F(SettingsTest, StoredValuesAreClampedAndMapped) {
  // The helpers turn a pointer to member into a reader: s looks in the settings, g in the
  // GameState itself, and bit reduces one flag of a word to 0 or 1. The first two take auto
  // because the members have different types.
  auto s = [](auto member) { return [member](const GameState& g) -> int64_t { return g.settings.*member; }; };
  auto g = [](auto member) { return [member](const GameState& st) -> int64_t { return st.*member; }; };
  auto bit = [](uint16_t GameSettings::*word, uint16_t b) {
    return [word, b](const GameState& st) -> int64_t { return (st.settings.*word & b) ? 1 : 0; };
  };
  // Rows are read as signed where a range starts at 0, so uint32_t(-1) gives 0 and not the upper
  // limit. Gamma differs: 10 is replaced by the default of 12, while 11 is kept. A switch takes
  // the lowest bit, so damagebars 3 is on and Anti-Alias 2 is off.
  const ClampCase cases[] = {
      {"Gamma", 10, s(&GameSettings::gamma), 12},
      {"Gamma", 11, s(&GameSettings::gamma), 11},
      {"Interface Type", 5, s(&GameSettings::interfaceType), 1},
      {"Interface Type", uint32_t(-1), s(&GameSettings::interfaceType), 0},
      {"Interface Type", 1, s(&GameSettings::interfaceType), 1},
      {"side", 7, s(&GameSettings::side), 4},
      {"side", uint32_t(-3), s(&GameSettings::side), 0},
      {"side", 1, s(&GameSettings::side), 1},
      {"Difficulty", 9, s(&GameSettings::difficulty), 2},
      {"Difficulty", uint32_t(-1), s(&GameSettings::difficulty), 0},
      {"Difficulty", 0x10000, s(&GameSettings::difficulty), 0},  // only the low 16 bits
      {"Difficulty", 0x30002, s(&GameSettings::difficulty), 2},
      {"cdmode", 9, s(&GameSettings::cdMode), 4},
      {"cdmode", uint32_t(-1), s(&GameSettings::cdMode), 0},
      {"cdmode", 2, s(&GameSettings::cdMode), 2},
      {"NumSkirmishPlayers", 50, g(&GameState::numSkirmishPlayers), 10},
      {"NumSkirmishPlayers", 1, g(&GameState::numSkirmishPlayers), 2},
      {"NumSkirmishPlayers", uint32_t(-5), g(&GameState::numSkirmishPlayers), 2},
      {"NumSkirmishPlayers", 7, g(&GameState::numSkirmishPlayers), 7},
      {"Movie Output Rate", 0, g(&GameState::movieOutputRate), 1},
      {"Movie Output Rate", 25, g(&GameState::movieOutputRate), 25},
      {"scrollspeed", 0x1FF, g(&GameState::scrollspeed), 0xFF},
      {"gamespeed", 15, [](const GameState& st) -> int64_t { return st.clock.currentSpeed; }, 15},
      {"gamespeed", 0, [](const GameState& st) -> int64_t { return st.clock.currentSpeed; }, 1},
      {"gamespeed", 99, [](const GameState& st) -> int64_t { return st.clock.requestedSpeed; }, 20},
      {"damagebars", 3, bit(&GameSettings::displayOptions, kDisplayDamageBars), 1},
      {"Anti-Alias", 2, bit(&GameSettings::displayOptions, kDisplayAntiAlias), 0},
      {"musicmode", 0, bit(&GameSettings::musicOptions, kMusicCd), 0},
      {"clock", 1, bit(&GameSettings::flags, kSettingsClock), 1},
      {"speechfx", 0, bit(&GameSettings::soundOptions, kSoundSpeechFx), 0},
      {"AllMissions", 3, g(&GameState::allMissions), 1},
  };
  for (const ClampCase& c : cases) {
    // A new store for each case, or values from earlier cases and the defaults written back by
    // earlier loads would still be there.
    store_ = MemoryRegistry();
    PutDword(c.name, c.stored);
    Settings_Load();
    EXPECT_EQ(c.field(gs()), c.expected) << c.name << " stored as " << int32_t(c.stored);
    // The field may be corrected, but the row keeps what was stored: only absent rows receive a
    // default.
    EXPECT_EQ(Stored(c.name), c.stored) << c.name << ": a stored value is not rewritten";
  }
}

TEST_F(SettingsTest, SkirmishSlotFieldsAreClampedToTheirRanges) {
  // Slots are read only up to this count, so the Player3 rows below need at least 4.
  PutDword("NumSkirmishPlayers", 4);
  // Each limited field gets one value too large and one below zero. The results show the ranges:
  // controller 0 to 2, side 0 to 4, colour 0 to 9, ally group 0 to 5. Metal and energy pass
  // through as stored.
  const std::pair<const char*, uint32_t> stored[] = {
      {"Player0Controller", 7}, {"Player1Controller", uint32_t(-1)}, {"Player0Side", 9},
      {"Player1Side", uint32_t(-2)}, {"Player0Color", 12}, {"Player1Color", uint32_t(-1)},
      {"Player0AllyGroup", 6}, {"Player1AllyGroup", uint32_t(-1)}, {"Player2Metal", 7500},
      {"Player2Energy", 200}, {"Player3Controller", 2}, {"Player3Side", 1},
  };
  // The slot rows live under the Skirmish subkey, not beside NumSkirmishPlayers.
  for (const auto& [name, v] : stored) Put(name, Dword(v), kSkirmishKey.c_str());
  Settings_Load();

  EXPECT_EQ(skirmish_.slots[0].controller, 2);
  EXPECT_EQ(skirmish_.slots[1].controller, 0);
  EXPECT_EQ(skirmish_.slots[0].side, 4);
  EXPECT_EQ(skirmish_.slots[1].side, 0);
  EXPECT_EQ(skirmish_.slots[0].colour, 9);
  EXPECT_EQ(skirmish_.slots[1].colour, 0);
  EXPECT_EQ(skirmish_.slots[0].allyGroup, 5);
  EXPECT_EQ(skirmish_.slots[1].allyGroup, 0);
  EXPECT_EQ(skirmish_.slots[2].metal, 7500);
  EXPECT_EQ(skirmish_.slots[2].energy, 200);
  EXPECT_EQ(skirmish_.slots[3].controller, 2);
  EXPECT_EQ(skirmish_.slots[3].side, 1);
}

TEST_F(SettingsTest, SoundModeFollowsTheStoreOrTellsItTheAudioManagersChoice) {
  // Absent with 3D sound on: memory holds mode 1, the store receives 2, 3D stays on.
  audio_.Enable3DSound();
  Settings_Load();
  EXPECT_EQ(settings().soundOptions & kSoundModeMask, 1);
  EXPECT_EQ(Stored("Sound Mode"), 2);
  EXPECT_TRUE(audio_.Is3DSoundEnabled());

  // The same absent row with 3D sound off: the store now receives 1, so the value written follows
  // the audio manager.
  store_ = MemoryRegistry();
  audio_.Disable3DSound();
  Settings_Load();
  EXPECT_EQ(Stored("Sound Mode"), 1);

  // Mode 2 turns 3D sound on, modes 1 and 3 turn it off. A stored 10 yields mode 2, since only the
  // bits under kSoundModeMask count, yet the row itself stays 10.
  struct {
    uint32_t stored;
    bool was3d;
    uint16_t mode;
    bool is3d;
  } const cases[] = {{2, false, 2, true}, {1, true, 1, false}, {10, false, 2, true}, {3, true, 3, false}};
  for (const auto& c : cases) {
    store_ = MemoryRegistry();
    PutDword("Sound Mode", c.stored);
    // Each case starts with 3D sound in the state opposite to the expected one, so a load that
    // left the audio manager alone would fail.
    c.was3d ? audio_.Enable3DSound() : audio_.Disable3DSound();
    Settings_Load();
    EXPECT_EQ(settings().soundOptions & kSoundModeMask, c.mode) << c.stored;
    EXPECT_EQ(bool(audio_.Is3DSoundEnabled()), c.is3d) << c.stored;
    EXPECT_EQ(Stored("Sound Mode"), c.stored);
  }
}

TEST_F(SettingsRecordingTest, VolumesAreRestoredAndSavedOnlyWithRestoreVolume) {
  audio_.cdOpen = 1;
  PutDword("WaveOutVolume", 1234);
  PutDword("CDAudioVolume", 4321);
  PutDword("MixingBuffers", 12);
  PutDword("RestoreVolume", 0);
  Settings_Load();
  // With RestoreVolume at 0 the stored volumes are passed over and both stay at 0xFFFF, but the
  // MixingBuffers row is applied all the same.
  EXPECT_EQ(audio_.GetSoundVolume(), 0xFFFF);
  EXPECT_EQ(audio_.GetCdVolume(), 0xFFFF);
  EXPECT_EQ(audio_.GetVoiceLimit(), 12);

  // Cleared so that the loop sees the operations of the save alone.
  store_.log.clear();
  Settings_Save();
  for (const auto& e : store_.log) {
    EXPECT_NE(e.name, "WaveOutVolume");
    EXPECT_NE(e.name, "CDAudioVolume");
  }
  EXPECT_EQ(Stored("WaveOutVolume"), 1234);

  // The volume rows still hold 1234 and 4321 from before the save, so turning the switch on is
  // enough for the next load to use them.
  PutDword("RestoreVolume", 1);
  Settings_Load();
  EXPECT_EQ(audio_.GetSoundVolume(), 1234);
  EXPECT_EQ(audio_.GetCdVolume(), 4321);
  // Only the sound volume changes after the load; the save writes both, and the CD row keeps 4321.
  audio_.SetSoundVolume(777);
  Settings_Save();
  EXPECT_EQ(Stored("WaveOutVolume"), 777);
  EXPECT_EQ(Stored("CDAudioVolume"), 4321);
}

// Picks the writes out of the log in the order they happened. Duplicates are kept, so a row
// written twice would show.
std::vector<std::string> WrittenNames(const RecordingRegistry& store) {
  std::vector<std::string> names;
  for (const auto& e : store.log)
    if (e.op == RecordingRegistry::Op::Write) names.push_back(e.name);
  return names;
}

TEST_F(SettingsRecordingTest, SaveWritesEveryOptionInItsOrder) {
  // Without this switch the two volume rows would be missing from the expected list.
  PutDword("RestoreVolume", 1);
  Settings_Load();
  gs().numSkirmishPlayers = 2;
  // The output folder and the movie rate are written only while their changed flags are set; the
  // save clears both flags.
  gs().imageOutputDirChanged = 1;
  gs().movieOutputRateChanged = 1;
  // Set so that the exact list below also shows that no row is written for it.
  std::strcpy(gs().sessionPassword, "secret");
  store_.log.clear();

  EXPECT_EQ(Settings_Save(), 1);

  std::vector<std::string> expected = {
      "Interface Type", "DisplaymodeWidth", "DisplaymodeHeight", "side", "FixedLocations", "scrollspeed",
      "SingleCommanderDeath", "SingleMapping", "SingleLineOfSight", "SingleLOSType", "screenchat", "damagebars",
      "Sound Mode", "RestoreVolume", "MixingBuffers", "WaveOutVolume", "CDAudioVolume", "Anti-Alias", "Shadows",
      "FeatureShadows", "VehicleShadows", "Shading", "DitheredFog", "Difficulty", "Gamma", "SwitchAlt",
      "Nickname", "Game Name", "Image Output Directory", "Movie Output Rate", "unitchat", "unitchattext",
      "textlines", "textscroll", "mousespeed", "gamespeed", "clock", "musicmode", "cdmode", "ackfx", "buildfx",
      "speechfx", "fxvol", "musicvol", "MultiCommanderDeath", "MultiMapping", "MultiLineOfSight",
      "MultiLOSType", "SkirmishCommanderDeath", "SkirmishMapping", "SkirmishLineOfSight", "SkirmishLOSType",
      "SkirmishLocation", "SkirmishDifficulty", "SkirmishMap"};
  // Two players with six rows each give twelve names, slot by slot.
  for (int i = 0; i < 2; ++i)
    for (const char* f : {"Controller", "Side", "Color", "AllyGroup", "Metal", "Energy"})
      expected.push_back("Player" + std::to_string(i) + f);
  expected.push_back("PlayMovie");
  EXPECT_EQ(WrittenNames(store_), expected);
  for (const auto& e : store_.log) {
    if (e.op != RecordingRegistry::Op::Write) continue;
    // rfind at position 0 tests for a prefix. PlayMovie does not start with "Player", so it is
    // expected under the main key with the other options.
    EXPECT_EQ(e.key, e.name.rfind("Player", 0) == 0 ? kSkirmishKey : std::string(kSettingsKey)) << e.name;
  }
  EXPECT_EQ(gs().imageOutputDirChanged, 0);
  EXPECT_EQ(gs().movieOutputRateChanged, 0);

  // Without their changed flags the folder and the rate stay out of the next save.
  store_.log.clear();
  Settings_Save();
  std::vector<std::string> again = WrittenNames(store_);
  EXPECT_EQ(std::count(again.begin(), again.end(), "Image Output Directory"), 0);
  EXPECT_EQ(std::count(again.begin(), again.end(), "Movie Output Rate"), 0);
  EXPECT_EQ(again.size(), expected.size() - 2);
}

TEST_F(SettingsRecordingTest, SaveAndLoadRoundTripTheOptions) {
  // Loading first fills the fields that are not set below with their defaults.
  Settings_Load();
  // The options set through s differ from their first-start defaults, so a row lost on the way out
  // or back would return as the default and fail the comparison.
  GameSettings& s = settings();
  s.interfaceType = 1;
  s.side = 1;
  s.difficulty = 2;
  s.displayOptions = kDisplayDamageBars | kDisplayDitheredFog | kDisplaySwitchAlt;
  s.soundOptions = 3 | kSoundBuildFx;
  s.gamma = 15;
  s.cdMode = 2;
  s.musicOptions = 0;
  s.flags |= kSettingsClock;
  s.fxVolume = 5;
  s.textLines = 3;
  gs().scrollspeed = 90;
  gs().clock.requestedSpeed = 14;
  gs().gameRules = {0, 1, 0, 1};
  std::strcpy(gs().nickname, "Quill");
  std::strcpy(gs().gameName, "Evening");
  std::strcpy(gs().imageOutputDir, "shots");
  // Without this flag the folder would not be written and could not come back.
  gs().imageOutputDirChanged = 1;
  gs().numSkirmishPlayers = 3;
  skirmish_.slots[2] = {2, 1, 3, 5000, 2500, 7};
  std::strcpy(skirmish_.mapName, "Ridge");
  skirmish_.location = 0;
  Settings_Save();

  // Copies are taken before memory is wiped; s refers to the live settings and is overwritten by
  // the next load.
  GameSettings saved = s;
  SkirmishInfo savedSkirmish = skirmish_;
  // With memory zeroed, what the load brings back can only come from the store or from a default.
  s = {};
  skirmish_ = {};
  PutDword("NumSkirmishPlayers", 3);  // written only by its own operation
  Settings_Load();
  // A load sets bits 2 and 3 and clears bit 4 whatever they were before, so the expected flags are
  // adjusted in the same way.
  saved.flags = uint16_t((saved.flags | 0x000C) & ~0x0010);
  EXPECT_EQ(Fields(s), Fields(saved));
  EXPECT_EQ(gs().scrollspeed, 90);
  EXPECT_EQ(gs().clock.requestedSpeed, 14);
  EXPECT_EQ(gs().gameRules.lineOfSight, 0);
  EXPECT_STREQ(gs().nickname, "Quill");
  EXPECT_STREQ(gs().gameName, "Evening");
  EXPECT_STREQ(gs().imageOutputDir, "shots");
  EXPECT_EQ(std::memcmp(&skirmish_.slots[2], &savedSkirmish.slots[2], sizeof(SkirmishSlot)), 0);
  EXPECT_STREQ(skirmish_.mapName, "Ridge");
  EXPECT_EQ(skirmish_.location, 0);
  EXPECT_EQ(Stored("FixedLocations"), 0);
}

TEST_F(SettingsRecordingTest, SkirmishCountBeyondTenTouchesNoFurtherSlot) {
  PutDword("NumSkirmishPlayers", 50);
  store_.log.clear();
  Settings_Load();
  EXPECT_EQ(gs().numSkirmishPlayers, 10);
  std::set<std::string> slotNames;
  for (const auto& e : store_.log)
    if (e.op == RecordingRegistry::Op::Read && e.key == kSkirmishKey) slotNames.insert(e.name);
  // Ten slots with six rows each; a count of 50 taken as it stands would have read 300.
  EXPECT_EQ(slotNames.size(), 60u);
  EXPECT_EQ(slotNames.count("Player9Energy"), 1u);
  EXPECT_EQ(slotNames.count("Player10Controller"), 0u);

  // A count set beyond the block by other code is still bounded on save.
  gs().numSkirmishPlayers = 50;
  store_.log.clear();
  Settings_Save();
  std::vector<std::string> written = WrittenNames(store_);
  EXPECT_EQ(std::count_if(written.begin(), written.end(), [](const std::string& n) { return n.rfind("Player", 0) == 0; }),
            60);
  EXPECT_EQ(std::count(written.begin(), written.end(), "Player10Controller"), 0);
}

TEST_F(SettingsTest, LongStoredTextsAreCutAndTerminated) {
  // These texts are longer than their fields: the names keep 16 characters and the map name 255,
  // each followed by a zero.
  Put("Nickname", Text("AVeryLongNicknameIndeed"));
  Put("Game Name", Text("UnterminatedGameNameText", false));
  Put("SkirmishMap", Text(std::string(300, 'm')));
  // Filled with x so that a missing terminator would show as extra characters.
  std::memset(gs().nickname, 'x', sizeof gs().nickname);
  Settings_Load();
  EXPECT_STREQ(gs().nickname, "AVeryLongNicknam");
  EXPECT_STREQ(gs().gameName, "UnterminatedGame");
  EXPECT_EQ(std::string(skirmish_.mapName), std::string(255, 'm'));

  // The field still holds "UnterminatedGame" from the first load. If the loader added no zero, the
  // tail of that text would follow "Short".
  Put("Game Name", Text("Short", false));
  Settings_Load();
  EXPECT_STREQ(gs().gameName, "Short");
}

TEST_F(SettingsRecordingTest, ThePasswordNeverReachesTheStore) {
  Put("Password", Text("stored"));
  Settings_Load();
  // A row of this name in the store is not taken over, so the field stays empty.
  EXPECT_STREQ(gs().sessionPassword, "");

  std::strcpy(gs().sessionPassword, "hunter2");
  Settings_Load();
  EXPECT_STREQ(gs().sessionPassword, "hunter2");  // kept for the run
  store_.log.clear();
  Settings_Save();
  for (const auto& e : store_.log) {
    EXPECT_NE(Lower(e.name), "password");
    // The bytes of each value are searched too, in case the text were stored under some other
    // name.
    std::string data(e.value.data.begin(), e.value.data.end());
    EXPECT_EQ(data.find("hunter2"), std::string::npos) << e.name;
  }
}

TEST_F(SettingsTest, DeveloperAccessNeedsBothKeyValues) {
  // These two rows hold the values to match. DisplaymodeDepth has to equal the first and Games the
  // second; one match alone leaves access closed.
  Put("DeveloperKeyDepth", Dword(31));
  Put("DeveloperKeyGames", Dword(4096));
  struct {
    // -1 stands for a row that is absent, which is why the numbers are signed and wider than a
    // DWORD.
    int64_t depth, games;
    bool open;
  } const cases[] = {{-1, -1, false}, {31, 4096, true}, {31, 4095, false}, {30, 4096, false}, {31, -1, false}};
  for (const auto& c : cases) {
    // Erased directly in the map, so the lower-case form of the names is needed. Without this,
    // rows from the previous case would remain.
    store_.roots[REG_CURRENT_USER][Lower(kSettingsKey)].erase("displaymodedepth");
    store_.roots[REG_CURRENT_USER][Lower(kSettingsKey)].erase("games");
    if (c.depth >= 0) PutDword("DisplaymodeDepth", uint32_t(c.depth));
    if (c.games >= 0) PutDword("Games", uint32_t(c.games));
    // Starting with all bits set shows that the developer bit is actively cleared in the closed
    // cases and not merely left unset.
    settings().flags = 0xFFFF;
    Settings_Load();
    EXPECT_EQ(bool(settings().flags & kSettingsDeveloper), c.open) << c.depth << " " << c.games;
    // The mask covers bits 2 to 4: the first two must be set and bit 4 cleared.
    EXPECT_EQ(settings().flags & 0x001C, 0x000C);
  }
}

TEST_F(SettingsTest, DeveloperKeyIsNotPublishedToTheStore) {
  Settings_Load();
  std::set<std::string> names = StoredNames(kSettingsKey);
  // With the key rows absent, a load neither writes them back among the defaults nor opens
  // developer access.
  EXPECT_EQ(names.count("developerkeydepth"), 0u);
  EXPECT_EQ(names.count("developerkeygames"), 0u);
  EXPECT_EQ(settings().flags & kSettingsDeveloper, 0);
}

TEST_F(SettingsTest, AnOnlineLaunchGameNameReplacesTheStoredOne) {
  Put("Game Name", Text("Stored"));
  // The online name wins over the stored row and is cut to the same 16 characters.
  std::strcpy(Online_GetConfig().gameName, "HostedByTheLauncherToday");
  Settings_Load();
  EXPECT_STREQ(gs().gameName, "HostedByTheLaunc");
}

TEST_F(SettingsTest, ImageOutputDirectoryDefaultsToTheUsersFolder) {
  // The user's folder below the program folder, whose writes land in the user data folder:
  // a path relative to it.
  Settings_Load();
  char user[256];
  // The same call decides the folder in the test and in the load; "user_images" is used when no
  // user name can be found.
  std::string expected = Env_GetUserName(user, sizeof user) ? user : "user_images";
  EXPECT_EQ(gs().imageOutputDir, expected);

  Put("Image Output Directory", Text("pictures"));
  Settings_Load();
  EXPECT_STREQ(gs().imageOutputDir, "pictures");

  // A stored folder outside the user data folder gives way to the default.
  for (const char* outside : {"/tmp/pictures", "..\\pictures", "a/../../pictures", "C:\\pictures"}) {
    // Both slash styles, a drive letter and an absolute path count as outside. "a/../../pictures"
    // goes down one folder and up two, so it ends above its start though it does not begin with
    // "..".
    Put("Image Output Directory", Text(outside));
    Settings_Load();
    EXPECT_EQ(gs().imageOutputDir, expected) << outside;
  }
}

TEST(EnvUserName, CutsToTheBufferAndTerminates) {
  char full[256];
  if (!Env_GetUserName(full, sizeof full)) GTEST_SKIP() << "no user name on this machine";
  EXPECT_GT(std::strlen(full), 0u);
  // Room for one character and the zero; filled with x so that both bytes must be written.
  char small[2] = {'x', 'x'};
  EXPECT_EQ(Env_GetUserName(small, sizeof small), 1);
  EXPECT_EQ(small[0], full[0]);
  EXPECT_EQ(small[1], '\0');
  // A size of 0 leaves no room even for the zero, so the call reports failure.
  EXPECT_EQ(Env_GetUserName(small, 0), 0);
}

TEST_F(SettingsRecordingTest, SingleValueSaves) {
  gs().allMissions = 1;
  gs().numSkirmishPlayers = 6;
  EXPECT_EQ(Settings_SaveAllMissions(), 1);
  EXPECT_EQ(Settings_SaveNumSkirmishPlayers(), 1);
  // Each of these calls writes its own row alone, without the rest of a full save.
  EXPECT_EQ(WrittenNames(store_), (std::vector<std::string>{"AllMissions", "NumSkirmishPlayers"}));
  EXPECT_EQ(Stored("AllMissions"), 1);
  EXPECT_EQ(Stored("NumSkirmishPlayers"), 6);
}

TEST_F(SettingsRecordingTest, RegistryAccessCreatesTheKeysAndReadsWhatFits) {
  uint32_t v = 99;
  EXPECT_EQ(Reg_ReadDword(kSkirmishSubKey, "Player0Side", &v), 0);
  // A missing row leaves the variable as it was, so a caller can put its default there first.
  EXPECT_EQ(v, 99u);
  std::vector<std::string> created;
  for (const auto& e : store_.log)
    if (e.op == RecordingRegistry::Op::CreateKey) created.push_back(e.key);
  // Even a read creates the path, one level at a time with the parent before the child.
  EXPECT_EQ(created, (std::vector<std::string>{"Software", "Software\\Fenmoor Entertainment",
                                               "Software\\Fenmoor Entertainment\\Kelvane",
                                               "Software\\Fenmoor Entertainment\\Kelvane\\Skirmish"}));

  const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(Reg_WriteBinary(kProductSubKey, "TCPADDR", bytes, 6), 1);
  uint8_t buffer[4] = {};
  // The size goes in as the room in the buffer and comes out as the bytes copied. Six stored bytes
  // and room for four give the first four, and the call still returns 1.
  uint32_t size = sizeof buffer;
  EXPECT_EQ(Reg_ReadBinary(kProductSubKey, "TCPADDR", buffer, &size), 1);  // larger than the buffer
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), (std::vector<uint8_t>{1, 2, 3, 4}));

  EXPECT_EQ(Reg_WriteString(kProductSubKey, "Nickname", "abc"), 1);
  EXPECT_EQ(Reg_WriteDword(kProductSubKey, "fxvol", 0x01020304), 1);
  const auto& last = store_.log;
  std::vector<RegType> types;
  std::vector<size_t> sizes;
  for (const auto& e : last)
    if (e.op == RecordingRegistry::Op::Write) {
      types.push_back(e.value.type);
      sizes.push_back(e.value.data.size());
    }
  EXPECT_EQ(types, (std::vector<RegType>{REG_TYPE_BINARY, REG_TYPE_STRING, REG_TYPE_DWORD}));
  // "abc" takes four bytes because its closing zero is stored with it.
  EXPECT_EQ(sizes, (std::vector<size_t>{6, 4, 4}));
  EXPECT_EQ(Reg_ReadDword(kProductSubKey, "fxvol", &v), 1);
  EXPECT_EQ(v, 0x01020304u);
}

TEST_F(SettingsTest, RawValuesRoundTripUnderTheProgramsKey) {
  char shell[50] = "play.sh %1";
  // The whole array is stored, including the zeros after the text, hence the 50 bytes checked
  // below.
  EXPECT_EQ(Settings_WriteBinary("cdshell", shell, sizeof shell), 1);
  char back[50] = {};
  EXPECT_EQ(Settings_ReadBinary("cdshell", back, sizeof back), 1);
  EXPECT_STREQ(back, "play.sh %1");
  EXPECT_EQ(Settings_ReadBinary("language", back, sizeof back), 0);
  RegValue raw;
  ASSERT_TRUE(store_.Read(REG_CURRENT_USER, kSettingsKey, "cdshell", &raw));
  EXPECT_EQ(raw.type, REG_TYPE_BINARY);
  EXPECT_EQ(raw.data.size(), 50u);
}

}  // namespace

namespace {

TEST(SettingsFile, OptionsSurviveARestartThroughTheSettingsFile) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("kelvane_settings_file_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  // A folder left by an earlier run is removed first, or its values would be loaded in place of
  // the defaults.
  std::filesystem::remove_all(dir);
  // Set before the backend is reset, so that the new store looks in this folder.
  setenv("KELVANE_CONFIG_DIR", dir.c_str(), 1);
  auto state = std::make_unique<GameState>();
  SkirmishInfo skirmish = {};
  state->skirmishInfo = &skirmish;
  g_gameState = state.get();
  RegStore_SetBackend(nullptr);

  Settings_Load();
  state->settings.gamma = 17;
  std::strcpy(state->nickname, "Quill");
  skirmish.slots[1].metal = 2500;
  EXPECT_EQ(Settings_Save(), 1);

  // A new run: a fresh store object reads the file back.
  RegStore_SetBackend(nullptr);
  *state = {};
  skirmish = {};
  // Emptying the state also cleared this pointer, and the load needs it to fill the slots.
  state->skirmishInfo = &skirmish;
  Settings_Load();
  EXPECT_EQ(state->settings.gamma, 17);
  EXPECT_STREQ(state->nickname, "Quill");
  EXPECT_EQ(skirmish.slots[1].metal, 2500);
  EXPECT_TRUE(std::filesystem::exists(dir / "current_user.reg"));

  // The store is reset before the variable and the folder go away.
  RegStore_SetBackend(nullptr);
  unsetenv("KELVANE_CONFIG_DIR");
  g_gameState = nullptr;
  std::filesystem::remove_all(dir);
}

// The file store, watched: every rewrite of the file is counted, and at every write of a
// value the file on disk must still be the one the save started from.
class WatchedFileRegistry : public FileRegistry {
 public:
  explicit WatchedFileRegistry(const std::string& dir) : FileRegistry(dir) {}
  bool Write(RegRoot root, const std::string& key, const std::string& name, const RegValue& value) override {
    // before must hold the file's content from the start of the save. A store that wrote to disk
    // at each value would differ from it by the second write.
    if (ReadWholeFile(PathOf(root)) != before) changedDuringSave = true;
    return FileRegistry::Write(root, key, name, value);
  }
  bool Flush(RegRoot root) override {
    ++flushes;
    return FileRegistry::Flush(root);
  }
  std::string before;
  bool changedDuringSave = false;
  int flushes = 0;
};

// Replaces the backend of the base fixture with a watched file store below a temporary folder. Put
// and Stored still work on the memory store, which is no longer connected, so these tests read
// through file_ or a second FileRegistry.
class SettingsFileTest : public SettingsTestBase<MemoryRegistry> {
 protected:
  void SetUp() override {
    SettingsTestBase::SetUp();
    file_ = std::make_unique<WatchedFileRegistry>(temp_.Path() + "/config");
    RegStore_SetBackend(file_.get());
  }
  // Declared before file_, so the store is destroyed before the folder it writes to.
  TempDir temp_;
  std::unique_ptr<WatchedFileRegistry> file_;
};

TEST_F(SettingsFileTest, ALoadAndASaveEachWriteTheFileOnce) {
  Settings_Load();  // a first start writes many defaults back
  EXPECT_EQ(file_->flushes, 1);
  const std::string path = file_->PathOf(REG_CURRENT_USER);
  // Taken after the load, whose own flush created the file, so the save below is measured against
  // these bytes.
  file_->before = ReadWholeFile(path);
  ASSERT_FALSE(file_->before.empty());

  file_->flushes = 0;
  settings().gamma = 17;
  skirmish_.slots[1].metal = 2500;
  EXPECT_EQ(Settings_Save(), 1);
  EXPECT_EQ(file_->flushes, 1);
  EXPECT_FALSE(file_->changedDuringSave);  // a kill during the save leaves the old file
  EXPECT_NE(ReadWholeFile(path), file_->before);

  // A second store object has nothing in memory from the save, so these values must come from the
  // disk.
  FileRegistry reread(temp_.Path() + "/config");
  RegValue v;
  ASSERT_TRUE(reread.Read(REG_CURRENT_USER, kSettingsKey, "Gamma", &v));
  EXPECT_EQ(v.data, Dword(17).data);
  ASSERT_TRUE(reread.Read(REG_CURRENT_USER, kSkirmishKey, "Player1Metal", &v));
  EXPECT_EQ(v.data, Dword(2500).data);
}

TEST_F(SettingsTest, ASettingsFileThatCannotBeWrittenIsReportedOnceAndTheGameGoesOn) {
  // The store's folder would lie below a file: it can never be made.
  TempDir temp;
  const std::string blocker = temp.File("blocker");
  // An ordinary file now stands where the store would need a parent folder.
  ASSERT_TRUE(Files_WriteAtomic(blocker, "x", 1));
  FileRegistry store(blocker + "/config");
  RegStore_SetBackend(&store);
  testing::internal::CaptureStderr();
  Settings_Load();
  EXPECT_EQ(settings().gamma, 12);  // the defaults are in memory all the same
  // Both saves return 0: the failure is still returned to the caller after its message has been
  // printed.
  EXPECT_EQ(Settings_Save(), 0);
  EXPECT_EQ(Settings_Save(), 0);
  std::string err = testing::internal::GetCapturedStderr();
  const std::string path = store.PathOf(REG_CURRENT_USER);
  ASSERT_NE(err.find(path), std::string::npos) << err;
  // The first and the last match are at the same place, so the path was printed once over one load
  // and two saves.
  EXPECT_EQ(err.find(path), err.rfind(path)) << err;
}

TEST_F(SettingsTest, CampaignProgressOfEachSide) {
  char progress[26];
  // Filled with a character that is not expected, so letters or a terminator left unwritten would
  // show.
  std::memset(progress, '?', sizeof progress);
  Settings_LoadCampaignProgress(1, progress);
  // Without a stored row the progress is 25 times U, which fills the 26 bytes together with the
  // zero.
  EXPECT_EQ(std::string(progress), std::string(25, 'U'));

  EXPECT_EQ(Settings_SaveCampaignProgress(1, "WWLU"), 1);
  RegValue v;
  ASSERT_TRUE(store_.Read(REG_CURRENT_USER, kSettingsKey, "Side1Camp", &v));
  EXPECT_EQ(v.type, REG_TYPE_STRING);
  // The text is stored at its own length plus a zero, not padded to 25 letters.
  EXPECT_EQ(v.data, Text("WWLU").data);
  // Each side has a row of its own; saving side 1 creates nothing for side 0.
  EXPECT_FALSE(store_.Read(REG_CURRENT_USER, kSettingsKey, "Side0Camp", &v));
  Settings_LoadCampaignProgress(1, progress);
  EXPECT_STREQ(progress, "WWLU");
  Settings_LoadCampaignProgress(0, progress);
  EXPECT_EQ(std::string(progress), std::string(25, 'U'));

  // 25 letters at most, both ways.
  EXPECT_EQ(Settings_SaveCampaignProgress(0, std::string(30, 'W').c_str()), 1);
  ASSERT_TRUE(store_.Read(REG_CURRENT_USER, kSettingsKey, "Side0Camp", &v));
  EXPECT_EQ(v.data, Text(std::string(25, 'W')).data);
  Put("Side1Camp", Text(std::string(40, 'L')));
  std::memset(progress, '?', sizeof progress);
  Settings_LoadCampaignProgress(1, progress);
  // Compares all 26 bytes, so the zero after the 25th letter is checked as well as the cut from
  // 40.
  EXPECT_EQ(std::string(progress, 26), std::string(25, 'L') + '\0');
}

TEST_F(SettingsTest, CdTracksAreTenDwordValues) {
  // The last value, 200, is above 127 and would come out wrong if a byte were widened as a signed
  // number.
  const uint8_t tracks[10] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 200};
  EXPECT_EQ(Settings_SaveCdTracks(tracks), 1);
  for (int i = 0; i < 10; ++i) {
    std::string name = "track" + std::to_string(i);
    RegValue v;
    ASSERT_TRUE(store_.Read(REG_CURRENT_USER, kSettingsKey, name, &v)) << name;
    EXPECT_EQ(v.type, REG_TYPE_DWORD) << name;
    EXPECT_EQ(v.data, Dword(tracks[i]).data) << name;
  }
  RegValue v;
  // Ten tracks end at track9, so the loop must not write one row more.
  EXPECT_FALSE(store_.Read(REG_CURRENT_USER, kSettingsKey, "track10", &v));
}

}  // namespace
