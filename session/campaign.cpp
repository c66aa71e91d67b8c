#include "session/campaign.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "foundation/file.h"
#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "foundation/vks.h"
#include "platform/files.h"
#include "session/conditions.h"
#include "world/meteor.h"

namespace {
// One campaign object lives at a time; a new one replaces the old in place.
Campaign g_campaign;
Campaign* Current() { return g_gameState->campaign; }

// A number of the text as a float: past the float range it becomes infinite (a plain
// conversion would be undefined), which the shower then refuses as not finite.
float ToFloat(double v) {
  if (std::isfinite(v) && std::fabs(v) > FLT_MAX) return v > 0 ? INFINITY : -INFINITY;
  return float(v);
}

// Stand-in for the mission load's first step: a new, empty condition manager.
void ReplaceConditions() {
  GameState& gs = *g_gameState;
  if (gs.conditions) {
    Condition_FreeAll(gs.conditions);
    delete gs.conditions;
  }
  gs.conditions = new ConditionManager{};
  Condition_InitManager(gs.conditions);
}
}  // namespace

void Campaign_Create(int gameType) {
  if (Current() && Current()->gameType == gameType) return;
  g_campaign = Campaign{};
  g_campaign.gameType = gameType;
  g_campaign.mapSettings = kMapSettingsNotGiven;
  g_gameState->campaign = &g_campaign;
  Campaign_Load("");
}

const char* Campaign_GetFilePath(const Campaign* campaign, int slot) {
  if (!campaign || slot < 0 || slot >= kCampaignFileSlots || !campaign->filePaths[slot][0]) return nullptr;
  return campaign->filePaths[slot];
}

int Campaign_GetGameType() { return Current() ? Current()->gameType : kGameTypeNone; }

const char* Campaign_GetName() { return Current() && Current()->name[0] ? Current()->name : nullptr; }

int Campaign_GetMissionIndex() { return Current() ? Current()->missionIndex : 0; }

int Campaign_Load(const char* name) {
  if (!Current()) return 0;
  std::snprintf(Current()->name, sizeof Current()->name, "%s", name ? name : "");
  return 0;  // no campaign files are read yet
}

int Campaign_SelectMissionByIndex(int index) {
  if (!Current()) return 0;
  Current()->missionIndex = index;
  return 0;  // no mission files are read yet
}

int Campaign_SelectMission(const char* name) {
  Campaign* c = Current();
  if (!c || (c->gameType != kGameTypeSkirmish && c->gameType != kGameTypeMultiplayer)) return 0;
  // The name comes from a setting or a peer: only a plain name may make the path.
  if (!name || !Files_IsPlainName(name)) return 0;
  char path[sizeof c->filePaths[0]];
  std::snprintf(path, sizeof path, "maps\\%s.TRN", name);
  FileHandle* map = File_OpenRead(path);
  if (!map) return 0;
  File_Close(map);
  std::snprintf(c->filePaths[kCampaignSlotMap], sizeof c->filePaths[kCampaignSlotMap], "%s", path);
  std::snprintf(c->missionName, sizeof c->missionName, "%s", name);
  ReplaceConditions();
  return 1;
}

int Campaign_NextMission() { return 0; }  // Stand-in: no campaign file is read, so none follows

void Campaign_SelectFirstMap(int) {}
const char* Campaign_GetMissionName() { return Current() ? Current()->missionName : ""; }

void Campaign_ReadMeteorShower(const VksNode* schema) {
  MeteorShower shower{};
  if (!Vks_CopyString(schema, shower.weaponName, "MeteorWeapon", kMeteorNameSize, nullptr)) {
    Meteor_Disable();
    Meteor_LoadDefaults(&shower);
    Meteor_SetShower(&shower);
    return;
  }
  shower.radius = Vks_GetInt(schema, "MeteorRadius", 0);
  shower.density = ToFloat(Vks_GetDouble(schema, "MeteorDensity", 0));
  shower.duration = ToFloat(Vks_GetDouble(schema, "MeteorDuration", 0));
  shower.interval = ToFloat(Vks_GetDouble(schema, "MeteorInterval", 0));
  if (shower.radius == 0 || shower.density == 0 || shower.duration == 0 || shower.interval == 0)
    Meteor_LoadDefaults(&shower);
  // A density that is not above 0 or a negative time leaves showers off (the shower refuses it).
  Meteor_SetShower(&shower);
  Meteor_Enable();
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
