// Particles. Stand-in: no emitters.
#pragma once

void Particle_UpdateAll();
