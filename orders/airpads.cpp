#include "orders/airpads.h"

#include "audio/sound.h"
#include "orders/airmissions.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/movegoal.h"
#include "orders/orderflags.h"
#include "world/occupancy.h"
#include "world/script.h"
#include "world/unitscript.h"
#include "world/units.h"
#include "world/unittypes.h"
#include "world/unitupdate.h"

namespace {

constexpr uint32_t kLandingWait = EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED | EV_TARGET_GONE;  // 0xe8

// The pad's script names its spots; a number that is no piece of it (a faulty script, a damaged
// save) is never a spot, and 255 means "carried out of sight", so it cannot be one either.
bool IsSpot(const Unit* pad, int32_t piece) {
  return pad->script && piece >= 0 && piece < pad->script->PieceCount() && piece < 255;
}

bool IsFreeSpot(const Unit* pad, int32_t piece) { return IsSpot(pad, piece) && Unit_IsAttachPieceFree(pad, piece); }

void EndTransport(Unit* unit) {
  if (unit->script) unit->script->StartScriptNoArgs(kScriptEndTransport, nullptr, 0);
}

// A target goal on the pad's piece (on the pad itself for piece -1).
TargetGoal* GoToPad(UnitMission* m, Unit* pad, int32_t piece, int16_t radius) {
  auto* goal = piece < 0 ? new TargetGoal(m, pad) : new TargetGoal(m, pad, int16_t(piece));
  if (radius >= 0) goal->SetRadius(radius);
  m->SetGoal(goal);
  return m->goal == goal ? goal : nullptr;
}

}  // namespace

int32_t Mission_FindFreeLandingPad(Unit* pad, int32_t preferred) {
  if (!pad) return -1;
  if (preferred != -1 && IsFreeSpot(pad, preferred)) return preferred;
  int32_t spots[4] = {-1, -1, -1, -1};
  if (pad->script) pad->script->CallScript(kScriptQueryLandingPad, &spots[0], &spots[1], &spots[2], &spots[3]);
  for (int32_t s : spots)
    if (s != -1 && IsFreeSpot(pad, s)) return s;
  return -1;
}

int32_t Mission_VTOL_Landing(Unit* unit, UnitMission* m, uint32_t events) {
  Unit* pad = m->target.target;
  if (!pad) {
    Sound_UnitReply(unit, kReplyCant, "Landing aborted");
    return 8;
  }
  switch (m->state) {
    case 0:
      if (!Air_CanFly(unit)) return MR_CLEAR_ALL;
      m->Acknowledge("Landing");
      Mission_VtolTakeOff(unit, m, 0);
      m->param1 = Math_Random(65536);
      return MR_NEXT_STATE;
    case 1: {
      // The script is asked a second time when the first pick found nothing.
      if (Mission_FindFreeLandingPad(pad, -1) != -1 || Mission_FindFreeLandingPad(pad, -1) != -1) {
        m->state = 2;
        return MR_CONTINUE;
      }
      // Every spot taken: circle the pad at the first weapon's range, a quarter turn a leg.
      Air_GoTo(m, Air_Ahead(pad->position, m->param1, Air_FirstWeaponRange(unit)), 128);
      m->param1 = int32_t(uint32_t(m->param1) + 16384u);
      m->waitMask = kLandingWait;
      return MR_CONTINUE;
    }
    case 2:
      GoToPad(m, pad, -1, 160);
      m->waitMask = kLandingWait;
      return MR_NEXT_STATE;
    case 3:
      m->param1 = Mission_FindFreeLandingPad(pad, -1);
      if (m->param1 == -1) {
        Sound_UnitReply(unit, kReplyCant, "Landing failed");
        return MR_RESTART;
      }
      GoToPad(m, pad, m->param1, 48);
      m->waitMask = kLandingWait;
      return MR_NEXT_STATE;
    case 4: return MR_NEXT_STATE;
    case 5: {
      if (events & EV_ARRIVED) return MR_NEXT_STATE;
      // Another aircraft may have taken the spot meanwhile.
      m->param1 = Mission_FindFreeLandingPad(pad, m->param1);
      if (m->param1 == -1) {
        Sound_UnitReply(unit, kReplyCant, "Landing aborted: all pads are occupied");
        return MR_RESTART;
      }
      const Unit* cargo = unit->firstCargo;
      if (TargetGoal* g = GoToPad(m, pad, m->param1, -1)) g->SetHeight(int16_t(cargo ? cargo->type->box.maxY >> 16 : 0));
      EndTransport(unit);
      m->SleepFor(15);
      m->waitMask |= kLandingWait;
      return MR_CONTINUE;
    }
    case 6: {
      if (events & EV_NO_ROUTE) return 8;
      if (!IsFreeSpot(pad, m->param1)) {
        Sound_UnitReply(unit, kReplyCant, "Landing aborted: no pads available");
        return MR_RESTART;
      }
      const int32_t spot = m->param1;
      // The landing ends here. Being carried clears the aircraft's orders, this one with them,
      // so nothing of the mission is touched after the attach.
      m->SetGoal(nullptr);
      if (Unit* cargo = unit->firstCargo) {
        // A transport sets its cargo down on the spot and stays in the air itself.
        EndTransport(unit);
        Unit_AttachToTransport(cargo, pad, spot, 0);
        return MR_DONE;
      }
      const bool damaged = unit->health < unit->type->maxdamage;
      Unit_AttachToTransport(unit, pad, spot, 0);
      const uint32_t repairs = kUnitIsAirBase | kUnitBuilder;
      if (damaged && (pad->type->flags & repairs) == repairs && pad->buildFractionLeft == 0.0f)
        Mission_PushFront(unit, new UnitMission(Mission_FindType("SELFREPAIR"), pad, nullptr, 0, 0, 0));
      return MR_DONE;
    }
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_VTOL_GetRepaired(Unit* unit, UnitMission* m, uint32_t) {
  if (!m->target.target) {
    Sound_UnitReply(unit, kReplyCant, "Repair aborted.");
    return 8;
  }
  switch (m->state) {
    case 0:
      if (unit->health >= unit->type->maxdamage) return MR_NEXT_STATE;
      m->SleepFor(30);
      m->waitMask |= EV_TARGET_GONE;
      return MR_CONTINUE;
    case 1:
      Sound_UnitReply(unit, kReplyRepair, "Unit repaired");
      return MR_DONE;
    default: return MR_CLEAR_ALL;
  }
}
