/*
 * Holds one changeable pair of strengths, initially 0 and 0.5.
 */
#include "world/wind.h"

namespace {
WindStrengths g_strengths = {0.0f, 0.5f};
}  // namespace

void Game_UpdateWind() {}

WindStrengths& Wind_Strengths() { return g_strengths; }
void Unit_InitExtraction(Unit*) {}
