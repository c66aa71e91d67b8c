#include "session/sessionend.h"

#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "graphics/radar.h"
#include "orders/moveclass.h"
#include "orders/pathsearch.h"
#include "ui/frontend.h"
#include "world/map.h"
#include "world/player.h"
#include "world/textures.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unitstart.h"
#include "world/projectiles.h"
#include "world/weapontypes.h"

void Game_EndSession() {
  g_gameState->networkFlags &= ~kNetFlagStartRequested;
  Weapon_FreeProjectiles();
  Unit_FreeMemory();
  Path_DestroySearch();  // after the units: their followers leave it as they go
  Player_FreeAll();
  Radar_Free();
  Map_Free();
  UnitType_FreeBuildMenus();
  UnitType_FreeGameData();
  Weapon_FreeTypes();
  GameData_FreeTextures();
  MoveClass_FreeAllMaps();
  UnitType_FreeCategories();
}

void Game_QuitFromGame() {
  FrontEnd_ClearScreen();
  Game_EndSession();
  Env_Quit();
}
