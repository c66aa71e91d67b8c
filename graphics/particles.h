// Particles. Stand-in: no emitters; the emitter calls the world makes take their arguments and
// make nothing.
#pragma once

#include "foundation/fixedmath.h"

void Particle_UpdateAll();
// A smoke puff with the "smoke 1" sequence on a layer.
void Particle_AddDefaultSmoke(const Vec3i* position, int layer);
// A lasting steam emitter of a geothermal feature.
void Particle_AddFeatureSmoke(const Vec3i* position, int layer);
