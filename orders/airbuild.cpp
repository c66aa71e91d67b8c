/*
 * Carries out the construction aircraft's orders: building, helping to build, repairing,
 * reclaiming and the repair patrol. The handlers are state machines that check the unit's
 * abilities and take off in state 0, fly to the site or target, then work in small steps, sleeping
 * a tick or two between them. Building and helping share BuildStep, which also moves the aircraft
 * round the work. The patrol does no work itself: it puts other orders in front of its own or
 * engages a repair, and carries on afterwards. Targets can disappear between two steps, so they
 * are looked up and checked on each call.
 */
#include "orders/airbuild.h"

#include <cmath>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "orders/airmissions.h"
#include "orders/buildmissions.h"
#include "orders/genericmissions.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/movegoal.h"
#include "orders/orderflags.h"
#include "orders/reclaimmissions.h"
#include "ui/buildmenu.h"
#include "world/construction.h"
#include "world/features.h"
#include "world/player.h"
#include "world/unitdamage.h"
#include "world/units.h"
#include "world/unittypes.h"
#include "world/unitupdate.h"

namespace {

constexpr uint32_t kMovementEvents = EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED;  // 0xe0
constexpr uint32_t kBuildWaits = EV_CLEANUP | EV_TARGET_GONE;                      // 0xa
constexpr int32_t kPatrolReclaimRadius = 240;
// On patrol, repairs need at least this share of the energy storage.
constexpr float kLowShare = 0.2f;

void Cant(const Unit* unit, const char* text) { Sound_UnitReply(unit, kReplyCant, text); }
bool Has2(const Unit* unit, uint32_t flag) { return unit->type->flags2 & flag; }
bool OnGround(const Unit* unit) { return (unit->flags & kUnitLayerMask) == kUnitLayerGround; }

// Sub-state 0 of every air construction order once the unit's kind was checked.
int32_t TakeOff(Unit* unit, UnitMission* m, const char* status) {
  m->Acknowledge(status);
  Mission_VtolTakeOff(unit, m, 0);
  return MR_NEXT_STATE;
}

// One build step with its stream; the order's result code: 1 when the unit is finished.
int32_t BuildStep(Unit* unit, UnitMission* m, Unit* built) {
  Mission_CircleWhileBuilding(unit, m, built);
  // The stream is drawn only when the step reports success, so a stalled build shows none.
  if (BuildMenu_BuildStep(unit, built, Mission_WorkAmount(unit))) Mission_NanoStreamTo(unit, built);
  // Construction counts down to exactly 0, which marks a finished unit.
  if (built->buildFractionLeft == 0.0f) return MR_NEXT_STATE;
  m->SleepFor(1);
  m->waitMask |= kBuildWaits;
  return MR_CONTINUE;
}

int64_t SquaredPixels(const Unit* a, const Unit* b) {
  // The subtraction is done in 64 bits before the shift, so two far-apart fixed-point coordinates
  // cannot overflow. Height plays no part.
  const int64_t dx = (int64_t(a->position.x) - b->position.x) >> 16, dz = (int64_t(a->position.z) - b->position.z) >> 16;
  return dx * dx + dz * dz;
}

// The repair patrol's look for damaged or unfinished allies; a result code, or 0 for none.
int32_t RepairAround(Unit* unit, UnitMission* m) {
  // Picks one candidate at random. Finished units are repaired, unfinished ones get a help order.
  RepairCandidateCollector found(unit->owner, unit);
  Map_ForEachUnitInRadius(&unit->position, int32_t(unit->type->sightdistance) << 16, &found);
  if (found.units.empty()) return 0;
  Unit* pick = found.units[size_t(Math_Random(uint32_t(found.units.size())))];
  // No second candidate is tried; 0 lets the patrol go on to reclaiming, and the next look picks
  // anew.
  if (!Unit_CanRepairUnit(unit, pick)) return 0;
  if (pick->buildFractionLeft == 0.0f) return Mission_EngageRepair(unit, pick) ? MR_ROTATE : MR_SLEEP;
  // The patrol's goal and wait bits are dropped, so that they do not act while the help order is
  // in front.
  m->SetGoal(nullptr);
  Mission_PushFront(unit, new UnitMission(Mission_FindType("VTOL_HELPBUILD"), pick, nullptr, 0, 0, 0));
  m->waitMask = 0;
  return MR_SLEEP;
}

}  // namespace

void Mission_CircleWhileBuilding(Unit* unit, UnitMission* m, const Unit* built) {
  // Moves on once in 150 ticks. The test reads the shared game clock, so it works only if this is
  // called on every tick, as BuildStep does by sleeping for 1.
  if (g_gameState->clock.gameTime % 150 != 0) return;
  // Adding 56174 in 16 bits is the same as turning back by 9362, about a seventh of a turn, so
  // seven moves lead roughly once round the site.
  const uint16_t c = uint16_t(Move_HeadingToward(unit->position, built->position) + 56174);
  // The negative distance places the goal behind the site as seen along c, so heading c faces the
  // aircraft towards the work.
  if (TargetGoal* g = Air_GoTo(m, Air_Ahead(built->position, c, -unit->type->builddistance))) g->SetHeading(c);
}

int32_t Mission_VTOL_MobileBuild(Unit* unit, UnitMission* m, uint32_t events) {
  // Tested before the lost target, so emptying the queue ends the order without the "terminated"
  // reply.
  if (events & EV_CLEANUP) {
    BuildMenu_RefreshIfSelected(unit);
    return MR_DONE;
  }
  if (events & EV_TARGET_GONE) {
    Cant(unit, "Construction terminated");
    BuildMenu_RefreshIfSelected(unit);
    return 8;
  }
  // The type is looked up on each call, as all the states below depend on it.
  const UnitType* type = Mission_BuildType(m);
  if (!type) {
    Cant(unit, nullptr);
    return 8;
  }
  switch (m->state) {
    case 0: return Air_CanFly(unit) ? TakeOff(unit, m, "Building") : MR_CLEAR_ALL;
    case 1: {
      m->param3 = 0;
      int32_t cellX, cellZ;
      // The position is snapped to the grid before the flight, so that the approach and the later
      // site test use the same spot. The cell numbers are not needed here.
      Mission_SnapBuildSite(&m->position, type->footprintx, type->footprintz, &cellX, &cellZ);
      Air_GoTo(m, m->position, unit->type->builddistance);
      m->waitMask = kMovementEvents;
      return MR_NEXT_STATE;
    }
    case 2:
      if (events & EV_NO_ROUTE) return 8;
      // A blocked site is waited for, whereas an unreachable one ends the order at once.
      if (!Mission_SiteFree(type, m->position)) return Mission_WaitForSite(unit, m);
      // At the unit limit an aircraft gives up at once.
      return Mission_StartConstruction(unit, m, type) ? MR_NEXT_STATE : 8;
    case 3:
      // The stance's wait bits are taken up without waiting for the stance itself.
      Mission_WaitBuildStance(unit, m, kBuildWaits);
      // The first build step runs in the same call as the stance.
      [[fallthrough]];
    case 4: {
      // The unit under construction is the order's own target; null here means that it no longer
      // exists.
      Unit* built = m->target.target;
      if (!built) {
        Cant(unit, "Construction terminated");
        return 8;
      }
      return BuildStep(unit, m, built);
    }
    case 5: Sound_UnitReply(unit, kReplyComplete, "Building complete"); return MR_DONE;
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_VTOL_HelpBuild(Unit* unit, UnitMission* m, uint32_t events) {
  Unit* target = m->target.target;
  // Unlike in the build order, this comes before the clean-up test, so a clean-up call with the
  // target lost still gives the reply.
  if (!target || (events & EV_TARGET_GONE)) {
    Cant(unit, "Construction terminated by hostile action");
    BuildMenu_RefreshIfSelected(unit);
    return 8;
  }
  if (events & EV_CLEANUP) {
    BuildMenu_RefreshIfSelected(unit);
    return MR_DONE;
  }
  switch (m->state) {
    case 0: {
      const UnitType* t = unit->type;
      // The builder flag alone is not enough: the type must also have something in its build list.
      const bool canBuild = t && (t->flags & kUnitBuilder) && t->canbuildList && t->canbuildCount > 0;
      return Air_CanFly(unit) && canBuild ? TakeOff(unit, m, "Building") : MR_CLEAR_ALL;
    }
    case 1:
      m->param3 = 0;
      Air_GoTo(m, target->position, unit->type->builddistance);
      m->waitMask = kMovementEvents;
      return MR_NEXT_STATE;
    case 2:
      if (events & EV_NO_ROUTE) return 8;
      // Someone else may have finished the unit during the flight.
      if (target->buildFractionLeft == 0.0f) return MR_DONE;
      // The heading to the target as it is, not made relative to the builder's own.
      Mission_StartBuildScript(unit, m, Unit_HeadingTo(&unit->position, &target->position));
      BuildMenu_RefreshIfSelected(unit);
      return MR_NEXT_STATE;
    // There is no state after this one, so a finished build is turned into the end of the order;
    // moving on would reach the default and MR_CLEAR_ALL.
    case 3: return BuildStep(unit, m, target) == MR_NEXT_STATE ? MR_DONE : MR_CONTINUE;
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_VTOL_RepairUnit(Unit* unit, UnitMission* m, uint32_t events) {
  Unit* target = m->target.target;
  if (!target) {
    Cant(unit, "Repairs unsuccessful.");
    return 8;
  }
  if (Mission_LeashRanOut(unit, m)) return MR_DONE;
  // Tested on each call, so a target that leaves the ground in the middle of the repair ends the
  // order.
  if (!OnGround(target)) {
    Cant(unit, "Repairs unsuccessful.");
    return MR_DONE;
  }
  m->position = target->position;
  switch (m->state) {
    case 0:
      if (!Air_CanFly(unit)) return MR_CLEAR_ALL;
      if (!Unit_CanRepairUnit(unit, target)) {
        Cant(unit, "Repair mission failed");
        return 8;
      }
      return TakeOff(unit, m, "Repairing");
    case 1:
      if (TargetGoal* g = Air_GoTo(m, target->position)) g->SetHeight(unit->type->cruisealt);
      m->waitMask = kMovementEvents | EV_TARGET_GONE;
      return MR_NEXT_STATE;
    case 2:
      if (events & EV_NO_ROUTE) return 8;
      // A moving target is not repaired: the order waits 15 ticks and starts over, which sets a
      // new goal at the target's new place.
      if (target->flags & kUnitFlagMoveRateMask) {
        m->SleepFor(15);
        return MR_RESTART;
      }
      // Tested before the step, so a target already at full health moves straight on to the reply.
      if (target->health >= target->type->maxdamage) return MR_NEXT_STATE;
      // The stream goes out on every step, healed or not; no cloak block is set.
      BuildMenu_RepairStep(unit, target, Mission_WorkAmount(unit));
      Mission_NanoStreamTo(unit, target);
      m->SleepFor(1);
      m->waitMask |= EV_TARGET_GONE;
      return MR_CONTINUE;
    case 3: Sound_UnitReply(unit, kReplyRepair, "Unit repaired"); return MR_DONE;
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_VTOL_Reclaim(Unit* unit, UnitMission* m, uint32_t events) {
  // Looked up anew on each call, because the feature may be gone by the time the aircraft arrives
  // or during the work.
  const FeatureAtPoint f = Mission_FindFeature(m);
  if (!f.type) {
    Cant(unit, "Reclamation failed");
    return 8;
  }
  if (!(f.type->flags & kFeatureReclaimable)) return 8;
  switch (m->state) {
    case 0: return Air_CanFly(unit) && Has2(unit, kUnitCanReclamate) ? TakeOff(unit, m, "Reclaiming") : MR_CLEAR_ALL;
    case 1:
      Air_GoTo(m, m->position);
      m->waitMask = kMovementEvents;
      return MR_NEXT_STATE;
    case 2:
      if (events & EV_NO_ROUTE) return 8;
      // The work grows with the feature's worth: 100 energy and 50 metal give 30 + 75 = 105.
      m->param1 = 30 + int32_t((f.type->energy + f.type->metal) / 2);
      Sound_UnitReply(unit, kReplyWorking, nullptr);
      return MR_NEXT_STATE;
    case 3: return Mission_FeatureWorkStep(unit, m, f, 30);
    case 4:
      // The feature is taken only after the work steps have moved the order on to this state.
      Feature_Reclaim(unit, &m->position);
      return MR_DONE;
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_VTOL_ReclaimUnit(Unit* unit, UnitMission* m, uint32_t events) {
  Unit* target = m->target.target;
  if (!target || (events & (EV_TARGET_GONE | EV_TARGET_CLOAKED))) return MR_DONE;
  switch (m->state) {
    case 0:
      if (!Air_CanFly(unit)) return MR_CLEAR_ALL;
      if (!Has2(unit, kUnitCanReclamate)) {
        Cant(unit, "Reclamation failed");
        return MR_CLEAR_ALL;
      }
      if (!Unit_CanReclaimUnit(unit, target)) {
        Cant(unit, "That unit cannot be reclaimed");
        return 8;
      }
      return TakeOff(unit, m, "Reclaiming");
    case 1:
      // Fixed once per approach and then applied as damage at intervals; param2 counts the ticks
      // since the last time.
      m->param1 = Mission_ReclaimUnitAmount(unit, target, 15);
      m->param2 = 0;
      m->position = Air_SnapToFootprint(unit, m->position);
      Air_GoTo(m, target->position);
      m->waitMask |= EV_TARGET_CLOAKED | kMovementEvents | EV_TARGET_GONE;
      Sound_UnitReply(unit, kReplyWorking, nullptr);
      return MR_NEXT_STATE;
    case 2: {
      if (events & EV_NO_ROUTE) return MR_UNREACHABLE;
      m->waitMask |= EV_TARGET_CLOAKED | EV_TARGET_GONE;
      // Within the build distance of its centre: no size of the target is added.
      const int64_t reach = unit->type->builddistance;
      // With a reach of 100, a target 60 and 80 pixels away is still inside, as 10000 is not
      // greater than 10000. One that has moved off, or can no longer be reclaimed, makes the order
      // start over after 30 ticks.
      if (SquaredPixels(unit, target) > reach * reach || !Unit_CanReclaimUnit(unit, target)) {
        m->SleepFor(30);
        return MR_RESTART;
      }
      // param2 grows by 2 on each step of 2 ticks, so it passes 14 at 16: the damage falls every
      // 16 ticks.
      if (m->param2 > 14) {
        Unit_ApplyDamage(unit, target, m->param1, kDamageReclaimed, 0);
        m->param2 = 0;
      }
      Mission_StreamFromUnit(unit, target);
      m->SleepFor(2);
      m->param2 += 2;
      return MR_CONTINUE;
    }
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_VTOL_RepairPatrol(Unit* unit, UnitMission* m, uint32_t events) {
  if (events & (EV_NO_ROUTE | EV_TARGET_GONE)) {
    // The pause keeps a patrol whose point cannot be reached from trying again on every tick.
    m->SleepFor(30);
    return MR_RESTART;
  }
  switch (m->state) {
    case 0:
      if (!Air_CanFly(unit) || !Has2(unit, kUnitCanRepair)) return MR_CLEAR_ALL;
      // A patrol point given as a unit is turned into its position once, at the start.
      if (Unit* point = m->target.target) m->position = point->position;
      Mission_AppendReturnLeg(unit, m);
      return TakeOff(unit, m, "Patrolling");
    case 1: {
      // The end of a leg passes the turn to the next order in the queue, such as the return leg
      // added in state 0.
      if (events & kMovementEvents) return MR_ROTATE;
      if (TargetGoal* g = Air_GoTo(m, m->position)) g->SetHeight(unit->type->cruisealt);
      // Looks for work every 45 ticks on the way, or sooner when a movement event comes.
      m->SleepFor(45);
      m->waitMask |= kMovementEvents;
      // A landing pad comes before any work.
      if (Air_SeekLandingPad(unit, m)) return MR_RESTART;
      const Player& p = *unit->owner;
      // With a storage of 1000, repairs need 200 energy. Below that the patrol goes straight on to
      // reclaiming, which can refill the stores.
      if (p.energy >= kLowShare * p.energyStorage)
        if (int32_t r = RepairAround(unit, m)) return r;
      // Any feature close by whose value is wanted or still fits, however full the stores.
      return Mission_ReclaimWhenLow(unit, m, kPatrolReclaimRadius, "VTOL_RECLAIM") ? MR_SLEEP : MR_CONTINUE;
    }
    default: return MR_CLEAR_ALL;
  }
}
