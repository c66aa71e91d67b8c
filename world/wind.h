// Wind. Stand-in: the wind never changes; its strength and the map's tidal strength are
// plain values that the generators read.
#pragma once

void Game_UpdateWind();

struct WindStrengths {
  float wind;   // 0..1
  float tidal;  // the map's tidal strength
};
WindStrengths& Wind_Strengths();

struct Unit;
// A new unit's metal extraction rate. Stand-in: no unit extracts metal.
void Unit_InitExtraction(Unit* unit);
