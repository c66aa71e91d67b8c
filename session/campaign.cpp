#include "session/campaign.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "foundation/cmdline.h"
#include "foundation/file.h"
#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "foundation/rcstring.h"
#include "foundation/textcase.h"
#include "foundation/translate.h"
#include "net/messages.h"
#include "net/pacing.h"
#include "platform/files.h"
#include "session/conditions.h"
#include "session/game.h"
#include "session/missionfile.h"
#include "ui/gui/dialogs.h"
#include "world/gamedata.h"
#include "world/map.h"

namespace {

Campaign* Current() { return g_gameState->campaign; }

// Checksums of the map files read so far, by path.
std::vector<std::pair<std::string, int32_t>> g_checksums;

// The map list of the last scan: a "MULTI MAPS" block, its byte size, its name count, and
// whether it holds every map (a quick scan stops after the first).
struct MapListCache {
  char* block = nullptr;
  size_t size = 0;
  int32_t count = 0;
  bool complete = false;
};
MapListCache g_maps;

void FreeMapCache() {
  Mem_Free(g_maps.block);
  g_maps = MapListCache{};
}

template <size_t N>
void CopyText(char (&dst)[N], const char* src) {
  std::snprintf(dst, N, "%s", src ? src : "");
}

void ShowMessage(const char* format, const char* argument) {
  char text[512];
  std::snprintf(text, sizeof text, format, argument);
  Gui_MessageBox(&g_gameState->gui, text, 480, 1, 0);
}

// The lower-cased name, translated; the name as found when it has no translation.
std::string DisplayName(const char* name) {
  RcString lower(name);
  Str_ToLower(lower);
  const char* translated = Vks_Translate(lower.c_str());
  return std::strcmp(lower.c_str(), translated) == 0 ? std::string(name) : std::string(translated);
}

// Appends a zero-terminated name before the block's final empty name.
bool AppendName(MapListCache* c, const std::string& name) {
  const size_t grown = c->size + name.size() + 1;
  auto* block = static_cast<char*>(Mem_Alloc("MULTI MAPS", grown));
  if (!block) return false;
  std::memcpy(block, c->block, c->size - 1);
  std::memcpy(block + c->size - 1, name.c_str(), name.size() + 1);
  block[grown - 1] = '\0';
  Mem_Free(c->block);
  c->block = block;
  c->size = grown;
  ++c->count;
  return true;
}

bool HasNetworkSchema(const std::string& file) {
  char path[kGameDataPathMax];
  VksDocument doc;
  if (!GameData_MakePath(path, "Maps", file.c_str(), "PXM") || !Vks_LoadFile(&doc, path)) return false;
  // The schema choice takes the header for granted; a file without one is no map of the list.
  if (!Vks_SelectBlock(&doc, "GlobalHeader")) return false;
  return Campaign_PickSchema(kGameTypeMultiplayer, &doc, nullptr) != 0;
}

void ScanMaps(bool quick) {
  Game_SetCursor(20);
  FreeMapCache();
  g_maps.block = static_cast<char*>(Mem_Alloc("MULTI MAPS", 1));
  if (!g_maps.block) return;
  g_maps.block[0] = '\0';
  g_maps.size = 1;
  const bool keepNetworkAlive = Campaign_GetGameType() == kGameTypeMultiplayer && !quick;
  std::vector<std::string> files;
  // A loose file that shadows an archived one is one map.
  File_ListMatchesOnce("Maps\\*.pxm", 0, &files);
  for (const std::string& found : files) {
    std::string name = found;
    if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
    if (HasNetworkSchema(name) && AppendName(&g_maps, DisplayName(name.c_str())) && quick) break;
    if (keepNetworkAlive) {
      Net_ProcessMessages();
      if (g_sendPacing) NetPace_PumpQueues(0);
    }
  }
  Game_SetCursor(19);
  g_maps.complete = !quick;
}

// The checksum of length bytes at offset at; false when they do not lie inside the file.
bool ChecksumRange(FileHandle* file, int64_t at, uint64_t length, int32_t* sum) {
  const int64_t size = File_GetLength(file);
  if (at < 0 || at > size || length > uint64_t(size - at)) return false;
  std::unique_ptr<void, void (*)(void*)> bytes(Mem_Alloc("MAP CHECKSUM", size_t(length ? length : 1)), Mem_Free);
  if (!bytes || File_Seek(file, at) < 0 || ORBA_readfromfile(file, bytes.get(), int64_t(length)) != int64_t(length))
    return false;
  *sum = int32_t(Math_Checksum(bytes.get(), size_t(length)));
  return true;
}

// The checksum of a version-0x2000 map file: header, cell data and feature names; 0 when the
// file does not open, is of another version or its regions lie outside it.
int32_t ComputeMapChecksum(const char* path) {
  FileHandle* file = File_OpenRead(path);
  if (!file) return 0;
  uint8_t header[kTrnHeaderSize];
  uint32_t word[kTrnHeaderWords] = {};
  int32_t sum = 0, cells = 0, names = 0;
  if (ORBA_readfromfile(file, header, sizeof header) == int64_t(sizeof header)) {
    for (int i = 0; i < kTrnHeaderWords; ++i) std::memcpy(&word[i], header + 4 * i, 4);
    // word 1 width, 2 height, 4 cell data offset, 7 feature count, 8 feature list offset
    if (word[0] == kTrnVersion2000 &&
        ChecksumRange(file, word[4], uint64_t(word[1]) * word[2] * kTrnCellSize2000, &cells) &&
        (int32_t(word[7]) <= 0 || ChecksumRange(file, word[8], uint64_t(word[7]) * kTrnFeatureNameEntry, &names)))
      sum = int32_t(Math_Checksum(header, sizeof header)) ^ cells ^ names;
  }
  File_Close(file);
  return sum;
}

void FreeObjects(Campaign* c) {
  c->units.clear();
  c->specials.clear();
  c->features.clear();
  Mem_Free(c->briefingText);
  c->briefingText = nullptr;
}

}  // namespace

void Campaign_Create(int gameType) {
  if (Current() && Current()->gameType == gameType) return;
  Campaign_Destroy(Current());
  delete Current();
  auto* created = new Campaign{};
  Campaign& c = *created;
  c.gameType = gameType;
  c.mapSettings = kMapSettingsNotGiven;
  Vks_InitDocument(&c.document);
  g_gameState->campaign = &c;
  Campaign_Load("");
}

void Campaign_Destroy(Campaign* campaign) {
  if (!campaign) return;
  GameState& gs = *g_gameState;
  if (gs.conditions && gs.campaign == campaign) {
    Condition_FreeAll(gs.conditions);
    delete gs.conditions;
    gs.conditions = nullptr;
  }
  FreeObjects(campaign);
  Mem_Free(campaign->mapList);
  campaign->mapList = nullptr;
  campaign->mapListCount = 0;
  Vks_DestroyDocument(&campaign->document);
}

void Campaign_Free() {
  FreeMapCache();
  Campaign_Destroy(Current());
  delete Current();
  g_gameState->campaign = nullptr;
}

int Campaign_Load(const char* name) {
  Campaign* c = Current();
  if (!c) return 0;
  Vks_FreeDocument(&c->document);
  CopyText(c->name, name);
  for (auto& path : c->filePaths) path[0] = '\0';
  c->mapFileSize = 0;
  if (!c->name[0]) return 0;
  Campaign_SetFilePath(kCampaignSlotCampaign, "camps", c->name, "VKS");
  const char* path = c->filePaths[kCampaignSlotCampaign];
  if (path[0] && Vks_LoadFile(&c->document, path)) {
    c->mapChecksum = 0;
    c->missionIndex = 0;
    Campaign_LoadMission(nullptr);
    return 1;
  }
  char shown[kCampaignPathSize];
  CopyText(shown, path[0] ? path : c->name);
  ShowMessage("The requested campaign file, %s, does not exist.", shown);
  Campaign_Load("");
  return 0;
}

int Campaign_GetGameType() { return Current() ? Current()->gameType : kGameTypeNone; }
const char* Campaign_GetName() { return Current() && Current()->name[0] ? Current()->name : nullptr; }

const char* Campaign_GetFilePath(const Campaign* campaign, int slot) {
  if (!campaign || slot < 0 || slot >= kCampaignFileSlots || !campaign->filePaths[slot][0]) return nullptr;
  return campaign->filePaths[slot];
}
const char* Campaign_GetFilePath(int slot) { return Campaign_GetFilePath(Current(), slot); }
int32_t Campaign_GetMapFileSize() { return Current() ? Current()->mapFileSize : 0; }
const char* Campaign_GetMissionDescription() { return Current() ? Current()->missionDescription : ""; }
const char* Campaign_GetPlanet() { return Current() ? Current()->planet : ""; }
const char* Campaign_GetMapDisplayName() { return Current() ? Current()->mapDisplayName : ""; }
const char* Campaign_GetMissionName() { return Current() ? Current()->missionName : ""; }
int Campaign_HasMissionName() { return Current() && Current()->missionName[0] ? 1 : 0; }
int Campaign_GetMissionIndex() { return Current() ? Current()->missionIndex : 0; }
const char* Campaign_GetBriefingText() { return Current() ? Current()->briefingText : nullptr; }

void Campaign_SetPathDirect(int slot, const char* path) {
  Campaign* c = Current();
  if (!c || slot < 0 || slot >= kCampaignFileSlots) return;
  CopyText(c->filePaths[slot], path);
  if (slot == kCampaignSlotMap) c->mapFileSize = int32_t(File_GetSizeByName(c->filePaths[slot]));
}

void Campaign_SetFilePath(int slot, const char* folder, const char* name, const char* extension) {
  char path[kGameDataPathMax] = "";
  if (name && name[0]) {
    if (folder && folder[0]) {
      GameData_MakePath(path, folder, name, extension);
    } else if (Files_IsPlainName(name)) {
      // No folder: the name alone, beside the program.
      std::snprintf(path, sizeof path, "%s", name);
      File_StripExtension(path);
      const size_t used = std::strlen(path);
      if (std::snprintf(path + used, sizeof path - used, ".%s", extension) >= int(sizeof path - used)) path[0] = '\0';
    }
  }
  Campaign_SetPathDirect(slot, path);
}

int Campaign_CountMissions() {
  Campaign* c = Current();
  if (!c || !c->document.root) return 0;
  int n = 0;
  char block[32];
  for (;; ++n) {
    std::snprintf(block, sizeof block, "MISSION%d", n);
    if (!Vks_FindChild(c->document.root.get(), block)) return n;
  }
}

int Campaign_MissionExists(int index) { return index >= 0 && index < Campaign_CountMissions(); }

int Campaign_ListMissionNames(char** list) {
  *list = nullptr;
  Campaign* c = Current();
  const int n = Campaign_CountMissions();
  if (n == 0) return 0;
  char* names = static_cast<char*>(Mem_Alloc("MissionList", size_t(n) * kCampaignPathSize));
  if (!names) return 0;
  char block[32];
  for (int i = 0; i < n; ++i) {
    std::snprintf(block, sizeof block, "MISSION%d", i);
    Vks_ResetCursor(&c->document);
    Vks_SelectBlock(&c->document, block);
    char* entry = names + size_t(i) * kCampaignPathSize;
    if (!Vks_CopyLocalizedString(&c->document, entry, "missionname", kCampaignPathSize, nullptr))
      std::snprintf(entry, kCampaignPathSize, "Error -- Unnamed Mission");
  }
  Vks_ResetCursor(&c->document);
  *list = names;
  return n;
}

int Campaign_SelectMission(const char* name) {
  Campaign* c = Current();
  if (!c || !name) return 0;
  c->mapChecksum = 0;
  if (c->gameType == kGameTypeCampaign) {
    char* names = nullptr;
    const int n = Campaign_ListMissionNames(&names);
    int found = -1;
    for (int i = 0; i < n && found < 0; ++i)
      if (Text_EqualsNoCase(names + size_t(i) * kCampaignPathSize, name)) found = i;
    Mem_Free(names);
    if (found < 0) return 0;
    c->missionIndex = found;
    return Campaign_LoadMission(nullptr);
  }
  if (c->gameType != kGameTypeSkirmish && c->gameType != kGameTypeMultiplayer) return 0;
  char map[kCampaignPathSize];
  CopyText(map, name);  // the name may lie in a block the load replaces
  const int loaded = Campaign_LoadMission(map);
  CopyText(c->mapDisplayName, map);
  const char* language = Main_GetLanguage();
  if (loaded && language && !Text_EqualsNoCase(language, "english")) {
    RcString lower(map);
    Str_ToLower(lower);
    char translated[256];
    std::snprintf(translated, sizeof translated, "%s", Vks_Translate(lower.c_str()));
    if (!Text_EqualsNoCase(translated, map)) CopyText(c->mapDisplayName, translated);
  }
  return loaded;
}

int Campaign_SelectMissionByIndex(int index) {
  Campaign* c = Current();
  if (!c) return 0;
  c->mapChecksum = 0;
  c->missionIndex = index;
  return Campaign_LoadMission(nullptr);
}

int Campaign_NextMission() {
  Campaign* c = Current();
  if (!c || !Campaign_MissionExists(c->missionIndex + 1)) return 0;
  ++c->missionIndex;
  Campaign_LoadMission(nullptr);
  return 1;
}

int Campaign_ListMaps(char** list, int quick, int take) {
  if (!g_maps.block) ScanMaps(quick != 0);
  if (!g_maps.block) return 0;
  const int32_t count = g_maps.count;
  if (!list) return count;
  if (take && !g_maps.complete) {
    *list = g_maps.block;
    g_maps = MapListCache{};
    return count;
  }
  *list = static_cast<char*>(Mem_Alloc("MULTI MAPS", g_maps.size));
  if (*list) std::memcpy(*list, g_maps.block, g_maps.size);
  return *list ? count : 0;
}

void Campaign_SelectFirstMap(int quick) {
  Campaign* c = Current();
  if (!c) return;
  if (c->mapList && c->mapListQuick && !quick) {
    Mem_Free(c->mapList);
    c->mapList = nullptr;
    c->mapListCount = 0;
  }
  if (!c->mapList) c->mapListCount = Campaign_ListMaps(&c->mapList, quick, quick);
  if (c->mapList && c->mapList[0]) Campaign_SelectMission(c->mapList);
  c->mapListQuick = quick;
}

int Campaign_CountStartPositions() {
  const Campaign* c = Current();
  if (!c) return 0;
  int count = 0;
  for (const MissionSpecial& s : c->specials) count += s.kind == kMissionSpecialStartPosition;
  return count;
}

int Campaign_GetStartPosition(Vec3i* position, int number) {
  const Campaign* c = Current();
  if (!c) return 0;
  for (const MissionSpecial& s : c->specials) {
    if (s.kind != kMissionSpecialStartPosition || s.index != number) continue;
    *position = Vec3i{s.x * 65536, 0, s.z * 65536};
    return 1;
  }
  return 0;
}

int32_t Campaign_GetMapChecksum() {
  Campaign* c = Current();
  if (!c) return 0;
  if (c->mapChecksum) return c->mapChecksum ^ c->headerChecksum;
  const char* path = c->filePaths[kCampaignSlotMap];
  for (const auto& [cached, sum] : g_checksums) {
    if (!Text_EqualsNoCase(cached, path)) continue;
    c->mapChecksum = sum;
    return sum ^ c->headerChecksum;
  }
  const int32_t sum = path[0] ? ComputeMapChecksum(path) : 0;
  if (!sum) return 0;
  g_checksums.push_back({path, sum});
  c->mapChecksum = sum;
  return sum ^ c->headerChecksum;
}

int Campaign_GetMemoryNeed() {
  const int32_t size = Campaign_GetMapFileSize();
  if (size < 4089446) return 16;
  if (size < 6291456) return 24;
  if (size < 8388608) return 32;
  if (size <= 10485759) return 48;
  if (size < 12582912) return 64;
  return 128;
}

int Campaign_FileExists(const char* name) {
  char path[kGameDataPathMax];
  if (!GameData_MakePath(path, "camps", name, "VKS")) return 0;
  FileHandle* file = File_OpenRead(path);
  if (!file) return 0;
  File_Close(file);
  return 1;
}

int Campaign_LoadBriefing() {
  Campaign* c = Current();
  if (!c) return 0;
  Mem_Free(c->briefingText);
  c->briefingText = nullptr;
  const char* path = c->filePaths[kCampaignSlotBriefing];
  if (!path[0]) return 0;
  const int64_t size = File_GetSizeByName(path);
  if (size <= 0) return 0;
  auto* text = static_cast<char*>(Mem_Alloc("Briefing", size_t(size) + 1));
  if (!text) return 0;
  if (File_LoadWholeInto(path, text, size) != size) {
    Mem_Free(text);
    return 0;
  }
  text[size] = '\0';
  c->briefingText = text;
  return 1;
}

void Campaign_FreeMissionObjects() {
  if (Current()) FreeObjects(Current());
}
