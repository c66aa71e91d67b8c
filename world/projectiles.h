// Projectiles: everything a weapon sends across the map lives in one pool of 300 records in
// launch order. The launches for a unit's weapon slot and for meteors, the fire message (0x0d)
// and the detonation message (0x0e) that let the other machines reproduce a shot, and the
// per-tick flight with its collision tests.
#pragma once
#include <cstdint>

#include "foundation/fixedmath.h"

struct Unit;
struct WeaponSlot;
struct WeaponType;

constexpr int kProjectilePoolSize = 300;
constexpr uint8_t kProjectileNoOwner = 10;  // owner player of a projectile nobody fired

// Projectile flag bits.
constexpr uint16_t kProjectileTailMoving = 0x0001;  // a beam's tail follows its head
constexpr uint16_t kProjectileFinished = 0x0002;
constexpr int kProjectilePhaseShift = 4;  // bits 4-5: flight phase of a two-phase weapon
constexpr uint16_t kProjectilePhaseMask = 0x0030;

// Positions and velocities 16.16 pixels and pixels per tick, times in ticks of game time.
struct Projectile {
  WeaponType* weapon;
  Vec3i position;
  Vec3i launchPoint;  // also a cruise missile's current aim point and a beam's tail
  Vec3i velocity;
  Vec3i targetPoint;
  int16_t spin;  // tumbling angle of meteors
  uint16_t heading;
  uint16_t pitch;
  int32_t speed;           // of self-propelled projectiles
  int32_t launchDistance;  // horizontal, launch to target point, at launch
  int32_t fireTime;        // a burst template's: the tick of its last shot
  int32_t endTime;         // when the fuel, timer or range runs out
  int32_t nextSmokeTime;
  Unit* targetUnit;
  Unit* ownerUnit;
  Projectile* chased;  // the projectile an interceptor chases; always earlier in the pool
  int16_t lastHitCell[2];  // cell x, z of the last feature hit
  int16_t groundHeight;    // pixels, under the projectile at the last test
  int16_t burstLeft;       // non-zero: a burst template, which never flies itself
  int16_t firePiece;
  int16_t propellerAngle;
  uint8_t ownerPlayer;  // kProjectileNoOwner for none
  int16_t poolIndex;    // written by the compaction
  uint16_t flags;       // kProjectile*
};

// The pool region of GameState: live records occupy 0..count-1 in launch order.
struct ProjectilePool {
  Projectile records[kProjectilePoolSize];
  int32_t count;
  int32_t inPass;  // non-zero while the per-tick pass walks the pool
};

// Messages.
constexpr uint8_t kMsgFire = 0x0d;
constexpr int kFireMessageLength = 36;
constexpr uint8_t kMsgDetonation = 0x0e;
constexpr int kDetonationMessageLength = 14;

// Game start and end: an empty pool.
void Weapon_AllocProjectiles();
void Weapon_FreeProjectiles();

// The next free record, cleared, or null when 300 are live.
Projectile* Projectile_Alloc();
// Common set-up of a new record; target null leaves the target point as it is, owner null
// makes a projectile of nobody.
void Projectile_Init(Projectile* p, WeaponType* weapon, const Vec3i* launch, const Vec3i* target, int32_t fireTime,
                     Unit* owner);
// Launches for a unit's weapon slot (one of the unit's three); 1, or 0 when nothing flies
// (a full pool; for the ballistic launch also a weapon velocity of 0 or less).
int Projectile_LaunchDirect(WeaponSlot* slot, Unit* unit, const Vec3i* launch, const Vec3i* target, Unit* targetUnit);
int Projectile_LaunchVertical(WeaponSlot* slot, Unit* unit, const Vec3i* launch, const Vec3i* target,
                              Unit* targetUnit, Projectile* chased);
int Projectile_LaunchBallistic(WeaponSlot* slot, Unit* unit, const Vec3i* launch, const Vec3i* target,
                               Unit* targetUnit);
// A bomb let go at the unit's heading and ground speed (16.16 pixels per tick).
int Projectile_LaunchDropped(WeaponSlot* slot, Unit* unit, const Vec3i* launch, const Vec3i* target,
                             int32_t groundSpeed);
// A projectile of nobody flying from position at velocity; sendMessage non-zero sends its fire
// message in a network game (from the first local player). 1, or 0 when the pool is full.
int Projectile_LaunchMeteor(WeaponType* weapon, const Vec3i* position, const Vec3i* velocity, int sendMessage);

// Message 0x0d for a shot of the unit's slot: the slot's aimed angles, targetNumber the target
// unit's number (an interceptor: the number of the chased projectile's owner unit), sent from
// the unit's owner in a network game.
void Weapon_SendFireMessage(const WeaponSlot* slot, const Unit* unit, const Vec3i* launch, const Vec3i* target,
                            uint16_t targetNumber);
// Message 0x0e naming the projectile (its target point and weapon id), sent from sender's owner
// player; nothing for a projectile of nobody.
void Weapon_SendImpactMessage(const Projectile* sender, const Projectile* named);
// The receivers; a message that fails its checks changes nothing. from is the sender's id.
void Weapon_ReceiveFireMessage(int32_t from, const uint8_t* bytes, int length);
void Weapon_ReceiveImpactMessage(int32_t from, const uint8_t* bytes, int length);

// A dying unit's pending burst templates end.
void Projectile_StopBursts(const Unit* unit);
// Sets the finished flag; the camera following the projectile holds at its last position.
void Projectile_Finish(Projectile* p);
// Whether the mission lets projectiles pass the sea surface, making detonations in water
// without a unit hit silent and harmless ("nosealeveltrigger"; a value not read yet is -1).
bool Projectile_NoSeaLevelTrigger();
// Removes finished records, keeping launch order and re-pointing chasers.
void Projectile_Compact();

// The per-tick pass: every live projectile flies one step, then the pool is compacted.
void Weapon_UpdateProjectiles();
// The point a guided projectile steers at (a cruise missile's is kept in its launch point).
Vec3i Projectile_GetGuidancePoint(Projectile* p);
// Turns heading and pitch toward the point; 0 when a "burnblow" weapon's point lies behind it.
int Projectile_Steer(Projectile* p, const Vec3i* point);
// The test after a move: map edge, chased projectile, units, features, ground and water.
void Projectile_CheckCollision(const WeaponType* weapon, Projectile* p);
