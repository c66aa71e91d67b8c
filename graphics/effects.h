// Explosions and debris. Stand-in: nothing flies; the requests are recorded for the tests to
// read, and a debris piece hides its piece as the real one does.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/fixedmath.h"

struct AnmFrame;
struct AnmSequence;
struct Unit;

void Effect_Update();
// Session end: every explosion and debris piece goes. Stand-in: the recorded requests are dropped.
void Effect_Free();
// Stand-in: nothing flies, so nothing is drawn.
struct Surface;
void Effect_Draw(Surface* surface);

struct DebrisPiece {
  Unit* unit;
  int32_t piece;
  int32_t spin[3];
  int32_t velocityX;  // 16.16 per tick
  int32_t velocityY;
  int32_t velocityZ;
  int32_t value;  // 900 from scripts
  int32_t word;   // 1 or 0
  uint32_t flags;
};
// Turns the piece of the unit's model into flying debris and clears its shown flag.
void Effect_AddDebrisPiece(const DebrisPiece* debris);

struct ExplosionRequest {
  Vec3i position;
  const AnmSequence* sequence;
  int32_t setIndex;  // computed explosion set, -1 none
  int32_t noSmoke;
};
void Effect_AddExplosion(const Vec3i* position, const AnmSequence* sequence, int32_t setIndex, int32_t noSmoke);

// The lens frame drawn by lens projectiles. Stand-in: nothing makes it at game start yet; null
// until a caller sets it.
AnmFrame*& Effect_LensFrame();

std::vector<DebrisPiece>& Effect_StandInDebris();
std::vector<ExplosionRequest>& Effect_StandInExplosions();
