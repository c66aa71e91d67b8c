// The circling air orders: guarding a unit, looking for an allied ground unit to guard, and
// circling a place to attack what comes into reach.
#pragma once
#include <cstdint>
#include <vector>

#include "world/occupancy.h"

struct Player;
struct Unit;
class UnitMission;

// Collects the allied ground units round a seeker (not the seeker, no aircraft).
class GuardCandidateCollector : public UnitVisitor {
 public:
  GuardCandidateCollector(const Player* player, const Unit* seeker) : player_(player), seeker_(seeker) {}
  void Visit(Unit* unit) override;
  std::vector<Unit*> units;

 private:
  const Player* player_;
  const Unit* seeker_;
};

// Circles the target unit; defends it, repairs it and joins its building.
int32_t Mission_VTOL_Follow(Unit* unit, UnitMission* mission, uint32_t events);
// Circles the position until an allied ground unit comes into sight, then guards it.
int32_t Mission_VTOL_SeekGuard(Unit* unit, UnitMission* mission, uint32_t events);
// Circles the position and ends by attacking what it finds.
int32_t Mission_VTOL_SeekAttack(Unit* unit, UnitMission* mission, uint32_t events);
