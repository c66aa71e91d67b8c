// The per-unit motion record of a mobile unit. Stand-in: the fields the path search and the
// unit pass read, made and freed with the unit; the motion step moves nothing.
#pragma once
#include <cstdint>

class PathFollower;
struct MovementClass;
struct Unit;

struct UnitMotion {
  MovementClass* moveClass = nullptr;  // copied from the unit's type
  PathFollower* follower = nullptr;
  int32_t speed = 0;      // 16.16 pixels per tick
  int32_t movedTick = 0;  // game tick at which the unit's position last changed
  uint8_t state = 1;      // bits 0-1 flight state: 1 on the ground, 2 airborne
};

// Sets up the unit's new record: the movement class from its type.
void Move_InitMotion(Unit* unit);
// Frees the unit's record; its pointer becomes null. Nothing when there is none.
void Move_FreeMotion(Unit* unit);
// The motion step of one tick. Stand-in: nothing moves.
void Move_UpdateMotion(Unit* unit);
