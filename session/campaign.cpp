#include "session/campaign.h"

#include <cstdio>

#include "foundation/gamestate.h"

namespace {
// One campaign object lives at a time; a new one replaces the old in place.
Campaign g_campaign;
Campaign* Current() { return g_gameState->campaign; }
}  // namespace

void Campaign_Create(int gameType) {
  if (Current() && Current()->gameType == gameType) return;
  g_campaign = Campaign{gameType, "", 0, {}, kMapSettingsNotGiven, {}};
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

int Campaign_SelectMission(const char*) { return 0; }

void Campaign_SelectFirstMap(int) {}
const char* Campaign_GetMissionName() { return ""; }
