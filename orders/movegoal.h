// Movement goals: where a unit should go and when it has arrived. Stand-in: the operations the
// path search asks of a ground goal, the report to the owning mission, and the shaped goals'
// records without their tests or seeds.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/fixedmath.h"
#include "orders/orderflags.h"  // the event bits a goal reports to its mission

class MoveGoal {
 public:
  virtual ~MoveGoal() = default;
  // The kind saved with a mission: 2 target, 3 moving point, 4 circle, 5 ring, 6 rectangle border.
  virtual uint32_t Kind() const { return 0; }
  virtual int ContainsCell(int, int) const { return 0; }
  // Cells pack x in the low and z in the high 16 bits.
  virtual void SeedCells(std::vector<uint32_t>* cells) const { cells->clear(); }
  // Remaining cost from a cell, in path-cost units.
  virtual int32_t Estimate(int, int) const { return 0; }
  // ORs bits into the owning mission's event word; nothing without an owner.
  void NotifyMission(uint32_t bits) {
    if (missionEvents) *missionEvents |= bits;
  }
  uint32_t* missionEvents = nullptr;  // the owning mission's event word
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
