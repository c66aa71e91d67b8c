#include "graphics/effects.h"

#include "graphics/objdraw.h"
#include "world/units.h"

void Effect_Update() {}

void Effect_Free() {
  Effect_StandInDebris().clear();
  Effect_StandInExplosions().clear();
}

AnmFrame*& Effect_LensFrame() {
  static AnmFrame* lens = nullptr;
  return lens;
}

std::vector<DebrisPiece>& Effect_StandInDebris() {
  static std::vector<DebrisPiece> debris;
  return debris;
}

std::vector<ExplosionRequest>& Effect_StandInExplosions() {
  static std::vector<ExplosionRequest> explosions;
  return explosions;
}

void Effect_AddDebrisPiece(const DebrisPiece* debris) {
  Effect_StandInDebris().push_back(*debris);
  ObjectState* state = debris->unit ? debris->unit->objectState : nullptr;
  if (state && debris->piece >= 0 && debris->piece < state->pieceCount)
    state->pieces[debris->piece].flags &= uint16_t(~kPieceDrawable);
}

void Effect_AddExplosion(const Vec3i* position, const AnmSequence* sequence, int32_t setIndex, int32_t noSmoke) {
  Effect_StandInExplosions().push_back({*position, sequence, setIndex, noSmoke});
}

void Effect_Draw(Surface*) {}
