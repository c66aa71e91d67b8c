/*
 * Runs the short-lived remains of destroyed things: whole pieces thrown as debris, single faces
 * that fly off as thin slabs, and explosion animations with a glowing disc. Debris lives in a
 * memory cache behind a pointer table, while faces and explosions share one slot table in the game
 * state. Effect_Init must run first, as it builds the discs and marks the faces free.
 * Effect_Update then moves everything once a tick, and its landings can add new explosions to the
 * same slots. Effect_Draw leaves the motion alone but gives off the debris smoke and fire.
 */
#include "graphics/effects.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "foundation/gamestate.h"
#include "foundation/memcache.h"
#include "foundation/memory.h"
#include "graphics/objdraw.h"
#include "graphics/particles.h"
#include "graphics/view.h"
#include "orders/motion.h"
#include "session/campaign.h"
#include "world/map.h"
#include "world/player.h"
#include "world/units.h"

namespace {

constexpr int kDiscFrameTicks = 2;
constexpr int kSmokeLayer = 9;
constexpr uint8_t kFaceFree = 0xFF;
// Both limits are negative because falling is negative: a vertical speed at or above the limit is
// too slow to bounce.
constexpr int32_t kSlowDebris = -0x3FFFE;  // a landing slower than 4 pixels a tick stops
constexpr int32_t kSlowFace = -0xFFFF;     // a face slower than 2 pixels a tick stops
constexpr uint8_t kDiscCentre = 110;
constexpr uint8_t kDiscRim = 79;
constexpr uint8_t kDiscTransparent = 255;

// Corners 0 to 3 are the front face and 4 to 7 the back, where corner 7 - i lies behind corner i.
// ShapeSlab fills the vertices in this order, so the two must change together.
constexpr uint16_t kSlabQuads[6][4] = {{0, 1, 2, 3}, {2, 1, 6, 5}, {0, 3, 4, 7},
                                       {1, 0, 7, 6}, {3, 2, 5, 4}, {4, 5, 6, 7}};
constexpr uint8_t kSlabColour = 200;

// Frame i of a set is first + i * step pixels wide, so the discs shrink as they play: the first
// set runs from 64 down to 64 - 4 * 11 = 20. The progress value is published when the set is
// finished.
struct DiscSetShape {
  int first, step, count;
  uint8_t progress;
};
constexpr DiscSetShape kDiscShapes[kExplosionDiscSets] = {{64, -4, 12, 20}, {128, -7, 15, 50}, {200, -11, 15, 100}};

// The debris objects live outside GameState: a fixed cache and a table of 100 pointers into it.
struct DebrisStore {
  CMemoryCache cache;
  // The address of an entry is what the cache knows as the block's owner, so the table must stay
  // where it is while blocks are in use.
  DebrisObject* table[kDebrisEntries] = {};
};

// Kept to the end of the process, like the particle pool: a game may end in an exit handler.
DebrisStore& Debris() {
  static DebrisStore* store = new DebrisStore();
  return *store;
}

EffectState& Fx() { return g_gameState->effects; }

AnmSequence* Sequence(int which) { return g_gameState->gameData.sequences.fx[which]; }

// Keeps the low 32 bits. Callers add in 64 bits and wrap here, because overflow in a signed 32-bit
// sum would be undefined: 2147483647 + 1 becomes -2147483648.
int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

int32_t Pixels(int32_t v) { return v >> 16; }

bool InView(const GfxPoint& p) {
  const GfxRect& v = g_gameState->view.viewport;
  return p.x >= v.left && p.x <= v.right && p.y >= v.top && p.y <= v.bottom;
}

bool LavaWorld() {
  const Campaign* c = g_gameState->campaign;
  return c && c->mapSettings.lavaWorld > 0;
}

// The splash of something falling into the sea: lava or water, no disc, no smoke; none when
// the mission turns the sea-level effects off.
void Splash(const Vec3i& at) {
  const Campaign* c = g_gameState->campaign;
  if (c && c->noSeaLevelTrigger) return;
  Effect_AddExplosion(&at, Sequence(LavaWorld() ? kFxLavaSplash : kFxH2oBoom2), -1, 1);
}

void Burst(const Vec3i& at) { Effect_AddExplosion(&at, Sequence(kFxExplosion), 0, 0); }

// frameCount covers just the frames that were made, so a set cut short by a failed frame is
// released correctly. Clearing the set makes a second call harmless.
void FreeDiscs() {
  for (ExplosionDiscSet& set : Fx().discs) {
    for (int i = 0; set.entries && i < set.sequence.frameCount; ++i) Mem_Free(set.entries[i].frame);
    delete[] set.entries;
    set = {};
  }
}

// The sets must be empty on entry, since their entry pointers are overwritten; Effect_Init frees
// them first. If a frame can't be made, the set stays shorter and still usable.
void MakeDiscs() {
  std::atomic_ref<uint8_t> progress(g_gameState->loading.explosionsProgress);
  for (int k = 0; k < kExplosionDiscSets; ++k) {
    const DiscSetShape& shape = kDiscShapes[k];
    ExplosionDiscSet& set = Fx().discs[k];
    set.entries = new AnmSequenceEntry[size_t(shape.count)];
    set.sequence = {};
    std::strcpy(set.sequence.name, "CalcedExplosion");
    set.sequence.frames = set.entries;
    for (int i = 0; i < shape.count; ++i) {
      AnmFrame* f = Effect_MakeExplosionFrame(shape.first + i * shape.step);
      if (!f) break;
      set.entries[i] = {f, uint16_t(kDiscFrameTicks)};
      set.sequence.frameCount = uint16_t(i + 1);
    }
    progress.store(shape.progress, std::memory_order_relaxed);
  }
}

// The piece and its primitives point into the face itself, so a face must be used in place: a copy
// would still refer to the original's arrays.
void ResetFace(ExplodePiece& f) {
  f.freeMark = kFaceFree;
  f.piece = {};
  f.piece.vertexCount = 8;
  f.piece.primitiveCount = 6;
  f.piece.selection = -1;
  f.piece.name = "explodepiece";
  f.piece.vertices = f.vertices;
  f.piece.primitives = f.primitives;
  std::memset(f.vertices, 0, sizeof f.vertices);
  for (int k = 0; k < 6; ++k) {
    std::memcpy(f.indices[k], kSlabQuads[k], sizeof f.indices[k]);
    f.primitives[k] = {};
    f.primitives[k].colour = kSlabColour;
    f.primitives[k].indexCount = 4;
    f.primitives[k].indices = f.indices[k];
    f.primitives[k].flags = kPrimitivePlainColour;
  }
}

// A face stays taken until FreeFace resets it. Null means that the pool is used up.
ExplodePiece* TakeFace() {
  for (ExplodePiece& f : Fx().faces)
    if (f.freeMark == kFaceFree) {
      f.freeMark = 0;
      return &f;
    }
  return nullptr;
}

void FreeFace(FlyingPiece& slot) {
  if (!slot.face) return;
  ResetFace(*slot.face);
  slot.face = nullptr;
}

// A slot at the end of the table, zeroed, both cursors ended; null when all are in use.
FlyingPiece* NewSlot(const Vec3i& at) {
  EffectState& fx = Fx();
  if (fx.slotCount < 0 || fx.slotCount >= kFlyingPieceSlots) return nullptr;
  FlyingPiece& s = fx.slots[fx.slotCount++];
  s = {};
  s.explosion.ticksLeft = s.disc.ticksLeft = -1;
  s.x = at.x;
  s.y = at.y;
  s.z = at.z;
  return &s;
}

ObjectPiece* UnitPiece(const DebrisPiece* t) {
  ObjectState* state = t->unit ? t->unit->objectState : nullptr;
  if (!state || t->piece < 0 || t->piece >= state->pieceCount) return nullptr;
  return &state->pieces[t->piece];
}

// Ends debris object k: the cache no longer writes to its entry, which is cleared.
void EndDebris(int k) {
  DebrisStore& d = Debris();
  d.cache.ForgetOwner(&d.table[k]);
  d.table[k] = nullptr;
}

// One tick of a debris object; false when it has ended.
bool StepDebris(DebrisObject& o) {
  DebrisPiece& h = o.header;
  // The lifetime is tested before it is counted down: a value of 3 gives three ticks of movement
  // and ends the object on the fourth.
  if (h.value-- == 0) return false;
  const GameState& gs = *g_gameState;
  const bool bursts = (h.flags & kDebrisBurstOnLanding) != 0;
  if (Pixels(o.origin.y) <= gs.map.seaLevel) {
    if (bursts) Splash(o.origin);
    return false;
  }
  const int32_t ground = Map_GetCellMidHeight(&o.origin);
  // Tests the height the object would reach next against the ground below its present place. On a
  // bounce the position is left alone and only the velocity changes.
  if (Pixels(Wrap(int64_t(o.origin.y) + h.velocityY)) <= ground) {
    const int32_t vy = h.velocityY;
    // The vertical speed is reversed and halved: falling at 5 pixels a tick it leaves at 2.5,
    // while at 3 it counts as slow and ends here.
    h.velocityY = Wrap(-int64_t(vy) / 2);
    h.velocityX /= 2;
    h.velocityZ /= 2;
    if (vy >= kSlowDebris) {
      if (bursts) Burst(o.origin);
      return false;
    }
    return true;
  }
  o.origin = {Wrap(int64_t(o.origin.x) + h.velocityX), Wrap(int64_t(o.origin.y) + h.velocityY),
              Wrap(int64_t(o.origin.z) + h.velocityZ)};
  o.angleZ = uint16_t(o.angleZ + h.spin[0]);
  o.angleX = uint16_t(o.angleX + h.spin[1]);
  o.angleY = uint16_t(o.angleY + h.spin[2]);
  if (h.flags & kDebrisFalls) h.velocityY = Wrap(int64_t(h.velocityY) - gs.map.gravity);
  return true;
}

// One tick of a flying face; it ends (the slot keeps its cursors) on the sea or when it lands slowly.
void StepFace(FlyingPiece& s) {
  const GameState& gs = *g_gameState;
  const Vec3i before{s.x, s.y, s.z};
  s.x = Wrap(int64_t(s.x) + s.driftX + s.launchX);
  s.y = Wrap(int64_t(s.y) + s.driftY + s.launchY);
  s.z = Wrap(int64_t(s.z) + s.driftZ + s.launchZ);
  s.launchY = Wrap(int64_t(s.launchY) - gs.map.gravity);
  s.angleX = int16_t(s.angleX + s.spinX);
  s.angleY = int16_t(s.angleY + s.spinY);
  s.angleZ = int16_t(s.angleZ + s.spinZ);
  const Vec3i at{s.x, s.y, s.z};
  const bool flagged = (s.flags & kFlyingBurstOnLanding) != 0;
  // Being below sea level is not enough: the ground there must be under the sea too, otherwise the
  // face goes on to the landing test.
  if (Pixels(s.y) <= gs.map.seaLevel && Map_GetCellMidHeight(&at) < gs.map.seaLevel) {
    if (flagged) Splash(at);
    FreeFace(s);
    return;
  }
  // Unlike debris, a face has already moved when the ground is tested, so a hit puts it back to
  // where it was before the tick.
  if (Map_GetGroundHeight(&at) >= Pixels(s.y)) {
    s.x = before.x;
    s.y = before.y;
    s.z = before.z;
    const int32_t ly = s.launchY;
    s.launchY = Wrap(-int64_t(ly) / 2);
    // The limit is compared with half the speed: at 3 pixels a tick, -1.5 is below it and the face
    // bounces; at 1.5, -0.75 is above it and the face ends.
    if (ly / 2 >= kSlowFace) {
      if (flagged) Burst(before);
      FreeFace(s);
    }
  }
}

// The face normal of P, Q, R, in pixel units (16.16 values times 1 / 65535, kept as it is).
void FaceNormal(const Vec3i& p, const Vec3i& q, const Vec3i& r, double n[3]) {
  constexpr double k = 1.0 / 65535.0;
  const double a[3] = {(r.x - double(q.x)) * k, (r.y - double(q.y)) * k, (r.z - double(q.z)) * k};
  const double b[3] = {(p.x - double(q.x)) * k, (p.y - double(q.y)) * k, (p.z - double(q.z)) * k};
  n[0] = a[1] * b[2] - a[2] * b[1];
  n[1] = a[2] * b[0] - a[0] * b[2];
  n[2] = a[0] * b[1] - a[1] * b[0];
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // A face with no area has no normal: it flies flat.
  for (int i = 0; i < 3; ++i) n[i] = length > 0 ? n[i] / length : 0.0;
}

// Turns one quad into a slab and hands the normal back for the launch. The caller must have
// checked that the primitive has four indices and that they lie within the piece's vertices.
void ShapeSlab(ExplodePiece& f, const ObjectPiece& op, const ModelPrimitive& prim, int32_t thickness, double n[3]) {
  for (int i = 0; i < 4; ++i) {
    f.vertices[i] = op.vertices[prim.indices[i]];
    f.vertices[7 - i] = f.vertices[i];
  }
  FaceNormal(f.vertices[0], f.vertices[1], f.vertices[2], n);
  // Pushes the back corners away against the normal: thickness 2 and normal (0, 1, 0) lower them
  // by 131070, just under 2 pixels. A zero normal leaves the back on the front.
  for (int i = 4; i < 8; ++i) {
    f.vertices[i].x = Wrap(int64_t(f.vertices[i].x) - int64_t(n[0] * 65535.0 * thickness));
    f.vertices[i].y = Wrap(int64_t(f.vertices[i].y) - int64_t(n[1] * 65535.0 * thickness));
    f.vertices[i].z = Wrap(int64_t(f.vertices[i].z) - int64_t(n[2] * 65535.0 * thickness));
  }
  // Subtracting the mean of the eight corners puts the slab's centre at its origin, so that it
  // spins about its own middle.
  int64_t sum[3] = {0, 0, 0};
  for (const Vec3i& v : f.vertices) {
    sum[0] += v.x;
    sum[1] += v.y;
    sum[2] += v.z;
  }
  for (Vec3i& v : f.vertices) v = {Wrap(v.x - sum[0] / 8), Wrap(v.y - sum[1] / 8), Wrap(v.z - sum[2] / 8)};
}

// The six sides take on the source primitive's look, which also replaces the plain-colour flag
// left by ResetFace.
void PaintSlab(ExplodePiece& f, const ModelPrimitive& prim, const Unit* unit) {
  for (ModelPrimitive& p : f.primitives) {
    p.colour = prim.colour;
    p.slot = prim.slot;
    p.textureFrame = prim.textureFrame;
    p.textureCursor = prim.textureCursor;
    p.textureName = prim.textureName;
    p.flags = prim.flags;
    if ((p.flags & kPrimitiveLogo) && !(p.flags & kPrimitivePlainColour)) {
      const Player* owner = unit->owner;
      const int logo = owner && owner->info ? owner->info[kNetInfoLogo] : 0;
      // The owner's logo frame is looked up once and stored, and the logo and animation flags are
      // dropped, so the slab keeps this one texture.
      p.textureFrame = Anm_SequenceFrame(g_gameState->gameData.sides.logoSequence, logo);
      p.flags &= ~(kPrimitiveLogo | kPrimitiveAnimated);
    }
  }
}

void DrawDebris(Surface* s, DebrisObject& o) {
  // Smoke and fire come before the view test, so debris outside the view gives them off too.
  if (o.header.flags & kDebrisSmoke) Particle_AddDefaultSmoke(&o.origin, kSmokeLayer);
  if (o.header.flags & kDebrisFire) Particle_AddFlicker(&o.origin, kSmokeLayer);
  const int16_t angles[3] = {int16_t(o.angleX), int16_t(o.angleY), int16_t(o.angleZ)};
  for (int i = 0; i < o.vertexCount; ++i) Math_RotateVector3(&o.piece->vertices[i], &o.vertices[i], angles);
  if (!InView(View_Project(o.origin))) return;
  ObjDraw_DrawPieceDirect(s, o.piece, o.vertices, o.vertexCount, o.origin, o.header.unit);
}

}  // namespace

// Paints a disc that darkens from index 110 at the centre to 79 at the rim, with noise for a
// ragged edge. Sizes of 1 or less are refused, since the radius n / 2 is used as a divisor.
AnmFrame* Effect_MakeExplosionFrame(int n) {
  if (n <= 1) return nullptr;
  AnmFrame* f = Anm_CreateFrame("ExplosionFrame", n, n);
  if (!f) return nullptr;
  f->originX = f->originY = int16_t(n / 2);
  f->transparent = kDiscTransparent;
  const int a = n / 2;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const int noise = int(int64_t(Rand_Next()) * 10 / (kRandMax + 1));
      // The factor 1.33 makes vertical distance count for more, so the disc is wider than it is
      // high.
      const double d = std::sqrt(double(a - j) * (a - j) + 1.33 * double(a - i) * (a - i));
      // With n = 64, a distance of 10 and noise 6, g is 16 / 32 * 32 = 16, h is 16 and the colour
      // is 95. Beyond the rim g passes 32 and h wraps: 40 gives 248, which is transparent.
      const int g = int((noise + d) / a * 32);
      const uint8_t h = uint8_t(32 - g);
      f->pixels[size_t(i) * size_t(n) + size_t(j)] =
          h >= 34 ? kDiscTransparent : h >= 32 ? kDiscCentre : uint8_t(kDiscRim + h);
    }
  return f;
}

// Starts by freeing, so it can be called again for a new game without losing the earlier discs.
void Effect_Init() {
  Effect_Free();
  EffectState& fx = Fx();
  fx.slotCount = 0;
  fx.lensFrame = Anm_CreateLensFrame(22, 22, 8);
  MakeDiscs();
  for (ExplodePiece& f : fx.faces) ResetFace(f);
  DebrisStore& d = Debris();
  for (int k = 0; k < kDebrisEntries; ++k) d.table[k] = nullptr;
  d.cache.Create(kDebrisCacheBytes);
}

// The debris store exists apart from the game state, so it is emptied even when there is no game
// state.
void Effect_Free() {
  DebrisStore& d = Debris();
  d.cache.FreeBuffer();
  for (DebrisObject*& o : d.table) o = nullptr;
  if (!g_gameState) return;
  EffectState& fx = Fx();
  // The slots go before the discs, because their disc cursors refer to the sequences about to be
  // freed.
  fx.slotCount = 0;
  FreeDiscs();
  Mem_Free(fx.lensFrame);
  fx.lensFrame = nullptr;
}

AnmFrame*& Effect_LensFrame() { return Fx().lensFrame; }

DebrisObject* const* Effect_DebrisTable() { return Debris().table; }

// With the slot table full the explosion is dropped, smoke included. A setIndex outside the disc
// sets means no disc, which is how Splash uses -1.
void Effect_AddExplosion(const Vec3i* position, const AnmSequence* sequence, int32_t setIndex, int32_t noSmoke) {
  FlyingPiece* s = NewSlot(*position);
  if (!s) return;
  Anm_StartSequence(&s->explosion, const_cast<AnmSequence*>(sequence), 0);
  if (setIndex >= 0 && setIndex < kExplosionDiscSets) Anm_StartSequence(&s->disc, &Fx().discs[setIndex].sequence, 0);
  if (!noSmoke && Pixels(position->y) > g_gameState->map.seaLevel)
    Particle_AddSmokePuff(position, 7, 15, kSmokeLayer);
}

void Effect_AddDebrisPiece(const DebrisPiece* t) {
  ObjectPiece* op = UnitPiece(t);
  if (!op) return;
  // The piece is hidden on the unit before a place is sought, so it disappears even when no debris
  // object can be made.
  op->flags &= uint16_t(~kPieceDrawable);
  if (t->flags & kDebrisSplinter) return Effect_SplinterPiece(t);
  DebrisStore& d = Debris();
  int k = 0;
  while (k < kDebrisEntries && d.table[k]) ++k;
  if (k == kDebrisEntries || !op->piece) return;
  const int32_t vertices = std::clamp(op->piece->vertexCount, 0, 10000);
  // Object and rotated vertices share one block, the vertices right after the object, so ending
  // the debris releases both together.
  const int32_t bytes = int32_t(sizeof(DebrisObject) + size_t(vertices) * sizeof(Vec3i));
  if (!d.cache.Alloc(&d.table[k], bytes)) return;
  DebrisObject& o = *d.table[k];
  // The request is copied, so the caller's record isn't needed afterwards; the model piece is only
  // pointed to.
  o.header = *t;
  o.piece = op->piece;
  o.origin = Piece_GetWorldPosition(t->unit, t->piece);
  o.angleX = op->angleX;
  o.angleY = op->angleY;
  o.angleZ = op->angleZ;
  o.vertexCount = vertices;
  o.vertices = reinterpret_cast<Vec3i*>(&o + 1);
  std::memset(o.vertices, 0, size_t(vertices) * sizeof(Vec3i));
}

// Sends off the textured quads of a piece as separate slabs. Plain-coloured faces, the selection
// face and faces with an index out of range are left out, and the work stops when slots or faces
// run out.
void Effect_SplinterPiece(const DebrisPiece* t) {
  ObjectPiece* op = UnitPiece(t);
  if (!op || !op->piece) return;
  const ModelPiece& mp = *op->piece;
  const int32_t thickness = t->word ? t->word : 1;
  const Vec3i at = Piece_GetWorldPosition(t->unit, t->piece);
  const UnitMotion* motion = t->unit->motion;
  const int32_t gravity = g_gameState->map.gravity;
  for (int k = 0; k < mp.primitiveCount && Fx().slotCount < kFlyingPieceSlots; ++k) {
    const ModelPrimitive& prim = mp.primitives[k];
    if (prim.indexCount != 4 || (prim.flags & kPrimitivePlainColour) || k == mp.selection) continue;
    bool inside = true;
    for (int i = 0; i < 4; ++i) inside = inside && prim.indices[i] < op->vertices.size();
    if (!inside) continue;
    // The face is taken before the slot, so that running out of faces leaves no empty slot behind.
    // Room for the slot is tested by the loop condition.
    ExplodePiece* face = TakeFace();
    if (!face) return;
    FlyingPiece* s = NewSlot(at);
    s->face = face;
    s->flags = (t->flags & kDebrisFacesBurst) ? kFlyingBurstOnLanding : 0;
    if (motion) {
      s->driftX = motion->velocity.x / 2;
      s->driftY = motion->velocity.y / 2;
      s->driftZ = motion->velocity.z / 2;
    }
    s->launchX = (80 - Math_Random(160)) * 512;
    s->launchZ = (80 - Math_Random(160)) * 512;
    // When the random number is 80 the last two terms cancel and gravity * 30 remains, a launch
    // that gravity takes 30 ticks to use up. Other numbers shift it by up to 0.625 pixels a tick.
    s->launchY = Wrap(int64_t(gravity) * 30 - int64_t(Math_Random(160)) * 512 + 40960);
    s->spinX = 800 - Math_Random(1600);
    s->spinY = 800 - Math_Random(1600);
    s->spinZ = 800 - Math_Random(1600);
    double n[3];
    ShapeSlab(*face, *op, prim, thickness, n);
    // Adds a push along the face's normal: with n[0] = 1 and a random 199 it is 199 * 512 =
    // 101888, about 1.55 pixels a tick.
    s->launchX = Wrap(int64_t(s->launchX) + int64_t(Math_Random(200)) * int32_t(n[0] * 512));
    s->launchZ = Wrap(int64_t(s->launchZ) - int64_t(Math_Random(200)) * int32_t(n[2] * 512));
    PaintSlab(*face, prim, t->unit);
  }
}

void Effect_Update() {
  if (!g_gameState) return;
  DebrisStore& d = Debris();
  for (int k = 0; k < kDebrisEntries; ++k)
    if (d.table[k] && !StepDebris(*d.table[k])) EndDebris(k);
  EffectState& fx = Fx();
  // The count is fixed before the loop because a landing face can append an explosion. Such a slot
  // waits for the next tick to be stepped, but the closing pass below reads the current count and
  // so keeps it.
  const int32_t count = std::clamp(fx.slotCount, 0, kFlyingPieceSlots);
  for (int32_t i = 0; i < count; ++i) {
    FlyingPiece& s = fx.slots[i];
    if (s.face) StepFace(s);
    Anm_StepCursor(&s.explosion);
    Anm_StepCursor(&s.disc);
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < fx.slotCount; ++i) {
    const FlyingPiece& s = fx.slots[i];
    // A slot is finished only when the face and both cursors are gone, so an explosion plays on
    // after its face has landed.
    if (!s.face && !s.explosion.sequence && !s.disc.sequence) continue;
    // Slots move down in their order and take their face pointer with them. What remains past the
    // new count is stale, and NewSlot clears it before use.
    if (kept != i) fx.slots[kept] = s;
    ++kept;
  }
  fx.slotCount = kept;
}

void Effect_Draw(Surface* surface) {
  if (!g_gameState) return;
  DebrisStore& d = Debris();
  for (DebrisObject* o : d.table)
    if (o) DrawDebris(surface, *o);
  EffectState& fx = Fx();
  const int32_t count = std::clamp(fx.slotCount, 0, kFlyingPieceSlots);
  // Discs get a pass of their own ahead of the faces and explosions, so that the glow of one slot
  // doesn't cover the pictures of another.
  for (int32_t i = 0; i < count; ++i) {
    const FlyingPiece& s = fx.slots[i];
    const GfxPoint p = View_Project({s.x, s.y, s.z});
    if (s.disc.sequence && InView(p))
      if (const AnmFrame* f = Anm_CursorFrame(&s.disc)) Anm_DrawFrameGlow(surface, f, p.x, p.y);
  }
  for (int32_t i = 0; i < count; ++i) {
    const FlyingPiece& s = fx.slots[i];
    const Vec3i at{s.x, s.y, s.z};
    const GfxPoint p = View_Project(at);
    if (!InView(p)) continue;
    if (s.face) {
      const int16_t angles[3] = {s.angleX, s.angleY, s.angleZ};
      View_DrawModel(surface, &at, &s.face->piece, angles);
    }
    if (const AnmFrame* f = Anm_CursorFrame(&s.explosion)) Anm_DrawFrame(surface, f, p.x, p.y);
  }
}
