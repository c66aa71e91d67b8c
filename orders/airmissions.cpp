/*
 * Steers flyers by handing their missions target goals, and supplies the steps that air handlers
 * share. A handler is called again on each wake-up: state picks the step, waitMask says what ends
 * the wait, and the result code tells the executor how to go on. State 0 turns away units that
 * cannot fly, which the later states rely on. Those set goals, and some look for a pad or an enemy
 * and let a landing or an attack take over. Positions are 16.16, distances mostly whole pixels,
 * angles 65536 to a turn.
 */
#include "orders/airmissions.h"

#include <vector>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "orders/aistate.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/motion.h"
#include "orders/movegoal.h"
#include "orders/orderflags.h"
#include "world/map.h"
#include "world/occupancy.h"
#include "world/script.h"
#include "world/unitdamage.h"
#include "world/unitscript.h"
#include "world/units.h"
#include "world/unittypes.h"
#include "world/unitupdate.h"
#include "world/weapontypes.h"

namespace {

constexpr int32_t kPixel = 1 << 16;
constexpr int kAllSlots = 3;  // every weapon slot, for the auto-target switches
constexpr uint32_t kMovementEvents = EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED;  // 0xe0
constexpr int32_t kPadSearchRadius = 3840;
constexpr int32_t kOffMapReturn = 800;

int FlightState(const Unit* unit) { return unit->motion->state & kMotionFlightMask; }

Vec3i Pixels(int32_t x, int32_t z) { return Vec3i{x * kPixel, 0, z * kPixel}; }

// One try of the landing-spot search: the unit's position moved by random(n) - b pixels on
// each axis (x drawn first), snapped to the footprint grid.
Vec3i RandomSpot(const Unit* unit, int32_t b, int32_t n) {
  Vec3i p = unit->position;
  p.x = int32_t(uint32_t(p.x) + uint32_t((Math_Random(uint32_t(n)) - b) * kPixel));
  p.z = int32_t(uint32_t(p.z) + uint32_t((Math_Random(uint32_t(n)) - b) * kPixel));
  return Air_SnapToFootprint(unit, p);
}

// The sideways dodge of an evasion: distance pixels off the unit's heading, on the side in
// param1.
void Dodge(Unit* unit, UnitMission* m, int32_t distance) {
  const int dir = unit->angles[1] + (m->param1 == 0 ? 16384 : -16384);
  Air_GoTo(m, Air_Ahead(unit->position, dir, distance), 128);
  m->waitMask = EV_TARGET_CLOAKED | kMovementEvents | EV_TARGET_GONE;
}

}  // namespace

void Vec3_Add(Vec3i* out, const Vec3i& a, const Vec3i& b) {
  *out = Vec3i{int32_t(uint32_t(a.x) + uint32_t(b.x)), int32_t(uint32_t(a.y) + uint32_t(b.y)),
               int32_t(uint32_t(a.z) + uint32_t(b.z))};
}

// Heading 0 points along negative z and 16384, a quarter turn, along negative x.
void Vec3_FromHeading(Vec3i* out, int angle, int32_t length) {
  *out = Vec3i{-Math_SinMul(angle, length), 0, -Math_CosMul(angle, length)};
}

Vec3i Air_Ahead(const Vec3i& from, int angle, int32_t pixels) {
  Vec3i offset, out;
  Vec3_FromHeading(&offset, angle, int32_t(uint32_t(pixels) << 16));
  Vec3_Add(&out, from, offset);
  return out;
}

int32_t Air_FirstWeaponRange(const Unit* unit) {
  const WeaponType* w = unit->weapons[0].weaponType;
  return w ? w->range : 0;
}

Vec3i Air_SnapToFootprint(const Unit* unit, const Vec3i& point) {
  const int fx = unit->footprintX, fz = unit->footprintZ;
  return Vec3i{Move_AnchorCentre(Move_AnchorCell(point.x, fx), fx), point.y,
               Move_AnchorCentre(Move_AnchorCell(point.z, fz), fz)};
}

TargetGoal* Air_GoTo(UnitMission* mission, const Vec3i& point, int16_t radius) {
  auto* goal = new TargetGoal(mission, point);
  if (radius >= 0) goal->SetRadius(radius);
  mission->SetGoal(goal);
  // The goal is the mission's from here on. A null result means the mission did not keep it, so
  // callers test the pointer before they set a height.
  return mission->goal == goal ? goal : nullptr;
}

bool Air_CanFly(const Unit* unit) { return unit->motion && unit->type && (unit->type->flags & kUnitCanFly); }

void Mission_VtolTakeOff(Unit* unit, UnitMission* mission, uint32_t bits) {
  Unit_DisableAutoTarget(unit, kAllSlots);
  if (unit->transporter) Unit_AttachToTransport(unit, nullptr, -1, 2);
  Unit_SetActivityFlags(unit, kActivityActive, 1);
  // A unit that is not on the ground leaves here: it gets no climb goal, and neither the movement
  // events nor bits join its wait.
  if (!unit->motion || FlightState(unit) != kMotionOnGround) return;
  Move_SetFlightState(unit, kMotionAirborne);
  // The climb goal is the unit's own place, so it rises straight up: a cruise altitude of 120
  // gives 60.
  if (TargetGoal* g = Air_GoTo(mission, unit->position)) g->SetHeight(int16_t(unit->type->cruisealt / 2));
  mission->waitMask |= kMovementEvents | bits;
}

bool Air_ReturnToMap(Unit* unit, UnitMission* mission) {
  if (unit->bucket != &g_gameState->occupancy.outside) return false;
  // The playable area is the map less its edges, as the camera limits give it.
  const MapState& map = g_gameState->map;
  const Vec3i middle = Pixels(map.cameraLimitX / 2, map.cameraLimitY / 2);
  // Each call covers one hop of 800 pixels, so a unit further out needs several; handlers that
  // call this before their switch make no progress until it is back.
  Air_GoTo(mission, Air_Ahead(unit->position, Move_HeadingToward(unit->position, middle), kOffMapReturn), 128);
  mission->waitMask |= kMovementEvents;
  return true;
}

bool Air_SeekLandingPad(Unit* unit, UnitMission* mission) {
  // With maxdamage 1000 the limit is 750: health 749 seeks a pad, 750 does not.
  if (!unit->type || unit->health >= unit->type->maxdamage / 4 * 3) return false;
  std::vector<Unit*> pads;
  Ai_CollectAirPadsNear(unit->owner, unit->position, kPadSearchRadius, &pads);
  if (pads.empty()) return false;
  // The list is not empty here, so the index stays in range; a random pick spreads damaged
  // aircraft over the pads.
  Unit* pad = pads[size_t(Math_Random(uint32_t(pads.size())))];
  mission->SetGoal(nullptr);
  Mission_PushFront(unit, new UnitMission(Mission_FindType("VTOL_LANDING"), pad, nullptr, 0, 0, 0));
  mission->waitMask = 0;
  return true;
}

void Air_Orbit(UnitMission* mission, uint32_t events, const Vec3i& centre, int32_t radius, int32_t step) {
  // The angle turns just when a leg has ended. On other wake-ups the goal is set again at the same
  // angle, which lets the orbit follow a moving centre. From 10000, with step 16384 and a draw of
  // 1000, it becomes -7384.
  if (events & kMovementEvents)
    mission->param1 = int32_t(uint32_t(mission->param1) - uint32_t(Math_Random(8192) + step));
  Air_GoTo(mission, Air_Ahead(centre, mission->param1, radius), 128);
}

// Sub-states no handler sets (only a damaged save holds them) end the unit's orders.
int32_t Mission_VTOL_Standby(Unit* unit, UnitMission* m, uint32_t) {
  switch (m->state) {
    case 0:
      if (!Air_CanFly(unit)) return MR_CLEAR_ALL;
      Unit_DisableAutoTarget(unit, kAllSlots);
      m->waitMask |= EV_TARGET_CLOAKED;
      m->SleepFor(1);
      m->originX = int16_t(unit->position.x >> 16);
      m->originZ = int16_t(unit->position.z >> 16);
      return MR_NEXT_STATE;
    case 1: {
      Unit* enemy = Mission_FindAutoTarget(unit);
      if (enemy && Mission_Engage(unit, enemy, 0)) {
        m->waitMask = 0;
        // Back to state 0, so that after the fight the unit takes its new place as the standby
        // point.
        m->state = 0;
        return MR_SLEEP;
      }
      return MR_NEXT_STATE;
    }
    case 2:
      // Set first, so that both waits below lead back to the enemy search.
      m->state = 1;
      if ((unit->flags & kUnitLayerMask) != kUnitLayerAir) {
        m->waitMask |= EV_TARGET_CLOAKED;
        m->SleepFor(30 + uint32_t(Math_Random(30)));
        return MR_CONTINUE;
      }
      if (!unit->firstCargo) {
        Mission_PushFront(unit, new UnitMission(Mission_FindType("VTOL_LANDIFCAN"), nullptr, &m->position, 0, 0, 0));
        return MR_DONE;
      }
      {
        // With cargo it hovers near its standby point instead of landing.
        const int a = Math_Random(65536);
        const int32_t d = Math_Random(32) + 8;
        if (TargetGoal* g = Air_GoTo(m, Air_Ahead(Pixels(m->originX, m->originZ), a, d)))
          g->SetHeight(unit->type->cruisealt);
        m->SleepFor(30 + uint32_t(Math_Random(15)));
      }
      return MR_CONTINUE;
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_VTOL_Move(Unit* unit, UnitMission* m, uint32_t) {
  switch (m->state) {
    case 0:
      if (!Air_CanFly(unit)) return MR_CLEAR_ALL;
      Mission_VtolTakeOff(unit, m, 0);
      return MR_NEXT_STATE;
    case 1:
      m->Acknowledge(nullptr);
      Unit_EnableAutoTarget(unit, kAllSlots);
      // Snapped before the goal is made, so that the stop lies on the footprint grid.
      m->position = Air_SnapToFootprint(unit, m->position);
      Air_GoTo(m, m->position);
      m->waitMask = kMovementEvents;
      return MR_NEXT_STATE;
    case 2:
      // The reply is left out while another order waits, so a route of several moves reports once,
      // at its end.
      if (!m->next) Sound_UnitReply(unit, kReplyArrived, nullptr);
      return MR_DONE;
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_VTOL_LandIfCan(Unit* unit, UnitMission* m, uint32_t events) {
  // Landing gives way to any order queued behind it, even during the descent.
  if (m->next || (events & EV_NO_ROUTE)) return MR_DONE;
  if (Air_ReturnToMap(unit, m)) return MR_CONTINUE;
  switch (m->state) {
    case 0: {
      if (!Air_CanFly(unit)) return MR_CLEAR_ALL;
      const Vec3i& p = m->position;
      if (!p.x && !p.y && !p.z) m->position = unit->position;
      m->param1 = Math_Random(65536);
      m->param2 = m->param1 & 1;
      Mission_VtolTakeOff(unit, m, 0);
      return MR_NEXT_STATE;
    }
    case 1: {
      if (Map_CanUnitMoveTo(unit, &unit->position)) {
        if (unit->script) unit->script->StartScriptNoArgs(kScriptEndTransport, nullptr, 0);
        // On the ground, or over water on the sea floor.
        const int32_t ground = Map_GetGroundHeight(&unit->position);
        const int32_t sea = g_gameState->map.seaLevel;
        // With the sea at 75, ground at 40 gives -35 and ground at 90 gives 0.
        if (TargetGoal* g = Air_GoTo(m, unit->position)) g->SetHeight(int16_t(ground <= sea ? ground - sea : 0));
        m->waitMask = kMovementEvents;
        Unit_SetActivityFlags(unit, kActivityActive, 0);
        return MR_NEXT_STATE;
      }
      // Twelve random spots in growing squares, half-sizes 64 to 240 pixels.
      int32_t b = 64, n = 129;
      for (int attempt = 0; attempt < 12; ++attempt) {
        const Vec3i spot = RandomSpot(unit, b, n);
        if (Map_CanUnitMoveTo(unit, &spot)) {
          Air_GoTo(m, spot);
          m->waitMask = kMovementEvents;
          return MR_CONTINUE;  // checked again on arrival
        }
        // n stays 2b + 1, so the offsets run evenly from -b to b: -64 to 64 on the first try, -240
        // to 240 on the twelfth.
        if (n < 513) {
          b += 16;
          n += 32;
        }
      }
      // Nowhere to land yet: circle the target position, a third of a turn on each arrival.
      if (events & kMovementEvents) m->param1 = int32_t(uint32_t(m->param1) - 21845u);
      Air_GoTo(m, Air_Ahead(m->position, m->param1, 160), 64);
      m->waitMask |= kMovementEvents;
      return MR_CONTINUE;
    }
    case 2:
      // The unit counts as grounded after a real arrival alone; a lost route or a replaced goal
      // leaves its flight state as it was.
      if (!(events & EV_ARRIVED)) return 8;
      Move_SetFlightState(unit, kMotionOnGround);
      return MR_DONE;
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_VTOL_Evade(Unit* unit, UnitMission* m, uint32_t events) {
  if (!m->target.target || (events & (EV_TARGET_GONE | EV_TARGET_CLOAKED))) return MR_DONE;
  const int32_t r1 = Air_FirstWeaponRange(unit);
  switch (m->state) {
    case 0:
      if (!Air_CanFly(unit)) return MR_CLEAR_ALL;
      // The side is drawn once and kept in param1 for both dodges. The second starts from the
      // heading and place the unit has by then, at twice the length: with a range of 300, first
      // 300 pixels, then 600.
      m->param1 = Math_Random(2);
      Dodge(unit, m, r1);
      return MR_NEXT_STATE;
    case 1:
      Dodge(unit, m, 2 * r1);
      return MR_NEXT_STATE;
    case 2: return MR_DONE;
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_VTOL_Patrol(Unit* unit, UnitMission* m, uint32_t events) {
  switch (m->state) {
    case 0:
      if (!Air_CanFly(unit)) return MR_CLEAR_ALL;
      Mission_AppendReturnLeg(unit, m);
      m->Acknowledge("Patrolling");
      Mission_VtolTakeOff(unit, m, 0);
      // Must follow the take-off, which switches the slots off.
      Unit_EnableAutoTarget(unit, kAllSlots);
      return MR_NEXT_STATE;
    case 1:
      // Events left over from the take-off would otherwise count as reaching the patrol point in
      // state 2 and end the leg at once.
      m->events &= ~kMovementEvents;
      return MR_NEXT_STATE;
    case 2: {
      if (events & kMovementEvents) return MR_ROTATE;
      // Over the point and on: the goal lies 320 pixels beyond it.
      const uint16_t h = Move_HeadingToward(unit->position, m->position);
      // The radius is 16 pixels more than the overshoot, so on a straight approach the leg ends
      // about 16 pixels short of the point, with the goal still well ahead.
      Air_GoTo(m, Air_Ahead(m->position, h, 320), 336);
      m->waitMask |= kMovementEvents;
      // The pad comes before the enemy, so a badly damaged aircraft goes to land instead of
      // starting a fight; the goal just set is then dropped.
      if (Air_SeekLandingPad(unit, m)) return MR_RESTART;
      Unit* enemy = Mission_FindAutoTarget(unit);
      if (enemy && Mission_Engage(unit, enemy, 0)) {
        m->waitMask = 0;
        return MR_SLEEP;
      }
      m->SleepFor(30);
      return MR_CONTINUE;
    }
    default: return MR_CLEAR_ALL;
  }
}
