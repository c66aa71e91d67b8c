/*
 * Runs the work orders of ground builders as small state machines. The mission executor calls a
 * handler with the events that woke it; the handler does the step m->state stands for, sets what
 * to wait for next and returns a code that moves the state on or ends the order. Building, helping
 * and repairing share most of one path: get into reach, turn off the weapons' automatic targeting,
 * start the build script, wait for the stance bit, then do one work step a tick until the target
 * is whole. The target may vanish between two calls, so each call fetches it anew and tests it
 * before use. The repair patrol looks round at intervals and leaves the work to other orders.
 */
#include "orders/buildmissions.h"

#include <cmath>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "graphics/particles.h"
#include "orders/genericmissions.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/orderchoice.h"
#include "orders/orderflags.h"
#include "ui/buildmenu.h"
#include "world/construction.h"
#include "world/features.h"
#include "world/model.h"
#include "world/player.h"
#include "world/unitdamage.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unittypes.h"
#include "world/unitupdate.h"

namespace {

// Both blocks count from the latest work step. A builder renews its block every tick it works, so
// it runs out this many ticks after the last step.
constexpr int32_t kBuildCloakBlock = 300;
constexpr int32_t kRepairCloakBlock = 150;
// What a construction step waits for besides its tick: the new unit's end and the clean-up.
constexpr uint32_t kBuildWaits = EV_CLEANUP | EV_TARGET_GONE;
// A repair patrol works while a resource is at least this share of its storage.
constexpr float kLowShare = 0.2f;

bool IsBuilder(const Unit* unit) { return unit->type && (unit->type->flags & kUnitBuilder); }
void Cant(const Unit* unit, const char* text) { Sound_UnitReply(unit, kReplyCant, text); }
bool Moving(const Unit* unit) { return unit->flags & kUnitFlagMoveRateMask; }
bool OnGround(const Unit* unit) { return (unit->flags & kUnitLayerMask) == kUnitLayerGround; }

// 8 x the footprint's diagonal in cells, truncated.
int64_t FootprintReach(int w, int h) { return int64_t(8.0 * std::sqrt(double(w) * w + double(h) * h)); }

// One construction step on the target, with its stream and the cloak block; true when the target
// is finished.
bool BuildStep(Unit* unit, Unit* target, UnitMission* m) {
  if (BuildMenu_BuildStep(unit, target, Mission_WorkAmount(unit))) Mission_NanoStreamTo(unit, target);
  Mission_BlockCloak(unit, kBuildCloakBlock);
  // Tested after the step, so a target that this step finished is reported in the same call. One
  // that another builder finished since the last tick is caught here too.
  if (target->buildFractionLeft == 0.0f) return true;
  m->SleepFor(1);
  // Added to the mask, not assigned, so that the one-tick sleep stays in it.
  m->waitMask |= kBuildWaits;
  return false;
}

// One repair step on the target, with its stream.
int32_t RepairStep(Unit* unit, Unit* target, UnitMission* m) {
  // The step never reports the end itself: the caller compares the health with maxdamage at its
  // next call, one tick later.
  Mission_BlockCloak(unit, kRepairCloakBlock);
  if (BuildMenu_RepairStep(unit, target, Mission_WorkAmount(unit))) Mission_NanoStreamTo(unit, target);
  m->SleepFor(1);
  m->waitMask |= EV_TARGET_GONE;
  return MR_CONTINUE;
}

void GoToUnit(UnitMission* m, const Unit* target) {
  // The goal is the border of the rectangle the target covers, given in cells, so the builder
  // stops beside the unit and not on it.
  m->SetRectBorderGoal(Mission_PackCells(target->plotX, target->plotZ),
                       Mission_PackCells(target->footprintX, target->footprintZ));
}

// The site's second look: a blocked site is waited for (the first time said), at most 11 times.
int32_t BuildAtSite(Unit* unit, UnitMission* m, const UnitType* type, uint32_t events) {
  const int w = type->footprintx, h = type->footprintz;
  // A failed route ends the order only while the site is still out of reach. A builder that got
  // stuck close enough starts building from where it stands.
  if ((events & EV_NO_ROUTE) && !Mission_InBuildReach(unit, m->position, w, h)) {
    Cant(unit, "I can't reach the construction site");
    // The executor treats code 8 like MR_DONE: this mission is removed and the next one in the
    // queue gets its turn.
    return 8;
  }
  if (!Mission_SiteFree(type, m->position)) return Mission_WaitForSite(unit, m);
  // When no unit could be created the state stays, and the 300-tick sleep set by
  // Mission_CreateAtSite paces the next attempt, which looks at the site afresh.
  return Mission_StartConstruction(unit, m, type) ? MR_NEXT_STATE : MR_CONTINUE;
}

}  // namespace

const UnitType* Mission_BuildType(const UnitMission* m) {
  const UnitTypeTable& t = g_gameState->unitTypes;
  // Index 0 counts as no type, like a negative index or one past the table.
  return m->param1 > 0 && m->param1 < t.count ? &t.types[m->param1] : nullptr;
}

bool Mission_SiteFree(const UnitType* type, const Vec3i& site) {
  const int w = type->footprintx, h = type->footprintz;
  // Exact for a point already snapped to a footprint's centre. With w = 3 and cell 10 the centre
  // is 10 * 16 + 24 = 184, and (184 - 24) >> 4 gives 10 again. An unsnapped point would need the
  // half-cell rounding of Mission_SnapBuildSite.
  const int32_t cellX = ((site.x >> 16) - w * 8) >> 4, cellZ = ((site.z >> 16) - h * 8) >> 4;
  return Map_CanPlaceUnit(type, 0, int16_t(cellX), int16_t(cellZ), 1);
}

int32_t Mission_WaitForSite(Unit* unit, UnitMission* m) {
  if (m->param3 == 0) Cant(unit, "Waiting for target area to clear");
  // param3 counts the waits already made. Values 0 to 10 each allow one more of 30 ticks, so a
  // site that stays blocked is given up after 11 waits, 330 ticks after the first look.
  if (m->param3 > 10) {
    Cant(unit, "Target area was blocked");
    return 8;
  }
  ++m->param3;
  m->SleepFor(30);
  return MR_CONTINUE;
}

// Expects a site just found free. On false nothing has been started, but the mission already
// sleeps, so the caller can return MR_CONTINUE without spinning.
bool Mission_StartConstruction(Unit* unit, UnitMission* m, const UnitType* type) {
  Unit_DisableAutoTarget(unit, kAllWeaponSlots);
  Map_AlignBuildPosition(type, &m->position);
  Unit* made = Mission_CreateAtSite(unit, m);
  if (!made) return false;
  Sound_UnitReply(unit, kReplyBuild, "Starting construction");
  BuildMenu_RefreshIfSelected(unit);
  // The new unit gets its own order with the builder as target. Through it the unit decays when
  // work stops and takes over the builder's standing orders once finished.
  Mission_Give(Mission_FindType("GetBuilt"), 1, made, unit, nullptr, 0, 0);
  Mission_StartBuildScript(unit, m, Mission_HeadingFromUnit(unit, made->position));
  return true;
}

// Pushes a reclaim order in front of the mission and returns true, or returns false with nothing
// changed when no find is worth taking.
bool Mission_ReclaimWhenLow(Unit* unit, UnitMission* m, int32_t radius, const char* order) {
  const Player& p = *unit->owner;
  Vec3i energyAt, metalAt;
  float energy = 0, metal = 0;
  Feature_FindReclaimable(&unit->position, radius, &energyAt, &energy, &metalAt, &metal);
  const Vec3i* chosen = nullptr;
  // A low resource comes first, metal before energy, even if part of the find would overflow the
  // storage. Otherwise the whole find must fit: with 900 of 1000 metal stored, a find of 150 is
  // passed over and one of 100 is taken.
  if (metal != 0 && p.metal < kLowShare * p.metalStorage) chosen = &metalAt;
  else if (energy != 0 && p.energy < kLowShare * p.energyStorage) chosen = &energyAt;
  else if (metal != 0 && p.metal + metal <= p.metalStorage) chosen = &metalAt;
  else if (energy != 0 && p.energy + energy <= p.energyStorage) chosen = &energyAt;
  if (!chosen) return false;
  // The patrol gives up its own goal and waits, because the order pushed in front of it now moves
  // the unit. The executor runs the head of the queue, so the patrol resumes when that order has
  // gone.
  m->SetGoal(nullptr);
  Mission_PushFront(unit, new UnitMission(Mission_FindType(order), nullptr, chosen, 0, 0, 0));
  m->waitMask = 0;
  return true;
}

namespace {

// The repair patrol's look round at its point; the mission's result.
int32_t PatrolLook(Unit* unit, UnitMission* m) {
  const Player& p = *unit->owner;
  // Repairing is considered only while energy is not low. Below a fifth of the storage the patrol
  // goes straight to looking for something to reclaim.
  if (p.energy >= kLowShare * p.energyStorage) {
    RepairCandidateCollector collector(&p, unit);
    // This radius is in 16.16, hence the shift, while the reclaim search below gets the same sight
    // distance in whole pixels.
    Map_ForEachUnitInRadius(&unit->position, int32_t(unit->type->sightdistance) << 16, &collector);
    if (!collector.units.empty()) {
      // A single candidate is drawn per look. If the order choice refuses it, the others are not
      // tried and the look goes on to the resources.
      Unit* pick = collector.units[size_t(Math_Random(uint32_t(collector.units.size())))];
      if (pick->ownerNumber < kPlayerRecords && p.alliances[pick->ownerNumber] &&
          Order_ChooseMissionType(kActionRepair, unit, pick, nullptr))
        return Mission_EngageRepair(unit, pick) ? MR_ROTATE : MR_SLEEP;
    }
  }
  if (p.energy >= kLowShare * p.energyStorage && p.metal >= kLowShare * p.metalStorage) return MR_CONTINUE;
  return Mission_ReclaimWhenLow(unit, m, unit->type->sightdistance, "RECLAIM") ? MR_SLEEP : MR_CONTINUE;
}

}  // namespace

Unit* Mission_CreateAtSite(Unit* unit, UnitMission* m) {
  Unit* made = Unit_Create(unit->ownerNumber, uint16_t(m->param1), m->position.x, m->position.y, m->position.z, 0,
                           kUnitLayerGround, 0);
  if (!made) {
    Cant(unit, "Unable to create any more units");
    // Without this sleep a caller that returns MR_CONTINUE would be called again in the same tick,
    // up to the executor's cap.
    m->SleepFor(300);
    return nullptr;
  }
  m->target.Set(made);
  return made;
}

bool Mission_InBuildReach(const Unit* builder, const Vec3i& at, int footprintX, int footprintZ) {
  // Subtracted in 64 bits, since two 16.16 coordinates far apart can differ by more than 32 bits
  // hold.
  const double dx = double(builder->position.x - int64_t(at.x)) / 65536.0;
  const double dz = double(builder->position.z - int64_t(at.z)) / 65536.0;
  const int64_t d = int64_t(std::sqrt(dx * dx + dz * dz));
  // For a 2 x 2 builder and a 4 x 4 target the diagonals give 22 and 45, so with a builddistance
  // of 60 the centres may be up to 127 whole pixels apart.
  return d - FootprintReach(builder->footprintX, builder->footprintZ) - FootprintReach(footprintX, footprintZ) <=
         builder->type->builddistance;
}

void Mission_SnapBuildSite(Vec3i* site, int w, int h, int32_t* cellX, int32_t* cellZ) {
  // Rounded down, also left of and above the map: an odd footprint's centre falls on a cell's
  // centre, an even one's on a cell corner.
  *cellX = ((site->x >> 16) - w * 8 + 8) >> 4;
  *cellZ = ((site->z >> 16) - h * 8 + 8) >> 4;
  // For x = 100 a width of 3 gives cell (100 - 24 + 8) >> 4 = 5 and the centre 80 + 24 = 104. A
  // width of 2 gives cell 5 as well, but the centre 80 + 16 = 96.
  site->x = (*cellX * 16 + w * 8) << 16;
  site->z = (*cellZ * 16 + h * 8) << 16;
}

void Mission_BlockCloak(Unit* unit, int32_t ticks) {
  // Added as unsigned numbers so that a wrap of the clock is defined. The latest call sets the
  // end, whatever an earlier one left there.
  unit->cloakBlockTime = int32_t(uint32_t(g_gameState->clock.gameTime) + uint32_t(ticks));
}

float Mission_WorkAmount(const Unit* builder) { return float(builder->type->workertime / 30); }

uint16_t Mission_HeadingFromUnit(const Unit* unit, const Vec3i& at) {
  // The cast to 16 bits wraps the difference into range: a heading of 1000 seen from 65000 becomes
  // 1536, not -64000.
  return uint16_t(Unit_HeadingTo(&unit->position, &at) - unit->angles[1]);
}

void Mission_UnitBox(const Unit* unit, Vec3i* boxMin, Vec3i* boxMax) {
  // The box is the type's own, moved to the unit's position but not turned with its heading.
  const UnitTypeBox& b = unit->type->box;
  const Vec3i& p = unit->position;
  *boxMin = {p.x + b.minX, p.y + b.minY, p.z + b.minZ};
  *boxMax = {p.x + b.maxX, p.y + b.maxY, p.z + b.maxZ};
}

void Mission_NanoStreamTo(const Unit* builder, const Unit* target) {
  Vec3i lo, hi;
  Mission_UnitBox(target, &lo, &hi);
  const Vec3i nano = Piece_GetNanoPosition(builder);
  Particle_AddNanoStream(&nano, &lo, &hi, kNanoLayer);
}

void RepairCandidateCollector::Visit(Unit* unit) {
  // The owner number is checked before it indexes the alliances, so a unit without a player record
  // is skipped.
  if (unit == repairer_ || unit->ownerNumber >= kPlayerRecords || !player_->alliances[unit->ownerNumber]) return;
  if (!OnGround(unit)) return;
  // An unfinished unit stays a candidate even at full health.
  if (unit->health >= unit->type->maxdamage && unit->buildFractionLeft == 0.0f) return;
  if (unit->attackerPlayer == repairer_->ownerNumber && unit->damageKind == kDamageReclaimed) return;
  units.push_back(unit);
}

int32_t Mission_MobileBuild(Unit* unit, UnitMission* m, uint32_t events) {
  // Tested before the type and the state, because the new unit can be lost while the builder waits
  // for its stance as well as during the work.
  if (events & EV_TARGET_GONE) {
    Cant(unit, "Construction terminated");
    BuildMenu_RefreshIfSelected(unit);
    return 8;
  }
  if (events & EV_CLEANUP) {
    BuildMenu_RefreshIfSelected(unit);
    return MR_DONE;
  }
  const UnitType* type = Mission_BuildType(m);
  if (!type) {
    Cant(unit, nullptr);
    return 8;
  }
  switch (m->state) {
    case 0: {
      int32_t cellX, cellZ;
      Mission_SnapBuildSite(&m->position, type->footprintx, type->footprintz, &cellX, &cellZ);
      // param3 becomes the counter of waits for a blocked site, so whatever the order carried
      // there is dropped.
      m->param3 = 0;
      m->SetRectBorderGoal(Mission_PackCells(cellX, cellZ), Mission_PackCells(type->footprintx, type->footprintz));
      m->waitMask = EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED;
      return MR_NEXT_STATE;
    }
    case 1: return BuildAtSite(unit, m, type, events);
    case 2: return Mission_WaitBuildStance(unit, m, kBuildWaits);
    case 3: {
      Unit* target = m->target.target;
      if (!target) {  // the new unit went while no event could say so (a loaded game)
        Cant(unit, "Construction terminated");
        return 8;
      }
      return BuildStep(unit, target, m) ? MR_NEXT_STATE : MR_CONTINUE;
    }
    case 4: Sound_UnitReply(unit, kReplyComplete, "Building complete"); return MR_DONE;
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_HelpBuild(Unit* unit, UnitMission* m, uint32_t events) {
  if (events & EV_CLEANUP) {
    BuildMenu_RefreshIfSelected(unit);
    return MR_DONE;
  }
  Unit* target = m->target.target;
  if (!target) {
    Cant(unit, "Construction terminated");
    return 8;
  }
  switch (m->state) {
    case 0: {
      if (!unit->motion || !IsBuilder(unit)) return MR_CLEAR_ALL;
      // The term is w squared plus twice h, not the diagonal.
      const int32_t w = target->type->footprintx, h = target->type->footprintz;
      // For a 4 x 4 target this is 16 * sqrt(16 + 8) = 78, halved to 39. The ring then lies
      // between 39 and builddistance + 39 pixels from the target's position.
      const int32_t c = int32_t(16.0 * std::sqrt(double(w * w + 2 * h))) / 2;
      m->SetRingGoal(target->position, unit->type->builddistance + c, c);
      m->waitMask = EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED | EV_TARGET_GONE;
      return MR_NEXT_STATE;
    }
    case 1:
      if (events & EV_NO_ROUTE) {
        Cant(unit, "I can't get there");
        return 8;
      }
      // Others may have finished the unit while this builder was on its way. The order then ends
      // without a word and without starting the script.
      if (target->buildFractionLeft == 0.0f) return MR_DONE;
      Unit_DisableAutoTarget(unit, kAllWeaponSlots);
      Mission_StartBuildScript(unit, m, Mission_HeadingFromUnit(unit, target->position));
      BuildMenu_RefreshIfSelected(unit);
      return MR_NEXT_STATE;
    case 2: return Mission_WaitBuildStance(unit, m, kBuildWaits);
    case 3: return BuildStep(unit, target, m) ? MR_NEXT_STATE : MR_CONTINUE;
    case 4:
      Sound_UnitReply(unit, kReplyComplete, "Building complete");
      m->waitMask |= EV_CLEANUP;  // the removal calls once more, which refreshes the menu
      return MR_DONE;
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_RepairUnit(Unit* unit, UnitMission* m, uint32_t events) {
  Unit* target = m->target.target;
  if (!target) {
    Cant(unit, "Repairs unsuccessful.");
    return MR_DONE;
  }
  // Checked at every call, so the leash also holds while the builder follows a target that keeps
  // moving.
  if (Mission_LeashRanOut(unit, m)) return MR_DONE;
  if (!OnGround(target)) {
    Cant(unit, "Repairs unsuccessful.");
    return MR_DONE;
  }
  switch (m->state) {
    case 0:
      // An unfinished target is refused here, since completing one is the business of the build
      // orders.
      if (!unit->motion || !IsBuilder(unit) || target->buildFractionLeft != 0.0f) return MR_CLEAR_ALL;
      m->Acknowledge("Repairing");
      return MR_NEXT_STATE;
    case 1:
      if (events & EV_NO_ROUTE) return 8;
      if (!Mission_InBuildReach(unit, target->position, target->footprintX, target->footprintZ)) {
        GoToUnit(m, target);
        // The target may walk on, so the goal is set anew from its current cells after 30 to 59
        // ticks at the latest. The state stays 1 and the reach is measured again.
        m->SleepFor(30 + uint32_t(Math_Random(30)));
        m->waitMask |= EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED | EV_TARGET_GONE;
        return MR_CONTINUE;
      }
      Unit_DisableAutoTarget(unit, kAllWeaponSlots);
      Mission_StartBuildScript(unit, m, Mission_HeadingFromUnit(unit, target->position));
      return MR_NEXT_STATE;
    case 2: return Mission_WaitBuildStance(unit, m, EV_TARGET_GONE);
    case 3:
      if (target->health >= target->type->maxdamage) return MR_NEXT_STATE;
      // A target that moves off stops the work. The script is ended, and after 15 ticks the order
      // begins again at state 0, which leads back to the reach test and a new approach.
      if (Moving(target)) {
        Mission_StopBuildScript(unit, m);
        m->SleepFor(15);
        return MR_RESTART;
      }
      return RepairStep(unit, target, m);
    case 4: Sound_UnitReply(unit, kReplyRepair, "Unit repaired"); return MR_DONE;
    default: return MR_CLEAR_ALL;
  }
}

// Works from where the builder stands: it sets no goal, tests no reach and starts no build script,
// so there is no stance to wait for.
int32_t Mission_RepairUnitNoMove(Unit* unit, UnitMission* m, uint32_t) {
  Unit* target = m->target.target;
  if (!target) {
    Cant(unit, "Repairs unsuccessful.");
    return MR_DONE;
  }
  switch (m->state) {
    case 0:
      if (!IsBuilder(unit)) return MR_CLEAR_ALL;
      if (target->buildFractionLeft != 0.0f || !(unit->activity & kActivityActive)) return 8;
      Unit_DisableAutoTarget(unit, kAllWeaponSlots);
      return MR_NEXT_STATE;
    case 1:
      if (target->health >= target->type->maxdamage || Moving(target)) return MR_NEXT_STATE;
      return RepairStep(unit, target, m);
    case 2: Sound_UnitReply(unit, kReplyRepair, "Unit repaired"); return MR_DONE;
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_RepairPatrol(Unit* unit, UnitMission* m, uint32_t events) {
  switch (m->state) {
    case 0:
      if (Unit* point = m->target.target) m->position = point->position;
      // Done in state 0 alone. Rotating keeps the state, so a point that comes round again does
      // not append a second return leg.
      Mission_AppendReturnLeg(unit, m);
      return MR_NEXT_STATE;
    case 1:
      if (events & (EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED)) return MR_ROTATE;
      if (!unit->owner || !unit->type) return MR_CLEAR_ALL;
      // The goal and the waits are set before the look, because a reclaim order found there clears
      // both again.
      m->SetCircleGoal(m->position, 16);
      m->SleepFor(60);
      m->waitMask |= EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED;
      return PatrolLook(unit, m);
    default: return MR_CLEAR_ALL;
  }
}
