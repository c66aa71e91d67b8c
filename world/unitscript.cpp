/*
 * Carries out what a unit's script asks of its model pieces, its unit record and the effects
 * around it, and answers the script's questions about them. Work starts from objectState_: PieceOf
 * turns a piece number into a piece or null, and Self gives the owning unit or null, so a bad
 * number or a missing owner ends a call with no effect or a 0. Piece changes are written straight
 * into the ObjectPiece and then marked for the drawing side. Positions are 16.16 fixed point, and
 * a packed x/z value holds two coordinates in 32 bits.
 */
#include "world/unitscript.h"

#include <cmath>
#include <cstdint>

#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "graphics/effects.h"
#include "graphics/objdraw.h"
#include "graphics/particles.h"
#include "world/map.h"
#include "world/model.h"
#include "world/occupancy.h"
#include "world/player.h"
#include "world/units.h"
#include "world/unitupdate.h"
#include "world/unittypes.h"

namespace {

// The piece's field for an axis (0 x, 1 y, 2 z).
int32_t& OffsetOf(ObjectPiece& p, int32_t axis) { return axis == 0 ? p.offsetX : axis == 1 ? p.offsetY : p.offsetZ; }
uint16_t& AngleOf(ObjectPiece& p, int32_t axis) { return axis == 0 ? p.angleX : axis == 1 ? p.angleY : p.angleZ; }

// The object's piece, null beyond its pieces or for an axis other than 0..2.
ObjectPiece* PieceOf(ObjectState* state, int32_t piece, int32_t axis = 0) {
  // The cast folds two checks into one: an axis of -1 becomes 4294967295 and fails the same test
  // as an axis of 3.
  if (!state || piece < 0 || piece >= state->pieceCount || uint32_t(axis) > 2) return nullptr;
  return &state->pieces[piece];
}

// A changed offset or angle asks for the transform again and, for a piece drawn into the cached
// picture, a new picture.
void MarkChanged(ObjectState* state, ObjectPiece* p) {
  p->verticesStale = 0;
  state->transformNeeded = 1;
  if (p->flags & kPieceCached) state->useCount = 0;
}

// Truncation toward zero that saturates instead of overflowing the conversion.
int32_t TruncSaturated(double v) {
  // NaN compares false with both limits below and would reach the cast, where its conversion is
  // undefined.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

int32_t ShiftLeft16(int32_t v) { return int32_t(uint32_t(v) << 16); }

// The model point in the unit's model axes, placed in the world: z is negated into world axes.
Vec3i AtUnit(const Unit* unit, const Vec3i& p) {
  return {int32_t(uint32_t(unit->position.x) + uint32_t(p.x)), int32_t(uint32_t(unit->position.y) + uint32_t(p.y)),
          int32_t(uint32_t(unit->position.z) - uint32_t(p.z))};
}

// The debris flag word from the explode flags.
uint32_t DebrisFlags(int32_t flags) {
  // The bits are reordered rather than copied, and 0x02 depends on 0x01: flags 0x02 gives 0x10,
  // while 0x03 gives 0x04 + 0x20 = 0x24. Other flags, such as the explosion bits, are dropped.
  uint32_t word = 0;
  if (flags & 0x10) word |= 0x01;
  if (flags & 0x08) word |= 0x02;
  if (flags & 0x01) word |= 0x04;
  if (flags & 0x04) word |= 0x08;
  if (flags & 0x02) word |= (flags & 0x01) ? 0x20 : 0x10;
  return word;
}

// The lowest bit of the value alone counts, so 1 and 3 set the script bit while 0 and 2 clear it.
void SetScriptBit(Unit* unit, int bit, int32_t value) {
  unit->scriptBits = uint8_t((unit->scriptBits & ~(1 << bit)) | ((value & 1) << bit));
}

}  // namespace

// The shift floors, so half a pixel below zero becomes -1. For x = 3 and z = -2 pixels the sum is
// 0x00030000 + 0xFFFFFFFE = 0x0002FFFE.
int32_t UnitScript_PackXZ(int32_t x, int32_t z) {
  return int32_t((uint32_t(x >> 16) << 16) + uint32_t(z >> 16));
}

void UnitScript_UnpackXZ(int32_t packed, int32_t* x, int32_t* z) {
  uint32_t high = uint32_t(packed) & 0xFFFF0000u;
  // A set bit 15 means a negative z borrowed from x, so the one is given back: 0x0002FFFE yields x
  // = 0x00030000 and z = 0xFFFE0000. This holds while z fits in 16 signed bits of pixels.
  if (packed & 0x8000) high += 0x10000;
  *x = int32_t(high);
  *z = ShiftLeft16(packed);
}

Unit* UnitScript::Self() const { return objectState_ ? objectState_->owner : nullptr; }

void UnitScript::MovePieceNow(int32_t piece, int32_t axis, int32_t offset) {
  ObjectPiece* p = PieceOf(objectState_, piece, axis);
  if (!p || OffsetOf(*p, axis) == offset) return;
  OffsetOf(*p, axis) = offset;
  MarkChanged(objectState_, p);
}

void UnitScript::TurnPieceNow(int32_t piece, int32_t axis, int32_t angle) {
  ObjectPiece* p = PieceOf(objectState_, piece, axis);
  // The comparison uses the angle cut to 16 bits, as it is stored: 65541 equals a stored 5 and
  // changes nothing.
  if (!p || AngleOf(*p, axis) == uint16_t(angle)) return;
  AngleOf(*p, axis) = uint16_t(angle);
  MarkChanged(objectState_, p);
}

void UnitScript::SetPieceFlag0(int32_t piece, int32_t on) {
  ObjectPiece* p = PieceOf(objectState_, piece);
  if (!p || ((p->flags & kPieceDrawable) != 0) == (on != 0)) return;
  p->flags = uint16_t(on ? p->flags | kPieceDrawable : p->flags & ~kPieceDrawable);
  // Showing or hiding changes no transform: the transform-needed flag stays as it is.
  p->verticesStale = 0;
  if (p->flags & kPieceCached) objectState_->useCount = 0;
}

// Unlike SetPieceFlag0 this does not compare with the old state: a call for a valid piece drops
// the picture even if the bit already had the wanted value.
void UnitScript::SetFlagAndDropPicture(int32_t piece, uint16_t bit, int32_t on) {
  ObjectPiece* p = PieceOf(objectState_, piece);
  if (!p) return;
  p->flags = uint16_t(on ? p->flags | bit : p->flags & ~bit);
  // The cache still owns the old block; the next draw takes a new one.
  objectState_->picture = nullptr;
}

void UnitScript::SetPieceFlag1(int32_t piece, int32_t on) { SetFlagAndDropPicture(piece, kPieceCached, on); }
void UnitScript::SetPieceFlag2(int32_t piece, int32_t on) { SetFlagAndDropPicture(piece, kPieceLit, on); }

int32_t UnitScript::GetMoveOffset(int32_t piece, int32_t axis) {
  ObjectPiece* p = PieceOf(objectState_, piece, axis);
  return p ? OffsetOf(*p, axis) : 0;
}

int32_t UnitScript::GetTurnAngle(int32_t piece, int32_t axis) {
  ObjectPiece* p = PieceOf(objectState_, piece, axis);
  return p ? AngleOf(*p, axis) : 0;
}

int32_t UnitScript::PieceFlag(int32_t piece, uint16_t bit) const {
  const ObjectPiece* p = PieceOf(objectState_, piece);
  return (p && (p->flags & bit)) ? 1 : 0;
}

int32_t UnitScript::GetPieceFlag0(int32_t piece) { return PieceFlag(piece, kPieceDrawable); }
int32_t UnitScript::GetPieceFlag1(int32_t piece) { return PieceFlag(piece, kPieceCached); }
int32_t UnitScript::GetPieceFlag2(int32_t piece) { return PieceFlag(piece, kPieceLit); }

void UnitScript::EmitAtPiece(int32_t piece, int32_t kind) {
  Unit* unit = Self();
  ObjectPiece* p = PieceOf(objectState_, piece);
  if (!unit || !p) return;
  // Emissions are a visual effect only: nothing for a unit the shown view cannot see.
  const GameState* gs = g_gameState;
  if (!Player_CanSeeUnit(&gs->players[gs->focusPlayer], unit)) return;
  // The object is updated before the piece's position and vertices are read below; testing
  // visibility first spares unseen units this work.
  ObjDraw_UpdateUnitObject(unit);
  // A piece with fewer than two vertices emits from its position at the missing ends.
  const Vec3i a = AtUnit(unit, (kind & kEmitAtPosition) || p->vertices.empty() ? p->position : p->vertices[0]);
  const Vec3i b = AtUnit(unit, p->vertices.size() < 2 ? p->position : p->vertices[1]);
  // Kinds 0 to 5 run between the two points; 4 and 5 repeat 2 and 3 with the ends swapped, so the
  // smoke runs the other way. An unknown kind emits nothing.
  switch (kind) {
    case 0: Particle_AddFlameStream(&a, &b, 1, 6, 7); break;
    case 1: Particle_AddFlameStream(&a, &b, 1, 7, 7); break;
    case 2: Particle_AddSmokeStream(&a, &b, 16, 2); break;
    case 3: Particle_AddSmokeStream(&a, &b, 8, 2); break;
    case 4: Particle_AddSmokeStream(&b, &a, 16, 2); break;
    case 5: Particle_AddSmokeStream(&b, &a, 8, 2); break;
    case 0x101: Particle_AddDefaultSmoke(&a, 9); break;
    case 0x102: Particle_AddDefaultSmoke2(&a, 9); break;
    case 0x103: {
      const Vec3i sea = {a.x, ShiftLeft16(gs->map.seaLevel), a.z};
      Particle_AddSmokeStreamAlt(&a, &sea, 8, 7);
      break;
    }
    default: break;
  }
}

void UnitScript::ExplodePiece(int32_t piece, int32_t flags) {
  Unit* unit = Self();
  // There is no visibility test as in EmitAtPiece: the random draws below must happen whichever
  // player's view is shown, or machines would fall out of step.
  if (!unit || !PieceOf(objectState_, piece)) return;
  if (!(flags & kExplodeNoDebris)) {
    // The game-logic generator's draws, in this order on every machine.
    DebrisPiece d = {};
    d.unit = unit;
    d.piece = piece;
    for (int32_t& spin : d.spin) spin = Math_Random(3000);
    // 16384 is a quarter of 65536, so a draw of 0 gives 20 * 16384 = 327680, which is 5.0 in
    // 16.16; draws above 20 give a negative speed.
    d.velocityX = (20 - Math_Random(40)) * 16384;
    d.velocityY = Math_Random(10) * 65536;
    d.velocityZ = (20 - Math_Random(40)) * 16384;
    d.value = 900;
    d.word = (flags & 0x01) ? 1 : 0;
    d.flags = DebrisFlags(flags);
    Effect_AddDebrisPiece(&d);
  }
  const Vec3i at = Piece_GetWorldPosition(unit, piece);
  for (int i = 0; i < kStandardExplosions; ++i) {
    // Several bits may be set at once: flags 0x500 start the sequences for i = 0 and i = 2, with
    // or without debris.
    if (!(flags & (kExplodeFirstSequence << i))) continue;
    Effect_AddExplosion(&at, g_gameState->gameData.sequences.fx[kFxExplosion + i], 2, 0);
  }
}

void UnitScript::AttachUnit(int32_t unitNumber, int32_t piece, int32_t value) {
  Unit* self = Self();
  Unit* cargo = Unit_FromNumber(unitNumber);
  // Cargo held by another transporter is left there; cargo already on this unit may be attached
  // again, for example to a different piece.
  if (!self || !cargo || (cargo->transporter && cargo->transporter != self)) return;
  Unit_AttachToTransport(cargo, self, piece, value);
}

void UnitScript::DropUnit(int32_t unitNumber) {
  Unit* self = Self();
  Unit* cargo = Unit_FromNumber(unitNumber);
  if (!self || !cargo || cargo->transporter != self) return;
  // Cargo stays aboard when its plot cell cannot take it; a script can learn the outcome through
  // IsCarrying.
  if (!Map_CanPlaceUnit(cargo->type, cargo->unitNumber, cargo->plotX, cargo->plotZ, 1)) return;
  Unit_AttachToTransport(cargo, nullptr, -1, 1);
}

void UnitScript::SetValue(int32_t number, int32_t value) {
  Unit* unit = Self();
  if (!unit) return;
  // Bit 2 of scriptBits is not set here directly: the yard goes through Map_SetYardOpen, and
  // GetValue reads bit 2 as the yard's state.
  switch (number) {
    case kValueActivation: Unit_SetActivityFlags(unit, kActivityActive, value); break;
    case kValueScriptBit0: SetScriptBit(unit, 0, value); break;
    case kValueScriptBit1: SetScriptBit(unit, 1, value); break;
    case kValueYardOpen: Map_SetYardOpen(unit, value); break;
    case kValueScriptBit3: SetScriptBit(unit, 3, value); break;
    case kValueArmored: Unit_SetActivityFlags(unit, kActivityArmored, value); break;
    default: break;
  }
  // Whatever the number: the orders waiting for the script learn that it set a value.
  unit->eventBits |= kUnitEventScriptValue;
}

int32_t UnitScript::GetValue(int32_t number, int32_t a1, int32_t a2, int32_t, int32_t) {
  const Unit* unit = Self();
  if (!unit) return 0;
  // The meaning of a1 depends on the number: a unit number, a packed x/z pair, a piece or a plain
  // value. Lookup and unpacking are done up front, so other may be null and x and z meaningless
  // for a given case.
  const Unit* other = Unit_FromNumber(a1);
  int32_t x = 0, z = 0;
  UnitScript_UnpackXZ(a1, &x, &z);
  switch (number) {
    case kValueActivation: return unit->activity & kActivityActive;
    case kValueStandingMoveOrder: return int32_t((unit->flags >> 18) & 3);
    case kValueStandingFireOrder: return int32_t((unit->flags >> 20) & 3);
    case kValueHealth:
      // A type without a maximum (none loaded it) reads 0 rather than dividing by it.
      return (unit->type && unit->type->maxdamage)
                 ? int32_t(uint32_t(unit->health * 100) / uint32_t(unit->type->maxdamage))
                 : 0;
    case kValueScriptBit0: return unit->scriptBits & 1;
    case kValueScriptBit1: return (unit->scriptBits >> 1) & 1;
    case kValuePiecePosition: {
      const Vec3i p = Piece_GetWorldPosition(unit, a1);
      return UnitScript_PackXZ(p.x, p.z);
    }
    case kValuePieceHeight: return Piece_GetWorldPosition(unit, a1).y;
    case kValueUnitPosition: return other ? UnitScript_PackXZ(other->position.x, other->position.z) : 0;
    case kValueUnitHeight: return other ? other->position.y : 0;
    case kValueModelHeight: return other ? UnitType_ModelHeight(other->type) : 0;
    // The mask wraps the difference into one full turn: a direction of 0x1000 against a heading of
    // 0x3000 gives 0xE000.
    case kValueRelativeAngle: return (Math_Atan2Angle(x, z) - unit->angles[1]) & 0xFFFF;
    case kValueLength: return TruncSaturated(std::hypot(double(x), double(z)));
    case kValueAtan: return Math_Atan2Angle(a1, a2) & 0xFFFF;
    case kValueHypot: return TruncSaturated(std::hypot(double(a1), double(a2)));
    case kValueGroundHeight: {
      const Vec3i at = {x, 0, z};
      return ShiftLeft16(Map_GetGroundHeight(&at));
    }
    case kValueBuildProgress:
      // This is the part still to be built: 1.0 gives 100, 0.5 gives 1 + 49 = 50, and a tiny rest
      // still gives 1, so 0 means finished.
      return unit->buildFractionLeft == 0.0f ? 0 : 1 + TruncSaturated(99.0f * unit->buildFractionLeft);
    case kValueYardOpen: return (unit->scriptBits >> 2) & 1;
    case kValueScriptBit3: return (unit->scriptBits >> 3) & 1;
    case kValueArmored: return (unit->activity & kActivityArmored) ? 1 : 0;
    default: return 0;
  }
}

int32_t UnitScript::IsCarrying(int32_t unitNumber) {
  const Unit* self = Self();
  const Unit* cargo = Unit_FromNumber(unitNumber);
  if (!self || !cargo) return 0;
  // Cargo hangs in a chain from firstCargo through nextLink; the walk finds direct cargo, not
  // units carried by that cargo.
  for (const Unit* c = self->firstCargo; c; c = c->nextLink)
    if (c == cargo) return 1;
  return 0;
}

int32_t UnitScript::GetTransporter() {
  const Unit* self = Self();
  return (self && self->transporter) ? self->transporter->unitNumber : 0;
}
