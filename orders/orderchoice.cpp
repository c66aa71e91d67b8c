/*
 * Turns one action, unit, target and point into a mission type id or a cursor kind. Both entry
 * points pack their arguments into a short-lived Terms, whose small tests the rules share, and
 * then switch on the action to reach a chooser. The rules run from top to bottom and the first
 * match wins, so their order decides between the abilities of a unit that has several. Mission
 * rules and cursor rules are written separately, so a change to one set does not reach the other.
 */
#include "orders/orderchoice.h"

#include "foundation/gamestate.h"
#include "orders/missiontypes.h"
#include "orders/selection.h"
#include "world/ballistics.h"
#include "world/features.h"
#include "world/map.h"
#include "world/player.h"
#include "world/unitdamage.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unittypes.h"
#include "world/weapontypes.h"

namespace {

// What the rules ask about one unit, its type and the unit under the mouse.
struct Terms {
  Unit* unit;
  // A reference, so both entry points turn away a unit without a type before they build a Terms.
  const UnitType& type;
  Unit* target;
  // World position in 16.16 fixed point. It may be null, which FeaturePoint and CursorAttack test
  // for.
  const Vec3i* point;

  bool Has2(uint32_t bit) const { return (type.flags2 & bit) != 0; }
  bool Has(uint32_t bit) const { return (type.flags & bit) != 0; }
  bool Flies() const { return Has(kUnitCanFly); }
  bool Mobile() const { return unit->motion != nullptr; }
  bool Enemy() const { return target && Alliance() == 0; }
  bool Allied() const { return target && Alliance() != 0; }
  // Reads the target without a null test, so Enemy and Allied check it first. A unit without an
  // owner, or a target whose ownerNumber lies outside the table, gives 0 and so counts as an
  // enemy.
  uint8_t Alliance() const {
    const uint8_t n = target->ownerNumber;
    return unit->owner && n < kPlayerRecords ? unit->owner->alliances[n] : 0;
  }
  const UnitType* TargetType() const { return target ? target->type : nullptr; }
  bool TargetTypeHas(uint32_t bit) const { return TargetType() && (TargetType()->flags & bit); }
  bool Unfinished() const { return target && target->buildFractionLeft != 0.0f; }
  bool CanRepair() const { return target && Unit_CanRepairUnit(unit, target); }
  bool CanLoad() const { return target && Unit_CanLoadUnit(unit, target); }
  bool OwnSelectable() const {
    return target && target->owner == &g_gameState->players[g_gameState->localPlayer % kPlayerSlots] &&
           Select_IsSelectable(target);
  }
  // The air type for a flying unit, else the ground one.
  uint8_t Twin(const char* air, const char* ground) const { return Mission_FindType(Flies() ? air : ground); }
  bool FeaturePoint() const;
};

// The result may be null; WeaponHas reads null as not having the flag, so callers can pass it
// straight on.
const WeaponType* SlotWeapon(const Unit* unit, int slot) { return unit->weapons[slot].weaponType; }
bool WeaponHas(const WeaponType* w, uint32_t flag) { return w && (w->flags & flag); }
bool SlotHoldsWater(const Unit* unit, int slot) {
  return (unit->weapons[slot].flags & kSlotHasWeapon) && WeaponHas(SlotWeapon(unit, slot), kWeaponWater);
}

// The point lies in ground the focus player has mapped and on a reclaimable feature.
bool Terms::FeaturePoint() const {
  if (!point || !unit->owner) return false;
  const MapState& m = g_gameState->map;
  // The point is 16.16 fixed point and a tile is 32 pixels; half the height comes off z before the
  // row is taken. At x 100, y 40 and z 200 pixels this gives column 100 / 32 = 3 and row (200 -
  // 20) / 32 = 5.
  const int32_t col = (point->x >> 16) / 32, row = ((point->z >> 16) - (point->y >> 16) / 2) / 32;
  if (col < 0 || row < 0 || col >= unit->owner->losWidth || row >= unit->owner->losHeight) return false;
  // Two map cells make one mapped tile in each direction, so a map 128 cells wide has rows of 64
  // entries.
  const int32_t mappedWidth = m.widthCells / 2;
  const uint8_t focus = g_gameState->focusPlayer;
  // Line of sight sizes come from the unit's owner, but the mapped bit is that of the focus
  // player. An entry holds one bit per player, so focus 3 tests mask 8; the slot test before it
  // keeps the shift in range.
  if (!m.mappedBits || focus >= kPlayerSlots || col >= mappedWidth || row >= m.heightCells / 2 ||
      !(m.mappedBits[row * mappedWidth + col] & (1u << focus)))
    return false;
  const FeatureType* feature = Feature_GetType(Feature_GetAtPosition(point, nullptr, nullptr));
  return feature && (feature->flags & kFeatureReclaimable);
}

// Resurrecting comes before reclaiming, so a unit able to do both revives the feature. Without a
// usable feature the click becomes a plain move, and an immobile unit gets 0.
uint8_t GroundRules(const Terms& t) {
  if (t.Has2(kUnitCanResurrect) && t.FeaturePoint()) return Mission_FindType("RESURRECT");
  if (t.Has2(kUnitCanReclamate) && t.FeaturePoint()) return t.Twin("VTOL_RECLAIM", "RECLAIM");
  if (t.Has2(kUnitCanMove) && t.Mobile()) return t.Twin("VTOL_MOVE", "MOVE_GROUND");
  return 0;
}

uint8_t HelpOrRepair(const Terms& t) {
  return t.Unfinished() ? t.Twin("VTOL_HELPBUILD", "HELPBUILD") : t.Twin("VTOL_REPAIRUNIT", "REPAIRUNIT");
}

uint8_t ChooseAttack(const Terms& t) {
  if (!t.Has2(kUnitCanAttack)) return 0;
  // A unit without weapons can still attack by blowing itself up; the target is not looked at in
  // that case.
  if (!(t.unit->flags & kUnitFlagHasWeapons)) return t.Has(kUnitKamikaze) ? Mission_FindType("ATTACK_KAMIKAZE") : 0;
  const WeaponType* w0 = SlotWeapon(t.unit, 0);
  // Read from the type's first weapon, while w0 is what the unit's own slot holds now.
  const bool dropped = WeaponHas(t.type.weapons[0], kWeaponDropped);
  // No target and an allied target both end here and are treated as an attack on the ground, which
  // a weapon made for air targets refuses.
  if (!t.Enemy()) {
    if (WeaponHas(w0, kWeaponToAir)) return 0;
    if (!t.Flies()) return Mission_FindType("SUPPRESS");
    return Mission_FindType(dropped ? "AIRSTRIKE" : "AIRTOGROUND");
  }
  const Unit& x = *t.target;
  if ((x.flags & kUnitLayerMask) != kUnitLayerAir && WeaponHas(w0, kWeaponToAir)) return 0;
  const bool waterArmed = WeaponHas(w0, kWeaponWater) || SlotHoldsWater(t.unit, 1);
  // Highest point of the target in whole height units. With the unit at 50 and a box top of 10
  // this is 60: below a sea level of 75 it is submerged and needs a water weapon in slot 0 or 1. A
  // top exactly at sea level counts as above water.
  const int32_t top = (x.position.y >> 16) + (x.type ? x.type->box.maxY >> 16 : 0);
  if (top < g_gameState->map.seaLevel) {
    if (!waterArmed) return 0;
  } else if (t.Has(kUnitCanHover) && waterArmed) {
    // A hovering unit with a water weapon in either slot gets no attack on a target that reaches
    // the surface.
    return 0;
  }
  const bool targetFlies = t.TargetTypeHas(kUnitCanFly);
  if (t.Flies()) {
    // Dropped weapons serve only against targets that do not fly, so a bomber pointed at an
    // aircraft passes all three tests and gets 0.
    if (dropped && !targetFlies) return Mission_FindType("AIRSTRIKE");
    if (!dropped && targetFlies) return Mission_FindType("AIRTOAIR");
    if (!targetFlies) return Mission_FindType(t.Has(kUnitHoverAttack) ? "AIRTOGROUNDHOVER" : "AIRTOGROUND");
    return 0;
  }
  // Mobile units chase, even kamikaze ones. The kamikaze mission is left for an armed unit that
  // neither moves nor is a building.
  if (t.Mobile()) return Mission_FindType("ATTACK_CHASE");
  if (t.unit->flags & kUnitFlagBuilding) return Mission_FindType("ATTACK_NOMOVE");
  return t.Has(kUnitKamikaze) ? Mission_FindType("ATTACK_KAMIKAZE") : 0;
}

uint8_t ChooseReclaim(const Terms& t) {
  if (!t.Has2(kUnitCanReclamate)) return 0;
  // The feature is tested before the target, so a point on a feature wins even when a unit is
  // under the mouse too.
  if (t.FeaturePoint())
    return t.Has2(kUnitCanResurrect) ? Mission_FindType("RESURRECT") : t.Twin("VTOL_RECLAIM", "RECLAIM");
  // No alliance test here: with the plain reclaim action an allied unit is accepted as well as an
  // enemy.
  return t.target ? t.Twin("VTOL_RECLAIMUNIT", "RECLAIMUNIT") : 0;
}

uint8_t ChooseRepair(const Terms& t) { return t.CanRepair() ? HelpOrRepair(t) : 0; }

uint8_t ChooseDefault(const Terms& t) {
  // The answer is final even when it is 0: an anti-air unit clicked on an enemy on the ground gets
  // no order instead of falling back to a move.
  if (t.Has2(kUnitCanAttack) && t.Enemy()) return ChooseAttack(t);
  if (g_gameState->settings.interfaceType == 1) {
    // Units that can attack have already returned for an enemy, so this serves unarmed reclaimers.
    if (t.Has2(kUnitCanReclamate) && t.Enemy()) return t.Twin("VTOL_RECLAIMUNIT", "RECLAIMUNIT");
    if (t.Allied() && t.CanRepair()) return HelpOrRepair(t);
    if (t.Flies() && t.Allied() && t.TargetTypeHas(kUnitIsAirBase)) return Mission_FindType("VTOL_LANDING");
    if (t.CanLoad()) return t.Twin("VTOL_PICKUP", "GROUND_PICKUP");
    if (t.Has2(kUnitCanGuard) && t.Allied()) return t.Twin("VTOL_FOLLOW", "FOLLOW_GROUND");
    return GroundRules(t);
  }
  if (t.Has2(kUnitCanReclamate) && t.Enemy()) return ChooseReclaim(t);
  // Only unfinished units are helped in this interface type; a damaged but finished one needs the
  // repair or move action.
  if (t.CanRepair() && t.Unfinished()) return ChooseRepair(t);
  // A unit carried by a transporter that is not an air base is not selectable, so a click on
  // it reaches the ground rules below.
  if (t.OwnSelectable()) return 0;
  return GroundRules(t);
}

uint8_t ChooseMove(const Terms& t) {
  if (!t.Has2(kUnitCanMove)) return 0;
  if (!t.Mobile()) return Mission_FindType("QMOVE");
  if (t.target) {
    // Capture is preferred to reclaiming, and attack is not considered: an enemy that the unit can
    // neither capture nor reclaim can fall through to the plain move at the end.
    if (t.Has2(kUnitCanCapture) && t.Enemy()) return Mission_FindType("CAPTURE");
    if (t.Has2(kUnitCanReclamate) && t.Enemy()) return t.Twin("VTOL_RECLAIMUNIT", "RECLAIMUNIT");
    if (t.Allied() && t.CanRepair() && t.Unfinished()) return t.Twin("VTOL_HELPBUILD", "HELPBUILD");
    // Only real damage counts: 80 health of 100 gives a repair, while 100 of 100 goes on to
    // landing, pickup or guard.
    if (t.Allied() && t.CanRepair() && t.target->type && t.target->health < t.target->type->maxdamage)
      return t.Twin("VTOL_REPAIRUNIT", "REPAIRUNIT");
    if (t.Flies() && t.Allied() && t.TargetTypeHas(kUnitIsAirBase)) return Mission_FindType("VTOL_LANDING");
    if (t.CanLoad()) return t.Twin("VTOL_PICKUP", "GROUND_PICKUP");
    if (t.Has2(kUnitCanGuard) && t.Allied()) return t.Twin("VTOL_FOLLOW", "FOLLOW_GROUND");
  }
  return t.Twin("VTOL_MOVE", "MOVE_GROUND");
}

uint8_t ChooseMission(int action, const Terms& t) {
  switch (action) {
    case kActionDefault: return ChooseDefault(t);
    case kActionMove: return ChooseMove(t);
    case kActionAttack: return ChooseAttack(t);
    case kActionSpecialAttack: return t.Has2(kUnitCanDgun) ? Mission_FindType("ATTACKSPECIAL") : 0;
    case kActionUnload:
      if (!t.Has2(kUnitCanLoad)) return 0;
      // Over an air base a flying transporter lands instead of unloading; the base's alliance is
      // not tested.
      if (t.Flies() && t.TargetTypeHas(kUnitIsAirBase)) return Mission_FindType("VTOL_LANDING");
      return t.Twin("VTOL_UNLOAD", "GROUND_UNLOAD");
    case kActionLoad: return t.CanLoad() ? t.Twin("VTOL_PICKUP", "GROUND_PICKUP") : 0;
    case kActionGuard: return t.Has2(kUnitCanGuard) && t.Allied() ? t.Twin("VTOL_FOLLOW", "FOLLOW_GROUND") : 0;
    case kActionRepair: return ChooseRepair(t);
    case kActionPatrol:
      if (!t.Has2(kUnitCanPatrol)) return 0;
      if (!t.Mobile()) return Mission_FindType("QPATROL");
      return t.Has2(kUnitCanRepair) ? t.Twin("VTOL_REPAIRPATROL", "REPAIRPATROL") : t.Twin("VTOL_PATROL", "PATROL");
    case kActionStop: return Mission_FindType("STOP");
    case kActionTeleport: return Mission_FindType("TELEPORT");
    case kActionReclaim: return ChooseReclaim(t);
    case kActionCapture:
      // Compares owners, not alliances, so a unit of an allied player can be captured but one's
      // own cannot.
      return t.Has2(kUnitCanCapture) && t.target && t.target->owner != t.unit->owner ? Mission_FindType("CAPTURE") : 0;
    case kActionBuild:
      return t.type.canbuildList && t.type.canbuildCount > 0 && t.Mobile() ? t.Twin("VTOL_MOBILEBUILD", "MOBILEBUILD")
                                                                           : 0;
    default: return 0;
  }
}

uint8_t CursorAttack(const Terms& t) {
  if (t.Has2(kUnitCanAttack) && WeaponHas(t.type.weapons[0], kWeaponDropped)) return kCursorAirStrike;
  if (!t.Has2(kUnitCanAttack)) return kCursorNormal;
  // A mobile unit can drive into range, so reach is tested only for immobile ones below.
  if (t.Mobile()) return kCursorAttack;
  if (t.target) return Weapon_CanReachUnit(t.unit, t.target, 0) ? kCursorAttack : kCursorTooFar;
  if (!t.point || !Weapon_CanReachPoint(t.unit, &t.unit->position, t.point, 0)) return kCursorTooFar;
  return WeaponHas(SlotWeapon(t.unit, 0), kWeaponToAir) ? kCursorTooFar : kCursorAttack;
}

uint8_t CursorReclaim(const Terms& t) {
  if (t.Has2(kUnitCanReclamate) && t.FeaturePoint()) return kCursorReclaim;
  return t.target && Unit_CanReclaimUnit(t.unit, t.target) ? kCursorReclaim : kCursorNormal;
}

uint8_t CursorDefault(const Terms& t) {
  if (g_gameState->settings.interfaceType == 1) {
    // In this interface type the cursor shows only the relation to the target, red or green,
    // whatever the unit is able to do with it.
    if (t.OwnSelectable()) return kCursorSelect;
    if (t.Enemy()) return kCursorRed;
    if (t.Allied()) return kCursorGreen;
    if ((t.Has2(kUnitCanResurrect) || t.Has2(kUnitCanReclamate)) && t.FeaturePoint()) return kCursorGreen;
    return kCursorNormal;
  }
  if (t.Has2(kUnitCanAttack) && t.Enemy()) return CursorAttack(t);
  if (t.Has2(kUnitCanReclamate) && t.Enemy()) return CursorReclaim(t);
  // Stands before the select test, so one's own unfinished unit shows repair to a builder and
  // select to others.
  if (t.CanRepair() && t.Unfinished()) return kCursorRepair;
  if (t.OwnSelectable()) return kCursorSelect;
  if (t.Has2(kUnitCanResurrect) && t.FeaturePoint()) return kCursorRevive;
  if (t.Has2(kUnitCanReclamate) && t.FeaturePoint()) return kCursorReclaim;
  return t.Has2(kUnitCanMove) ? kCursorMove : kCursorNormal;
}

uint8_t CursorMove(const Terms& t) {
  if (!t.Has2(kUnitCanMove)) return kCursorNormal;
  if (t.Has2(kUnitCanResurrect) && t.FeaturePoint()) return kCursorRevive;
  if (t.target && t.Mobile()) {
    if (t.Has2(kUnitCanCapture)) {
      if (t.Enemy()) return kCursorCapture;
    } else if (t.Enemy() && Unit_CanReclaimUnit(t.unit, t.target)) {
      return kCursorReclaim;
    }
    if (t.Allied() && t.CanRepair()) return kCursorRepair;
    if (t.Flies() && t.TargetTypeHas(kUnitIsAirBase)) return kCursorUnload;
    if (t.CanLoad()) return t.Flies() ? kCursorPickup : kCursorLoad;
    if (t.Has2(kUnitCanGuard) && t.Allied()) return kCursorDefend;
  }
  return kCursorMove;
}

uint8_t CursorSpecial(const Terms& t) {
  if (!t.Has2(kUnitCanDgun)) return kCursorNormal;
  const WeaponType* w = SlotWeapon(t.unit, 2);
  const Player* p = t.unit->owner;
  // The third weapon slot must be affordable from the owner's stock, and an exact amount is
  // enough: 400 energy pays for a shot of 400. An empty slot costs nothing and shows attack; a
  // unit without an owner shows too far.
  if (p && (!w || (p->energy >= w->energyPerShot && p->metal >= w->metalPerShot))) return kCursorAttack;
  return kCursorTooFar;
}

uint8_t ChooseCursor(int action, const Terms& t) {
  switch (action) {
    case kActionDefault: return CursorDefault(t);
    case kActionMove: return CursorMove(t);
    case kActionAttack: return CursorAttack(t);
    case kActionSpecialAttack: return CursorSpecial(t);
    case kActionUnload: return t.Has2(kUnitCanLoad) ? kCursorUnload : kCursorNormal;
    case kActionLoad: return t.CanLoad() ? (t.Flies() ? kCursorPickup : kCursorLoad) : kCursorNormal;
    case kActionGuard:
      // A ground unit is not offered the guard cursor over a flying type, while a flying unit is
      // offered it over both.
      return t.Has2(kUnitCanGuard) && t.Allied() && (t.Flies() || !t.TargetTypeHas(kUnitCanFly)) ? kCursorDefend
                                                                                                  : kCursorNormal;
    case kActionRepair: return t.CanRepair() ? kCursorRepair : kCursorNormal;
    case kActionPatrol: return t.Has2(kUnitCanPatrol) ? kCursorPatrol : kCursorNormal;
    case kActionTeleport: return kCursorTeleport;
    case kActionReclaim: return CursorReclaim(t);
    case kActionCapture:
      return t.Has2(kUnitCanCapture) && t.target && t.target->owner != t.unit->owner ? kCursorCapture : kCursorNormal;
    case kActionBuild:
      return t.type.canbuildList && t.type.canbuildCount > 0 && t.Mobile() ? kCursorFindSite : kCursorNormal;
    default: return kCursorNormal;  // stop and anything unknown
  }
}

}  // namespace

uint8_t Order_ChooseMissionType(int action, Unit* unit, Unit* target, const Vec3i* point) {
  if (!unit || !unit->type) return 0;
  // A target that is gone refuses the whole order; it is not treated as a click on the ground
  // behind it.
  if (target && !(target->flags & kUnitFlagExists)) return 0;
  return ChooseMission(action, Terms{unit, *unit->type, target, point});
}

uint8_t Order_ChooseCursorAction(int action, Unit* unit, Unit* target, const Vec3i* point) {
  if (!unit || !unit->type) return kCursorNormal;
  return ChooseCursor(action, Terms{unit, *unit->type, target, point});
}

int Order_ActionTakesTarget(int action) {
  return action == kActionUnload || action == kActionStop || action == kActionBuild ? 0 : 1;
}
