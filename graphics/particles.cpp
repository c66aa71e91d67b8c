#include "graphics/particles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "foundation/gamestate.h"
#include "graphics/anm.h"
#include "graphics/primitives.h"
#include "graphics/surface.h"
#include "graphics/view.h"
#include "world/map.h"

namespace {

constexpr int32_t kPixel = 65536;
constexpr int32_t kTeleportStepPixels = 5;
constexpr int32_t kTeleportSpawnInterval = 10;
constexpr int32_t kNanoStepPixels = 4;
constexpr int kNanoParticles = 5;
constexpr uint8_t kNanoFirstColour = 161;
constexpr int32_t kDefaultTicksPerFrame = 7;

constexpr size_t kBlockSize =
    std::max({sizeof(TeleportEmitter), sizeof(NanoEmitter), sizeof(FlameStreamEmitter), sizeof(SmokeStreamEmitter),
              sizeof(SmokePuffEmitter), sizeof(FeatureSmokeEmitter)});
constexpr size_t kBlockWords = (kBlockSize + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);

int32_t Now() { return g_gameState->clock.gameTime; }

// r x n / 32768 with r from the effects' generator: 0..n-1 for n > 0.
int32_t RandomTimes(int64_t n) { return int32_t(int64_t(Particle_Random()) * n / (kRandMax + 1)); }

int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

void Add(Vec3i& p, const Vec3i& d) {
  p.x = Wrap(int64_t(p.x) + d.x);
  p.y = Wrap(int64_t(p.y) + d.y);
  p.z = Wrap(int64_t(p.z) + d.z);
}

// The 16.16 length of a - b.
double Length(const Vec3i& a, const Vec3i& b) {
  const double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// (to - from) / n per axis.
Vec3i Divided(const Vec3i& from, const Vec3i& to, int64_t n) {
  return {int32_t((int64_t(to.x) - from.x) / n), int32_t((int64_t(to.y) - from.y) / n),
          int32_t((int64_t(to.z) - from.z) / n)};
}

// A sequence's frame count - 1, at least 1 so that a one-frame sequence stays on its frame.
int32_t FrameModulus(const AnmSequence* s) { return std::max(Anm_SequenceFrameCount(s) - 1, 1); }

AnmSequence* Fx(int which) { return g_gameState->gameData.sequences.fx[which]; }

// The focus player sees the point's 32 x 32 sight cell.
bool Seen(const Vec3i& p) { return View_FocusSeesPoint(p); }

void DrawBlended(Surface* s, const AnmSequence* sequence, int32_t frame, const Vec3i& p) {
  const AnmFrame* f = Anm_SequenceFrame(sequence, frame);
  if (!f) return;
  const GfxPoint at = View_Project(p);
  Anm_DrawFrameBlended(s, f, at.x, at.y);
}

void DrawSquare(Surface* s, const Vec3i& p, uint8_t colour) {
  const GfxPoint at = View_Project(p);
  const GfxRect r{at.x, at.y, at.x + 1, at.y + 1};
  Gfx_FillRect(s, &r, colour);
}

// Every particle still alive steps; the expired ones go, the rest keep their order.
template <class P, class Expired, class Step>
void StepAll(std::vector<P>& particles, Expired expired, Step step) {
  size_t kept = 0;
  for (size_t i = 0; i < particles.size(); ++i) {
    P p = particles[i];
    if (expired(p)) continue;
    if (!step(p)) continue;
    particles[kept++] = p;
  }
  particles.resize(kept);
}

// The box {x0, y0, z0, x1, y1, z1} reduced to its middle part (4/11 to 7/11 of each side).
void MiddlePart(const int32_t box[6], Vec3i& corner, Vec3i& extent) {
  int32_t c[3], e[3];
  for (int a = 0; a < 3; ++a) {
    const int64_t lo = box[a], size = int64_t(box[a + 3]) - lo;
    c[a] = int32_t(lo + size * 4 / 11);
    e[a] = int32_t(lo + size * 7 / 11 - c[a]);
  }
  corner = {c[0], c[1], c[2]};
  extent = {e[0], e[1], e[2]};
}

Vec3i RandomIn(const Vec3i& corner, const Vec3i& extent) {
  const int32_t x = Wrap(int64_t(corner.x) + RandomTimes(extent.x));
  const int32_t y = Wrap(int64_t(corner.y) + RandomTimes(extent.y));
  const int32_t z = Wrap(int64_t(corner.z) + RandomTimes(extent.z));
  return {x, y, z};
}

void Destroy(ParticleEmitter* e) {
  e->~ParticleEmitter();
  Particle_GiveBlock(e);
}

ParticleManager* Manager() { return g_gameState ? g_gameState->particles : nullptr; }

// A zeroed block with the emitter built in it, or null (no manager, switch on, pool empty).
template <class E>
E* NewEmitter() {
  if (!Manager() || Particle_EffectsOff()) return nullptr;
  void* block = Particle_TakeBlock();
  if (!block) return nullptr;
  std::memset(block, 0, Particle_Pool().blockSize);
  return new (block) E();
}

void Append(ParticleEmitter* e, int32_t layer) {
  std::vector<ParticleEmitter*>& list = Manager()->layers[layer];
  if (list.size() > kParticleLayerLimit) {
    Destroy(list.front());
    list.erase(list.begin());
  }
  list.push_back(e);
}

// A layer number from a caller outside 0..9 goes to the nearest layer.
int32_t Layer(int32_t layer) { return std::clamp(layer, 0, kParticleLayerCount - 1); }

void AddPuff(const Vec3i* p, int32_t limit, int32_t interval, int32_t ticksPerFrame, int32_t duration, bool second,
             int32_t layer) {
  SmokePuffEmitter* e = NewEmitter<SmokePuffEmitter>();
  if (!e) return;
  e->Init(*p, limit, interval, ticksPerFrame, duration, second);
  Append(e, Layer(layer));
}

void AddSmokeStream(const Vec3i* from, const Vec3i* to, int32_t ticksPerStep, bool rising, int32_t layer) {
  SmokeStreamEmitter* e = NewEmitter<SmokeStreamEmitter>();
  if (!e) return;
  e->Init(*from, *to, ticksPerStep, 1, rising);
  Append(e, Layer(layer));
}

void AddNano(const int32_t source[6], const int32_t target[6], int32_t layer) {
  NanoEmitter* e = NewEmitter<NanoEmitter>();
  if (!e) return;
  e->Init(source, target, 1);
  Append(e, Layer(layer));
}

}  // namespace

// --- Pool --------------------------------------------------------------------------------------

namespace {

// Built once and kept to the very end of the process: a manager may still be freed by an
// exit handler after static objects are gone.
ParticlePool& Storage() {
  static ParticlePool* pool = [] {
    auto* p = new ParticlePool();
    p->blockSize = kBlockWords * sizeof(std::max_align_t);
    return p;
  }();
  return *pool;
}

}  // namespace

ParticlePool& Particle_Pool() {
  ParticlePool& pool = Storage();
  if (pool.capacity == 0) Particle_GrowPool(kParticlePoolBlocks);
  return pool;
}

void Particle_GrowPool(int32_t count) {
  ParticlePool& pool = Storage();
  if (count <= pool.capacity) return;
  const int32_t added = count - pool.capacity;
  auto chunk = std::make_unique<std::max_align_t[]>(size_t(added) * kBlockWords);
  pool.blocks.resize(size_t(count));
  // Blocks still out stay out: the new ones go above the stack index.
  for (int32_t i = 0; i < added; ++i) pool.blocks[size_t(pool.capacity + i)] = chunk.get() + size_t(i) * kBlockWords;
  pool.chunks.push_back(std::move(chunk));
  pool.capacity = count;
}

void* Particle_TakeBlock() {
  ParticlePool& pool = Particle_Pool();
  if (pool.stackIndex >= pool.capacity) return nullptr;
  return pool.blocks[size_t(pool.stackIndex++)];
}

void Particle_GiveBlock(void* block) {
  ParticlePool& pool = Particle_Pool();
  if (pool.stackIndex <= 0) return;
  pool.blocks[size_t(--pool.stackIndex)] = block;
}

// --- Common ------------------------------------------------------------------------------------

bool ParticleEmitter::SpawnDue() const { return nextSpawnTime <= endTime && Now() >= nextSpawnTime; }

// --- Teleport trail ----------------------------------------------------------------------------

void TeleportEmitter::Init(const Vec3i& a, const Vec3i& b, int32_t duration) {
  from = a;
  to = b;
  endTime = Now() + duration;
  stepCount = int32_t(std::min(Length(a, b) / (kTeleportStepPixels * double(kPixel)), 1e9));
  // A trail shorter than one step would divide by zero: it makes no particles at all.
  if (stepCount == 0) {
    nextSpawnTime = endTime + 1;
    return;
  }
  step = Divided(from, to, stepCount);
  Spawn();
}

void TeleportEmitter::Spawn() {
  AnmSequence* s = Fx(kFxFlameStream);
  const int32_t modulus = FrameModulus(s);
  particles.reserve(particles.size() + size_t((endTime - Now()) / kTeleportSpawnInterval + 1));
  particles.push_back({s, from, to, step, modulus, RandomTimes(Anm_SequenceFrameCount(s) - 1), Now() + stepCount});
  nextSpawnTime = Now() + kTeleportSpawnInterval;
}

void TeleportEmitter::Update() {
  const int32_t now = Now();
  StepAll(
      particles, [now](const TeleportParticle& p) { return p.expiry < now; },
      [](TeleportParticle& p) {
        Add(p.position, p.step);
        p.frame = (p.frame + 1) % p.frameModulus;
        return true;
      });
  if (SpawnDue()) Spawn();
}

void TeleportEmitter::Draw(Surface* s) {
  for (const TeleportParticle& p : particles)
    if (Seen(p.position)) DrawBlended(s, p.sequence, p.frame, p.position);
}

// --- Nano stream -------------------------------------------------------------------------------

void NanoEmitter::Init(const int32_t source[6], const int32_t target[6], int32_t duration) {
  MiddlePart(source, sourceCorner, sourceExtent);
  MiddlePart(target, targetCorner, targetExtent);
  endTime = Now() + duration;
  Spawn();
}

void NanoEmitter::Spawn() {
  const int32_t now = Now();
  particles.reserve(particles.size() + size_t(kNanoParticles) * size_t(std::max(endTime - now + 1, 1)));
  for (int k = 0; k < kNanoParticles; ++k) {
    const Vec3i start = RandomIn(sourceCorner, sourceExtent);
    const Vec3i target = RandomIn(targetCorner, targetExtent);
    const int64_t ticks = int64_t(Length(start, target) / (kNanoStepPixels * double(kPixel)));
    if (ticks == 0) continue;
    particles.push_back(
        {start, target, Divided(start, target, ticks), uint8_t(kNanoFirstColour + k % 7), int32_t(now + ticks)});
  }
  nextSpawnTime = now + 1;
}

void NanoEmitter::Update() {
  const int32_t now = Now();
  StepAll(
      particles, [now](const NanoParticle& p) { return p.expiry < now; },
      [](NanoParticle& p) {
        Add(p.position, p.step);
        p.colour = uint8_t((p.colour & 0xF0) | ((p.colour & 0x0F) % 7 + 1));
        return true;
      });
  if (SpawnDue()) Spawn();
}

void NanoEmitter::Draw(Surface* s) {
  for (const NanoParticle& p : particles)
    if (Seen(p.position)) DrawSquare(s, p.position, p.colour);
}

// --- Flame stream ------------------------------------------------------------------------------

void FlameStreamEmitter::Init(const Vec3i& a, const Vec3i& b, int32_t perFrame, int32_t duration) {
  from = a;
  to = b;
  ticksPerFrame = std::max(perFrame, 1);
  endTime = Now() + duration;
  // A stream of no duration would divide by zero: it makes no particles.
  if (duration <= 0) {
    nextSpawnTime = endTime + 1;
    return;
  }
  step = Divided(from, to, duration);
  Spawn();
}

void FlameStreamEmitter::Spawn() {
  AnmSequence* s = Fx(kFxFlameStream);
  particles.reserve(particles.size() + size_t(std::max(endTime - Now() + 1, 1)));
  particles.push_back({s, from, to, step, FrameModulus(s), 0, 0, ticksPerFrame, endTime});
  nextSpawnTime = Now() + 1;
}

void FlameStreamEmitter::Update() {
  const int32_t now = Now();
  StepAll(
      particles, [now](const FlameParticle& p) { return p.expiry < now; },
      [](FlameParticle& p) {
        Add(p.position, p.step);
        p.tickCounter = (p.tickCounter + 1) % p.ticksPerFrame;
        if (p.tickCounter == 0) p.frame = (p.frame + 1) % p.frameModulus;
        return true;
      });
  if (SpawnDue()) Spawn();
}

void FlameStreamEmitter::Draw(Surface* s) {
  for (const FlameParticle& p : particles)
    if (Seen(p.position)) DrawBlended(s, p.sequence, p.frame, p.position);
}

// --- Smoke specks under water ------------------------------------------------------------------

void SmokeStreamEmitter::Init(const Vec3i& a, const Vec3i& b, int32_t perStep, int32_t duration, bool rise) {
  from = a;
  to = b;
  ticksPerStep = std::max(perStep, 1);
  rising = rise;
  endTime = Now() + duration;
  // floor(2^32 / (2 L)) moves a speck about half a pixel a tick, whatever the length.
  const int64_t length = int64_t(Length(a, b));
  if (length > 0) {
    const int64_t scale = (int64_t(1) << 32) / (2 * length);
    step = {int32_t((int64_t(b.x) - a.x) * scale / kPixel), int32_t((int64_t(b.y) - a.y) * scale / kPixel),
            int32_t((int64_t(b.z) - a.z) * scale / kPixel)};
  }
  Spawn();
}

void SmokeStreamEmitter::Spawn() {
  Vec3i p = from;
  p.x = Wrap(int64_t(p.x) + int64_t(RandomTimes(7) - 3) * kPixel);
  p.y = Wrap(int64_t(p.y) + int64_t(RandomTimes(7) - 3) * kPixel);
  p.z = Wrap(int64_t(p.z) + int64_t(RandomTimes(7) - 3) * kPixel);
  particles.reserve(particles.size() + size_t(std::max(endTime - Now() + 1, 1)));
  particles.push_back({p, to, step, kSpeckLowColour, kSpeckHighColour, rising ? kSpeckLowColour : kSpeckHighColour,
                       int8_t(rising ? 1 : -1), 0, ticksPerStep, Now() + 6 * ticksPerStep});
  nextSpawnTime = Now() + 1;
}

void SmokeStreamEmitter::Update() {
  const int32_t now = Now();
  const int32_t sea = g_gameState->map.seaLevel;
  StepAll(
      particles,
      [now, sea](const SmokeSpeck& p) { return p.expiry < now || Map_GetGroundHeight(&p.position) >= sea; },
      [](SmokeSpeck& p) {
        Add(p.position, p.step);
        if (++p.tickCounter >= p.ticksPerStep) {
          p.tickCounter = 0;
          const int c = p.colour + p.direction;
          p.colour = uint8_t(c > p.highColour ? p.lowColour : c < p.lowColour ? p.highColour : c);
        }
        return true;
      });
  if (SpawnDue()) Spawn();
}

void SmokeStreamEmitter::Draw(Surface* s) {
  for (const SmokeSpeck& p : particles)
    if (Seen(p.position)) DrawSquare(s, p.position, p.colour);
}

// --- Smoke puffs -------------------------------------------------------------------------------

void SmokePuffEmitter::Init(const Vec3i& point, int32_t frameLimit, int32_t every, int32_t perFrame,
                            int32_t duration, bool second) {
  position = point;
  interval = every;
  secondSequence = second;
  endTime = Now() + duration;
  lastFrame = Anm_SequenceFrameCount(Fx(second ? kFxSmoke2 : kFxSmoke1)) - 1;
  if (frameLimit != 0) lastFrame = std::min(lastFrame, frameLimit);
  ticksPerFrame = perFrame ? perFrame : kDefaultTicksPerFrame;
  nextSpawnTime = Now();
  Spawn();
}

void SmokePuffEmitter::Spawn() {
  AnmSequence* s = Fx(secondSequence ? kFxSmoke2 : kFxSmoke1);
  if (interval > 0) particles.reserve(particles.size() + size_t(std::max((endTime - Now()) / interval + 1, 1)));
  particles.push_back({s, position, 2 + RandomTimes(lastFrame - 2), 0, ticksPerFrame, ticksPerFrame});
  nextSpawnTime = Now() + interval;
}

bool SmokePuffEmitter::IsFinished() const { return particles.empty() && endTime < Now(); }

void SmokePuffEmitter::Update() {
  const GameState& gs = *g_gameState;
  const Vec3i drift{Wrap(int64_t(gs.wind.vectorX) * 8), Wrap(int64_t(gs.map.gravity) * RiseFactor()),
                    Wrap(int64_t(gs.wind.vectorZ) * 8)};
  StepAll(
      particles, [](const SmokePuff&) { return false; },
      [&drift](SmokePuff& p) {
        Add(p.position, drift);
        if (--p.countdown <= 0) {
          ++p.frame;
          const int32_t half = p.ticksPerFrame / 2;
          p.countdown = half + RandomTimes(half);
        }
        // A sequence too short for the drawn last frame ends its puffs at once.
        return p.frame < p.lastFrame;
      });
  if (SpawnDue()) Spawn();
}

void SmokePuffEmitter::Draw(Surface* s) {
  const bool tested = SightTested();
  for (const SmokePuff& p : particles)
    if (!tested || Seen(p.position)) DrawBlended(s, p.sequence, p.frame, p.position);
}

bool FeatureSmokeEmitter::SpawnDue() const { return Now() >= nextSpawnTime; }

// --- Manager -----------------------------------------------------------------------------------

int Particle_Random() {
  static uint32_t state = 1;
  return Rand_NextFrom(&state);
}

bool& Particle_EffectsOff() {
  static bool off = false;
  return off;
}

void Particle_CreateManager() {
  Particle_DestroyManager();
  g_gameState->particles = new ParticleManager();
}

void Particle_DestroyManager() {
  ParticleManager* m = Manager();
  if (!m) return;
  for (std::vector<ParticleEmitter*>& list : m->layers)
    for (ParticleEmitter* e : list) Destroy(e);
  delete m;
  g_gameState->particles = nullptr;
}

void Particle_UpdateAll() {
  ParticleManager* m = Manager();
  if (!m) return;
  for (std::vector<ParticleEmitter*>& list : m->layers) {
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      ParticleEmitter* e = list[i];
      if (e->IsFinished()) {
        Destroy(e);
        continue;
      }
      e->Update();
      list[kept++] = e;
    }
    list.resize(kept);
  }
}

void Particle_DrawLayer(Surface* surface, int layer) {
  ParticleManager* m = Manager();
  if (!m || layer < 0 || layer >= kParticleLayerCount) return;
  for (ParticleEmitter* e : m->layers[layer]) e->Draw(surface);
}

// --- Creators ----------------------------------------------------------------------------------

void Particle_AddTeleportStream(const Vec3i* from, const Vec3i* to, int32_t duration, int32_t layer) {
  TeleportEmitter* e = NewEmitter<TeleportEmitter>();
  if (!e) return;
  e->Init(*from, *to, duration);
  Append(e, Layer(layer));
}

void Particle_AddNanoStream(const Vec3i* start, const Vec3i* boxMin, const Vec3i* boxMax, int32_t layer) {
  const int32_t point[6] = {start->x, start->y, start->z, start->x, start->y, start->z};
  const int32_t box[6] = {boxMin->x, boxMin->y, boxMin->z, boxMax->x, boxMax->y, boxMax->z};
  AddNano(point, box, layer);
}

void Particle_AddNanoStreamReverse(const Vec3i* boxMin, const Vec3i* boxMax, const Vec3i* end, int32_t layer) {
  const int32_t point[6] = {end->x, end->y, end->z, end->x, end->y, end->z};
  const int32_t box[6] = {boxMin->x, boxMin->y, boxMin->z, boxMax->x, boxMax->y, boxMax->z};
  AddNano(box, point, layer);
}

void Particle_AddFlameStream(const Vec3i* from, const Vec3i* to, int32_t ticksPerFrame, int32_t duration,
                             int32_t layer) {
  FlameStreamEmitter* e = NewEmitter<FlameStreamEmitter>();
  if (!e) return;
  e->Init(*from, *to, ticksPerFrame, duration);
  Append(e, Layer(layer));
}

void Particle_AddSmokeStream(const Vec3i* from, const Vec3i* to, int32_t ticksPerStep, int32_t layer) {
  AddSmokeStream(from, to, ticksPerStep, true, layer);
}

void Particle_AddSmokeStreamAlt(const Vec3i* from, const Vec3i* to, int32_t ticksPerStep, int32_t layer) {
  AddSmokeStream(from, to, ticksPerStep, false, layer);
}

void Particle_AddSmokePuff(const Vec3i* position, int32_t interval, int32_t duration, int32_t layer) {
  AddPuff(position, 0, interval, 0, duration, false, layer);
}

void Particle_AddDefaultSmoke(const Vec3i* position, int32_t layer) { AddPuff(position, 0, 1, 0, 0, false, layer); }

void Particle_AddDefaultSmoke2(const Vec3i* position, int32_t layer) { AddPuff(position, 0, 1, 0, 0, true, layer); }

void Particle_AddRockSmoke(const Vec3i* position, int32_t layer) { AddPuff(position, 3, 1, 30, 0, false, layer); }

void Particle_AddFlicker(const Vec3i* position, int32_t layer) {
  if (!Manager() || Particle_EffectsOff()) return;
  Vec3i to = *position;
  to.x = Wrap(int64_t(to.x) + int64_t(RandomTimes(3) - 1) * kPixel);
  to.y = Wrap(int64_t(to.y) + int64_t(RandomTimes(3) - 1) * kPixel);
  to.z = Wrap(int64_t(to.z) + int64_t(RandomTimes(3) - 1) * kPixel);
  const int32_t duration = 1 + RandomTimes(3);
  Particle_AddFlameStream(position, &to, 1, duration, layer);
}

void Particle_AddFeatureSmoke(const Vec3i* position, int32_t layer) {
  FeatureSmokeEmitter* e = NewEmitter<FeatureSmokeEmitter>();
  if (!e) return;
  e->Init(*position, 0, 5, 0, 150, false);
  Append(e, Layer(layer));
}
