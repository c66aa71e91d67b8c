// The per-unit motion record of a mobile unit. Stand-in: the fields the path search reads.
#pragma once

class PathFollower;
struct MovementClass;

struct UnitMotion {
  MovementClass* moveClass = nullptr;  // copied from the unit's type
  PathFollower* follower = nullptr;
};
