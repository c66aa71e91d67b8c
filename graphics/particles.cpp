#include "graphics/particles.h"

void Particle_UpdateAll() {}
void Particle_AddDefaultSmoke(const Vec3i*, int) {}
void Particle_AddFeatureSmoke(const Vec3i*, int) {}
