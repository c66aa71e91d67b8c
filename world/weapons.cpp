/*
 * Runs a unit's weapon slots through aiming, firing and reloading. Weapon_UpdateUnit does this
 * each tick for a slot with a weapon and a target: it starts an aim if none is running and, once
 * the reload has ended, tries to fire. The aim script reports back through the slot's aimCallback,
 * and turret and vertical weapons hold their shot until it does. A launch that succeeds is sent to
 * the peers, and only then is it paid for and the reload or stockpile count changed.
 * Weapon_InitUnitSlots must have filled the slots first.
 */
#include "world/weapons.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/gamestate.h"
#include "net/messages.h"
#include "orders/motion.h"
#include "ui/buildmenu.h"
#include "world/ballistics.h"
#include "world/economy.h"
#include "world/model.h"
#include "world/projectiles.h"
#include "world/unitdamage.h"
#include "world/unitscript.h"
#include "world/unittypes.h"
#include "world/weapontypes.h"

namespace {

uint16_t NumberOf(const Unit* unit) { return unit ? unit->unitNumber : 0; }

constexpr const char* kAimScripts[kUnitWeaponSlots] = {kScriptAimPrimary, kScriptAimSecondary, kScriptAimTertiary};
// Used when the weapon type gives no tolerance. Angles have 65536 steps to a turn, so these are
// about 0.8 and 11 degrees.
constexpr int32_t kStandingTolerance = 150;
constexpr int32_t kMovingTolerance = 2000;

const WeaponType* SlotWeapon(const Unit* unit, int slot) { return unit->weapons[slot].weaponType; }

// health x scale / maximum damage; 0 for a type without a maximum.
int32_t HealthShare(const Unit* unit, int32_t scale) {
  // Health 50 of 200 with scale 20 gives 5.
  const int32_t maximum = unit->type ? unit->type->maxdamage : 0;
  return maximum > 0 ? int32_t(unit->health) * scale / maximum : 0;
}

// One level for each five kills, up to 5: 12 kills give level 2, and 25 or more give 5.
int32_t VeteranLevel(const Unit* unit) { return std::min(unit->kills / 5, 5); }

// Absolute heading and pitch from a point to the target, as the direct launch computes them.
void DirectionFrom(const Vec3i& from, const Vec3i* target, uint16_t* heading, uint16_t* pitch) {
  const double dx = double(from.x) - target->x, dz = double(from.z) - target->z;
  *heading = uint16_t(Math_Atan2Angle(dx, dz));
  // Height and distance are both cut to whole pixels before the angle is taken. The height
  // difference is negated so that a target above the point gives a positive pitch.
  const int64_t distance = int64_t(std::hypot(dx, dz));
  *pitch = uint16_t(Math_Atan2Angle(double(-((int64_t(from.y) - target->y) >> 16)), double(distance >> 16)));
}

// The turret's aim from the aim-from point: false when the weapon has no aim or no elevation.
bool TurretAim(const Unit* unit, int slot, const Vec3i* target, uint16_t* heading, uint16_t* pitch) {
  const WeaponType* w = SlotWeapon(unit, slot);
  if (w->flags & kWeaponBallistic) {
    const Vec3i aim = Piece_GetAimFromPosition(unit, slot);
    *heading = uint16_t(Math_Atan2Angle(double(aim.x) - target->x, double(aim.z) - target->z) - unit->angles[1]);
    *pitch = Weapon_SolveBallistic(int64_t(aim.x) - target->x, int64_t(aim.y) - target->y,
                                   int64_t(aim.z) - target->z, w->weaponVelocity, w->minBarrelAngle);
    // The heading has already been written by the time this can fail, so callers must not use
    // either output after false.
    return *pitch != kBallisticNoSolution;
  }
  if (w->flags & kWeaponLineOfSight) return Weapon_AimDirect(unit, w, heading, pitch, slot, target);
  return false;
}

void StartAim(Unit* unit, int slot, uint16_t heading, uint16_t pitch) {
  WeaponSlot& s = unit->weapons[slot];
  // Cleared before the script gets the callback, so an answer left from an earlier aim cannot
  // release this shot.
  s.aimCallback.aimed = 0;
  if (unit->script) unit->script->StartScript(kAimScripts[slot], &s.aimCallback, 0, 2, heading, pitch, 0, 0);
  Net_SendScriptCallByName(unit, kAimScripts[slot], 2, heading, pitch);
  // Keeps Weapon_UpdateUnit from starting the script again each tick while the turret is still
  // turning.
  s.flags |= kSlotAiming;
}

void Aim(Unit* unit, int slot, const Vec3i* target) {
  WeaponSlot& s = unit->weapons[slot];
  const WeaponType* w = s.weaponType;
  if (w->flags & kWeaponTurret) {
    uint16_t h, p;
    if (!TurretAim(unit, slot, target, &h, &p)) return;
    s.aimedHeading = h;
    s.aimedPitch = p;
    StartAim(unit, slot, h, p);
  } else if ((w->flags & kWeaponVLaunch) && (!(w->flags & kWeaponStockpile) || s.stockpileCount > 0)) {
    StartAim(unit, slot, 0, 0);
  }
}

bool CanPay(const Unit* unit, const WeaponSlot& s) {
  const WeaponType* w = s.weaponType;
  // A stockpile weapon pays with a stored round, so the player's energy and metal do not matter
  // here.
  if (w->flags & kWeaponStockpile) return s.stockpileCount > 0;
  const Player* p = unit->owner;
  return p && p->energy >= w->energyPerShot && p->metal >= w->metalPerShot;
}

// A veteran reloads up to 30% faster, a damaged unit up to 20% slower.
uint16_t ReloadTime(const Unit* unit, const WeaponType* w) {
  // For reload time 90 and 12 kills the level is 2 and the base is 88 * 90 / 100 = 79. At half
  // health this becomes (120 - 10) * 79 / 100 = 86. The clamp keeps the result within the 16-bit
  // countdown.
  const int32_t base = (100 - 6 * VeteranLevel(unit)) * int32_t(w->reloadTime) / 100;
  return uint16_t(std::clamp((120 - HealthShare(unit, 20)) * base / 100, 0, 65535));
}

int Fire(Unit* unit, int slot, Unit* targetUnit, const Vec3i* target) {
  switch (SlotWeapon(unit, slot)->fireRoutine) {
    case WeaponFireRoutine::Turret: return Weapon_FireTurret(unit, slot, targetUnit, target);
    case WeaponFireRoutine::Vertical: return Weapon_FireVertical(unit, slot, targetUnit, target);
    case WeaponFireRoutine::Direct: return Weapon_FireDirect(unit, slot, targetUnit, target);
    case WeaponFireRoutine::Dropped: return Weapon_FireDropped(unit, slot, targetUnit, target);
    case WeaponFireRoutine::None: break;
  }
  return 0;
}

void TryToFire(Unit* unit, int slot, const Vec3i* target) {
  WeaponSlot& s = unit->weapons[slot];
  const WeaponType* w = s.weaponType;
  // The order matters: reach and payment are tested before the launch, and costs are taken only
  // after it. A refused shot costs nothing and, as the countdown stays at 0, is tried again next
  // tick.
  if (!Weapon_CanReachPoint(unit, &unit->position, target, slot)) {
    unit->eventBits |= kEventTargetUnreachable;
    return;
  }
  if (!CanPay(unit, s)) return;
  Unit* targetUnit = Unit_GetWeaponTargetUnit(unit, slot);
  // The target's slot may have been freed. The shot then still goes to the target point, but
  // without a unit to follow.
  if (targetUnit && !targetUnit->typeIndex) targetUnit = nullptr;
  if (!Fire(unit, slot, targetUnit, target)) return;
  if (w->flags & kWeaponStockpile) {
    // Stockpile weapons use up a round instead of starting a reload, and they are not charged
    // below.
    --s.stockpileCount;
    BuildMenu_RefreshForUnit(unit);  // the stock shown on the orders panel
  } else {
    s.reloadCountdown = ReloadTime(unit, w);
  }
  unit->eventBits |= w->flags & kWeaponCommandFire ? kEventCommandFired : kEventWeaponFired;
  if (!(w->flags & kWeaponStockpile)) Economy_TakeResources(&unit->account, w->energyPerShot, w->metalPerShot);
}

}  // namespace

void Weapon_InitUnitSlots(Unit* unit) {
  // Weapon type 0 stands for no weapon, so weaponType is never null after this and an empty slot
  // is told by kSlotHasWeapon.
  WeaponType* none = &g_gameState->weaponTypes[0];
  int32_t longest = 0;
  for (int i = 0; i < kUnitWeaponSlots; ++i) {
    WeaponSlot& s = unit->weapons[i];
    WeaponType* w = unit->type ? unit->type->weapons[i] : nullptr;
    s.reloadCountdown = 0;
    s.weaponType = w ? w : none;
    s.stockpileCount = 0;
    // The slot's own number is kept in two bits of its flags, so code that is handed only a
    // WeaponSlot can tell which one it is. The old number and any running aim are cleared first.
    s.flags = uint8_t((s.flags & ~(kSlotAiming | (3u << kSlotIndexShift))) | (i << kSlotIndexShift));
    if (s.weaponType->slot != 0) s.flags |= kSlotHasWeapon;
    else s.flags &= uint8_t(~kSlotHasWeapon);
    s.flags |= kSlotAutoTarget;
    const Vec3i fire = Piece_GetWeaponPiecePosition(unit, i, -1);
    const Vec3i from = Piece_GetAimFromPosition(unit, i);
    s.aimHeight = Math_TruncToInt32(1.25 * (double(fire.z) - from.z));
    longest = std::max<int32_t>(longest, s.weaponType->reloadTime);
  }
  // The script gets the longest reload of the three slots in milliseconds, at 30 ticks a second:
  // 90 ticks become 3000.
  if (unit->script) unit->script->StartScript(kScriptSetMaxReloadTime, nullptr, 0, 1, longest * 1000 / 30, 0, 0, 0);
}

void Weapon_UpdateUnit(Unit* unit) {
  for (int i = 0; i < kUnitWeaponSlots; ++i) {
    WeaponSlot& s = unit->weapons[i];
    if (!(s.flags & kSlotHasWeapon) || !s.weaponType) continue;
    // Counts down before the target is looked up, so a slot reloads even while it has nothing to
    // shoot at.
    if (s.reloadCountdown > 0) --s.reloadCountdown;
    Vec3i target;
    if (!Unit_GetWeaponTargetPosition(unit, &target, i)) {
      // Without a target the aim is dropped, so the next target starts a fresh one.
      s.flags &= uint8_t(~kSlotAiming);
      continue;
    }
    if (s.weaponType->fireRoutine == WeaponFireRoutine::None) continue;
    if (!(s.flags & kSlotAiming)) Aim(unit, i, &target);
    if (s.reloadCountdown == 0) TryToFire(unit, i, &target);
  }
}

int Weapon_CheckAimTolerance(const Unit* unit, int slot, uint16_t heading, uint16_t pitch) {
  const WeaponSlot& s = unit->weapons[slot];
  const WeaponType* w = s.weaponType;
  int32_t headingTolerance = w->tolerance;
  // A missing pitch tolerance takes the heading's. If tolerance itself is 0, both are replaced by
  // the defaults, even when the type gives a pitch tolerance.
  int32_t pitchTolerance = w->pitchTolerance ? w->pitchTolerance : w->tolerance;
  if (w->tolerance == 0)
    headingTolerance = pitchTolerance = unit->flags & kUnitFlagMoveRateMask ? kMovingTolerance : kStandingTolerance;
  // The 16-bit signed difference wraps around the turn: aimed 65530 against heading 10 gives -16,
  // not 65520.
  return std::abs(int16_t(s.aimedHeading - heading)) <= headingTolerance &&
         std::abs(int16_t(s.aimedPitch - pitch)) <= pitchTolerance;
}

int Weapon_AimDirect(const Unit* unit, const WeaponType*, uint16_t* heading, uint16_t* pitch, int slot,
                     const Vec3i* target) {
  // The result is relative to the unit's body, as the aim script needs it, and this way of aiming
  // has no failure case.
  DirectionFrom(Piece_GetAimFromPosition(unit, slot), target, heading, pitch);
  *heading = uint16_t(*heading - unit->angles[1]);
  return 1;
}

int Weapon_FireTurret(Unit* unit, int slot, Unit* targetUnit, const Vec3i* target) {
  WeaponSlot& s = unit->weapons[slot];
  const WeaponType* w = s.weaponType;
  if (!(s.flags & kSlotAiming) || !s.aimCallback.aimed) return 0;
  uint16_t h, p;
  // Aims again from the present positions, because unit and target may have moved while the turret
  // turned.
  if (!TurretAim(unit, slot, target, &h, &p)) {
    s.flags &= uint8_t(~kSlotAiming);
    unit->eventBits |= kEventTargetUnreachable;
    return 0;
  }
  if (!Weapon_CheckAimTolerance(unit, slot, h, p)) {
    // The target has drifted out of tolerance. Dropping the flag makes Weapon_UpdateUnit start a
    // new aim on the next tick.
    s.flags &= uint8_t(~kSlotAiming);
    return 0;
  }
  const Vec3i firePoint = Piece_GetWeaponPiecePosition(unit, slot, -1);
  // The aim was relative to the body, but the launch needs an absolute heading.
  s.aimedHeading = uint16_t(s.aimedHeading + unit->angles[1]);
  // At full health the spread is the weapon's accuracy alone, and at half health 1024 more. From
  // 24 kills it is divided by kills / 12: accuracy 200 at half health with 24 kills gives 1224 / 2
  // = 612. Half the spread is subtracted from the random value to centre the error on the aim.
  uint16_t spread = uint16_t(w->accuracy + 2048 - HealthShare(unit, 2048));
  if (unit->kills / 12 > 1) spread = uint16_t(spread / (unit->kills / 12));
  if (spread) {
    s.aimedHeading = uint16_t(s.aimedHeading + Math_Random(spread) - spread / 2);
    s.aimedPitch = uint16_t(s.aimedPitch + Math_Random(spread) - spread / 2);
  }
  int launched = 0;
  if (w->flags & (kWeaponLineOfSight | kWeaponSelfProp))
    launched = Projectile_LaunchDirect(&s, unit, &firePoint, target, targetUnit);
  else if (w->flags & kWeaponBallistic)
    launched = Projectile_LaunchBallistic(&s, unit, &firePoint, target, targetUnit);
  if (!launched) return 0;
  s.aimCallback.aimed = 0;
  s.flags &= uint8_t(~kSlotAiming);
  Weapon_SendFireMessage(&s, unit, &firePoint, target, NumberOf(targetUnit));
  return 1;
}

int Weapon_FireVertical(Unit* unit, int slot, Unit* targetUnit, const Vec3i* target) {
  WeaponSlot& s = unit->weapons[slot];
  if (!s.aimCallback.aimed) return 0;
  const Vec3i firePoint = Piece_GetWeaponPiecePosition(unit, slot, -1);
  DirectionFrom(firePoint, target, &s.aimedHeading, &s.aimedPitch);
  Projectile* chased = nullptr;
  if (s.weaponType->flags & kWeaponInterceptor) {
    chased = Weapon_FindInterceptTarget(unit, slot);
    // With nothing to intercept, the aim stays ready, so the launcher can fire as soon as a shot
    // comes in.
    if (!chased) return 0;
  }
  if (!Projectile_LaunchVertical(&s, unit, &firePoint, target, targetUnit, chased)) return 0;
  // An interceptor's message names the owner of the shot it chases, so the peers find it.
  Weapon_SendFireMessage(&s, unit, &firePoint, target,
                         chased && chased->ownerUnit ? chased->ownerUnit->unitNumber : NumberOf(targetUnit));
  s.aimCallback.aimed = 0;
  s.flags &= uint8_t(~kSlotAiming);
  return 1;
}

int Weapon_FireDirect(Unit* unit, int slot, Unit* targetUnit, const Vec3i* target) {
  WeaponSlot& s = unit->weapons[slot];
  const Vec3i firePoint = Piece_GetWeaponPiecePosition(unit, slot, -1);
  DirectionFrom(firePoint, target, &s.aimedHeading, &s.aimedPitch);
  // The weapon is fixed to the body, so the unit itself must point at the target. The body's
  // heading and pitch take the place of a turret's.
  if (!Weapon_CheckAimTolerance(unit, slot, unit->angles[1], unit->angles[2])) return 0;
  if (!Projectile_LaunchDirect(&s, unit, &firePoint, target, targetUnit)) return 0;
  Weapon_SendFireMessage(&s, unit, &firePoint, target, NumberOf(targetUnit));
  return 1;
}

int Weapon_FireDropped(Unit* unit, int slot, Unit* targetUnit, const Vec3i* target) {
  WeaponSlot& s = unit->weapons[slot];
  const Vec3i firePoint = Piece_GetWeaponPiecePosition(unit, slot, -1);
  // A dropped shot needs no aim and takes over the unit's speed, or 0 for a unit without motion.
  // The target unit is used only in the message.
  if (!Projectile_LaunchDropped(&s, unit, &firePoint, target, unit->motion ? unit->motion->speed : 0)) return 0;
  Weapon_SendFireMessage(&s, unit, &firePoint, target, NumberOf(targetUnit));
  return 1;
}

Projectile* Weapon_FindInterceptTarget(const Unit* unit, int slot) {
  if (unit->weapons[slot].stockpileCount == 0) return nullptr;
  const int64_t coverage = int64_t(SlotWeapon(unit, slot)->coverage) << 16;
  const uint8_t own = unit->owner ? uint8_t(unit->owner - g_gameState->players) : kNoPlayer;
  ProjectilePool& pool = g_gameState->projectiles;
  const int count = std::clamp(pool.count, 0, kProjectilePoolSize);
  bool chased[kProjectilePoolSize] = {};
  for (int j = 0; j < count; ++j) {
    const Projectile* c = pool.records[j].chased;
    // Shots that another projectile already chases are marked, so two interceptors do not go for
    // the same one. The range test ignores null and pointers outside the used records.
    if (c >= pool.records && c < pool.records + count) chased[c - pool.records] = true;
  }
  for (int i = 0; i < count; ++i) {
    Projectile* q = &pool.records[i];
    if (chased[i] || q->ownerPlayer == own || !q->weapon || !(q->weapon->flags & kWeaponTargetable)) continue;
    // Tests where the shot will land, not where it is now, and within a square, not a circle. The
    // first match in pool order is taken, not the nearest.
    if (std::llabs(int64_t(unit->position.x) - q->targetPoint.x) <= coverage &&
        std::llabs(int64_t(unit->position.z) - q->targetPoint.z) <= coverage)
      return q;
  }
  return nullptr;
}

// Subtracts as unsigned so that points far apart wrap around; signed overflow would be undefined
// behaviour.
void Weapon_VectorDifference(const Vec3i* a, const Vec3i* b, int32_t* dx, int32_t* dy, int32_t* dz) {
  *dx = int32_t(uint32_t(a->x) - uint32_t(b->x));
  *dy = int32_t(uint32_t(a->y) - uint32_t(b->y));
  *dz = int32_t(uint32_t(a->z) - uint32_t(b->z));
}
