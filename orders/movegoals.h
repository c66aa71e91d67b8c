// Movement goals: the area a mission hands to its unit's path follower. Stand-in: the base
// that missions own and delete; the shaped goals are not built yet.
#pragma once
#include <cstdint>

class MoveGoal {
 public:
  virtual ~MoveGoal() = default;
  // The kind saved with a mission: 2 target, 3 moving point, 4 circle, 5 ring, 6 rectangle border.
  virtual uint32_t Kind() const { return 0; }
};
