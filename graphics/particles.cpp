/*
 * Records particle requests instead of drawing them: updating and drawing a layer are empty. An
 * add call copies the points and numbers it is given into one ParticleRequest at the end of a
 * shared list, which grows until Particle_DestroyManager clears it. Emitters reuse the same
 * fields, so a reader has to check the emitter before making sense of from, to, count or kind.
 * Points are dereferenced unchecked and must not be null.
 */
#include "graphics/particles.h"

void Particle_UpdateAll() {}

void Particle_DestroyManager() { Particle_StandInRequests().clear(); }

std::vector<ParticleRequest>& Particle_StandInRequests() {
  // Built on the first call and shared by reference; a later add may reallocate it, so keep no
  // reference to an element.
  static std::vector<ParticleRequest> requests;
  return requests;
}

void Particle_AddFlameStream(const Vec3i* from, const Vec3i* to, int32_t count, int32_t kind, int32_t layer) {
  Particle_StandInRequests().push_back({ParticleEmitter::FlameStream, *from, *to, count, kind, layer, {}});
}

void Particle_AddSmokeStream(const Vec3i* from, const Vec3i* to, int32_t count, int32_t layer) {
  Particle_StandInRequests().push_back({ParticleEmitter::SmokeStream, *from, *to, count, 0, layer, {}});
}

void Particle_AddSmokeStreamAlt(const Vec3i* from, const Vec3i* to, int32_t count, int32_t layer) {
  Particle_StandInRequests().push_back({ParticleEmitter::SmokeStreamAlt, *from, *to, count, 0, layer, {}});
}

void Particle_AddRockSmoke(const Vec3i* position, int32_t layer) {
  Particle_StandInRequests().push_back({ParticleEmitter::RockSmoke, *position, {}, 0, 0, layer, {}});
}

void Particle_AddDefaultSmoke(const Vec3i* position, int32_t layer) {
  Particle_StandInRequests().push_back({ParticleEmitter::DefaultSmoke, *position, {}, 0, 0, layer, {}});
}

void Particle_AddDefaultSmoke2(const Vec3i* position, int32_t layer) {
  Particle_StandInRequests().push_back({ParticleEmitter::DefaultSmoke2, *position, {}, 0, 0, layer, {}});
}

void Particle_AddFeatureSmoke(const Vec3i* position, int32_t layer) {
  Particle_StandInRequests().push_back({ParticleEmitter::FeatureSmoke, *position, {}, 0, 0, layer, {}});
}

void Particle_AddSmokePuff(const Vec3i* position, int32_t size, int32_t life, int32_t layer) {
  // A puff has no count or kind of its own, so size travels in count and life in kind.
  Particle_StandInRequests().push_back({ParticleEmitter::SmokePuff, *position, {}, size, life, layer, {}});
}

void Particle_AddNanoStream(const Vec3i* start, const Vec3i* boxMin, const Vec3i* boxMax, int32_t layer) {
  Particle_StandInRequests().push_back({ParticleEmitter::NanoStream, *start, *boxMin, 0, 0, layer, *boxMax});
}

void Particle_AddNanoStreamReverse(const Vec3i* boxMin, const Vec3i* boxMax, const Vec3i* end, int32_t layer) {
  // The end point goes into from, so both nano emitters keep the piece in from and the box in to
  // and boxMax.
  Particle_StandInRequests().push_back({ParticleEmitter::NanoStreamReverse, *end, *boxMin, 0, 0, layer, *boxMax});
}

void Particle_DrawLayer(Surface*, int) {}

void Particle_AddTeleportStream(const Vec3i* from, const Vec3i* to, int32_t duration, int32_t layer) {
  Particle_StandInRequests().push_back({ParticleEmitter::TeleportStream, *from, *to, duration, 0, layer, {}});
}
