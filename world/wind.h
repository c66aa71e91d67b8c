// Wind and generators: the wind changes speed and direction at random intervals between the
// map's minimum and maximum; wind generators turn their models into it through their scripts;
// metal extractors work out once, when created, how much metal their footprint covers.
#pragma once
#include <cstdint>

struct Unit;

// The wind region of GameState. The vector is what projectiles, particles and fire drift with.
struct WindState {
  int32_t nextChangeTime;  // game tick after which the wind changes next
  int32_t divisor;         // speed of full strength: 5000
  int32_t vectorX;         // -2 x the speed's sine and cosine parts in the wind direction
  int32_t vectorZ;
  uint16_t direction;
  int32_t speed;   // between the map's minimum and maximum wind
  float strength;  // speed / divisor, at most 1.0: what wind generators earn by
  int32_t changed;  // 1 in a tick in which the wind changed
};

constexpr int32_t kWindDivisor = 5000;

// Game start, before the first Game_UpdateWind: the divisor and a change due at once.
void Game_InitWind();
// Once at game start, after the map and the unit types, then once per tick.
void Game_UpdateWind();

// At unit creation: a metal extractor's metal per tick from the cells under its footprint.
void Unit_InitExtraction(Unit* unit);
// In the unit pass: a wind generator's script is told the new wind in a tick it changed.
void Unit_UpdateWindGenerator(Unit* unit);
