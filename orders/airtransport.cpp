/*
 * Carries out the pickup and unload orders of an air transport as two state machines. A call
 * handles the step in m->state, may set a flight goal and the events to wait for, and returns a
 * result that moves the mission on or ends it. Pickup asks the unit's script for a carrying piece,
 * keeps it in param1 across the waits and attaches the target there; unload works from firstCargo.
 * BeginTransport is started before the descent onto the cargo, EndTransport before the release.
 */
#include "orders/airtransport.h"

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "net/messages.h"
#include "orders/airmissions.h"
#include "orders/missions.h"
#include "orders/movegoal.h"
#include "orders/orderflags.h"
#include "world/model.h"
#include "world/occupancy.h"
#include "world/script.h"
#include "world/unitscript.h"
#include "world/units.h"
#include "world/unittypes.h"
#include "world/unitupdate.h"

namespace {

constexpr int kReplyLoaded = 12;
constexpr int kReplyUnloaded = 13;
constexpr uint32_t kMovementEvents = EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED;
constexpr uint32_t kFlyWait = kMovementEvents | EV_TARGET_GONE;  // 0xe8
constexpr uint32_t kPickupWait = EV_TARGET_CLOAKED | kFlyWait;   // 0x100e8

// Passes the result through, so that a caller can give the refusal reply and leave in one
// statement.
int32_t Failed(Unit* unit, const char* text, int32_t result) {
  Sound_UnitReply(unit, kReplyCant, text);
  return result;
}

void EndTransport(Unit* unit) {
  if (unit->script) unit->script->StartScriptNoArgs(kScriptEndTransport, nullptr, 0);
}

// Back up to cruise altitude over where the transporter is.
void Climb(Unit* unit, UnitMission* m) {
  if (TargetGoal* g = Air_GoTo(m, unit->position)) g->SetHeight(unit->type->cruisealt);
}

// Whether the cargo may stand on the cells its footprint takes round the drop point, the cells
// it is put on when it lets go there.
bool DropPointFree(const Unit* cargo, const Vec3i& at) {
  const int32_t cellX = Move_AnchorCell(at.x, cargo->footprintX), cellZ = Move_AnchorCell(at.z, cargo->footprintZ);
  return Map_CanPlaceUnit(cargo->type, cargo->unitNumber, int16_t(cellX), int16_t(cellZ), 1);
}

// The piece the script named must be one of the transporter's (255 means "out of sight").
bool IsCarryPiece(const Unit* unit, int32_t piece) {
  return unit->script && piece >= 0 && piece < unit->script->PieceCount() && piece < 255;
}

}  // namespace

int32_t Mission_VTOL_Pickup(Unit* unit, UnitMission* m, uint32_t events) {
  Unit* target = m->target.target;
  // The sea level is in whole units; the shift brings it to the 16.16 scale of position.y and
  // box.maxY.
  const int32_t sea = int32_t(g_gameState->map.seaLevel) << 16;
  // Tested on each call, before the state is looked at. A target whose top is at or below the sea
  // surface cannot be lifted; the 64-bit sum keeps position plus height from overflowing.
  if (!target || (events & (EV_TARGET_GONE | EV_NO_ROUTE | EV_TARGET_CLOAKED)) ||
      int64_t(target->position.y) + target->type->box.maxY <= sea)
    return Failed(unit, "Transport mission failed", 8);
  if (unit->firstCargo) return 8;  // one unit at a time
  switch (m->state) {
    case 0:
      if (!Air_CanFly(unit)) return MR_CLEAR_ALL;
      // Only the footprint's width counts: a transportsize of 3 takes a target 3 cells wide and
      // refuses one of 4.
      if (unit->type->transportsize < target->footprintX) return Failed(unit, "Unit is too heavy to transport", 8);
      m->Acknowledge("Loading");
      Mission_VtolTakeOff(unit, m, 0);
      return MR_NEXT_STATE;
    case 1: {
      auto* goal = new TargetGoal(m, target);
      goal->SetHeight(unit->type->cruisealt);
      goal->SetRadius(48);
      m->SetGoal(goal);
      m->waitMask = kPickupWait;
      return MR_NEXT_STATE;
    }
    case 2:
      m->Acknowledge("Preparing for transport");
      // The -1 stays when there is no script or it gives no answer, and state 3 then refuses it.
      m->param1 = -1;
      if (unit->script) unit->script->CallScript(kScriptQueryTransport, &m->param1, nullptr, nullptr, nullptr);
      m->waitMask = kPickupWait;
      return MR_NEXT_STATE;
    case 3: {
      // Checked before BeginTransport is started, so this failure leaves no script action to end.
      if (!IsCarryPiece(unit, m->param1)) return Failed(unit, "Transport mission failed", 8);
      const int32_t top = target->type->box.maxY;
      if (unit->script) unit->script->StartScript(kScriptBeginTransport, nullptr, 0, 1, top, 0, 0, 0);
      Net_SendScriptCallByName(unit, kScriptBeginTransport, 1, top, 0);
      // Down until the carrying piece meets the cargo.
      const Vec3i offset = Piece_GetOffset(unit, m->param1);
      auto* goal = new TargetGoal(m, target);
      // The offset is 16.16 and the shift rounds down: a piece 12.5 below the unit's origin gives
      // -13, hence a goal height of 13.
      goal->SetHeight(int16_t(-(offset.y >> 16)));
      m->SetGoal(goal);
      // BeginTransport has been started by now, so EV_CLEANUP joins the wait and state 4 answers
      // it with EndTransport.
      m->waitMask = kPickupWait | EV_CLEANUP;
      return MR_NEXT_STATE;
    }
    case 4:
      if (events & (EV_NO_ROUTE | EV_CLEANUP)) {
        EndTransport(unit);
        return 8;
      }
      if (!IsCarryPiece(unit, m->param1)) return Failed(unit, "Transport mission failed", 8);
      Unit_AttachToTransport(target, unit, m->param1, 0);
      Sound_UnitReply(unit, kReplyLoaded, nullptr);
      Climb(unit, m);
      m->waitMask |= kMovementEvents;
      return MR_NEXT_STATE;
    case 5: return MR_DONE;
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_VTOL_Unload(Unit* unit, UnitMission* m, uint32_t events) {
  Unit* cargo = unit->firstCargo;
  // With nothing aboard the mission ends as done, not as failed, whatever its state.
  if (!cargo) return MR_DONE;
  switch (m->state) {
    case 0: {
      if (!Air_CanFly(unit)) return MR_CLEAR_ALL;
      m->Acknowledge("Unloading");
      m->target.Set(cargo);
      if (TargetGoal* g = Air_GoTo(m, m->position, 320)) g->SetHeight(unit->type->cruisealt);
      m->waitMask = kFlyWait;
      return MR_NEXT_STATE;
    }
    // The descent ends at the cargo's own height: a box.maxY of 20 << 16 gives a goal height of
    // 20.
    case 1:
      if (!DropPointFree(cargo, m->position)) return Failed(unit, "Unable to unload unit", MR_UNREACHABLE);
      // Down until the cargo touches the ground.
      if (TargetGoal* g = Air_GoTo(m, m->position)) g->SetHeight(int16_t(cargo->type->box.maxY >> 16));
      m->waitMask = kFlyWait;
      return MR_NEXT_STATE;
    case 2:
      if (events & EV_NO_ROUTE) return MR_UNREACHABLE;
      // Tested again because the cells may have been taken during the descent. The release follows
      // in the same call, with no wait in between; on failure the cargo stays aboard.
      if (!DropPointFree(cargo, m->position)) return Failed(unit, "Unable to unload unit", MR_UNREACHABLE);
      EndTransport(unit);
      Unit_AttachToTransport(cargo, nullptr, -1, 1);
      Climb(unit, m);
      m->waitMask = kMovementEvents;
      return MR_NEXT_STATE;
    case 3:
      Sound_UnitReply(unit, kReplyUnloaded, nullptr);
      return MR_DONE;
    default: return MR_CLEAR_ALL;
  }
}
