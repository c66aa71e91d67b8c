// Projectiles: the pool of 300 and the launches for a unit's weapon slot. Stand-in: the pool
// lives in the game state; a launch takes a record and fills its weapon, position, target,
// owner and heading and pitch; no flight, no script calls, no bursts, no end times; the fire
// message is built and sent.
#pragma once
#include <cstdint>

#include "foundation/fixedmath.h"

struct Unit;
struct WeaponSlot;
struct WeaponType;

constexpr int kProjectilePoolSize = 300;
constexpr uint16_t kProjectileFinished = 0x0002;

struct Projectile {
  WeaponType* weapon;
  Vec3i position;
  Vec3i launchPoint;
  Vec3i velocity;
  Vec3i targetPoint;
  int16_t spin;
  uint16_t heading;
  uint16_t pitch;
  int32_t speed;
  int32_t launchDistance;
  int32_t fireTime;
  int32_t endTime;
  int32_t nextSmokeTime;
  Unit* targetUnit;
  Unit* ownerUnit;
  Projectile* chasedProjectile;
  int16_t lastHitCell[2];
  int16_t groundHeight;
  int16_t burstLeft;
  int16_t firePiece;
  int16_t propellerAngle;
  uint8_t ownerPlayer;  // 10 none
  int16_t poolIndex;
  uint16_t flags;
};

struct ProjectilePool {
  Projectile records[kProjectilePoolSize];
  int32_t count;  // live records are 0 .. count - 1
};

constexpr uint8_t kMsgFire = 0x0d;
constexpr int kFireMessageLength = 36;
constexpr uint8_t kMsgDetonation = 0x0e;
constexpr int kDetonationMessageLength = 14;

// The next free record (count raised, finished bit and target unit cleared), null when full.
Projectile* Projectile_Alloc();
void Projectile_Finish(Projectile* projectile);
// Launches for a unit's weapon slot; 1, or 0 when the pool is full.
int Projectile_LaunchDirect(WeaponSlot* slot, Unit* unit, const Vec3i* launch, const Vec3i* target, Unit* targetUnit);
int Projectile_LaunchBallistic(WeaponSlot* slot, Unit* unit, const Vec3i* launch, const Vec3i* target,
                               Unit* targetUnit);
int Projectile_LaunchVertical(WeaponSlot* slot, Unit* unit, const Vec3i* launch, const Vec3i* target, Unit* targetUnit,
                              Projectile* chased);
int Projectile_LaunchDropped(WeaponSlot* slot, Unit* unit, const Vec3i* launch, Unit* targetUnit);
// Message 0x0d from the unit's owner, in a network game.
void Weapon_SendFireMessage(const Unit* unit, int slotIndex, const Vec3i* launch, const Vec3i* target,
                            const Unit* targetUnit);
