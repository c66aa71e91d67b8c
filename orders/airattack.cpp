/*
 * Flies the four air attack orders as state machines. A call first goes through Prologue, which
 * may end the order, hand it over to a search or bring the target position up to date; after that
 * one state sets a movement goal and the events to wait for. The returned code moves the order on,
 * keeps it in its state or ends it. The order itself carries what must last between calls: param1
 * and param2 hold counters or the side to fly on, and param3 with the origin holds a leash.
 */
#include "orders/airattack.h"

#include <algorithm>
#include <cmath>

#include "foundation/gamestate.h"
#include "orders/airmissions.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/motion.h"
#include "orders/movegoal.h"
#include "orders/orderflags.h"
#include "session/campaign.h"
#include "world/ballistics.h"
#include "world/map.h"
#include "world/unitdamage.h"
#include "world/units.h"
#include "world/unittypes.h"

namespace {

constexpr int kAllSlots = 3;
constexpr uint32_t kMovementEvents = EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED;
constexpr uint32_t kRunWait = EV_TARGET_CLOAKED | kMovementEvents | EV_TARGET_GONE;  // 0x100e8
constexpr int32_t kKeepGoing = -1;  // the fall-back found nothing to end the order for

enum class Kind { Strike, Ground, Air, Hover };

int32_t Pixels(int64_t fixed) { return int32_t(fixed >> 16); }

// The division comes first, so the threshold can lie a little under three quarters: for 10 it is 2
// * 3 = 6.
bool Healthy(const Unit* unit) { return unit->health >= unit->type->maxdamage / 4 * 3; }

// Hands over to "VTOL_SEEKATTACK" unless other orders follow (or, with the target, the unit
// holds fire).
int32_t FallBack(Unit* unit, UnitMission* m, Unit* target, const Vec3i& at) {
  // A search is added only to an empty rest of the queue, so it cannot delay an order the player
  // has already lined up.
  if (!m->next) Mission_Append(unit, new UnitMission(Mission_FindType("VTOL_SEEKATTACK"), target, &at, 0, 0, 0));
  return MR_DONE;
}

// The steps before the sub-states of all four attacks.
int32_t Prologue(Unit* unit, UnitMission* m, uint32_t events, Kind kind) {
  // The clean-up call comes while the unit's queues are being emptied (a new order, its
  // death): it ends the order without queueing anything, or the new order or the dead unit
  // would be left with a search behind it.
  if (events & EV_CLEANUP) return MR_DONE;
  if (events & (EV_TARGET_GONE | EV_TARGET_CLOAKED)) {
    // A standing fire order of 0 ends the attack here, without a search for another target.
    if (m->next || Mission_StandingFireOrder(unit) == 0) return MR_DONE;
    return FallBack(unit, m, m->target.target, m->position);
  }
  // Copied on each call, so a target that vanishes later leaves its last place in m->position for
  // the search. An order marked as having a target but without one searches from the unit's own
  // position instead.
  if (Unit* target = m->target.target) m->position = target->position;
  else if (m->flags & MF_TARGET) return m->next ? MR_DONE : FallBack(unit, m, nullptr, unit->position);
  if (kind == Kind::Air || kind == Kind::Hover) {
    // While the aircraft is being brought back to the map, the attack states must not replace its
    // goal.
    if (Air_ReturnToMap(unit, m)) return MR_CONTINUE;
  } else if (kind == Kind::Ground && unit->bucket == &g_gameState->occupancy.outside) {
    // Off the map a strafing run pauses for 30 ticks and then resumes at state 2, which aims and
    // closes in again.
    m->SleepFor(30);
    m->state = 2;
    return MR_CONTINUE;
  }
  // param3 is a leash in pixels from the origin, 0 for none. With 100, an aircraft 60 and 80
  // pixels away has 3600 + 6400 = 10000 and the order ends.
  if (m->param3 != 0) {
    const int64_t dx = Pixels(unit->position.x) - m->originX, dz = Pixels(unit->position.z) - m->originZ;
    if (dx * dx + dz * dz >= int64_t(m->param3) * m->param3) return MR_DONE;
  }
  return kKeepGoing;
}

// Sub-state 0 of all four.
int32_t Start(Unit* unit, UnitMission* m, Kind kind) {
  if (!Air_CanFly(unit)) return MR_CLEAR_ALL;
  m->Acknowledge("Attacking");
  Mission_VtolTakeOff(unit, m, 0);
  if (kind == Kind::Air) {
    m->SleepFor(1);
    // Mission_AirToAir counts in param1 how long the target has been out of its front.
    m->param1 = 0;
  }
  return MR_NEXT_STATE;
}

uint16_t HeadingToTarget(const Unit* unit, const UnitMission* m) { return Move_HeadingToward(unit->position, m->position); }

// The approach: half the distance to the target, up to an eighth of a turn off the line.
void Approach(Unit* unit, UnitMission* m, int16_t radius) {
  const int32_t d = Pixels(Move_HorizontalDistance(unit->position, m->position));
  // A full turn is 65536, so the offset lies between -8192 and 8192, 45 degrees to either side.
  const int a = HeadingToTarget(unit, m) + Math_Random(16384) - 8192;
  Air_GoTo(m, Air_Ahead(unit->position, a, d / 2), radius);
  // An assignment, so wait bits set earlier are dropped; the places that use |= keep them.
  m->waitMask = kRunWait;
}

// Takes slot 0 off automatic targeting before pointing it at the order's target. Without a unit to
// attack it aims at the ground position.
void Aim(Unit* unit, UnitMission* m) {
  Unit_DisableAutoTarget(unit, 0);
  if (Unit* t = m->target.target) Unit_SetWeaponTargetUnit(unit, t, 0);
  else Unit_SetWeaponTargetPoint(unit, &m->position, 0);
}

// A moving-point goal: it starts at the point and moves by the velocity each tick.
void Chase(UnitMission* m, const Vec3i& start, const Vec3i& velocity) { m->SetGoal(new MovingPointGoal(m, start, velocity)); }

// Multiplied as unsigned, since an overflowing signed product would be undefined; this one wraps.
Vec3i Scaled(const Vec3i& v, int32_t k) {
  return Vec3i{int32_t(uint32_t(v.x) * uint32_t(k)), int32_t(uint32_t(v.y) * uint32_t(k)),
               int32_t(uint32_t(v.z) * uint32_t(k))};
}

}  // namespace

int32_t Mission_BombReleaseDistance(int32_t cruiseAltitude, int32_t gravity, int32_t speed, int32_t runLength) {
  if (gravity <= 0) return -1;
  // Altitude 200 under gravity 100 takes sqrt(4) = 2 seconds, or 60 ticks. At speed 8 that is 480
  // pixels, and with a run length of 100 the result is 581.
  const double fall = std::sqrt(2.0 * double(cruiseAltitude) / double(gravity));
  return Math_TruncToInt32(fall * 30.0 * double(speed)) + 1 + runLength;
}

int32_t Mission_Gravity() {
  const GameState* gs = g_gameState;
  // A negative mission value means unset. Zero counts as set, and a bombing run then gets -1 for
  // its release distance and gives up.
  if (gs->campaign && gs->campaign->mapSettings.gravity >= 0) return gs->campaign->mapSettings.gravity;
  // The map holds 16.16 pixels a tick squared; 900 is 30 ticks a second, squared. A raw 8192 gives
  // 112. The 64-bit product keeps large values from overflowing.
  return int32_t(int64_t(gs->map.gravity) * 900 / 65536);
}

bool Mission_TargetInFront(const Unit* unit, const Unit* target) {
  Vec3i e, f;
  Vec3_FromHeading(&e, Move_HeadingToward(unit->position, target->position), 20 << 16);
  Vec3_FromHeading(&f, unit->angles[1], 20 << 16);
  // Whole pixels of 20-pixel vectors keep the sum near 400 at most, well inside 16 bits. A target
  // exactly abeam gives 0 and does not count as in front.
  const int32_t dot = Pixels(e.x) * Pixels(f.x) + Pixels(e.z) * Pixels(f.z);
  return int16_t(dot) > 0;
}

// Takes off, makes room, approaches, closes to the release distance, drops and flies clear, then
// repeats from state 3 while the aircraft is healthy.
int32_t Mission_AirStrike(Unit* unit, UnitMission* m, uint32_t events) {
  if (int32_t r = Prologue(unit, m, events, Kind::Strike); r != kKeepGoing) return r;
  const UnitType* t = unit->type;
  switch (m->state) {
    case 0: return Start(unit, m, Kind::Strike);
    case 1:
      Unit_EnableAutoTarget(unit, kAllSlots);
      Unit_DisableAutoTarget(unit, 0);
      // Too close for a run: fly on past the target first.
      if (Move_HorizontalDistance(unit->position, m->position) < (480 << 16)) {
        // From less than 480 pixels away, a point 2240 pixels along the line lies at least 1760
        // beyond the target, which leaves room for the turn.
        Air_GoTo(m, Air_Ahead(unit->position, HeadingToTarget(unit, m), 2240), 960);
        m->waitMask |= kMovementEvents | EV_CLEANUP;
      }
      return MR_NEXT_STATE;
    case 2:
      Approach(unit, m, 480);
      return MR_NEXT_STATE;
    // Takes up the movement event that ended the leg before. State 4 reads such an event as its
    // own arrival at the release point, so it must not meet the old one.
    case 3: return MR_NEXT_STATE;
    case 4: {
      if (events & kMovementEvents) return MR_NEXT_STATE;
      const int32_t speed = unit->motion ? unit->motion->speed >> 16 : 0;  // a damaged save may hold any state
      // Worked out again on every tick of the closing leg, because the distance depends on the
      // current speed.
      const int32_t release = Mission_BombReleaseDistance(t->cruisealt, Mission_Gravity(), speed, t->attackrunlength);
      if (release < 0) return MR_CLEAR_ALL;
      Unit* target = m->target.target;
      auto* goal = target ? new TargetGoal(m, target) : new TargetGoal(m, m->position);
      // The radius parameter is 16 bits wide, so a longer distance is cut to 32767 instead of
      // wrapping to a negative one.
      goal->SetRadius(int16_t(std::min(release, 32767)));
      m->SetGoal(goal);
      m->SleepFor(1);
      m->waitMask |= kRunWait;
      return MR_CONTINUE;
    }
    case 5:
      Unit_DisableAutoTarget(unit, 0);
      // Aims at the position, not at the unit, so the drop does not follow a target that moves
      // during the run.
      Unit_SetWeaponTargetPoint(unit, &m->position, 0);
      Air_GoTo(m, Air_Ahead(unit->position, HeadingToTarget(unit, m), t->attackrunlength + 960), 960);
      // The target events are left out, so losing the target does not wake the order in the middle
      // of the drop.
      m->waitMask = kMovementEvents | EV_CLEANUP;
      return MR_NEXT_STATE;
    case 6:
      Unit_ClearWeaponTarget(unit, 0);
      Air_GoTo(m, Air_Ahead(unit->position, unit->angles[1], 1440), 128);
      m->waitMask = kMovementEvents | EV_CLEANUP;
      if (Healthy(unit)) {
        m->state = 3;  // another run
        return MR_CONTINUE;
      }
      Air_SeekLandingPad(unit, m);
      // The order starts over whether or not a pad was found.
      return MR_RESTART;
    default: return MR_CLEAR_ALL;
  }
}

// Circles through states 2 to 5: close in to weapon range, fly through and beyond, break off
// sideways, come back. The random approach of state 1 is not repeated on later passes.
int32_t Mission_AirToGround(Unit* unit, UnitMission* m, uint32_t events) {
  if (int32_t r = Prologue(unit, m, events, Kind::Ground); r != kKeepGoing) return r;
  const int32_t r1 = Air_FirstWeaponRange(unit);
  switch (m->state) {
    case 0: return Start(unit, m, Kind::Ground);
    case 1:
      Unit_EnableAutoTarget(unit, kAllSlots);
      Approach(unit, m, 128);
      return MR_NEXT_STATE;
    case 2:
      Aim(unit, m);
      Air_GoTo(m, m->position, int16_t(r1));
      m->waitMask = kRunWait;
      return MR_NEXT_STATE;
    case 3:
      // Through and on: 3 r1 beyond the target.
      Air_GoTo(m, Air_Ahead(m->position, HeadingToTarget(unit, m), 3 * r1), int16_t(128 + Math_Random(128)));
      m->waitMask = kRunWait | EV_CLEANUP;
      return MR_NEXT_STATE;
    case 4: {
      // There is no Healthy test here; the pad search itself decides on each pass.
      if (Air_SeekLandingPad(unit, m)) return MR_RESTART;
      const int side = Math_Random(2);
      // 16384 is a quarter turn and subtracting 32768 reverses it, so the aircraft leaves to the
      // right or left at random.
      const int dir = unit->angles[1] + 16384 - (side == 0 ? 32768 : 0);
      Air_GoTo(m, Air_Ahead(unit->position, dir, r1), 128);
      m->waitMask = kRunWait | EV_CLEANUP;
      return MR_NEXT_STATE;
    }
    case 5: m->state = 2; return MR_CONTINUE;
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_AirToAir(Unit* unit, UnitMission* m, uint32_t events) {
  if (int32_t r = Prologue(unit, m, events, Kind::Air); r != kKeepGoing) return r;
  if (m->state == 0) return Start(unit, m, Kind::Air);
  Unit* target = m->target.target;
  // A dogfight has a single working state and needs a unit; a bare position is not enough.
  if (m->state != 1 || !target) return MR_CLEAR_ALL;
  Unit_EnableAutoTarget(unit, kAllSlots);
  Unit_DisableAutoTarget(unit, 0);
  Unit_SetWeaponTargetUnit(unit, target, 0);
  const bool inFront = Mission_TargetInFront(unit, target);
  const bool moved = events & kMovementEvents;
  const int32_t vmax = unit->type->maxvelocity;
  if (moved && inFront) {
    // Overshot with the target ahead: keep flying straight for two or three seconds.
    Vec3i ahead, velocity;
    // The goal starts 30 ticks of top speed ahead and moves at top speed, so the aircraft does not
    // catch up with it. At 4 pixels a tick it starts 120 pixels ahead.
    Vec3_FromHeading(&ahead, unit->angles[1], int32_t(uint32_t(vmax) * 30u));
    Vec3_FromHeading(&velocity, unit->angles[1], vmax);
    Vec3_Add(&ahead, ahead, unit->position);
    Chase(m, ahead, velocity);
    m->SleepFor(60 + uint32_t(Math_Random(30)));
    m->param1 = 0;
    return MR_CONTINUE;
  }
  // Reaching the goal with the target not in front leads to evasion at once. Otherwise it takes
  // two looks without it in front, 45 and then 90, and the next look breaks off.
  if (moved || m->param1 > 89) {
    m->SetGoal(nullptr);
    // Put in front of this order, which stays queued and starts over once the evasion is finished.
    Mission_PushFront(unit, new UnitMission(Mission_FindType("VTOL_EVADE"), target, nullptr, 0, 0, 0));
    m->param1 = 0;
    m->waitMask = 0;
    return MR_RESTART;
  }
  m->param1 = inFront ? 0 : m->param1 + 45;
  // Within 160 pixels the old goal is kept.
  if (Move_HorizontalDistance(unit->position, target->position) > (160 << 16)) {
    // Lead the target: where it will be in 45 ticks, moving a little faster than it.
    const Vec3i tv = target->motion ? target->motion->velocity : Vec3i{};
    Vec3i start, boost, velocity;
    // A target moving 2 pixels a tick is led by 90 pixels.
    Vec3_Add(&start, target->position, Scaled(tv, 45));
    Vec3_FromHeading(&boost, target->angles[1], target->type ? target->type->maxvelocity / 2 : 0);
    Vec3_Add(&velocity, tv, boost);
    Chase(m, start, velocity);
  }
  m->SleepFor(45);
  m->waitMask |= kRunWait;
  return MR_CONTINUE;
}

int32_t Mission_AirToGroundHover(Unit* unit, UnitMission* m, uint32_t events) {
  if (int32_t r = Prologue(unit, m, events, Kind::Hover); r != kKeepGoing) return r;
  if (m->state == 0) return Start(unit, m, Kind::Hover);
  Unit* target = m->target.target;
  if (!target) return MR_CLEAR_ALL;
  const int32_t r1 = Air_FirstWeaponRange(unit);
  switch (m->state) {
    case 1:
      Unit_EnableAutoTarget(unit, kAllSlots);
      Approach(unit, m, 128);
      return MR_NEXT_STATE;
    case 2:
      Unit_DisableAutoTarget(unit, 0);
      Unit_SetWeaponTargetUnit(unit, target, 0);
      Air_GoTo(m, target->position, int16_t(r1));
      m->waitMask = kRunWait;
      m->param1 = m->param2 = 0;
      return MR_NEXT_STATE;
    case 3: {
      // Hits do not reset the count, so the two misses need not follow one another.
      if (!Weapon_CanReachUnit(unit, target, 0)) ++m->param2;
      if (m->param2 >= 2) {
        // Out of reach twice: somewhere else round the target.
        m->param2 = 0;
        Air_GoTo(m, Air_Ahead(target->position, Math_Random(65536), r1), 128);
        m->waitMask |= kRunWait | EV_OUT_OF_REACH;
        return MR_CONTINUE;
      }
      // Forty-five degrees round the target, alternating sides, at two thirds of the range.
      const int h = HeadingToTarget(unit, m);
      const int a = m->param1 == 1 ? h + 8192 : h - 8192;
      m->param1 = m->param1 == 1 ? 0 : 1;
      const int32_t d = 2 * r1 / 3;
      // The negative distance steps back from the target towards the aircraft's side. With a range
      // of 300 the goal lies 200 pixels out, swung an eighth of a turn from the present bearing.
      auto* goal = new TargetGoal(m, target, Air_Ahead(target->position, a, -d));
      goal->SetRadius(16);
      goal->SetHeight(unit->type->cruisealt);
      m->SetGoal(goal);
      m->waitMask = kRunWait;
      // A damaged aircraft that finds no pad keeps on attacking.
      if (!Healthy(unit) && Air_SeekLandingPad(unit, m)) return MR_RESTART;
      return MR_CONTINUE;
    }
    default: return MR_CLEAR_ALL;
  }
}
