// Wind. Stand-in: the wind never changes: its vector stays as set (0 in a new game), and its
// strength and the map's tidal strength are plain values that the generators read.
#pragma once
#include <cstdint>

// The wind region of GameState: the vector that projectiles, particles and fire drift with.
struct WindState {
  int32_t vectorX;
  int32_t vectorZ;
};

void Game_UpdateWind();

struct WindStrengths {
  float wind;   // 0..1
  float tidal;  // the map's tidal strength
};
WindStrengths& Wind_Strengths();

struct Unit;
// A new unit's metal extraction rate. Stand-in: no unit extracts metal.
void Unit_InitExtraction(Unit* unit);
