// Particles. Stand-in: no emitters; the emitter requests are recorded for the tests to read.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/fixedmath.h"

void Particle_UpdateAll();
// Session end: the manager and its emitters go. Stand-in: the recorded requests are dropped.
void Particle_DestroyManager();
// Stand-in: no layer holds anything to draw.
struct Surface;
void Particle_DrawLayer(Surface* surface, int layer);

void Particle_AddFlameStream(const Vec3i* from, const Vec3i* to, int32_t count, int32_t kind, int32_t layer);
void Particle_AddSmokeStream(const Vec3i* from, const Vec3i* to, int32_t count, int32_t layer);
void Particle_AddSmokeStreamAlt(const Vec3i* from, const Vec3i* to, int32_t count, int32_t layer);
void Particle_AddDefaultSmoke(const Vec3i* position, int32_t layer);
void Particle_AddDefaultSmoke2(const Vec3i* position, int32_t layer);
// The puff at a gun's muzzle when it fires.
void Particle_AddRockSmoke(const Vec3i* position, int32_t layer);
// A lasting steam emitter of a geothermal feature.
void Particle_AddFeatureSmoke(const Vec3i* position, int32_t layer);
// One smoke puff: its size, its life and its layer.
void Particle_AddSmokePuff(const Vec3i* position, int32_t size, int32_t life, int32_t layer);
// A nano emitter from a builder's nano piece towards the box of its work (two 16.16 corners),
// and the reverse one from the box back to the piece (reclaiming, capturing).
void Particle_AddNanoStream(const Vec3i* start, const Vec3i* boxMin, const Vec3i* boxMax, int32_t layer);
void Particle_AddNanoStreamReverse(const Vec3i* boxMin, const Vec3i* boxMax, const Vec3i* end, int32_t layer);
// A teleport trail from one point to another over duration ticks.
void Particle_AddTeleportStream(const Vec3i* from, const Vec3i* to, int32_t duration, int32_t layer);

enum class ParticleEmitter {
  FlameStream, SmokeStream, SmokeStreamAlt, DefaultSmoke, DefaultSmoke2, FeatureSmoke, RockSmoke, SmokePuff,
  NanoStream, NanoStreamReverse, TeleportStream
};
struct ParticleRequest {
  ParticleEmitter emitter;
  Vec3i from;  // the position of a puff
  Vec3i to;    // streams only; a nano stream's box minimum
  int32_t count;  // a puff's size; a teleport trail's duration
  int32_t kind;   // flame streams only; a puff's life
  int32_t layer;
  Vec3i boxMax;  // nano streams only
};
// Every request since the last clear, in order.
std::vector<ParticleRequest>& Particle_StandInRequests();
