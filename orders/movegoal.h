// Movement goals: where a unit should go and when it has arrived. Stand-in: the operations the
// path search asks of a ground goal, and the report to the owning mission.
#pragma once
#include <cstdint>
#include <vector>

// Event bits a goal reports to its mission.
constexpr uint32_t kEvArrived = 0x20;
constexpr uint32_t kEvNoRoute = 0x40;
constexpr uint32_t kEvGoalReplaced = 0x80;
constexpr uint32_t kEvReachable = 0x100;
constexpr uint32_t kEvNotDirect = 0x200;

class MoveGoal {
 public:
  virtual ~MoveGoal() = default;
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
