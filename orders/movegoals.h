// Movement goals: the area a mission hands to its unit's path follower. Stand-in: the base
// that missions own and delete, and the shaped goals' records without their tests or seeds.
#pragma once
#include <cstdint>

#include "foundation/fixedmath.h"

class MoveGoal {
 public:
  virtual ~MoveGoal() = default;
  // The kind saved with a mission: 2 target, 3 moving point, 4 circle, 5 ring, 6 rectangle border.
  virtual uint32_t Kind() const { return 0; }
};

class CircleGoal : public MoveGoal {
 public:
  CircleGoal(const Vec3i& c, int32_t r) : centre(c), radius(r) {}
  uint32_t Kind() const override { return 4; }
  Vec3i centre;
  int32_t radius;
};

class RingGoal : public MoveGoal {
 public:
  RingGoal(const Vec3i& c, int32_t outer, int32_t inner) : centre(c), maxRadius(outer), minRadius(inner) {}
  uint32_t Kind() const override { return 5; }
  Vec3i centre;
  int32_t maxRadius, minRadius;
};

// cell and size: plot cells, x in the low half and z in the high half.
class RectBorderGoal : public MoveGoal {
 public:
  RectBorderGoal(uint32_t c, uint32_t s) : cell(c), size(s) {}
  uint32_t Kind() const override { return 6; }
  uint32_t cell, size;
};
