/*
 * Takes a game's world down through one static table of function pointers. Game_EndSession calls
 * the entries one after another, and Game_QuitFromGame wraps it with the screen and the local
 * players before and the quit request after. Game_SessionEndCalls hands out the table itself, not
 * a copy, so a replaced entry stays replaced until it is put back.
 */
#include "session/sessionend.h"

#include "audio/audiomanager.h"
#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "graphics/effects.h"
#include "graphics/objdraw.h"
#include "graphics/particles.h"
#include "graphics/radar.h"
#include "net/session.h"
#include "orders/moveclass.h"
#include "orders/pathsearch.h"
#include "session/campaign.h"
#include "session/modes.h"
#include "ui/endgame.h"
#include "ui/frontend.h"
#include "world/map.h"
#include "world/meteor.h"
#include "world/player.h"
#include "world/projectiles.h"
#include "world/textures.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unitstart.h"
#include "world/weapontypes.h"

namespace {

void StopMusic() {
  AudioManager* audio = g_gameState->header.audioManager;
  if (!audio) return;
  audio->StopCdMusic();
  audio->SetMusicMood(kMusicMoodNone);
}

// The table holds functions without parameters, so this supplies the null message.
void QuitWithoutMessage() { Env_Quit(nullptr); }

// Entries are matched to the struct's fields by position and share one type, so two swapped
// entries would still compile and run the steps out of order.
SessionEndCalls g_calls = {
    StopMusic,           EndGame_CollectPlayerStats, Meteor_Free,         Unit_FreeMemory,
    Particle_DestroyManager, Effect_Free,            Path_DestroySearch,  Player_FreeAll,
    Radar_Free,          Map_Free,                   ObjDraw_FreeScratchBuffers,
    UnitType_FreeBuildMenus, UnitType_FreeGameData,  Weapon_FreeTypes,    GameData_FreeTextures,
    Weapon_FreeProjectiles, MoveClass_FreeAllMaps,   UnitType_FreeCategories,
    Net_EndSession,      FrontEnd_ClearScreen,       Net_LeaveAllLocalPlayers, QuitWithoutMessage,
};

}  // namespace

SessionEndCalls& Game_SessionEndCalls() { return g_calls; }

void Game_EndSession() {
  g_gameState->networkFlags &= ~kNetFlagStartRequested;
  g_calls.stopMusic();
  // The end screens read the players and their units, so the figures come before any freeing.
  g_calls.collectPlayerStats();
  g_calls.freeMeteors();
  g_calls.freeUnits();
  g_calls.destroyParticles();
  g_calls.freeEffects();
  g_calls.destroyPathSearch();  // after the units: their followers leave it as they go
  g_calls.freePlayers();
  g_calls.freeRadar();
  g_calls.freeMap();
  g_calls.freeRenderScratch();
  g_calls.freeBuildMenus();
  g_calls.freeUnitTypeData();
  g_calls.freeWeaponTypes();
  g_calls.freeTextures();
  g_calls.freeProjectiles();
  g_calls.freeMoveClassMaps();
  g_calls.freeCategories();
  if (Campaign_GetGameType() == kGameTypeMultiplayer) g_calls.endNetSession();
}

void Game_QuitFromGame() {
  g_calls.clearScreen();
  // This has to come before the session end, which frees the players and, in multiplayer, ends the
  // network session.
  g_calls.leaveAllLocalPlayers();
  Game_EndSession();
  g_calls.quit();
}
