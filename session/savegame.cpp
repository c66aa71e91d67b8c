#include "session/savegame.h"

#include <algorithm>
#include <cstdio>

#include "foundation/bank.h"
#include "foundation/gamestate.h"
#include "graphics/camera.h"
#include "graphics/surface.h"
#include "session/campaign.h"
#include "session/conditions.h"
#include "session/game.h"
#include "session/modes.h"
#include "session/skirmish.h"
#include "world/features.h"
#include "world/map.h"
#include "world/meteor.h"
#include "world/player.h"
#include "world/unitsave.h"

namespace {

constexpr char kSummary[] = "Summary";
constexpr int32_t kUnitLimitMin = 20, kUnitLimitMax = 500;  // the unit limit's range

void WriteBuildStamps(OrbaBank* bank) {
  const GameStateHeader& h = g_gameState->header;
  char name[96];
  std::snprintf(name, sizeof name, "BUILD DATE: %s", h.buildDate ? h.buildDate : "");
  bank->SetInt(name, 0);
  std::snprintf(name, sizeof name, "BUILD TIME: %s", h.buildTime ? h.buildTime : "");
  bank->SetInt(name, 0);
}

void WriteGame(OrbaBank* bank) {
  const GameState& gs = *g_gameState;
  const char* mission = Campaign_GetMissionName();
  bank->SetString("Mission", mission);
  bank->SetString("Map", mission);
  bank->SetInt("Difficulty", gs.settings.difficulty);
  bank->SetInt("Side", gs.settings.side);
  bank->SetInt("Players", gs.playerCount);
  bank->SetInt("Gametype", Campaign_GetGameType());
  char thumbs[sizeof gs.endGame.campaignProgress];
  std::snprintf(thumbs, sizeof thumbs, "%.*s", int(sizeof thumbs - 1), gs.endGame.campaignProgress);
  bank->SetString("Thumbs", thumbs);
  if (Campaign_GetGameType() != kGameTypeSkirmish || !gs.skirmishInfo) return;
  const SkirmishInfo& s = *gs.skirmishInfo;
  bank->SetInt("CommanderDeath", s.rules.commanderDeath);
  bank->SetInt("Location", s.location);
  bank->SetInt("Mapping", s.rules.mapping);
  bank->SetInt("LineOfSight", s.rules.lineOfSight);
  bank->SetInt("LineOfSightType", s.rules.losType);
}

void WriteWorld(OrbaBank* bank) {
  if (const Surface* picture = g_gameState->radar.finalPicture) {
    bank->FindBoxByName("Radar Image", 1);
    bank->SelectBoxByName("Radar Image");
    Gfx_SaveSurface(picture, bank);
  }
  Camera_Save(bank);
  Player_SaveAll(bank);
  Unit_SaveAll(bank);
  Map_SaveMapping(bank);
  Feature_SaveAll(bank);
  Map_SavePlayerFeatures(bank);
  Map_SaveMetal(bank);
  Meteor_Save(bank);
  Condition_SaveAll(g_gameState->conditions, bank);
}

}  // namespace

void SaveGame_WriteBank(OrbaBank* bank, const char* description, int32_t gameId) {
  const GameState& gs = *g_gameState;
  const bool running = gs.gameMode == kModeInGame;
  bank->NewBank();
  bank->SelectAccount(kSummary);
  WriteBuildStamps(bank);
  bank->SetInt("maxunits", gs.settings.configuredUnitLimit);
  if (const char* campaign = Campaign_GetName()) bank->SetString("Campaign", campaign);
  if (!running) Campaign_NextMission();
  WriteGame(bank);
  if (!running) {
    bank->SetInt("BetweenMissions", 1);
    Campaign_SelectMissionByIndex(gs.endGame.missionIndex);
  }
  if (description) bank->SetString("Description", description);
  bank->SetInt("Game ID", gameId);
  bank->SetInt("Game Time", gs.clock.gameTime);
  if (running) WriteWorld(bank);
}

int SaveGame_WriteSummary(const char* path, const char* description, int32_t gameId) {
  OrbaBank bank;
  SaveGame_WriteBank(&bank, description, gameId);
  const int result = bank.SaveBank(path, kSaveBankName, 1, 0);
  bank.Close();
  return result;
}

OrbaBank* SaveGame_Open(const char* path) {
  auto* bank = new OrbaBank;
  if (bank->OpenBank(path, kSaveBankName, nullptr)) return bank;
  delete bank;
  return nullptr;
}

OrbaBank* SaveGame_OpenSummary(const char* path) {
  OrbaBank* bank = SaveGame_Open(path);
  if (bank) bank->SelectAccount(kSummary);
  return bank;
}

void SaveGame_Close(OrbaBank* bank) {
  if (!bank) return;
  bank->Close();
  delete bank;
}

int SaveGame_LoadAccounts(OrbaBank* bank) {
  GameState& gs = *g_gameState;
  if (bank->HasAccount(kSummary) && bank->SelectAccount(kSummary) && bank->HasItem("maxunits")) {
    const int32_t limit = bank->GetInt("maxunits", gs.settings.configuredUnitLimit);
    gs.settings.configuredUnitLimit = uint16_t(std::clamp(limit, kUnitLimitMin, kUnitLimitMax));
  }
  Player_LoadAll(bank);
  Camera_Load(bank);
  Feature_LoadAll(bank);
  Map_LoadMetal(bank);
  Map_LoadPlayerFeatures(bank);
  Map_LoadMapping(bank);
  Unit_LoadAll(bank);
  Meteor_Load(bank);
  Condition_LoadAll(gs.conditions, bank);
  gs.inGameFlags |= kInGameRefreshOrders;
  return 1;
}
