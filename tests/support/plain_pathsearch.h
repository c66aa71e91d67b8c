// A plain model of the path search: a direct, slow transcription of its rules (cells in a map
// cleared at each start, a heap array searched linearly, nodes never reused), for equivalence
// tests and as the benchmark's peer.
#pragma once
#include <cstdint>
#include <vector>

#include "orders/moveclass.h"
#include "orders/movegoal.h"
#include "orders/pathfollower.h"

struct PlainResult {
  std::vector<PathPoint> path;
  bool answered = false;
  uint32_t events = 0;
  int64_t steps = 0;  // 100 for the start, then every probe step and expansion
};

// One request of the player's unit standing on (sx, sz) at weight 1.5, over the class's map.
PlainResult PlainPath_Run(const MovementClass& cls, const MoveGoal& goal, int player, int sx, int sz,
                          uint16_t heading);
