// Explosions and debris: animated explosion pictures, glowing discs computed at game start,
// unit pieces that fly off, spin, fall, bounce and burst, and faces of a piece that splinter
// into thin flying slabs. Everything advances once per tick and is drawn once per frame.
// The explosion discs draw their noise from the run-time generator; the splinters' launch
// values come from the game-logic generator (they are part of the world's sequence of draws).
#pragma once
#include <cstdint>

#include "foundation/fixedmath.h"
#include "graphics/anm.h"
#include "world/model.h"

struct Surface;
struct Unit;

constexpr int kFlyingPieceSlots = 300;
constexpr int kExplodePieceCount = 300;
constexpr int kDebrisEntries = 100;
constexpr int32_t kDebrisCacheBytes = 100000;
constexpr int kExplosionDiscSets = 3;

constexpr uint16_t kFlyingBurstOnLanding = 0x0001;

// Debris flags.
constexpr uint32_t kDebrisFire = 0x01;
constexpr uint32_t kDebrisSmoke = 0x02;
constexpr uint32_t kDebrisSplinter = 0x04;
constexpr uint32_t kDebrisFalls = 0x08;
constexpr uint32_t kDebrisBurstOnLanding = 0x10;
constexpr uint32_t kDebrisFacesBurst = 0x20;

// A face of a piece flying as a thin slab: eight vertices (the face and its back), six quads.
struct ExplodePiece {
  uint8_t freeMark;  // 0xFF free, 0 used
  ModelPiece piece;
  Vec3i vertices[8];
  ModelPrimitive primitives[6];
  uint16_t indices[6][4];
};

// A slot: an explosion animation, a computed disc, a flying face, or several at once.
struct FlyingPiece {
  ExplodePiece* face;  // null = none
  AnmCursor explosion;
  AnmCursor disc;
  int32_t x, y, z;  // 16.16
  int32_t driftX, driftY, driftZ;
  int32_t launchX, launchY, launchZ;  // y loses the map's gravity every tick
  int32_t spinX, spinY, spinZ;
  int16_t angleX, angleY, angleZ;
  uint16_t flags;  // kFlyingBurstOnLanding
};

// A disc set: computed frames, each shown 2 ticks, not looping.
struct ExplosionDiscSet {
  AnmSequence sequence;
  AnmSequenceEntry* entries;  // sequence.frameCount of them, each owning its frame
};

// The explosions region of GameState, prepared by Effect_Init.
struct EffectState {
  FlyingPiece slots[kFlyingPieceSlots];
  int32_t slotCount;
  ExplodePiece faces[kExplodePieceCount];
  ExplosionDiscSet discs[kExplosionDiscSets];
  AnmFrame* lensFrame;  // the lens of lens projectiles, 22 x 22
};

// The template the caller fills before Effect_AddDebrisPiece, and the header of a debris object.
struct DebrisPiece {
  Unit* unit;
  int32_t piece;
  int32_t spin[3];  // to the third, first and second turn angles
  int32_t velocityX;  // 16.16 per tick
  int32_t velocityY;
  int32_t velocityZ;
  int32_t value;  // lifetime in ticks, 900 from scripts
  int32_t word;   // thickness of splinters in pixels; 0 means 1
  uint32_t flags;  // kDebris*
};

// A debris object in the debris cache: the header, the piece's copy and its vertices after it.
struct DebrisObject {
  DebrisPiece header;
  const ModelPiece* piece;  // the model piece: its primitives are drawn
  Vec3i origin;             // the piece's world position, 16.16
  uint16_t angleX, angleY, angleZ;
  int32_t vertexCount;
  Vec3i* vertices;  // the room after the record
};

// Game start: no explosions, the lens frame, the three disc sets, the free faces, an empty
// debris cache and table; advances the "Explosions" load progress to 20, 50 and 100.
void Effect_Init();
// Session end: the debris cache, the disc frames and the lens frame go.
void Effect_Free();
// An explosion of the animation (null none) and disc set (0..2, negative none); unless noSmoke,
// a puff every 7 ticks for 15 ticks above the sea level. Nothing when every slot is in use.
void Effect_AddExplosion(const Vec3i* position, const AnmSequence* sequence, int32_t setIndex, int32_t noSmoke);
// Hides the piece and turns it into flying debris, or into splinters with the splinter flag.
void Effect_AddDebrisPiece(const DebrisPiece* debris);
void Effect_SplinterPiece(const DebrisPiece* debris);
// An n x n disc picture: brightest (110) at the centre, 79 at its ragged rim, 255 outside.
AnmFrame* Effect_MakeExplosionFrame(int n);
void Effect_Update();
void Effect_Draw(Surface* surface);

// The debris table: null or a debris object in the cache (cleared when the cache reuses it).
DebrisObject* const* Effect_DebrisTable();

// The lens frame drawn by lens projectiles; null before Effect_Init.
AnmFrame*& Effect_LensFrame();
