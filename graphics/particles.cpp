#include "graphics/particles.h"

void Particle_UpdateAll() {}
