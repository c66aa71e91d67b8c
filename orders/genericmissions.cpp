/*
 * Holds the orders that need no type-specific handling of movement: switches, waiting, standing
 * guard, self-destruction, factory production, stockpiling and the time a unit spends being built.
 * Each handler is called by the mission executor, does the step for its state and returns a code;
 * param1 to param3 serve as its counters and survive between calls. The switches finish in one
 * call, while the others set a wait and go on when it is met. Production spans two units: the
 * factory's order creates a unit and does the work on it, while the new unit's own order watches
 * for that work and copies the factory's waypoints at the end. The helpers at the top serve the
 * mobile builders as well.
 */
#include "orders/genericmissions.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "audio/sound.h"
#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "net/messages.h"
#include "orders/aistate.h"
#include "orders/buildmissions.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/orderchoice.h"
#include "orders/orderflags.h"
#include "orders/squads.h"
#include "ui/buildmenu.h"
#include "world/ballistics.h"
#include "world/construction.h"
#include "world/economy.h"
#include "world/model.h"
#include "world/occupancy.h"
#include "world/player.h"
#include "world/script.h"
#include "world/unitdamage.h"
#include "world/units.h"
#include "world/unitscript.h"
#include "world/unittypes.h"
#include "world/unitupdate.h"
#include "world/weapontypes.h"

// Starts the script here and sends the same call over the network. The flag records that it runs,
// so that the stop is sent for a script that was started.
void Mission_StartBuildScript(Unit* unit, UnitMission* mission, uint16_t heading) {
  if (unit->script) unit->script->StartScript(kScriptStartBuilding, nullptr, 0, 1, heading, 0, 0, 0);
  Net_SendScriptCallByName(unit, kScriptStartBuilding, 1, heading, 0);
  mission->flags |= MF_BUILDING;
}

void Mission_StopBuildScript(Unit* unit, UnitMission* mission) {
  // A second stop, or a stop without a start, does nothing, so callers need not keep track.
  if (!(mission->flags & MF_BUILDING)) return;
  if (unit->script) unit->script->StartScriptNoArgs(kScriptStopBuilding, nullptr, 1);
  Net_SendScriptCallByName(unit, kScriptStopBuilding, 0, 0, 0);
  mission->flags &= ~MF_BUILDING;
}

int32_t Mission_WaitBuildStance(Unit* unit, UnitMission* mission, uint32_t mask) {
  // If the script has already set the bit, the order goes on in the same tick. Otherwise any
  // change of a script value wakes the mission and the bit is looked at again.
  if (unit->scriptBits & 1) return MR_NEXT_STATE;
  // Assigned, not added: an earlier wait is dropped, and the caller's mask must name every other
  // event that has to get through.
  mission->waitMask = mask | EV_SCRIPT_VALUE;
  return MR_CONTINUE;
}

int32_t Mission_WaitNotBusy(Unit* unit, UnitMission* mission, uint32_t mask) {
  // The opposite sense of the stance test: here the order goes on once the bit is clear.
  if (!(unit->scriptBits & 2)) return MR_NEXT_STATE;
  mission->waitMask = mask | EV_SCRIPT_VALUE;
  return MR_CONTINUE;
}

int32_t Mission_ReclaimUnitAmount(const Unit* reclaimer, const Unit* target, int32_t n) {
  const UnitType& by = *reclaimer->type;
  const UnitType& of = *target->type;
  // In 64 bits: a veteran reclaimer on a sturdy target passes 32.
  const int64_t work = int64_t(by.workertime) * ((int64_t(reclaimer->kills) + 5) / 5) * of.maxdamage * n;
  // A workertime of 300, 10 kills, a maxdamage of 1000 and n = 1 give 300 * 3 * 1000 = 900000.
  // Divided by a metal cost of 200 times 300 that is a blow of 15. The kill factor rises by one
  // for every five kills. The floor of 10 on the cost keeps a free unit from dividing by zero.
  const double blow = double(work) / (double(std::max(of.buildcostmetal, 10.0f)) * 300.0);
  // At least 1, so that reclaiming makes progress on a costly target too.
  return int32_t(std::clamp(blow, 1.0, double(INT32_MAX)));
}

namespace {

constexpr uint32_t kStandingOrderBits = 0xFu << kUnitFlagStandingMoveShift;  // move and fire

bool Dying(const Unit* u) { return u->flags & kUnitFlagDying; }
bool Exists(const Unit* u) { return u && u->typeIndex && (u->flags & kUnitFlagExists); }

void SetStandingOrder(Unit* unit, int shift, int32_t order) {
  // Each order takes two bits. The old value is cleared first and the new one cut to its low two
  // bits, so the neighbouring order is not disturbed.
  unit->flags = (unit->flags & ~(3u << shift)) | (uint32_t(order) & 3) << shift;
}

// The instant switches act only for a type that has the switch.
int32_t Switch(Unit* unit, bool has, void (*act)(Unit*)) {
  if (unit->type && has) act(unit);
  return MR_DONE;
}

int64_t SquareDistance(const Unit* a, const Unit* b) {
  // Whole pixels in 64 bits, so the squares cannot overflow at any distance.
  const int64_t dx = (int64_t(b->position.x) - a->position.x) >> 16;
  const int64_t dz = (int64_t(b->position.z) - a->position.z) >> 16;
  return dx * dx + dz * dz;
}

// The enemy of the given type nearest the unit, each distance shortened by a random part of
// its half so that the victims vary; a later unit wins a tie.
Unit* PickVictimOfType(Unit* unit, int32_t typeIndex) {
  GameState& gs = *g_gameState;
  Unit* best = nullptr;
  int64_t bestScore = 0;
  for (uint32_t i = 1; i < gs.unitCount; ++i) {
    Unit* c = &gs.units[i];
    if (!c->typeIndex || c->typeIndex != typeIndex || c->ownerNumber >= kPlayerRecords) continue;
    if (unit->owner->alliances[c->ownerNumber]) continue;
    int64_t score = SquareDistance(unit, c);
    // The score is a squared distance. A unit 100 pixels away scores between 5001 and 10000, so it
    // can win over one at 80 pixels, whose score lies between 3201 and 6400.
    score -= Math_Random(int32_t(std::min<int64_t>(score / 2, INT32_MAX)));
    if (best && score > bestScore) continue;
    best = c;
    bestScore = score;
  }
  return best;
}

// A mission of the answer of the order choice for the action on the target, in front.
void PushChosen(Unit* unit, int action, Unit* target, const Vec3i* point) {
  const uint8_t type = Order_ChooseMissionType(action, unit, target, point);
  Mission_PushFront(unit, new UnitMission(type, target, point, 0, 0, 0));
}

void AimSlotZero(Unit* unit, Unit* target) {
  // Automatic targeting goes off first, so that the slot keeps the target it is given.
  Unit_DisableAutoTarget(unit, 0);
  Unit_SetWeaponTargetUnit(unit, target, 0);
}

// The self-destruct countdown: n in the low 28 bits of param2 under a marker nibble.
constexpr uint32_t kCountdownMarker = 0xF0000000u;

// The part of a stockpile weapon's cost that the progress from d to f pays.
float CostBetween(float perShot, int32_t d, int32_t f, int32_t reload) {
  // Each part is the difference of two truncated running totals, so rounding does not add up. For
  // a cost of 100 and a reload of 30 the first two steps of 5 pay 16 and 17, and all six together
  // pay exactly 100.
  return float(int32_t(double(f) * perShot / reload) - int32_t(double(d) * perShot / reload));
}

// The factory's new unit: the footprint of its type round the build piece must be free.
int32_t StartProduction(Unit* unit, UnitMission* m) {
  // The script writes the build piece into param3. Without a script it stays -1.
  m->param3 = -1;
  if (unit->script) unit->script->CallScript(kScriptQueryBuildInfo, &m->param3, nullptr, nullptr, nullptr);
  m->position = Piece_GetWorldPosition(unit, m->param3);
  const UnitType* type = Mission_BuildType(m);
  if (!type) return MR_CLEAR_ALL;
  // The same rounding as in Mission_SnapBuildSite, but the position itself is not moved: the unit
  // is made at the piece.
  const int32_t cellX = ((m->position.x >> 16) - type->footprintx * 8 + 8) >> 4;
  const int32_t cellZ = ((m->position.z >> 16) - type->footprintz * 8 + 8) >> 4;
  // The place is tested on the factory's own layer.
  if (!Map_CanPlaceUnit(type, 0, int16_t(cellX), int16_t(cellZ), int(unit->flags & kUnitLayerMask))) {
    m->SleepFor(15);
    // A blocked exit is looked at again after 15 ticks. Waiting for the clean-up as well lets a
    // cancelled order reach its handler in the meantime.
    m->waitMask |= EV_CLEANUP;
    return MR_CONTINUE;
  }
  Unit* made = Mission_CreateAtSite(unit, m);
  if (!made) {
    m->waitMask |= EV_CLEANUP;
    return MR_CONTINUE;
  }
  Sound_UnitReply(unit, kReplyBuild, "Starting construction");
  // The new unit is tied to the build piece while it is under construction.
  Unit_AttachToTransport(made, unit, m->param3, kUnitLayerGround);
  made->flags = (made->flags & ~kStandingOrderBits) | (unit->flags & kStandingOrderBits);
  Mission_Give(Mission_FindType("GetBuilt"), 1, made, unit, nullptr, 0, 0);
  Unit_SetActivityFlags(unit, kActivityBuilding, 1);
  BuildMenu_RefreshForUnit(unit);
  return MR_NEXT_STATE;
}

// A cancelled production order gives back the metal spent on the unfinished unit (a computer
// player on easy or medium only its handicap's part) and removes that unit.
void CancelProduction(Unit* unit, Unit* made) {
  if (made) {
    // With a metal cost of 800 and 0.75 left to build, 200 were spent and are paid back, times the
    // handicap.
    const float spent = float(int32_t((1.0f - made->buildFractionLeft) * made->type->buildcostmetal));
    unit->account.metal.produced += spent * Economy_GetHandicap(unit->owner);
    BuildMenu_FinishConstruction(unit, made);
    Unit_ApplyDamage(made, made, kDamageDestroy, kDamageUnbuilt, 0);
  }
  // Reached with no unit as well, when the order was cancelled while waiting for a free exit or
  // for the stance.
  Unit_SetActivityFlags(unit, kActivityActive | kActivityBuilding, 0);
  BuildMenu_RefreshForUnit(unit);
}

// The waypoints a factory keeps become the new unit's queued orders; how many were copied.
int CopyWaypoints(Unit* unit, Unit* builder) {
  const uint8_t qmove = Mission_FindType("QMove"), qpatrol = Mission_FindType("QPatrol");
  int copied = 0;
  for (UnitMission* w = builder->missions; w; w = w->next) {
    // The factory keeps its waypoints, so every unit it makes gets the same route. Other orders in
    // its queue are passed over.
    if (w->type != qmove && w->type != qpatrol) continue;
    const int action = w->type == qmove ? kActionMove : kActionPatrol;
    const Vec3i at = w->position;
    Mission_Give(Order_ChooseMissionType(action, unit, nullptr, &at), 1, unit, nullptr, &at, 0, 0);
    ++copied;
  }
  return copied;
}

}  // namespace

int32_t Mission_Stop(Unit* unit, UnitMission* mission, uint32_t) {
  mission->Acknowledge(nullptr);
  for (int slot = 0; slot < kUnitWeaponSlots; ++slot) Unit_ClearWeaponTarget(unit, slot);
  // An aircraft in the air cannot simply stay without orders. The landing order goes in front, and
  // when this mission is removed it is the head.
  if ((unit->flags & kUnitLayerMask) == kUnitLayerAir && unit->type && (unit->type->flags & kUnitCanFly))
    Mission_PushFront(unit, new UnitMission(Mission_FindType("VTOL_LandIfCan"), nullptr, &unit->position, 0, 0, 0));
  return MR_DONE;
}

int32_t Mission_Activate(Unit* unit, UnitMission*, uint32_t) {
  return Switch(unit, unit->type && (unit->type->flags2 & kUnitOnOffable),
                [](Unit* u) { Unit_SetActivityFlags(u, kActivityActive, 1); });
}

int32_t Mission_Deactivate(Unit* unit, UnitMission*, uint32_t) {
  return Switch(unit, unit->type && (unit->type->flags2 & kUnitOnOffable),
                [](Unit* u) { Unit_SetActivityFlags(u, kActivityActive, 0); });
}

int32_t Mission_Cloak_On(Unit* unit, UnitMission*, uint32_t) {
  return Switch(unit, unit->type && (unit->type->flags2 & kUnitCanCloak),
                [](Unit* u) { u->flags |= kUnitFlagCloakWanted; });
}

int32_t Mission_Cloak_Off(Unit* unit, UnitMission*, uint32_t) {
  return Switch(unit, unit->type && (unit->type->flags2 & kUnitCanCloak),
                [](Unit* u) { u->flags &= ~kUnitFlagCloakWanted; });
}

int32_t Mission_Standing_MoveOrder(Unit* unit, UnitMission* mission, uint32_t) {
  SetStandingOrder(unit, kUnitFlagStandingMoveShift, mission->param1);
  return MR_DONE;
}

int32_t Mission_Standing_FireOrder(Unit* unit, UnitMission* mission, uint32_t) {
  SetStandingOrder(unit, kUnitFlagStandingFireShift, mission->param1);
  // Targets a slot picked by itself are dropped at once under these two settings. A target that
  // was ordered stays.
  if (mission->param1 == 0 || mission->param1 == 1)  // hold fire, return fire
    for (int slot = 0; slot < kUnitWeaponSlots; ++slot)
      if (unit->weapons[slot].flags & kSlotAutoTarget) Unit_ClearWeaponTarget(unit, slot);
  return MR_DONE;
}

int32_t Mission_MakeSelectable(Unit* unit, UnitMission*, uint32_t) {
  // The immunity is lifted in the same step as the unit becomes selectable.
  unit->flags = (unit->flags | kUnitFlagSelectable) & ~kUnitFlagImmune;
  return MR_DONE;
}

int32_t Mission_Wait(Unit* unit, UnitMission* m, uint32_t) {
  // Without a radius in param2 this is a plain wait of param1 ticks, a negative number counting as
  // 0.
  if (m->param2 == 0) {
    switch (m->state) {
      case 0: m->SleepFor(uint32_t(std::max(m->param1, 0))); return MR_NEXT_STATE;
      case 1: return MR_DONE;
      default: return MR_CLEAR_ALL;
    }
  }
  std::vector<Unit*> near;
  Ai_CollectTargetsNear(unit->owner, unit->position, m->param2, &near);
  // With a radius the wait ends early when a target comes near. The look is repeated every 150 to
  // 179 ticks, so the order can run past param1: with 10 ticks left it still sleeps a full round.
  if (!near.empty() || m->param1 <= 0) return MR_DONE;
  const int32_t c = 150 + Math_Random(30);
  m->param1 -= c;
  m->SleepFor(uint32_t(c));
  return MR_CONTINUE;
}

int32_t Mission_WaitForAttack(Unit*, UnitMission* m, uint32_t) {
  if (!m->target.target) return MR_DONE;
  switch (m->state) {
    // Either event moves the order to state 1, which ends it. If the target is gone, the test
    // above has already done so.
    case 0: m->waitMask = EV_TARGET_GONE | EV_TARGET_ATTACKED; return MR_NEXT_STATE;
    case 1: return MR_DONE;
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_AttackUType(Unit* unit, UnitMission* m, uint32_t) {
  switch (m->state) {
    case 0:
      if (!unit->type || !(unit->type->flags2 & kUnitCanAttack)) return MR_CLEAR_ALL;
      // A random delay of 1 to 90 ticks, so units given this order together do not all choose in
      // the same tick.
      m->SleepFor(1 + uint32_t(Math_Random(90)));
      return MR_NEXT_STATE;
    case 1: {
      Unit* victim = unit->owner ? PickVictimOfType(unit, m->param1) : nullptr;
      if (!victim) return MR_DONE;
      PushChosen(unit, kActionAttack, victim, nullptr);
      // The attack just pushed runs first. When it is over this order starts again and picks the
      // next victim, until no enemy of the type is left.
      return MR_RESTART;
    }
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_SelfDestruct(Unit* unit, UnitMission* m, uint32_t events) {
  const int countdown = unit->type ? int(unit->type->flags2 >> kUnitSelfDestructShift & 7) : 0;
  // A value below the marker means the countdown has not begun. The marker is needed because a
  // plain 0 would look the same before the start and at the end.
  if (uint32_t(m->param2) < 0x10000000u) m->param2 = int32_t(kCountdownMarker | uint32_t(countdown));
  if (m->param1 != 0 || countdown == 0) {
    Unit_ApplyDamage(unit, unit, kDamageDestroy, kDamageSelfDestruct, 0);
    return MR_DONE;
  }
  if (events & EV_CLEANUP) {  // cancelled before it went off
    if (!Dying(unit)) Sound_UnitReply(unit, kReplyCancelDestruct, nullptr);
    return MR_DONE;
  }
  // From 5, the calls reply for 5, 4, 3, 2 and 1 with 30 ticks after each. The call for 0 sets
  // param1 and sleeps at most 14 ticks more, and the next one destroys the unit, some 150 to 164
  // ticks after the first.
  const uint32_t n = uint32_t(m->param2) & 0x0FFFFFFFu;
  if (n != 0)
    m->param2 = int32_t((n - 1) | kCountdownMarker);
  else
    m->param1 = 1;
  // Counts 6 and 7 have no reply of their own: they pass in silence.
  if (n <= 5) Sound_UnitReply(unit, kReplyCountdownZero - int(n), nullptr);
  m->SleepFor(n != 0 ? 30 : uint32_t(Math_Random(15)));
  m->waitMask |= EV_CLEANUP;
  return MR_NEXT_STATE;
}

int32_t Mission_Attack_NoMove(Unit* unit, UnitMission* m, uint32_t events) {
  Unit* target = m->target.target;
  // These events end the order in any state, so what remains to wake state 1 into state 2 is the
  // target going out of reach.
  if (!target || (events & (EV_TARGET_CLOAKED | EV_COMMAND_FIRED | EV_TARGET_GONE))) return MR_DONE;
  switch (m->state) {
    case 0: m->Acknowledge(nullptr); return MR_NEXT_STATE;
    case 1:
      AimSlotZero(unit, target);
      m->waitMask = EV_TARGET_CLOAKED | EV_OUT_OF_REACH | EV_COMMAND_FIRED | EV_TARGET_GONE;
      return MR_NEXT_STATE;
    // The slots choose for themselves again. The executor then drops the order if another one
    // waits, or tries it again from state 0 a little later.
    case 2: Unit_EnableAutoTarget(unit, kAllWeaponSlots); return MR_UNREACHABLE;
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_Guard_NoMove(Unit* unit, UnitMission* m, uint32_t events) {
  if (events & (EV_TARGET_CLOAKED | EV_TARGET_GONE)) {
    // A lost target leads to the search round its last position. No wait is set, so state 3 runs
    // in the same tick.
    m->state = 3;
    return MR_CONTINUE;
  }
  switch (m->state) {
    case 0:
      Unit_EnableAutoTarget(unit, kAllWeaponSlots);
      m->SleepFor(30);
      return MR_NEXT_STATE;
    case 1: {
      // Takes over whatever slot 0 found by itself. Until there is something the state stays and
      // looks again every 30 ticks.
      Unit* target = Unit_GetWeaponTargetUnit(unit, 0);
      m->target.Set(target);
      if (!Exists(target)) {
        m->SleepFor(30);
        return MR_CONTINUE;
      }
      // Remembered for state 3, which looks for a successor where this target stood.
      m->position = target->position;
      AimSlotZero(unit, target);
      m->param1 = 0;
      m->param2 = 3 + Math_Random(3);
      return MR_NEXT_STATE;
    }
    case 2:
      // Counts the calls since the last good shot. The call that follows state 1 in the same tick
      // already makes it 1, so with a limit of 3 the third poor shot in a row ends the try; after
      // a good shot it takes four.
      m->param1 = (events & EV_GOOD_SHOT) ? 0 : m->param1 + 1;
      if (m->param1 <= m->param2 && m->target.target && Weapon_CanReachUnit(unit, m->target.target, 0)) {
        m->waitMask |= EV_GOOD_SHOT | EV_POOR_SHOT | EV_OUT_OF_REACH | EV_TARGET_GONE;
        return MR_CONTINUE;
      }
      // One time in five the guard goes back to free targeting. Otherwise it looks for another
      // target near the old one.
      if (Math_Random(100) >= 80) return MR_RESTART;
      m->param1 = 0;
      return MR_NEXT_STATE;
    case 3: {
      std::vector<Unit*> near;
      Ai_CollectTargetsNear(unit->owner, m->position, 640, &near);
      if (near.empty()) return MR_RESTART;
      Unit* target = near[size_t(Math_Random(int32_t(near.size())))];
      m->target.Set(target);
      AimSlotZero(unit, target);
      // State 1 finds the target just given to slot 0 and resets the counters for it.
      m->state = 1;
      return MR_CONTINUE;
    }
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_SelfRepair(Unit* unit, UnitMission* m, uint32_t) {
  // The roles are turned round: the damaged unit holds the order, and its target is the pad that
  // does the work.
  Unit* pad = m->target.target;
  if (!pad) {
    Sound_UnitReply(unit, kReplyCant, "Repair aborted.");
    return 8;
  }
  switch (m->state) {
    case 0:
      if (!pad->type || !(pad->type->flags & kUnitBuilder)) return MR_CLEAR_ALL;
      if (pad->buildFractionLeft != 0.0f || !(unit->activity & kActivityActive)) return 8;
      Unit_DisableAutoTarget(unit, kAllWeaponSlots);
      return MR_NEXT_STATE;
    case 1:
      if (unit->health >= unit->type->maxdamage) return MR_NEXT_STATE;
      Mission_BlockCloak(unit, 150);
      // The amount comes from the pad's worker time, and the stream runs from the pad to this
      // unit.
      if (BuildMenu_RepairStep(pad, unit, Mission_WorkAmount(pad))) Mission_NanoStreamTo(pad, unit);
      m->SleepFor(1);
      m->waitMask |= EV_TARGET_GONE;
      return MR_CONTINUE;
    case 2: Sound_UnitReply(unit, kReplyRepair, "Unit repaired"); return MR_DONE;
    default: return MR_CLEAR_ALL;
  }
}

// param2 is the number of units still to make. Each pass through the states makes one, and both a
// finished unit and a lost one lower it.
int32_t Mission_BuildingBuild(Unit* unit, UnitMission* m, uint32_t events) {
  Unit* made = m->target.target;
  // The clean-up comes first, so an order cancelled in the tick its unit is lost does not count on
  // or restart.
  if (events & EV_CLEANUP) {
    CancelProduction(unit, made);
    return MR_DONE;
  }
  if (events & EV_TARGET_GONE) {
    Sound_UnitReply(unit, kReplyCant, "Construction stopped");
    --m->param2;
    BuildMenu_RefreshForUnit(unit);
    return MR_RESTART;
  }
  switch (m->state) {
    case 0:
      m->target.Clear();
      if (!(unit->flags & kUnitFlagBuilding)) return MR_CLEAR_ALL;
      // The factory stays active while units remain to be made. When the count reaches 0 the same
      // line switches it off and the order ends.
      Unit_SetActivityFlags(unit, kActivityActive, m->param2 > 0);
      return m->param2 > 0 ? MR_NEXT_STATE : MR_DONE;
    case 1: return Mission_WaitBuildStance(unit, m, EV_CLEANUP);
    case 2: return StartProduction(unit, m);
    case 3:
      if (!made) return MR_CLEAR_ALL;
      if (BuildMenu_BuildStep(unit, made, Mission_WorkAmount(unit))) Mission_NanoStreamTo(unit, made);
      if (made->buildFractionLeft == 0.0f) return MR_NEXT_STATE;
      m->SleepFor(1);
      m->waitMask |= EV_CLEANUP | EV_TARGET_GONE;
      return MR_CONTINUE;
    case 4:
      Sound_UnitReply(unit, kReplyComplete, nullptr);
      Unit_SetActivityFlags(unit, kActivityBuilding, 0);
      // Done before the reference is cleared, as it needs the unit.
      if (made) BuildMenu_FinishConstruction(unit, made);
      m->target.Clear();
      --m->param2;
      BuildMenu_RefreshForUnit(unit);
      return MR_RESTART;
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_BuildWeapon(Unit* unit, UnitMission* m, uint32_t) {
  // The slot comes from the order (or a saved game): one outside the three ends it.
  if (m->param1 < 0 || m->param1 >= kUnitWeaponSlots) return MR_DONE;
  WeaponSlot& slot = unit->weapons[m->param1];
  const WeaponType* weapon = slot.weaponType;
  switch (m->state) {
    case 0:
      if (m->param2 <= 0 || !weapon) return MR_DONE;
      // At 200 stored shots the order is kept and looks again every 300 ticks, so it resumes once
      // some have been fired.
      if (slot.stockpileCount < 200) {
        m->param3 = 0;
        return MR_NEXT_STATE;
      }
      m->SleepFor(300);
      return MR_CONTINUE;
    case 1: {
      const int32_t reload = std::max<int32_t>(weapon->reloadTime, 1);
      // param3 is the progress in ticks of reload. A reload of 12 is paid in the steps 0 to 5, 5
      // to 10 and 10 to 12.
      const int32_t d = m->param3, f = std::min(d + 5, reload);
      const float energy = CostBetween(weapon->energyPerShot, d, f, reload);
      const float metal = CostBetween(weapon->metalPerShot, d, f, reload);
      if (!Economy_UseResources(&unit->account, energy, metal)) {
        // The progress is not moved on, so the same part is asked for again after 10 ticks.
        m->SleepFor(10);
        return MR_CONTINUE;
      }
      m->param3 = f;
      if (f >= reload) return MR_NEXT_STATE;
      m->SleepFor(5);
      return MR_CONTINUE;
    }
    case 2:
      ++slot.stockpileCount;
      --m->param2;
      BuildMenu_RefreshForUnit(unit);
      // State 0 tests both the remaining count and the stockpile limit before the next shot is
      // begun.
      return MR_RESTART;
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_Paralyze(Unit* unit, UnitMission* m, uint32_t) {
  // Reached by an order to end the paralysis and by this order's own second call, for which param1
  // was set to 0.
  if (m->param1 == 0) {
    Unit_SetActivityFlags(unit, kActivityParalyzed, 0);
    return MR_DONE;
  }
  m->param1 = std::min(m->param1, 1800);
  Unit_DisableAutoTarget(unit, kAllWeaponSlots);
  for (int slot = 0; slot < kUnitWeaponSlots; ++slot) Unit_ClearWeaponTarget(unit, slot);
  m->SetGoal(nullptr);
  // The sleep must read param1 before the next line clears it.
  m->SleepFor(uint32_t(std::max(m->param1, 0)));
  m->param1 = 0;
  Unit_SetActivityFlags(unit, kActivityParalyzed, 1);
  return MR_NEXT_STATE;
}

int32_t Mission_GetBuilt(Unit* unit, UnitMission* m, uint32_t events) {
  if (unit->buildFractionLeft != 0.0f) {
    switch (m->state) {
      case 0:
        Unit_DisableAutoTarget(unit, kAllWeaponSlots);
        // The builder gets 300 ticks to do the first step and state 1 adds 30 more. With no step
        // at all the decay begins 330 ticks after the start.
        m->SleepFor(300);
        m->waitMask |= EV_BUILD_STEP;
        return MR_NEXT_STATE;
      case 1:
        m->SleepFor(30);
        m->waitMask |= EV_BUILD_STEP;
        return MR_NEXT_STATE;
      case 2:
        if (events & EV_BUILD_STEP) {
          m->SleepFor(30);
        } else {  // abandoned: the construction decays
          // Each call without a build step takes away 11 ticks' worth and sleeps as long. The next
          // step ends the decay, and the 30-tick grace begins again.
          BuildMenu_UnbuildSelf(unit, 11.0f);
          m->SleepFor(11);
        }
        m->waitMask |= EV_BUILD_STEP;
        return MR_CONTINUE;
      default: return MR_CLEAR_ALL;
    }
  }
  BuildMenu_RefreshIfSelected(unit);
  // A building has no use for waypoints or a parking place, so its order ends here.
  if (!unit->motion) return MR_DONE;
  Unit* builder = m->target.target;
  int copied = 0;
  if (builder) {
    copied = CopyWaypoints(unit, builder);
    // Tested after the orders were given. The new unit takes the builder's move and fire settings,
    // and for a human player its squad too.
    if (Exists(unit) && Exists(builder) && !Dying(unit) && !Dying(builder)) {
      unit->flags = (unit->flags & ~kStandingOrderBits) | (builder->flags & kStandingOrderBits);
      if (unit->owner && unit->owner->controller == kControllerHuman) Select_SetUnitSquad(unit, builder->squad);
    }
  }
  // With no waypoints, or with the builder gone, the unit is told to park.
  if (copied == 0) Mission_Give(Mission_FindType("PARK"), 1, unit, nullptr, nullptr, 0, 0);
  return MR_DONE;
}

// The type takes no target (its reference is empty): what ends the ride is the unit's own
// transporter link.
int32_t Mission_BeCarried(Unit* unit, UnitMission* m, uint32_t) {
  if (!unit->transporter) return MR_DONE;
  switch (m->state) {
    case 0: Unit_DisableAutoTarget(unit, kAllWeaponSlots); return MR_NEXT_STATE;
    // The link is looked at again every 10 ticks, since no event is waited for here.
    case 1: m->SleepFor(10); return MR_CONTINUE;
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_QMove(Unit*, UnitMission* m, uint32_t) {
  // The waypoint has nothing to do but hold its position for new units. It goes to the tail so
  // that production orders get their turn, and if it comes round within 60 ticks the queue waits
  // out the rest.
  m->SleepFor(60);
  return MR_ROTATE;
}
