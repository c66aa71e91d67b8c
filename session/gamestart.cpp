#include "session/gamestart.h"

#include <algorithm>
#include <cstdio>

#include "foundation/gamestate.h"
#include "foundation/timers.h"
#include "graphics/camera.h"
#include "graphics/view.h"
#include "orders/moveclass.h"
#include "orders/pathsearch.h"
#include "session/campaign.h"
#include "session/conditions.h"
#include "session/modes.h"
#include "session/tick.h"
#include "world/los.h"
#include "world/messagelog.h"
#include "world/player.h"
#include "world/textures.h"
#include "world/unitrefs.h"
#include "world/unitsave.h"
#include "world/units.h"
#include "world/unitstart.h"
#include "world/projectiles.h"
#include "world/weapontypes.h"

namespace {
GameStartCalls g_calls = {Game_LoadThread};
}  // namespace

GameStartCalls& Game_StartCalls() { return g_calls; }

int Game_IsLoadingSave() { return g_gameState->loadSaveBank != nullptr; }

void Game_ModeLoading() {
  GameClock& c = g_gameState->clock;
  c.lastTimerTime = int32_t(Env_GetTicks());
  c.ticksDue = 0;
  c.gameTime = 0;
  c.overloadCounter = 0;
  Game_ResetClockForNetwork();
  g_calls.loadThread();
  g_gameState->restartFlag = 0;
  g_gameState->gameFlags &= ~(kGameFlagGameOver | kGameFlagWon);
  g_gameState->loadFlags = 0;
  Game_SetMode(kModeInGame);
}

void Game_LoadThread() {
  const int type = Campaign_GetGameType();
  if (type == kGameTypeCampaign) UnitType_ApplyUseOnlyList();
  Game_StartSession();
  // The explored squares start afresh for the map flags: with mapping off every player knows
  // the whole map, which the path search reads as ground it may rate.
  Los_RebuildAll(1);
  if (type == kGameTypeCampaign && !Game_IsLoadingSave()) Unit_PlaceMissionUnits();
  if (type == kGameTypeSkirmish && !Game_IsLoadingSave()) Player_SetStartResources();
  Player_UpdateAll();
  Player_SetStartResources();
  Player_StartAllAi();
  if (!Game_IsLoadingSave()) Camera_CentreOnStartPosition();
  std::fprintf(stderr, "%s\n", Game_DescribeWorld().c_str());
}

void Game_StartSession() {
  GameState& gs = *g_gameState;
  Player_ClearMessages();
  gs.restartFlag = 0;
  GameData_LoadTextures();
  Feature_LoadDefinitions();
  UnitType_SetCategoriesActive();
  Weapon_LoadTypes();
  View_SetViewport(gs.settings.displayModeWidth, gs.settings.displayModeHeight);
  Camera_Reset();
  View_InitLightbar();
  Map_Load();
  UnitType_LoadAll();
  UnitType_LoadBuildMenus();
  Unit_AllocMemory();
  Weapon_AllocProjectiles();
  Feature_LinkTypes();
  Feature_FreeDefinitions();
  MoveClass_BuildAllMaps();
  Path_CreateSearch();
  Game_InitWind();
  Game_UpdateWind();
  gs.clock.lastTimerTime = int32_t(Env_GetTicks());
  gs.clock.gameTime = 0;
  gs.clock.tickCarry = 0;
  Player_InitAllForGame();
  for (int i = 0; i < kPlayerSlots; ++i) gs.players[i].unitsCreated = 0;
  gs.gameFlags &= ~(kGameFlagGameOver | kGameFlagWon);
  gs.endCountdown = -1;
  Condition_Rearm();
}

std::string Game_DescribeWorld() {
  const GameState& gs = *g_gameState;
  int weapons = 0, players = 0;
  for (int slot = 1; slot < kWeaponSlotCount; ++slot) weapons += gs.weaponTypes[slot].idName[0] != '\0';
  for (int i = 0; i < kPlayerSlots; ++i) players += gs.players[i].controller != kControllerNone;
  char line[256];
  std::snprintf(line, sizeof line, "Kelvane: world %s %dx%d, %d unit types, %d weapons, %d players",
                Campaign_GetMissionName(), gs.map.widthCells, gs.map.heightCells,
                std::max(gs.unitTypes.count - 1, int32_t(0)), weapons, players);
  return line;
}

void Game_SetPlayerStorage(Player* player, int32_t metal, int32_t energy) {
  player->flags |= kPlayerAddStorage;
  player->baseEnergyStorage = float(std::max(energy, int32_t(200)));
  player->baseMetalStorage = float(std::max(metal, int32_t(200)));
}
