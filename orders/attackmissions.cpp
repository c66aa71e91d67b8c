#include "orders/attackmissions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/sound.h"
#include "foundation/fixedmath.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/orderchoice.h"
#include "orders/orderflags.h"
#include "world/ballistics.h"
#include "world/unitdamage.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unittypes.h"
#include "world/unitupdate.h"

namespace {

bool CanFly(const Unit* u) { return u->type && (u->type->flags & kUnitCanFly); }

// What an attack on the way to its target wakes for, besides its shots.
constexpr uint32_t kChaseWaits = EV_TARGET_GONE | EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED | EV_TARGET_CLOAKED;

// The attack's weapon slot; a slot number outside 0..2 (only a damaged save or a hostile order
// holds one) means slot 0.
int AttackSlot(const UnitMission* m) { return m->param1 >= 0 && m->param1 < kUnitWeaponSlots ? m->param1 : 0; }

// Slots 0 and 2 come under the attack's control (slot 1 keeps its mode); the attack's slot aims
// at the target.
void AimAt(Unit* unit, Unit* target, int slot) {
  Unit_DisableAutoTarget(unit, 0);
  Unit_DisableAutoTarget(unit, 2);
  Unit_SetWeaponTargetUnit(unit, target, slot);
}

// The attack's next approach, by its pattern step: straight at the target, flanks while the
// heights match, then closer, then the two rings round it.
int32_t Approach(Unit* unit, Unit* target, UnitMission* m, int32_t r) {
  const Vec3i& at = target->position;
  switch (m->param2) {
    case 0:
      m->SetCircleGoal(at, r);
      m->param2 = 1;
      return MR_NEXT_STATE;
    case 1: {
      if (std::abs(int64_t(unit->position.y) - at.y) > (int64_t(8) << 16)) {
        m->SetCircleGoal(at, r / 2);
        m->param2 = 6;
        return MR_NEXT_STATE;
      }
      const int a = Unit_HeadingTo(&at, &unit->position) + Math_Random(32768) - 16384;
      const int32_t reach = int32_t(uint32_t(r) << 16);
      // The point r ahead of the target along a, with 32-bit wrap-around.
      const Vec3i flank = {int32_t(uint32_t(at.x) - uint32_t(Math_SinMul(a, reach))), at.y,
                           int32_t(uint32_t(at.z) - uint32_t(Math_CosMul(a, reach)))};
      m->SetCircleGoal(flank, r / 4);
      return MR_NEXT_STATE;
    }
    case 6: m->SetCircleGoal(at, 0); m->param2 = 7; return MR_NEXT_STATE;
    case 7: m->SetRingGoal(at, r, r / 2); m->param2 = 8; return MR_NEXT_STATE;
    case 8: m->SetRingGoal(at, 2 * r, r); m->param2 = 0; return MR_NEXT_STATE;
    default: return MR_CLEAR_ALL;
  }
}

}  // namespace

int32_t Mission_Attack_Chase(Unit* unit, UnitMission* mission, uint32_t events) {
  Unit* target = mission->target.target;
  if ((events & (EV_COMMAND_FIRED | EV_TARGET_GONE | EV_TARGET_CLOAKED)) || !target) return MR_DONE;
  if (Mission_LeashRanOut(unit, mission)) return MR_DONE;
  switch (mission->state) {
    case 0:
      if (!unit->motion || CanFly(unit) || !(unit->flags & kUnitFlagHasWeapons)) return MR_CLEAR_ALL;
      mission->Acknowledge(nullptr);
      mission->position = unit->position;
      mission->param2 = 0;
      if (mission->param1 == 0) mission->param1 = Unit_GetFirstWeaponSlot(unit);
      return MR_NEXT_STATE;
    case 1:
      mission->SetGoal(nullptr);
      if ((events & (EV_OUT_OF_REACH | EV_POOR_SHOT)) || !Weapon_CanReachUnit(unit, target, AttackSlot(mission)))
        return MR_NEXT_STATE;
      AimAt(unit, target, AttackSlot(mission));
      mission->waitMask = EV_TARGET_GONE | EV_COMMAND_FIRED | EV_OUT_OF_REACH | EV_POOR_SHOT | EV_TARGET_CLOAKED;
      return MR_CONTINUE;
    case 2: return Approach(unit, target, mission, Weapon_GetSlotRange(unit, AttackSlot(mission)));
    case 3:
      if (events & (EV_GOOD_SHOT | EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED)) {
        mission->state = 1;
        return 4;
      }
      if (Weapon_CanReachUnit(unit, target, AttackSlot(mission))) {
        AimAt(unit, target, AttackSlot(mission));
        mission->waitMask = kChaseWaits | EV_COMMAND_FIRED | EV_GOOD_SHOT;
      } else {
        Unit_EnableAutoTarget(unit, kAllWeaponSlots);
        mission->waitMask = kChaseWaits;
      }
      mission->SleepFor(30);
      return MR_CONTINUE;
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_Suppress(Unit* unit, UnitMission* m, uint32_t events) {
  if (events & EV_COMMAND_FIRED) return MR_DONE;
  const int slot = AttackSlot(m);
  switch (m->state) {
    case 0:
      if (CanFly(unit)) return 8;
      m->Acknowledge(nullptr);
      m->param2 = Weapon_GetSlotRange(unit, slot);
      return MR_NEXT_STATE;
    case 1:
      if (slot == 2) {
        Unit_DisableAutoTarget(unit, kAllWeaponSlots);
        Unit_SetWeaponTargetPoint(unit, &m->position, 2);
      } else {
        Unit_DisableAutoTarget(unit, 0);
        Unit_DisableAutoTarget(unit, 1);
        Unit_SetWeaponTargetPoint(unit, &m->position, 0);
        Unit_SetWeaponTargetPoint(unit, &m->position, 1);
      }
      m->waitMask = EV_WEAPON_FIRED | EV_COMMAND_FIRED | EV_OUT_OF_REACH;
      return MR_NEXT_STATE;
    case 2:
      Unit_EnableAutoTarget(unit, kAllWeaponSlots);
      m->state = 1;
      // A shot gives the next queued order its turn; otherwise it goes closer, a bit each time.
      if (events & EV_WEAPON_FIRED) return MR_ROTATE;
      if (!unit->motion || m->param2 <= 0) return MR_UNREACHABLE;
      m->SetCircleGoal(m->position, m->param2);
      m->waitMask = EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED;
      m->param2 -= Math_Random(uint32_t(Weapon_GetSlotRange(unit, slot) / 3));
      return 4;
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_Attack_Kamikaze(Unit* unit, UnitMission* m, uint32_t events) {
  if (events & (EV_TARGET_GONE | EV_TARGET_CLOAKED)) return MR_DONE;
  if (Unit* target = m->target.target) m->position = target->position;
  switch (m->state) {
    case 0:
      if (unit->transporter) return MR_CLEAR_ALL;
      m->Acknowledge(nullptr);
      m->SetCircleGoal(m->position, std::max<int32_t>(unit->type->kamikazedistance, 16));
      m->SleepFor(60);
      m->waitMask |= EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED;
      return MR_NEXT_STATE;
    case 1:
      if (!(events & EV_ARRIVED)) {
        if (events & EV_NO_ROUTE) return 8;
        m->state = 0;  // a fresh goal at the target's new place, at once
        return MR_CONTINUE;
      }
      Sound_UnitReply(unit, kReplyArrived, nullptr);
      Mission_PushFront(unit, new UnitMission(Mission_FindType("SELFDESTRUCT"), nullptr, nullptr, 1, 0, 0));
      return MR_DONE;
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_AttackSpecial(Unit* unit, UnitMission* m, uint32_t) {
  m->ChangeType(Order_ChooseMissionType(kActionAttack, unit, m->target.target, nullptr));
  m->param1 = 2;  // the third weapon
  return MR_CONTINUE;
}
