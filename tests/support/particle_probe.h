// A particle manager of the test's own, to look at the emitters the code under test creates.
#pragma once
#include <vector>

#include "foundation/gamestate.h"
#include "graphics/effects.h"
#include "graphics/particles.h"

class ParticleProbe {
 public:
  ParticleProbe() { Particle_CreateManager(); }
  ~ParticleProbe() { Particle_DestroyManager(); }
  ParticleProbe(const ParticleProbe&) = delete;
  ParticleProbe& operator=(const ParticleProbe&) = delete;

  // Drops every emitter made so far.
  void Clear() { Particle_CreateManager(); }
  const std::vector<ParticleEmitter*>& Layer(int layer) const { return g_gameState->particles->layers[layer]; }
  size_t Total() const {
    size_t n = 0;
    for (const auto& l : g_gameState->particles->layers) n += l.size();
    return n;
  }
  // The emitters of one class on a layer, in order.
  template <class E>
  std::vector<E*> Of(int layer) const {
    std::vector<E*> out;
    for (ParticleEmitter* e : Layer(layer))
      if (auto* k = dynamic_cast<E*>(e)) out.push_back(k);
    return out;
  }
};

// The explosion slots in use, after starting from none.
inline void ClearExplosions() { g_gameState->effects.slotCount = 0; }
inline std::vector<FlyingPiece> Explosions() {
  const EffectState& fx = g_gameState->effects;
  return {fx.slots, fx.slots + fx.slotCount};
}
