// The end of a game session: the end-of-game statistics taken, then the per-game world freed
// in a fixed order; and the way out of the program from a running game.
#pragma once

// Ends the session: clears the start request, stops the music, takes the players' statistics
// for the end screens while the world still stands, then frees meteors, units, particles,
// explosions and debris, the path search, the players' game data, the radar, the map, the
// renderer's scratch points, the build menus, the unit types' game data, the weapon types, the
// textures, the projectile pool, the movement-class maps and the categories; a multiplayer game
// then ends its network session. The first-pass unit types, the campaign object and everything
// made at program start stay. Safe to call again, or with nothing built.
void Game_EndSession();
// Leaves a running game and the program: a black screen, every local player out of the
// network session (so the others see them leave), the session ended, the end of the program
// requested without a message.
void Game_QuitFromGame();

// The steps of the session end, in the order they run: fixed call points that tests may
// replace with recording ones.
struct SessionEndCalls {
  void (*stopMusic)();  // the CD music stopped and the mood set to none
  void (*collectPlayerStats)();
  void (*freeMeteors)();
  void (*freeUnits)();
  void (*destroyParticles)();
  void (*freeEffects)();
  void (*destroyPathSearch)();
  void (*freePlayers)();
  void (*freeRadar)();
  void (*freeMap)();
  void (*freeRenderScratch)();
  void (*freeBuildMenus)();
  void (*freeUnitTypeData)();
  void (*freeWeaponTypes)();
  void (*freeTextures)();
  void (*freeProjectiles)();
  void (*freeMoveClassMaps)();
  void (*freeCategories)();
  void (*endNetSession)();
  // The quit from a running game.
  void (*clearScreen)();
  void (*leaveAllLocalPlayers)();
  void (*quit)();
};
SessionEndCalls& Game_SessionEndCalls();
