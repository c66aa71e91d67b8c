#include "orders/groundmissions.h"

#include "audio/sound.h"
#include "foundation/fixedmath.h"
#include "orders/attackmissions.h"
#include "orders/buildmissions.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/orderchoice.h"
#include "orders/orderflags.h"
#include "orders/reclaimmissions.h"
#include "orders/transportmissions.h"
#include "world/ballistics.h"
#include "world/player.h"
#include "world/unitdamage.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unittypes.h"
#include "world/weapons.h"
#include "world/weapontypes.h"

namespace {

const MissionType kGroundTable[kGroundMissionTypes] = {
    Mission_TypeRecord("Standby", "Standby", kCursorSelect, 0x20000, 0x10, Mission_Standby),
    Mission_TypeRecord("Standby_Mine", "Standby", kCursorSelect, 0x1020000, 0x10, Mission_Standby_Mine),
    Mission_TypeRecord("Move_Ground", "Moving", kCursorMove, 0x402, 0x12, Mission_Move_Ground),
    Mission_TypeRecord("Follow_Ground", "Guarding", kCursorDefend, 0x200, 0x12, Mission_Follow_Ground),
    Mission_TypeRecord("Suppress", "Suppressing fire", kCursorAttack, 0x410, 0x08, Mission_Suppress),
    Mission_TypeRecord("Attack_Chase", "Attacking", kCursorAttack, 0x280, 0x08, Mission_Attack_Chase),
    Mission_TypeRecord("Attack_Kamikaze", "Attacking", kCursorAttack, 0x600, 0x08, Mission_Attack_Kamikaze),
    Mission_TypeRecord("AttackSpecial", "Annihilating", kCursorAttack, 0x680, 0x08, Mission_AttackSpecial),
    Mission_TypeRecord("Park", "Parking", kCursorMove, 0x0, 0x00, Mission_Park),
    Mission_TypeRecord("Patrol", "Patrolling", kCursorPatrol, 0x412, 0x12, Mission_Patrol),
    Mission_TypeRecord("Ground_Pickup", "Loading", kCursorLoad, 0x200, 0x08, Mission_Ground_Pickup),
    Mission_TypeRecord("Ground_Unload", "Unloading", kCursorUnload, 0x400, 0x08, Mission_Ground_Unload),
    Mission_TypeRecord("Teleport", "Teleporting", kCursorTeleport, 0x600, 0x08, Mission_Teleport),
    Mission_TypeRecord("MobileBuild", "Nanoforging", kCursorNone, 0x100508, 0x13, Mission_MobileBuild),
    Mission_TypeRecord("HelpBuild", "Nanoforging", kCursorRepair, 0x100208, 0x18, Mission_HelpBuild),
    Mission_TypeRecord("RepairPatrol", "Repair patrol", kCursorPatrol, 0x412, 0x12, Mission_RepairPatrol),
    Mission_TypeRecord("RepairUnit", "Repairing", kCursorRepair, 0x100200, 0x12, Mission_RepairUnit),
    Mission_TypeRecord("Capture", "Capturing", kCursorCapture, 0x200, 0x08, Mission_Capture),
    Mission_TypeRecord("Resurrect", "Resurrecting", kCursorReclaim, 0x200, 0x12, Mission_Resurrect),
    Mission_TypeRecord("Reclaim", "Reclaiming", kCursorReclaim, 0x100800, 0x12, Mission_Reclaim),
    Mission_TypeRecord("ReclaimUnit", "Reclaiming", kCursorReclaim, 0x100200, 0x12, Mission_ReclaimUnit),
    Mission_TypeRecord("RepairUnitNoMove", "Repairing", kCursorRepair, 0x200, 0x18, Mission_RepairUnitNoMove),
};

constexpr int kAllSlots = 3;  // Unit_EnableAutoTarget's "every slot"

bool Exists(const Unit* u) { return u && u->typeIndex && u->type && (u->flags & kUnitFlagExists); }
bool HasFlag(const Unit* u, uint32_t typeFlag) { return u->type && (u->type->flags & typeFlag); }

// Sub-state 0 of both standing orders once the unit's kind was checked.
int32_t StartStanding(Unit* unit, UnitMission* m) {
  Unit_EnableAutoTarget(unit, kAllSlots);
  m->waitMask |= EV_TARGET_CLOAKED;
  m->SleepFor(1);
  return MR_NEXT_STATE;
}

// Sub-state 1 of both standing orders, with what the search found: an attack in front ends
// the watch, otherwise it looks again in a second or two.
int32_t WatchFor(Unit* unit, UnitMission* m, Unit* enemy) {
  if (enemy && Mission_Engage(unit, enemy, 0)) return MR_DONE;
  m->waitMask |= EV_TARGET_CLOAKED;
  m->SleepFor(30 + uint32_t(Math_Random(30)));
  return MR_CONTINUE;
}

// Two 16.16 coordinates added with 32-bit wrap-around.
int32_t Add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// Each slot that aims by itself (and is no command-fire weapon) turns on the attacker unless
// it holds a target it can reach and wants.
void AimSlotsAt(Unit* guard, Unit* attacker) {
  for (int slot = 0; slot < kUnitWeaponSlots; ++slot) {
    const WeaponSlot& s = guard->weapons[slot];
    if (!(s.flags & kSlotHasWeapon) || !(s.flags & kSlotAutoTarget)) continue;
    if (s.weaponType && (s.weaponType->flags & kWeaponCommandFire)) continue;
    Unit* current = Unit_GetWeaponTargetUnit(guard, slot);
    bool keep = current && current->typeIndex && Weapon_CanReachUnit(guard, current, slot) &&
                !UnitType_IsInCategory(guard->type->badTargetCategory[slot], current->typeIndex);
    if (!keep) Unit_SetWeaponTargetUnit(guard, attacker, slot);
  }
}

// Answers an attack on the guarded unit; true when an attack was put in front.
bool Defend(Unit* guard, Unit* guarded, uint32_t events) {
  Unit* attacker = guarded->lastAttacker;
  if (!(events & EV_TARGET_ATTACKED) || !Exists(attacker) || !attacker->owner) return false;
  if (guard->ownerNumber >= kPlayerRecords || attacker->owner->alliances[guard->ownerNumber]) return false;
  if (UnitType_IsInCategory(guard->type->noChaseCategory, attacker->typeIndex)) return false;
  if (Mission_Engage(guard, attacker, 1)) return true;
  if (Mission_StandingFireOrder(guard) != 0) AimSlotsAt(guard, attacker);
  return false;
}

// A builder guard takes up the guarded unit's repair or build work; true when it did.
bool Assist(Unit* guard, Unit* guarded, UnitMission* m) {
  if (!HasFlag(guard, kUnitBuilder)) return false;
  if (guarded->health < guarded->type->maxdamage) {
    if (uint8_t repair = Order_ChooseMissionType(kActionRepair, guard, guarded, nullptr)) {
      m->SetGoal(nullptr);
      Mission_PushFront(guard, new UnitMission(repair, guarded, nullptr, 0, 0, 0));
      return true;
    }
  }
  const UnitMission* work = guarded->missions;
  if (!work || work->type == 0 || !HasFlag(guarded, kUnitBuilder) || !(work->flags & MF_NANO)) return false;
  Unit* site = work->target.target;
  if (site == guard) return false;
  UnitMission* help;
  if (work->type == Mission_FindType("MobileBuild") || work->type == Mission_FindType("BuildingBuild")) {
    if (!site) return false;  // nothing to help with until the site exists
    help = new UnitMission(Mission_FindType("HelpBuild"), site, nullptr, 0, 0, 0);
  } else {
    const Vec3i& p = work->position;  // (0, 0, 0) when the order has none
    const Vec3i* at = (p.x || p.y || p.z) ? &p : nullptr;
    if (!site && !at) return false;
    help = new UnitMission(work->type, site, at, 0, 0, 0);
  }
  m->SetGoal(nullptr);
  Mission_PushFront(guard, help);
  return true;
}

}  // namespace

void Mission_RegisterGroundTable() { Mission_AddTypeTable(kGroundTable, kGroundMissionTypes); }

// Sub-states no handler sets (only a damaged save holds them) end the unit's orders, as the
// standing orders say for theirs.
int32_t Mission_Standby(Unit* unit, UnitMission* mission, uint32_t) {
  switch (mission->state) {
    case 0: return unit->motion ? StartStanding(unit, mission) : MR_CLEAR_ALL;
    case 1: return WatchFor(unit, mission, Mission_FindAutoTarget(unit));
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_Standby_Mine(Unit* unit, UnitMission* mission, uint32_t) {
  switch (mission->state) {
    case 0: return (unit->flags & kUnitFlagBuilding) ? StartStanding(unit, mission) : MR_CLEAR_ALL;
    case 1: {
      Unit* enemy = Mission_FindAutoTarget(unit);
      // Only what drives over it sets a mine off; an aircraft overhead is left to the watch.
      if (enemy && (enemy->flags & kUnitLayerMask) == kUnitLayerGround && Mission_StandingFireOrder(unit) != 0) {
        Mission_PushFront(unit, new UnitMission(Mission_FindType("SELFDESTRUCT"), nullptr, nullptr, 1, 0, 0));
        return MR_DONE;
      }
      return WatchFor(unit, mission, enemy);
    }
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_Move_Ground(Unit* unit, UnitMission* mission, uint32_t events) {
  switch (mission->state) {
    case 0:
      if (unit->transporter) return MR_CLEAR_ALL;
      mission->Acknowledge(nullptr);
      mission->SetCircleGoal(mission->position, Add(mission->param1, 4));
      mission->waitMask = EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED;
      return MR_NEXT_STATE;
    case 1:
      // Arrival comes with the goal's removal (0x80), so it is tested first.
      if (events & EV_ARRIVED) {
        Sound_UnitReply(unit, kReplyArrived, nullptr);
        return MR_DONE;
      }
      if (events & (EV_NO_ROUTE | EV_GOAL_REPLACED)) return MR_UNREACHABLE;
      // Woken by none of them (a loaded game wakes every mission once): wait on.
      mission->waitMask = EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED;
      return MR_CONTINUE;
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_Follow_Ground(Unit* unit, UnitMission* mission, uint32_t events) {
  Unit* guarded = mission->target.target;
  if (!guarded) return MR_DONE;
  if (unit->transporter) return MR_CLEAR_ALL;
  if (HasFlag(guarded, kUnitCanFly)) return 8;
  switch (mission->state) {
    case 0: {
      mission->Acknowledge("Guarding");
      Unit_EnableAutoTarget(unit, kAllSlots);
      const int32_t d = (int32_t(guarded->footprintX) + unit->footprintX + 2) * 16;
      mission->param1 = d;
      // One side for the whole order.
      const int a = Math_Random(65536);
      mission->position = Vec3i{-Math_SinMul(a, d << 16), 0, -Math_CosMul(a, d << 16)};
      return MR_NEXT_STATE;
    }
    case 1:
      if (Defend(unit, guarded, events) || Assist(unit, guarded, mission)) {
        mission->waitMask = 0;
        return MR_SLEEP;
      }
      mission->SetCircleGoal(Vec3i{Add(guarded->position.x, mission->position.x),
                                   Add(guarded->position.y, mission->position.y),
                                   Add(guarded->position.z, mission->position.z)},
                             mission->param1 / 2);
      mission->SleepFor(30);
      mission->waitMask |= EV_TARGET_GONE | EV_TARGET_ATTACKED;
      return MR_CONTINUE;
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_Patrol(Unit* unit, UnitMission* mission, uint32_t events) {
  switch (mission->state) {
    case 0:
      if (!unit->motion) return MR_CLEAR_ALL;
      mission->Acknowledge(nullptr);
      Mission_AppendReturnLeg(unit, mission);
      mission->SleepFor(1);
      return MR_NEXT_STATE;
    case 1:
      Unit_EnableAutoTarget(unit, kAllSlots);
      mission->SetCircleGoal(mission->position, 0);
      mission->SleepFor(15);
      mission->waitMask |= EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED;
      return MR_NEXT_STATE;
    case 2: {
      // Whatever becomes of this leg, the point sets its goal again when it comes round.
      mission->state = 1;
      if (events & (EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED)) return MR_ROTATE;
      Unit* enemy = Mission_FindAutoTarget(unit);
      if (enemy && Mission_Engage(unit, enemy, 0)) {
        mission->waitMask = 0;
        return MR_SLEEP;
      }
      mission->SleepFor(30 + uint32_t(Math_Random(30)));
      return 4;
    }
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_Park(Unit* unit, UnitMission* mission, uint32_t events) {
  switch (mission->state) {
    case 0: {
      if (!unit->motion) return MR_CLEAR_ALL;
      if (HasFlag(unit, kUnitCanFly)) {
        mission->position = unit->position;
        mission->ChangeType(Mission_FindType("VTOL_MOVE"));
        return MR_RESTART;  // the air order runs at once
      }
      // A ship needs more open water round it than a land unit needs ground.
      const int32_t b = unit->footprintX + (unit->type->minwaterdepth >= 0 ? 3 : 0);
      mission->SetRectBorderGoal(Mission_PackCells(unit->plotX - 4 * b, unit->plotZ - 3 * b),
                                 Mission_PackCells(8 * b, 6 * b));
      mission->waitMask = EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED;
      return MR_NEXT_STATE;
    }
    case 1:
      if ((events & EV_ARRIVED) || mission->next) return MR_DONE;
      mission->SleepFor(30);
      return MR_RESTART;
    default: return MR_CLEAR_ALL;
  }
}
