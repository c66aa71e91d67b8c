// The mobility record of a mobile unit and its per-tick motion: the follower's update, ground
// or air steering, the move with cells refused, the move-rate and water-contact script calls.
// Buildings have no record.
#pragma once
#include <cstdint>

#include "foundation/fixedmath.h"

class OrbaBank;
class PathFollower;
struct MovementClass;
struct Unit;

// State bits.
constexpr uint8_t kMotionFlightMask = 0x3;  // 1 on the ground, 2 airborne
constexpr uint8_t kMotionOnGround = 1;
constexpr uint8_t kMotionAirborne = 2;
constexpr uint8_t kMotionBlocked = 0x4;  // the unit was refused its next cell

constexpr int kMotionBoxSize = 35;

// The unit's footprint tick is kept in the unit record, where the occupancy code stamps it.
struct UnitMotion {
  PathFollower* follower = nullptr;  // owned
  MovementClass* moveClass = nullptr;  // the type's
  Vec3i velocity = {};  // 16.16 pixels per tick
  Vec3i lean = {};      // decaying sum of velocity changes (air units)
  int32_t speed = 0;    // 16.16 pixels per tick, never negative
  int16_t turn = 0;     // heading change of this tick
  int32_t movedTick = 0;
  uint8_t state = kMotionOnGround;
};

// Sets up the unit's new record and makes its follower (none when that cannot be made).
void Move_InitMotion(Unit* unit);
// Destroys the follower and frees the record; its pointer becomes null.
void Move_FreeMotion(Unit* unit);
// The per-tick step of a local mobile unit.
void Move_UpdateMotion(Unit* unit);
// 1 lands, 2 takes off; other values are ignored.
void Move_SetFlightState(Unit* unit, int state);
// The "u%04xmob" box of the unit's record; 0 when the unit has none or the box is not written.
int Move_SaveMotion(Unit* unit, OrbaBank* bank);
// Reads the box back; a missing or short box, or one without a valid flight state, leaves the
// record as it is.
int Move_LoadMotion(Unit* unit, OrbaBank* bank);

// The steps of the motion step, for callers and tests that run one alone.
void Move_Accelerate(Unit* unit, int32_t change);
void Move_SteerGround(Unit* unit);
void Move_SteerAir(Unit* unit);
void Move_ApplyLean(Unit* unit, const Vec3i& change);
void Move_ApplyVelocity(Unit* unit);
void Move_UpdateMoveRate(Unit* unit);
void Move_UpdateWaterContact(Unit* unit);
// Turns the unit by the amount clamped to its turn rate.
void Move_TurnBy(Unit* unit, int32_t amount);
// The speed cap of a ground unit: maxvelocity by the slope table, halved under water.
int32_t Move_SpeedCap(const Unit* unit);
