// The per-unit motion record of a mobile unit. Stand-in: the fields the path search reads,
// made and freed with the unit; nothing moves (the velocity stays 0 unless set).
#pragma once
#include "foundation/fixedmath.h"

class PathFollower;
struct MovementClass;
struct Unit;

struct UnitMotion {
  MovementClass* moveClass = nullptr;  // copied from the unit's type
  PathFollower* follower = nullptr;
  Vec3i velocity = {};  // 16.16 pixels per tick
};

// Sets up the unit's new record: the movement class from its type.
void Move_InitMotion(Unit* unit);
// Frees the unit's record; its pointer becomes null. Nothing when there is none.
void Move_FreeMotion(Unit* unit);
