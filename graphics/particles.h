// Particle emitters: short-lived effects (nano streams, teleport trails, flames, smoke puffs,
// bubble specks under water, the smoke of geothermal vents). Emitters come from one fixed pool
// of blocks and live in ten drawing layers of the game's particle manager; the simulation tick
// moves them, the frame render draws the layers at fixed places of its order. Random values come
// from a run-time generator of the effects' own: what effects are made depends on what this
// machine's player sees and on the frame rate, while the shared run-time generator also drives
// the wind and the meteors, which every machine must draw alike.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/fixedmath.h"

struct AnmSequence;
struct Surface;

constexpr int kParticleLayerCount = 10;
constexpr size_t kParticleLayerLimit = 400;  // a layer holding more loses its oldest first
constexpr int32_t kParticlePoolBlocks = 1000;

// Fixed-size blocks that emitter objects are built in; the stack index counts the blocks out.
struct ParticlePool {
  std::vector<void*> blocks;
  int32_t stackIndex = 0;
  size_t blockSize = 0;
  int32_t capacity = 0;
  std::vector<std::unique_ptr<std::max_align_t[]>> chunks;
};

// The program's pool: 1000 blocks the size of the largest emitter, built on first use.
ParticlePool& Particle_Pool();
// Null when every block is out.
void* Particle_TakeBlock();
void Particle_GiveBlock(void* block);
// Adds one chunk for the blocks past the capacity; the pool never shrinks.
void Particle_GrowPool(int32_t count);

class ParticleEmitter {
 public:
  virtual ~ParticleEmitter() = default;
  virtual void Update() = 0;
  virtual void Draw(Surface* surface) = 0;
  virtual bool IsFinished() const = 0;

  int32_t endTime = 0;
  int32_t nextSpawnTime = 0;

 protected:
  virtual void Spawn() = 0;
  virtual bool SpawnDue() const;
};

struct TeleportParticle {
  AnmSequence* sequence;
  Vec3i position, end, step;
  int32_t frameModulus, frame, expiry;
};

class TeleportEmitter final : public ParticleEmitter {
 public:
  void Init(const Vec3i& from, const Vec3i& to, int32_t duration);
  void Update() override;
  void Draw(Surface* surface) override;
  bool IsFinished() const override { return particles.empty(); }

  int32_t stepCount = 0;
  Vec3i from{}, to{}, step{};
  std::vector<TeleportParticle> particles;

 protected:
  void Spawn() override;
};

struct NanoParticle {
  Vec3i position, target, step;
  uint8_t colour;
  int32_t expiry;
};

class NanoEmitter final : public ParticleEmitter {
 public:
  // Each box is {x0, y0, z0, x1, y1, z1} in 16.16.
  void Init(const int32_t source[6], const int32_t target[6], int32_t duration);
  void Update() override;
  void Draw(Surface* surface) override;
  bool IsFinished() const override { return particles.empty(); }

  Vec3i sourceCorner{}, sourceExtent{}, targetCorner{}, targetExtent{};
  std::vector<NanoParticle> particles;

 protected:
  void Spawn() override;
};

struct FlameParticle {
  AnmSequence* sequence;
  Vec3i position, end, step;
  int32_t frameModulus, frame, tickCounter, ticksPerFrame, expiry;
};

class FlameStreamEmitter final : public ParticleEmitter {
 public:
  void Init(const Vec3i& from, const Vec3i& to, int32_t ticksPerFrame, int32_t duration);
  void Update() override;
  void Draw(Surface* surface) override;
  bool IsFinished() const override { return particles.empty(); }

  int32_t ticksPerFrame = 1;
  Vec3i from{}, to{}, step{};
  std::vector<FlameParticle> particles;

 protected:
  void Spawn() override;
};

constexpr uint8_t kSpeckLowColour = 97;
constexpr uint8_t kSpeckHighColour = 103;

struct SmokeSpeck {
  Vec3i position, end, step;
  uint8_t lowColour, highColour, colour;
  int8_t direction;
  int32_t tickCounter, ticksPerStep, expiry;
};

class SmokeStreamEmitter final : public ParticleEmitter {
 public:
  void Init(const Vec3i& from, const Vec3i& to, int32_t ticksPerStep, int32_t duration, bool rising);
  void Update() override;
  void Draw(Surface* surface) override;
  bool IsFinished() const override { return particles.empty(); }

  int32_t ticksPerStep = 1;
  Vec3i from{}, to{}, step{};
  bool rising = true;
  std::vector<SmokeSpeck> particles;

 protected:
  void Spawn() override;
};

struct SmokePuff {
  AnmSequence* sequence;
  Vec3i position;
  int32_t lastFrame, frame, ticksPerFrame, countdown;
};

class SmokePuffEmitter : public ParticleEmitter {
 public:
  // A frame limit of 0 allows every frame; 0 ticks per frame means 7.
  void Init(const Vec3i& point, int32_t frameLimit, int32_t interval, int32_t ticksPerFrame, int32_t duration,
            bool secondSequence);
  void Update() override;
  void Draw(Surface* surface) override;
  bool IsFinished() const override;

  int32_t interval = 1;
  int32_t ticksPerFrame = 7;
  int32_t lastFrame = 0;
  bool secondSequence = false;
  Vec3i position{};
  std::vector<SmokePuff> particles;

 protected:
  void Spawn() override;
  // How many 16.16 units a puff rises each tick, in the map's gravity values.
  virtual int32_t RiseFactor() const { return 4; }
  virtual bool SightTested() const { return true; }
};

// A geothermal vent: a puff every interval for as long as the emitter exists, rising four
// times as fast, drawn whatever the focus player sees.
class FeatureSmokeEmitter final : public SmokePuffEmitter {
 public:
  bool IsFinished() const override { return false; }

 protected:
  bool SpawnDue() const override;
  int32_t RiseFactor() const override { return 16; }
  bool SightTested() const override { return false; }
};

struct ParticleManager {
  std::vector<ParticleEmitter*> layers[kParticleLayerCount];
};

// Game start: ten empty layers.
void Particle_CreateManager();
// Session end: every emitter of every layer goes, then the manager.
void Particle_DestroyManager();
// Once per tick: finished emitters go (the rest keep their order), the others update.
void Particle_UpdateAll();
void Particle_DrawLayer(Surface* surface, int layer);

// The effects' generator: 0..32767, the run-time generator's formula over a state of its own
// (seed 1 at start). Main thread only.
int Particle_Random();

// The developer switch "SFX": while on, no effect is created.
bool& Particle_EffectsOff();

// The creators. Each returns quietly without a manager, with the switch on or the pool empty.
void Particle_AddTeleportStream(const Vec3i* from, const Vec3i* to, int32_t duration, int32_t layer);
// From the point toward the middle of the box of its work (two 16.16 corners), and back.
void Particle_AddNanoStream(const Vec3i* start, const Vec3i* boxMin, const Vec3i* boxMax, int32_t layer);
void Particle_AddNanoStreamReverse(const Vec3i* boxMin, const Vec3i* boxMax, const Vec3i* end, int32_t layer);
void Particle_AddFlameStream(const Vec3i* from, const Vec3i* to, int32_t ticksPerFrame, int32_t duration,
                             int32_t layer);
// Rising-colour specks toward `to`, and falling-colour ones.
void Particle_AddSmokeStream(const Vec3i* from, const Vec3i* to, int32_t ticksPerStep, int32_t layer);
void Particle_AddSmokeStreamAlt(const Vec3i* from, const Vec3i* to, int32_t ticksPerStep, int32_t layer);
// A puff every interval ticks for the duration.
void Particle_AddSmokePuff(const Vec3i* position, int32_t interval, int32_t duration, int32_t layer);
// Single puffs: "smoke 1", "smoke 2".
void Particle_AddDefaultSmoke(const Vec3i* position, int32_t layer);
void Particle_AddDefaultSmoke2(const Vec3i* position, int32_t layer);
// The slow short puff of a weapon that rocks its unit.
void Particle_AddRockSmoke(const Vec3i* position, int32_t layer);
// The flicker of burning debris.
void Particle_AddFlicker(const Vec3i* position, int32_t layer);
// A geothermal vent's lasting smoke.
void Particle_AddFeatureSmoke(const Vec3i* position, int32_t layer);
