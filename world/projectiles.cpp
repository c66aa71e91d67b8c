#include "world/projectiles.h"

#include <cstring>

#include "foundation/gamestate.h"
#include "net/messages.h"
#include "world/weapontypes.h"

namespace {

void PutU16(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}
void PutVec(uint8_t* at, const Vec3i& v) {
  const int32_t words[3] = {v.x, v.y, v.z};
  for (int w = 0; w < 3; ++w) {
    PutU16(at + 4 * w, uint32_t(words[w]));
    PutU16(at + 4 * w + 2, uint32_t(words[w]) >> 16);
  }
}

Projectile* Launch(WeaponSlot* slot, Unit* unit, const Vec3i* launch, const Vec3i* target, Unit* targetUnit) {
  Projectile* p = Projectile_Alloc();
  if (!p) return nullptr;
  p->weapon = slot->weaponType;
  p->position = p->launchPoint = *launch;
  if (target) p->targetPoint = *target;
  p->fireTime = g_gameState->clock.gameTime;
  p->ownerUnit = unit;
  p->ownerPlayer = unit->owner ? uint8_t(unit->owner - g_gameState->players) : kNoPlayer;
  p->targetUnit = targetUnit;
  p->heading = slot->aimedHeading;
  p->pitch = slot->aimedPitch;
  return p;
}

}  // namespace

Projectile* Projectile_Alloc() {
  ProjectilePool& pool = g_gameState->projectiles;
  if (pool.count < 0 || pool.count >= kProjectilePoolSize) return nullptr;
  Projectile* p = &pool.records[pool.count++];
  *p = {};
  p->ownerPlayer = kNoPlayer;
  return p;
}

void Projectile_Finish(Projectile* projectile) { projectile->flags |= kProjectileFinished; }

int Projectile_LaunchDirect(WeaponSlot* slot, Unit* unit, const Vec3i* launch, const Vec3i* target, Unit* targetUnit) {
  return Launch(slot, unit, launch, target, targetUnit) ? 1 : 0;
}

int Projectile_LaunchBallistic(WeaponSlot* slot, Unit* unit, const Vec3i* launch, const Vec3i* target,
                               Unit* targetUnit) {
  return Launch(slot, unit, launch, target, targetUnit) ? 1 : 0;
}

int Projectile_LaunchVertical(WeaponSlot* slot, Unit* unit, const Vec3i* launch, const Vec3i* target, Unit* targetUnit,
                              Projectile* chased) {
  Projectile* p = Launch(slot, unit, launch, target, targetUnit);
  if (p) p->chasedProjectile = chased;
  return p ? 1 : 0;
}

int Projectile_LaunchDropped(WeaponSlot* slot, Unit* unit, const Vec3i* launch, Unit* targetUnit) {
  return Launch(slot, unit, launch, nullptr, targetUnit) ? 1 : 0;
}

void Weapon_SendFireMessage(const Unit* unit, int slotIndex, const Vec3i* launch, const Vec3i* target,
                            const Unit* targetUnit) {
  if (!(g_gameState->networkFlags & kNetFlagNetworkGame) || !unit->owner) return;
  const WeaponSlot& s = unit->weapons[slotIndex];
  uint8_t m[kFireMessageLength] = {kMsgFire};
  PutVec(m + 1, *launch);
  PutVec(m + 13, *target);
  m[25] = s.weaponType->slot;
  m[26] = s.weaponType->flags & kWeaponInterceptor ? 1 : 0;
  PutU16(m + 27, s.aimedHeading);
  PutU16(m + 29, s.aimedPitch);
  PutU16(m + 31, targetUnit ? targetUnit->unitNumber : 0);
  PutU16(m + 33, unit->unitNumber);
  m[35] = uint8_t(slotIndex);
  Net_SendToAll(unit->owner->dpid, m, sizeof m);
}
