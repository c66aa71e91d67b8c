#include "world/wind.h"

#include <algorithm>

#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "world/map.h"
#include "world/script.h"
#include "world/unitscript.h"
#include "world/units.h"
#include "world/unittypes.h"

namespace {

WindState& Wind() { return g_gameState->wind; }

// 150 to 420 ticks, in steps of 30, from the cosmetic generator.
int32_t ChangeInterval() { return 150 + 30 * (Rand_Next() * 10 / (kRandMax + 1)); }

// The wind's sums wrap at 32 bits as the fields do: the range comes from the map file.
int32_t Wrap(int64_t value) { return int32_t(uint32_t(uint64_t(value))); }

}  // namespace

void Game_InitWind() {
  Wind().divisor = kWindDivisor;
  Wind().nextChangeTime = 0;
}

void Game_UpdateWind() {
  WindState& w = Wind();
  const int32_t now = g_gameState->clock.gameTime;
  if (w.nextChangeTime >= now) {
    w.changed = 0;
    return;
  }
  const int32_t interval = ChangeInterval();
  w.nextChangeTime += interval;
  // A loaded game starts with its next change at 0: counting on from there would change the
  // wind (and run every generator's scripts) each tick until it caught up with the game time.
  if (w.nextChangeTime < now) w.nextChangeTime = now + interval;
  const MapState& m = g_gameState->map;
  w.speed = Wrap(int64_t(m.minWindSpeed) + Math_Random(uint32_t(Wrap(int64_t(m.maxWindSpeed) - m.minWindSpeed))));
  if (w.speed != 0) w.direction = uint16_t(Math_Random(65536));
  w.vectorX = Wrap(-2 * int64_t(Math_SinMul(w.direction, w.speed)));
  w.vectorZ = Wrap(-2 * int64_t(Math_CosMul(w.direction, w.speed)));
  // Ticks run before a game start set the divisor find no wind to earn by.
  w.strength = w.divisor > 0 ? std::min(float(w.speed) / float(w.divisor), 1.0f) : 0.0f;
  w.changed = 1;
}

void Unit_InitExtraction(Unit* unit) {
  const UnitType* type = unit->type;
  if (!type || !(type->extractsmetal > 0)) return;
  uint16_t sum = 0;  // kept in 16 bits, as the script is told it
  for (int z = unit->plotZ; z < unit->plotZ + type->footprintz; ++z)
    for (int x = unit->plotX; x < unit->plotX + type->footprintx; ++x)
      if (const PlotCell* c = Map_GetPlotCell(x, z)) sum = uint16_t(sum + c->metal + 1);
  unit->extractionRate = type->extractsmetal * float(sum);
  if (unit->script) unit->script->StartScript(kScriptSetSpeed, nullptr, 0, 1, sum, 0, 0, 0);
}

void Unit_UpdateWindGenerator(Unit* unit) {
  const UnitType* type = unit->type;
  const WindState& w = Wind();
  if (!type || !(type->windgenerator > 0) || !w.changed || !unit->script) return;
  unit->script->StartScript(kScriptSetDirection, nullptr, 0, 1, w.direction, 0, 0, 0);
  unit->script->StartScript(kScriptSetSpeed, nullptr, 0, 1, Wrap(int64_t(w.speed) * 16), 0, 0, 0);
}
