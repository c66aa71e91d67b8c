#include "session/campaign.h"

#include <cstdio>

#include "foundation/gamestate.h"

namespace {
Campaign* Current() { return g_gameState->campaign; }
}  // namespace

void Campaign_Create(int gameType) {
  if (Current() && Current()->gameType == gameType) return;
  delete Current();
  g_gameState->campaign = new Campaign{gameType, "", 0};
  Campaign_Load("");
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
