/*
 * Runs the orders that take apart, raise or seize things: reclaiming a feature, reclaiming a unit,
 * resurrecting a wreck and capturing a unit. Each is a state machine that is called again and
 * again; m->state picks the step and the returned code says how the mission goes on. They share
 * one course: check the builder's ability, move next to the target, start the build script, wait
 * for the stance, work in short steps and apply the result. param1 and param2 carry the progress
 * between calls, with a different meaning in each mission.
 */
#include "orders/reclaimmissions.h"

#include <algorithm>
#include <cstring>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "graphics/particles.h"
#include "net/messages.h"
#include "orders/buildmissions.h"
#include "orders/genericmissions.h"
#include "orders/missions.h"
#include "orders/orderchoice.h"
#include "orders/orderflags.h"
#include "session/campaign.h"
#include "ui/buildmenu.h"
#include "world/features.h"
#include "world/map.h"
#include "world/model.h"
#include "world/unitdamage.h"
#include "world/unitdeath.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unittypes.h"

namespace {

// The builder's cloak stays blocked this long after each step of its work.
constexpr int32_t kReclaimCloakBlock = 300;
// The longer block, for work on a unit: reclaiming or capturing it.
constexpr int32_t kUnitWorkCloakBlock = 900;

// False for a unit without a type, so callers need not test for one.
bool Can(const Unit* unit, uint32_t flag2) { return unit->type && (unit->type->flags2 & flag2); }
void Cant(const Unit* unit, const char* text) { Sound_UnitReply(unit, kReplyCant, text); }

}  // namespace

// Looks the feature up afresh from the mission's position. The missions call it on each run, which
// is how they notice that the feature has gone; type is then null and the cell fields are not set
// here.
FeatureAtPoint Mission_FindFeature(const UnitMission* m) {
  FeatureAtPoint f;
  const int index = Feature_GetAtPosition(&m->position, &f.origin, f.footprint);
  f.type = index == kFeatureNone ? nullptr : Feature_GetType(index);
  if (!f.type) return f;
  const MapState& map = g_gameState->map;
  // The cell's index in the row-by-row map gives its coordinates: on a map 100 cells wide, 1234 is
  // x 34, z 12.
  const ptrdiff_t cell = f.origin - map.cells;
  f.cellX = int32_t(cell % map.widthCells);
  f.cellZ = int32_t(cell / map.widthCells);
  return f;
}

namespace {

void GoToFeature(UnitMission* m, const FeatureAtPoint& f) {
  m->SetRectBorderGoal(Mission_PackCells(f.cellX, f.cellZ), Mission_PackCells(f.footprint[0], f.footprint[1]));
  // Replaces the whole mask, whereas GoToUnit leaves the mask to its callers, who also wait for
  // events of the target.
  m->waitMask = EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED;
}

void GoToUnit(UnitMission* m, const Unit* target) {
  m->SetRectBorderGoal(Mission_PackCells(target->plotX, target->plotZ),
                       Mission_PackCells(target->footprintX, target->footprintZ));
}

// The footprint's centre, at a random height within the feature above the ground there.
Vec3i PointOnFeature(const FeatureAtPoint& f) {
  // Doubling the cell keeps the half cell of an odd footprint: cell 10 with a footprint of 3 gives
  // 23 * 8 = 184 pixels, then shifted to 16.16.
  Vec3i p = {(2 * f.cellX + f.footprint[0]) * 8 << 16, 0, (2 * f.cellZ + f.footprint[1]) * 8 << 16};
  // x and z must be set by now, as the ground height is read at this point.
  p.y = (Map_GetGroundHeight(&p) + Math_Random(f.type->height)) << 16;
  return p;
}

// The feature's box: from its origin corner at ground height over its footprint and height.
void FeatureBox(const FeatureAtPoint& f, Vec3i* boxMin, Vec3i* boxMax) {
  *boxMin = {f.cellX * 16 << 16, 0, f.cellZ * 16 << 16};
  boxMin->y = Map_GetGroundHeight(boxMin) << 16;
  *boxMax = {boxMin->x + (f.footprint[0] * 16 << 16), boxMin->y + (int32_t(f.type->height) << 16),
             boxMin->z + (f.footprint[1] * 16 << 16)};
}

}  // namespace

// The nano particles run from the feature's box to the builder's nano piece; StreamToFeature sends
// them the other way, for resurrection.
void Mission_StreamFromFeature(const Unit* unit, const FeatureAtPoint& f) {
  Vec3i lo, hi;
  FeatureBox(f, &lo, &hi);
  const Vec3i nano = Piece_GetNanoPosition(unit);
  Particle_AddNanoStreamReverse(&lo, &hi, &nano, kNanoLayer);
}

void Mission_StreamFromUnit(const Unit* unit, const Unit* target) {
  Vec3i lo, hi;
  Mission_UnitBox(target, &lo, &hi);
  const Vec3i nano = Piece_GetNanoPosition(unit);
  Particle_AddNanoStreamReverse(&lo, &hi, &nano, kNanoLayer);
}

namespace {

void StreamToFeature(const Unit* unit, const FeatureAtPoint& f) {
  Vec3i lo, hi;
  FeatureBox(f, &lo, &hi);
  const Vec3i nano = Piece_GetNanoPosition(unit);
  Particle_AddNanoStream(&nano, &lo, &hi, kNanoLayer);
}

// Squared whole-pixel distance of two units on the ground plane.
int64_t SquaredDistance(const Unit* a, const Unit* b) {
  // The fraction is dropped first and the squares are taken in 64 bits, so that units far apart
  // cannot overflow them.
  const int64_t dx = (a->position.x >> 16) - (b->position.x >> 16), dz = (a->position.z >> 16) - (b->position.z >> 16);
  return dx * dx + dz * dz;
}

bool Moving(const Unit* unit) { return unit->motion && (unit->flags & kUnitFlagMoveRateMask); }

// The other machines drop the wreck a resurrection used up.
void SendWreckRemoved(const Unit* unit, int32_t cellX, int32_t cellZ) {
  if (Campaign_GetGameType() != kGameTypeMultiplayer || !unit->owner) return;
  // The cell coordinates are sent low byte first, 16 bits each.
  const uint8_t m[kFeatureMessageSize] = {kMsgFeature, kFeatureMsgReclaimed, uint8_t(cellX), uint8_t(cellX >> 8),
                                          uint8_t(cellZ), uint8_t(cellZ >> 8)};
  Net_SendToAll(unit->owner->dpid, m, kFeatureMessageSize);
}

// Raises the wreck as the mission's unit type for the builder's owner; the mission's result.
int32_t RaiseWreck(Unit* unit, UnitMission* m, const FeatureAtPoint& f) {
  const UnitTypeTable& types = g_gameState->unitTypes;
  // Only a damaged save holds a type index the wreck lookup never gave.
  if (m->param1 <= 0 || m->param1 >= types.count) return 8;
  Unit* made = Mission_CreateAtSite(unit, m);
  // Nothing has been changed yet, so the mission stays in this state with the wreck still in
  // place.
  if (!made) return MR_CONTINUE;
  // A wreck with a feature slot has angles of its own; the raised unit takes them over so that it
  // lies as the wreck did. They have to be read before Feature_Remove.
  if (f.origin->flags & kCellFlagAnimSlot) {
    const FeatureSlot& slot = g_gameState->features.slots[PlotCell_GetOriginWord(f.origin)];
    std::copy(slot.angles, slot.angles + 3, made->angles);
  }
  Feature_Remove(f.origin, 0);
  SendWreckRemoved(unit, f.cellX, f.cellZ);
  // The unit counts as fully built but has a single point of health; the last state of
  // Mission_Resurrect follows up with a repair.
  made->buildFractionLeft = 0.0f;
  made->health = 1;
  BuildMenu_RefreshIfSelected(unit);
  return MR_NEXT_STATE;
}

}  // namespace

// The ticks a capture takes, from cost, health and kills. Energy 2000 and metal 280 give 30 + 60 +
// 150 = 240. Full health keeps that and half health makes it 180. At full health, 25 kills raise
// it by half, to 360. The limit of 1800 applies to the cost part only, so a veteran can take
// longer.
int32_t Mission_CaptureTicks(const Unit* target) {
  const UnitType& t = *target->type;
  constexpr double kEnergyFactor = 30 * 0.0005, kMetalFactor = 30 * (1.0 / 140);
  const double base = kEnergyFactor * t.buildcostenergy + kMetalFactor * t.buildcostmetal + 150;
  int64_t ticks = int64_t(std::clamp(base, 0.0, 1800.0));
  // At least 1, as it is a divisor below.
  const int64_t max = std::max<int32_t>(t.maxdamage, 1);
  ticks = ticks * (target->health + max) / (2 * max);
  ticks = ticks * (target->kills / 5 + 10) * 10 / 100;
  return int32_t(ticks);
}

// The wreck's name up to the first underscore is the unit's name: tank_dead gives tank. A result
// of 0 is taken by Mission_Resurrect as no such unit.
uint32_t Mission_ResurrectType(const char* featureName) {
  char name[64];
  std::strncpy(name, featureName, sizeof name - 1);
  // strncpy writes no terminator when the name fills the buffer.
  name[sizeof name - 1] = '\0';
  if (char* cut = std::strchr(name, '_')) *cut = '\0';
  return UnitType_FindByName(name);
}

// The ticks to raise a unit of this type: with a build time of 10000 and a worker time of 300, the
// rate is 10 and the result 3000 / 10 = 300. The clamp keeps the conversion to int32_t in range.
int32_t Mission_ResurrectTicks(const Unit* builder, uint32_t unitType) {
  const UnitType& t = g_gameState->unitTypes.types[unitType];
  // A builder slower than 30 would divide by 0: it works as one of 30.
  const int32_t rate = std::max(builder->type->workertime / 30, 1);
  return int32_t(std::clamp(double(t.buildtime) * 0.3 / rate, 0.0, double(INT32_MAX)));
}

// One step of work on a feature, with the ticks left in param1. Taking off 2 and sleeping for 2
// keeps the count in step with game time.
int32_t Mission_FeatureWorkStep(Unit* unit, UnitMission* m, const FeatureAtPoint& f, int32_t streamsAbove) {
  m->SleepFor(2);
  m->param1 -= 2;
  if (m->param1 <= 0) return MR_NEXT_STATE;
  Mission_BlockCloak(unit, kReclaimCloakBlock);
  // No new streams start in the last streamsAbove ticks, so the effect thins out before the work
  // ends.
  if (m->param1 > streamsAbove) {
    Mission_StreamFromFeature(unit, f);
    Mission_StreamFromFeature(unit, f);
  }
  return MR_CONTINUE;
}

// Since the feature is looked up on each call, one that disappears at any stage ends the mission
// with the failure reply.
int32_t Mission_Reclaim(Unit* unit, UnitMission* m, uint32_t events) {
  const FeatureAtPoint f = Mission_FindFeature(m);
  if (!f.type) {
    Cant(unit, "Reclamation failed");
    return 8;
  }
  if (!(f.type->flags & kFeatureReclaimable)) return 8;
  switch (m->state) {
    case 0:
      if (!unit->motion || !Can(unit, kUnitCanReclamate)) return MR_CLEAR_ALL;
      GoToFeature(m, f);
      return MR_NEXT_STATE;
    case 1:
      if (events & EV_NO_ROUTE) return 8;
      // The work lasts 15 ticks plus half the feature's worth: energy 100 and metal 50 give 90. A
      // worthless feature gets 15, which shows no stream at all.
      m->param1 = 15 + int32_t((f.type->energy + f.type->metal) / 2);
      // From here on the position is a point on the feature itself, which the builder turns to and
      // which the later lookups use.
      m->position = PointOnFeature(f);
      Mission_StartBuildScript(unit, m, Mission_HeadingFromUnit(unit, m->position));
      return MR_NEXT_STATE;
    case 2: return Mission_WaitBuildStance(unit, m, 0);
    case 3:
      // The reply once, as the work starts.
      Sound_UnitReply(unit, kReplyWorking, nullptr);
      // The state is set by hand because the first work step follows in this same call and returns
      // MR_CONTINUE.
      m->state = 4;
      [[fallthrough]];
    case 4: return Mission_FeatureWorkStep(unit, m, f, 15);
    case 5:
      Feature_Reclaim(unit, &m->position);
      return MR_DONE;
    default: return MR_CLEAR_ALL;
  }
}

// Takes a unit apart by dealing it damage at intervals. A target that is gone or cloaked ends the
// mission quietly, without a failure reply.
int32_t Mission_ReclaimUnit(Unit* unit, UnitMission* m, uint32_t events) {
  Unit* target = m->target.target;
  if (!target || (events & (EV_TARGET_GONE | EV_TARGET_CLOAKED))) return MR_DONE;
  switch (m->state) {
    case 0:
      if (!unit->motion || !Can(unit, kUnitCanReclamate)) {
        Cant(unit, "Reclamation failed");
        return MR_CLEAR_ALL;
      }
      if (!Unit_CanReclaimUnit(unit, target)) {
        Cant(unit, "That unit cannot be reclaimed");
        Cant(unit, "Reclamation failed");
        return 8;
      }
      m->Acknowledge("Reclaiming");
      Unit_DisableAutoTarget(unit, kAllWeaponSlots);
      return MR_NEXT_STATE;
    case 1:
      if (events & EV_ARRIVED) return MR_NEXT_STATE;
      // Until arrival this state runs again at least every 15 ticks and sets the goal anew, so the
      // builder keeps after a target that moves.
      GoToUnit(m, target);
      m->waitMask |= EV_TARGET_CLOAKED | EV_GOAL_REPLACED | EV_NO_ROUTE | EV_ARRIVED | EV_TARGET_GONE;
      m->SleepFor(15);
      // The damage of one blow, worked out ahead for state 5; param2 is the time since the last
      // blow.
      m->param1 = Mission_ReclaimUnitAmount(unit, target, 15);
      m->param2 = 0;
      return MR_CONTINUE;
    case 2:
      if (events & EV_NO_ROUTE) return MR_UNREACHABLE;
      Mission_StartBuildScript(unit, m, Mission_HeadingFromUnit(unit, target->position));
      return MR_NEXT_STATE;
    case 3: return Mission_WaitBuildStance(unit, m, EV_TARGET_CLOAKED | EV_TARGET_GONE);
    case 4: Sound_UnitReply(unit, kReplyWorking, nullptr); return MR_NEXT_STATE;
    case 5: {
      // The build distance is extended by the target's own size. Comparing squares avoids a root:
      // a reach of 120 is tested as 14400.
      const int64_t reach = int64_t(unit->type->builddistance) + (target->type->box.reach >> 16);
      if (reach * reach < SquaredDistance(unit, target) || !Unit_CanReclaimUnit(unit, target)) {
        // The target moved off or may no longer be reclaimed: the build script is stopped and the
        // mission starts over after a pause.
        m->SleepFor(15);
        Mission_StopBuildScript(unit, m);
        return MR_RESTART;
      }
      // param2 grows by 2 a step, so it first passes 14 at 16: eight steps of streams, then a blow
      // at the start of the ninth.
      if (m->param2 > 14) {
        Unit_ApplyDamage(unit, target, m->param1, kDamageReclaimed, 0);
        m->param2 = 0;
      }
      Mission_BlockCloak(unit, kUnitWorkCloakBlock);
      Mission_StreamFromUnit(unit, target);
      m->SleepFor(2);
      m->param2 += 2;
      return MR_CONTINUE;
    }
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_Resurrect(Unit* unit, UnitMission* m, uint32_t events) {
  FeatureAtPoint f;
  // State 5 removes the wreck, so the later state must not look for it; the lookup would report a
  // failure after a success.
  if (m->state <= 5) {
    f = Mission_FindFeature(m);
    if (!f.type) {
      Cant(unit, "Resurrection failed");
      return 8;
    }
    if (!(f.type->flags & kFeatureReclaimable)) return 8;
  }
  switch (m->state) {
    case 0:
      if (!unit->motion || !Can(unit, kUnitCanResurrect)) return MR_CLEAR_ALL;
      GoToFeature(m, f);
      return MR_NEXT_STATE;
    case 1:
      if (events & EV_NO_ROUTE) return 8;
      m->position = PointOnFeature(f);
      Mission_StartBuildScript(unit, m, Mission_HeadingFromUnit(unit, m->position));
      return MR_NEXT_STATE;
    case 2: return Mission_WaitBuildStance(unit, m, 0);
    case 3: {
      const uint32_t type = Mission_ResurrectType(f.type->name);
      if (!type) {
        Cant(unit, "Ressurection failed");  // spelled so in the voice captions
        return 8;
      }
      // param1 holds the type for RaiseWreck and param2 the ticks left to work.
      m->param1 = int32_t(type);
      m->param2 = Mission_ResurrectTicks(unit, type);
      Sound_UnitReply(unit, kReplyWorking, nullptr);
      return MR_NEXT_STATE;
    }
    case 4:
      // Tested before it is lowered: a count of 300 gives 300 working runs of one tick each, and
      // the next run moves on.
      if (m->param2-- == 0) return MR_NEXT_STATE;
      StreamToFeature(unit, f);
      Mission_BlockCloak(unit, kReclaimCloakBlock);
      m->SleepFor(1);
      return MR_CONTINUE;
    case 5: return RaiseWreck(unit, m, f);
    case 6: {
      Sound_UnitReply(unit, kReplyComplete, "Resurrection complete");
      Unit* raised = m->target.target;
      // The raised unit has hardly any health, so a repair of it is put at the front of the
      // builder's missions. A chosen type of 0 means that no repair is possible and nothing is
      // added.
      if (uint8_t repair = Order_ChooseMissionType(kActionRepair, unit, raised, nullptr))
        Mission_PushFront(unit, new UnitMission(repair, raised, nullptr, 0, 0, 0));
      return MR_DONE;
    }
    default: return MR_CLEAR_ALL;
  }
}

// Works on a unit for a time set by Mission_CaptureTicks and then changes its owner. param1 counts
// the ticks worked, param2 is the number needed.
int32_t Mission_Capture(Unit* unit, UnitMission* m, uint32_t events) {
  Unit* target = m->target.target;
  if (!target || (events & (EV_TARGET_GONE | EV_TARGET_CLOAKED))) {
    Cant(unit, "Capture failed");
    return 8;
  }
  switch (m->state) {
    case 0:
      if (!unit->motion || !Can(unit, kUnitCanCapture)) return MR_CLEAR_ALL;
      // Units able to capture are themselves immune to it.
      if (Can(target, kUnitCanCapture)) {
        Cant(unit, "That unit cannot be captured");
        return 8;
      }
      // Only a finished unit can be captured; any part left to build rules it out.
      if (target->buildFractionLeft != 0.0f) {
        Cant(unit, "That unit is a cloud of vapor and cannot be captured");
        return 8;
      }
      m->Acknowledge("Capturing");
      // Fixed here, so damage or kills during the work do not alter the time until this state runs
      // again.
      m->param2 = Mission_CaptureTicks(target);
      Unit_DisableAutoTarget(unit, kAllWeaponSlots);
      GoToUnit(m, target);
      m->waitMask = EV_TARGET_CLOAKED | EV_GOAL_REPLACED | EV_NO_ROUTE | EV_ARRIVED | EV_TARGET_GONE;
      return MR_NEXT_STATE;
    case 1:
      if (events & EV_NO_ROUTE) return 8;
      // The target may have moved while the builder was on its way, so the reach is tested before
      // the script starts.
      if (!Mission_InBuildReach(unit, target->position, target->footprintX, target->footprintZ)) return MR_RESTART;
      Mission_StartBuildScript(unit, m, Mission_HeadingFromUnit(unit, target->position));
      return MR_NEXT_STATE;
    case 2: return Mission_WaitBuildStance(unit, m, EV_TARGET_CLOAKED | EV_TARGET_GONE);
    case 3: Sound_UnitReply(unit, kReplyWorking, nullptr); return MR_NEXT_STATE;
    case 4:
      // A target on the move cannot be worked on: the script stops and the mission starts over
      // after 30 ticks.
      if (Moving(target)) {
        Mission_StopBuildScript(unit, m);
        m->SleepFor(30);
        return MR_RESTART;
      }
      // The count rises by 2 a step with a sleep of 2, so it matches game time; an odd limit is
      // passed by one.
      if (m->param1 >= m->param2) return MR_NEXT_STATE;
      Mission_StreamFromUnit(unit, target);
      Mission_BlockCloak(unit, kUnitWorkCloakBlock);
      m->param1 += 2;
      m->SleepFor(2);
      return MR_CONTINUE;
    case 5:
      Unit_ChangeOwner(target, unit->owner, nullptr);
      Sound_UnitReply(unit, kReplyCapture, nullptr);
      return MR_DONE;
    default: return MR_CLEAR_ALL;
  }
}
