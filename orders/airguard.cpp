/*
 * Runs the circling air orders as small state machines. The first state checks that the unit can
 * fly and as a rule draws a start angle; a later one looks for work on each wake-up and otherwise
 * flies the next leg of an orbit. Work that a guard finds goes in front as an order of its own,
 * with the guard queued behind it, while the attack search ends once it engages. The orbit angle
 * lives in param1 and the centre in position, so both must survive between steps.
 */
#include "orders/airguard.h"

#include "orders/airmissions.h"
#include "orders/groundmissions.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/orderchoice.h"
#include "orders/orderflags.h"
#include "world/player.h"
#include "world/unitdamage.h"
#include "world/units.h"
#include "world/unittypes.h"

namespace {

constexpr int kAllSlots = 3;
// Smallest turns per orbit leg, with 65536 to the full circle; Air_Orbit adds a random part on
// top.
constexpr int32_t kQuarterTurn = 16384;
constexpr int32_t kThirdTurn = 21845;
// An attack on the target or its loss also wakes the orbit, so the guard can react before its
// sleep runs out.
constexpr uint32_t kOrbitWait = EV_TARGET_GONE | EV_TARGET_ATTACKED | EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED;

bool IsZero(const Vec3i& p) { return !p.x && !p.y && !p.z; }

void StartOrbit(Unit* unit, UnitMission* m) {
  // An all-zero position counts as none given and is replaced by the unit's own place; a centre
  // set earlier is kept when state 0 runs again.
  if (IsZero(m->position)) m->position = unit->position;
  m->param1 = Math_Random(65536);
  m->param2 = m->param1 & 1;
}

bool HasBuilder(const Unit* u) { return u->type && (u->type->flags & kUnitBuilder); }

// Puts the order in front of the guard's orbit; the orbit's goal goes first.
void TakeUp(Unit* unit, UnitMission* m, UnitMission* order) {
  m->SetGoal(nullptr);
  Mission_PushFront(unit, order);
  m->waitMask = 0;
}

// The air order that does the same work as the guarded builder's order.
uint8_t AirTwin(uint8_t type) {
  static const char* const kTwins[][2] = {{"REPAIRUNIT", "VTOL_REPAIRUNIT"},
                                          {"RECLAIM", "VTOL_RECLAIM"},
                                          {"RECLAIMUNIT", "VTOL_RECLAIMUNIT"},
                                          {"HELPBUILD", "VTOL_HELPBUILD"}};
  for (const auto& twin : kTwins)
    if (type == Mission_FindType(twin[0])) return Mission_FindType(twin[1]);
  return type;
}

// A builder guard joins the guarded builder's work; true when it did.
bool Assist(Unit* unit, Unit* guarded, UnitMission* m) {
  UnitMission* work = guarded->missions;
  if (!work || work->type == 0 || !HasBuilder(unit) || !HasBuilder(guarded) || !(work->flags & MF_NANO)) return false;
  Unit* site = work->target.target;
  // The guarded builder may be working on this very unit, which cannot help with that.
  if (site == unit || !Unit_CanRepairUnit(unit, site)) return false;
  const uint8_t t = work->type;
  if (t == Mission_FindType("MobileBuild") || t == Mission_FindType("BuildingBuild") ||
      t == Mission_FindType("VTOL_MobileBuild")) {
    if (!site) return false;
    TakeUp(unit, m, new UnitMission(Mission_FindType("VTOL_HelpBuild"), site, nullptr, 0, 0, 0));
    return true;
  }
  // The remaining work is copied with whatever it names, a unit, a place or both.
  const bool hasTarget = (work->flags & MF_TARGET) && site, hasPosition = work->flags & MF_POSITION;
  if (!hasTarget && !hasPosition) return false;
  TakeUp(unit, m, new UnitMission(AirTwin(t), site, hasPosition ? &work->position : nullptr, 0, 0, 0));
  return true;
}

}  // namespace

void GuardCandidateCollector::Visit(Unit* unit) {
  if (unit == seeker_ || !unit->owner || !unit->type || (unit->type->flags & kUnitCanFly)) return;
  // The index is checked before it reaches the array. The candidate's owner must count the
  // seeker's player as an ally, not the other way round.
  if (seeker_->ownerNumber >= kPlayerRecords || !unit->owner->alliances[seeker_->ownerNumber]) return;
  units.push_back(unit);
}

int32_t Mission_VTOL_Follow(Unit* unit, UnitMission* m, uint32_t events) {
  Unit* guarded = m->target.target;
  // The search for a new unit to guard starts from the last place copied into position below, and
  // is queued just when no other order waits.
  if (!guarded || (events & (EV_NO_ROUTE | EV_TARGET_GONE))) {
    if (!m->next) Mission_Append(unit, new UnitMission(Mission_FindType("VTOL_SEEKGUARD"), guarded, &m->position, 0, 0, 0));
    return MR_DONE;
  }
  if (Air_ReturnToMap(unit, m)) return MR_CONTINUE;
  m->position = guarded->position;
  switch (m->state) {
    case 0:
      if (!Air_CanFly(unit)) return MR_CLEAR_ALL;
      m->Acknowledge("Guarding");
      Mission_VtolTakeOff(unit, m, 0);
      m->param1 = Math_Random(65536);
      m->param2 = m->param1 & 1;
      return MR_NEXT_STATE;
    case 1:
      // The take-off switched the slots off, so they come back on here, before the first orbit
      // step.
      Unit_EnableAutoTarget(unit, kAllSlots);
      return MR_NEXT_STATE;
    case 2: {
      // Defence comes before repair, repair before joining the work, and circling is left for when
      // none applies. Each success ends the step, so one pass takes up one order at most.
      if (Mission_DefendGuarded(unit, guarded, events)) {
        m->waitMask = 0;
        return MR_SLEEP;
      }
      if (Unit_CanRepairUnit(unit, guarded)) {
        if (uint8_t repair = Order_ChooseMissionType(kActionRepair, unit, guarded, nullptr)) {
          TakeUp(unit, m, new UnitMission(repair, guarded, nullptr, 0, 0, 0));
          return MR_SLEEP;
        }
      }
      if (Assist(unit, guarded, m)) return MR_SLEEP;
      // An armed guard circles 160 pixels outside its first weapon's range: a range of 200 gives
      // 360.
      const int32_t radius = (unit->flags & kUnitFlagHasWeapons) ? Air_FirstWeaponRange(unit) + 160 : 320;
      Air_Orbit(m, events, guarded->position, radius, kQuarterTurn);
      m->SleepFor(30);
      m->waitMask |= kOrbitWait;
      return MR_CONTINUE;
    }
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_VTOL_SeekGuard(Unit* unit, UnitMission* m, uint32_t events) {
  if (events & EV_NO_ROUTE) return MR_DONE;
  if (Air_ReturnToMap(unit, m)) return MR_CONTINUE;
  switch (m->state) {
    case 0:
      if (!Air_CanFly(unit)) return MR_CLEAR_ALL;
      StartOrbit(unit, m);
      return MR_NEXT_STATE;
    case 1: {
      if (Air_SeekLandingPad(unit, m)) return MR_RESTART;
      GuardCandidateCollector found(unit->owner, unit);
      Map_ForEachUnitInRadius(&unit->position, int32_t(unit->type->sightdistance) << 16, &found);
      // The first the search returns, not the nearest. A unit the order choice gives no guard
      // order for is circled on.
      if (!found.units.empty()) {
        if (uint8_t guard = Order_ChooseMissionType(kActionGuard, unit, found.units[0], nullptr)) {
          TakeUp(unit, m, new UnitMission(guard, found.units[0], nullptr, 0, 0, 0));
          return MR_SLEEP;
        }
      }
      Air_Orbit(m, events, m->position, Air_FirstWeaponRange(unit) + 160, kQuarterTurn);
      m->SleepFor(30);
      m->waitMask |= kOrbitWait;
      return MR_CONTINUE;
    }
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_VTOL_SeekAttack(Unit* unit, UnitMission* m, uint32_t events) {
  if (events & EV_NO_ROUTE) return MR_DONE;
  if (Air_ReturnToMap(unit, m)) return MR_CONTINUE;
  switch (m->state) {
    case 0:
      if (!Air_CanFly(unit)) return MR_CLEAR_ALL;
      // A given target is tried first; a centre and a start angle are set just when there is none.
      if (Unit* target = m->target.target) {
        if (!Mission_Engage(unit, target, 0)) return MR_NEXT_STATE;
        m->waitMask = 0;
        return MR_RESTART;
      }
      StartOrbit(unit, m);
      Mission_VtolTakeOff(unit, m, 0);
      return MR_NEXT_STATE;
    case 1: {
      Unit_EnableAutoTarget(unit, kAllSlots);
      if (Air_SeekLandingPad(unit, m)) return MR_RESTART;
      Unit* enemy = Mission_FindAutoTarget(unit);
      if (enemy && Mission_Engage(unit, enemy, 0)) return MR_DONE;
      Air_Orbit(m, events, m->position, Air_FirstWeaponRange(unit) + 160, kThirdTurn);
      // The random part, 30 to 59 in all, keeps units ordered together from searching in step.
      m->SleepFor(30 + uint32_t(Math_Random(30)));
      m->waitMask |= EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED;
      return MR_CONTINUE;
    }
    default: return MR_CLEAR_ALL;
  }
}
