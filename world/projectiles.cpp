/*
 * Creates, flies and removes shots, which live in one fixed pool inside the game state. A launch
 * on this machine comes through the Projectile_Launch functions and one from another machine
 * through Weapon_ReceiveFireMessage; both take a pool record, initialise it and then fill in the
 * flight data. Weapon_UpdateProjectiles advances the pool by one tick: the weapon's flags choose
 * the motion, and a shot that ends is only marked as finished. Projectile_Compact then closes the
 * gaps, which moves records, so a pointer to a record must not be held across it.
 */
#include "world/projectiles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "graphics/camera.h"
#include "graphics/effects.h"
#include "graphics/particles.h"
#include "net/messages.h"
#include "orders/motion.h"
#include "session/campaign.h"
#include "world/impact.h"
#include "world/model.h"
#include "world/player.h"
#include "world/unitscript.h"

namespace {

// Positions and speeds are 16.16 fixed point, so this is one pixel, or one pixel per tick.
constexpr int32_t kPixel = 65536;
constexpr int32_t kCloakBlockTicks = 600;
constexpr int32_t kRockAmplitude = -800;
constexpr int32_t kSmokeLayer = 9;
constexpr uint16_t kStraightUp = 0x4000;
// In units of 65536 to the full turn, so about 148 degrees off the current course.
constexpr int kBurnBlowBehind = 27000;
constexpr int64_t kCruiseDiveDistance = 1024;  // pixels
constexpr int32_t kCruiseHeight = 700;         // pixels

// Indexed by weapon slot, so the order must follow the unit's weapons array.
const char* const kFireScripts[kUnitWeaponSlots] = {kScriptFirePrimary, kScriptFireSecondary, kScriptFireTertiary};

ProjectilePool& Pool() { return g_gameState->projectiles; }
int32_t Now() { return g_gameState->clock.gameTime; }
int32_t SeaLevel() { return g_gameState->map.seaLevel; }
int32_t Gravity() { return g_gameState->map.gravity; }
bool Finished(const Projectile* p) { return (p->flags & kProjectileFinished) != 0; }
bool Has(const WeaponType* w, uint32_t flag) { return (w->flags & flag) != 0; }
int Phase(const Projectile* p) { return (p->flags & kProjectilePhaseMask) >> kProjectilePhaseShift; }

// Positions and velocities are 32-bit values that wrap, as the game's own sums do.
int32_t Add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t Sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
void AddTo(Vec3i* v, const Vec3i& d) {
  v->x = Add(v->x, d.x);
  v->y = Add(v->y, d.y);
  v->z = Add(v->z, d.z);
}
// The shift rounds down, not toward zero: a position just below 0 gives -1, which is what lets
// OutsideMap and the height tests treat it as negative.
int32_t Whole(int32_t fixed) { return fixed >> 16; }
// Tick counts are 32-bit and wrap like the positions; a time read from data or the wire can
// lie anywhere.
int32_t Later(int32_t tick, int64_t ticks) { return int32_t(uint32_t(tick) + uint32_t(ticks)); }
// Takes 64-bit differences, since two 32-bit positions can lie further apart than 32 bits hold.
// The result has the unit of its arguments.
int32_t Hypot(int64_t dx, int64_t dz) { return Math_TruncToInt32(std::hypot(double(dx), double(dz))); }

// Gives -1 for a slot that is not in this unit's own array; callers then skip the script or the
// message.
int SlotIndex(const Unit* unit, const WeaponSlot* slot) {
  const std::ptrdiff_t i = slot - unit->weapons;
  return i >= 0 && i < kUnitWeaponSlots ? int(i) : -1;
}

// An index outside the sound table, negative ones included, plays nothing, so weapon data can
// leave a sound out.
void PlayAt(int16_t sound, const Vec3i* at) {
  const SoundTable& t = Sound_GetTable();
  if (sound >= 0 && sound < t.count) Sound_PlayAtPosition(sound, at, 0);
}

// An explicit start velocity wins. Without one, an accelerating weapon starts at rest and gains
// speed in FlySelfPropelled, and any other starts at full speed.
int32_t StartSpeed(const WeaponType* w) {
  if (w->startVelocity) return w->startVelocity;
  return w->weaponAcceleration ? 0 : w->weaponVelocity;
}

// The ticks needed to fly the weapon's range, or its timer.
int32_t EndTime(const WeaponType* w) {
  // Weapons without a speed take the timer, which also keeps the division below from dividing by
  // zero.
  if (w->weaponVelocity == 0 || Has(w, kWeaponNoAutoRange)) return Later(Now(), w->weaponTimer);
  // Range is in whole pixels and is scaled to 16.16 to match the speed: 600 pixels at 5 pixels per
  // tick (327680) give 120 ticks.
  return Later(Now(), uint32_t(w->range) * uint32_t(kPixel) / uint32_t(w->weaponVelocity));
}

// The horizontal velocity of a horizontal speed h along a heading (heading 0 flies toward -z).
void SetHorizontal(Vec3i* v, int heading, int32_t h) {
  // The minus signs match headings computed from launch minus target: such a heading points from
  // the shot to its target. A quarter turn (0x4000) flies toward -x.
  v->x = Sub(0, Math_SinMul(heading, h));
  v->z = Sub(0, Math_CosMul(heading, h));
}

// Velocity from heading, pitch and speed, as the direct launch and the guided flight set it.
void SetVelocityFromAngles(Projectile* p, int32_t speed) {
  // Pitch splits the speed first and heading then splits the horizontal rest, so a pitch of 0x4000
  // leaves nothing horizontal whatever the heading.
  p->velocity.y = Math_SinMul(p->pitch, speed);
  const int32_t h = Math_CosMul(p->pitch, speed);
  SetHorizontal(&p->velocity, p->heading, h);
}

// What every unit launch ends with: the burst, the fire and rock scripts, the muzzle smoke.
int LaunchTail(Projectile* p, const WeaponSlot* slot, Unit* unit, const Vec3i* launch) {
  const WeaponType* w = p->weapon;
  // A count other than 0 makes this record the source of a burst: FlyOne then does not move it but
  // has MakeBurstShot send out flying copies until the count is used up.
  p->burstLeft = int16_t(w->burst);
  if (ScriptMachine* s = unit->script) {
    const int i = SlotIndex(unit, slot);
    if (i >= 0) s->StartScriptNoArgs(kFireScripts[i], nullptr, 0);
    // The aim relative to the unit's own facing, wrapped to one turn. Firing straight ahead gives
    // 0, so the whole amplitude goes into the first script argument and none into the second.
    const int d = uint16_t(slot->aimedHeading - unit->angles[1]);
    s->StartScript(kScriptRockUnit, nullptr, 0, 2, Math_CosMul(d, kRockAmplitude), Math_SinMul(d, kRockAmplitude), 0,
                   0);
  }
  if (Has(w, kWeaponStartSmoke)) Particle_AddRockSmoke(launch, kSmokeLayer);
  return 1;
}

int LaunchDirect(WeaponType* w, WeaponSlot* slot, Unit* unit, const Vec3i* launch, const Vec3i* target,
                 Unit* targetUnit) {
  // With a full pool the launch returns 0 before the unit or its slot has been touched.
  Projectile* p = Projectile_Alloc();
  if (!p) return 0;
  Projectile_Init(p, w, launch, target, Now(), unit);
  const int64_t dx = int64_t(launch->x) - target->x, dz = int64_t(launch->z) - target->z;
  p->heading = uint16_t(Math_Atan2Angle(double(dx), double(dz)));
  // Kept for MakeBurstShot, which times its copies by this distance.
  p->launchDistance = Hypot(dx, dz);
  // Both sides are cut to whole pixels, and the sign is turned so that a higher target gives a
  // positive pitch: 100 pixels up at 100 pixels away is 45 degrees, 0x2000.
  p->pitch = uint16_t(Math_Atan2Angle(double(-((int64_t(launch->y) - target->y) >> 16)), double(p->launchDistance >> 16)));
  p->speed = StartSpeed(w);
  SetVelocityFromAngles(p, p->speed);
  p->endTime = EndTime(w);
  // Must follow Projectile_Init, which clears the target unit.
  p->targetUnit = targetUnit;
  return LaunchTail(p, slot, unit, launch);
}

int LaunchVertical(WeaponType* w, WeaponSlot* slot, Unit* unit, const Vec3i* launch, const Vec3i* target,
                   Unit* targetUnit, Projectile* chased) {
  Projectile* p = Projectile_Alloc();
  if (!p) return 0;
  Projectile_Init(p, w, launch, target, Now(), unit);
  p->heading = 0;
  p->pitch = kStraightUp;
  slot->aimCallback.aimed = 0;
  p->speed = StartSpeed(w);
  // The shot stands still until its first flight tick, when FlySelfPropelled derives the velocity
  // from pitch and speed.
  p->velocity = {};
  p->endTime = EndTime(w);
  p->targetUnit = targetUnit;
  p->chased = chased;
  return LaunchTail(p, slot, unit, launch);
}

int LaunchBallistic(WeaponType* w, WeaponSlot* slot, Unit* unit, const Vec3i* launch, const Vec3i* target,
                    Unit* targetUnit) {
  const int32_t v = w->weaponVelocity;
  if (v <= 0) return 0;  // no shell without a muzzle speed (it would divide below)
  Projectile* p = Projectile_Alloc();
  if (!p) return 0;
  // The target point is kept (not left as it was) so that a detonation message names the same
  // point on every machine.
  Projectile_Init(p, w, launch, target, Now(), unit);
  // The angles come from the slot, not from the target point, so the slot must be aimed before the
  // launch; Weapon_ReceiveFireMessage writes them there for that reason.
  p->heading = slot->aimedHeading;
  p->pitch = slot->aimedPitch;
  // Takes off the upward speed what gravity removes in aimHeight / v ticks. The division is whole:
  // 1000000 / 400000 counts as 2 ticks, and a height below one tick's travel changes nothing.
  const int64_t drop = int64_t(slot->aimHeight / v) * Gravity();
  p->velocity.y = int32_t(uint32_t(int64_t(Math_SinMul(p->pitch, v)) - drop));
  const int32_t h = Math_CosMul(p->pitch, v);
  SetHorizontal(&p->velocity, p->heading, h);
  // Sets the fuse to burn out above the target: horizontal distance over horizontal speed, so 640
  // pixels at 8 pixels per tick give 80 ticks.
  if (Has(w, kWeaponBurnBlow) && h != 0) {
    p->endTime = Later(Now(), Hypot(int64_t(launch->x) - target->x, int64_t(launch->z) - target->z) / h);
  } else {
    p->endTime = Later(Now(), w->weaponTimer);  // also a burn-blow shell fired straight up
  }
  p->targetUnit = targetUnit;
  return LaunchTail(p, slot, unit, launch);
}

// Skips LaunchTail, so a dropped shot starts no scripts and has no burst. Its end time stays 0
// from the cleared record; the dropped branch of Fly does not look at it.
int LaunchDropped(WeaponType* w, Unit* unit, const Vec3i* launch, const Vec3i* target, int32_t groundSpeed) {
  Projectile* p = Projectile_Alloc();
  if (!p) return 0;
  Projectile_Init(p, w, launch, target, Now(), unit);
  p->speed = 0;
  p->heading = unit->angles[1];
  p->velocity.y = 0;
  SetHorizontal(&p->velocity, p->heading, groundSpeed);
  return 1;
}

// --- Messages ----------------------------------------------------------------------------------

void Put(uint8_t* at, uint32_t value, int bytes) {
  // Lowest byte first whatever the machine's byte order: 0x1234 in 2 bytes becomes 34 12.
  for (int i = 0; i < bytes; ++i) at[i] = uint8_t(value >> (8 * i));
}
// The reverse of Put, for at most 4 bytes. Narrow values come back zero-extended, not
// sign-extended.
uint32_t Get(const uint8_t* at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= uint32_t(at[i]) << (8 * i);
  return value;
}
void PutVec(uint8_t* at, const Vec3i& v) {
  Put(at, uint32_t(v.x), 4);
  Put(at + 4, uint32_t(v.y), 4);
  Put(at + 8, uint32_t(v.z), 4);
}
Vec3i GetVec(const uint8_t* at) { return {int32_t(Get(at, 4)), int32_t(Get(at + 4, 4)), int32_t(Get(at + 8, 4))}; }
// Exact comparison is enough to recognise a shot, because target points travel as full 32-bit
// values without rounding.
bool SameVec(const Vec3i& a, const Vec3i& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

bool IsNetworkGame() { return (g_gameState->networkFlags & kNetFlagNetworkGame) != 0; }

// The lowest slot played on this machine, by a human or the computer. A meteor has no owner, so
// this player's id signs its message.
const Player* FirstLocalPlayer() {
  for (int i = 0; i < kPlayerSlots; ++i) {
    const Player& p = g_gameState->players[i];
    if (p.inUse && (p.controller == kControllerHuman || p.controller == kControllerComputer)) return &p;
  }
  return nullptr;
}

// Uses the layout of an ordinary fire message, but the target field carries the velocity. The
// bytes not set here stay 0.
void SendMeteorFireMessage(const WeaponType* w, const Vec3i* position, const Vec3i* velocity) {
  const Player* from = FirstLocalPlayer();
  if (!from) return;
  uint8_t m[kFireMessageLength] = {kMsgFire};
  PutVec(m + 1, *position);
  PutVec(m + 13, *velocity);
  m[25] = w->slot;
  Net_SendToAll(from->dpid, m, sizeof m);
}

enum class LaunchKind { None, Ballistic, Vertical, Direct, Dropped };

// How a received shot of the weapon is launched: the first of its kind flags; none for a shell
// without a muzzle speed.
LaunchKind KindOf(const WeaponType* w) {
  // A ballistic weapon without speed ends here with None and does not fall through to its other
  // flags.
  if (Has(w, kWeaponBallistic)) return w->weaponVelocity > 0 ? LaunchKind::Ballistic : LaunchKind::None;
  if (Has(w, kWeaponVLaunch)) return LaunchKind::Vertical;
  if (Has(w, kWeaponLineOfSight) || Has(w, kWeaponSelfProp)) return LaunchKind::Direct;
  if (Has(w, kWeaponDropped)) return LaunchKind::Dropped;
  return LaunchKind::None;
}

// The projectile an interceptor of the sender chases: the first one not of the sender with that
// target point and an owner unit of that number. (The sender, not this machine's player: the
// interceptor usually chases a shot of this machine.)
Projectile* FindChased(int sender, const Vec3i& target, uint32_t ownerNumber) {
  // New shots join at the end and compaction keeps the order, so the first match is the oldest
  // one.
  ProjectilePool& pool = Pool();
  for (int i = 0; i < pool.count; ++i) {
    Projectile* p = &pool.records[i];
    if (p->ownerPlayer == sender || !p->ownerUnit) continue;
    if (SameVec(p->targetPoint, target) && p->ownerUnit->unitNumber == ownerNumber) return p;
  }
  return nullptr;
}

// --- Flight ----------------------------------------------------------------------------------

bool OutsideMap(const Vec3i& at) {
  // Height is not tested, so a shot may climb freely. On a map 1024 pixels wide, 1023 is inside
  // and 1024 is outside.
  const MapState& m = g_gameState->map;
  return at.x < 0 || at.z < 0 || Whole(at.x) >= m.widthPixels || Whole(at.z) >= m.heightPixels;
}

// Left squared so that callers compare it with a squared radius and need no root; 64 bits hold the
// sum for any two positions.
uint64_t SquaredPixelDistance(const Vec3i& a, const Vec3i& b) {
  const int64_t dx = Whole(a.x) - int64_t(Whole(b.x)), dy = Whole(a.y) - int64_t(Whole(b.y)),
                dz = Whole(a.z) - int64_t(Whole(b.z));
  return uint64_t(dx * dx + dy * dy + dz * dz);
}

// The cell's occupant, hit when it belongs to another player and the projectile lies inside
// its height (from its feet for a ground unit).
Unit* HitOccupant(const Projectile* p, uint16_t number, bool fromFeet) {
  // Units of the shooter's own player are passed through, whichever of them fired.
  Unit* u = Unit_FromNumber(number);
  if (!u || !u->type || u->ownerNumber == p->ownerPlayer) return nullptr;
  const int64_t y = p->position.y, top = int64_t(u->position.y) + u->type->box.maxY;
  if (y >= top) return nullptr;
  // A ground unit has no lower limit: standing at 100 with a box from -5 to 30, it is hit by
  // anything below 130. The same unit in the air is hit only from 95 up to just under 130.
  if (!fromFeet && y < int64_t(u->position.y) + u->type->box.minY) return nullptr;
  return u;
}

void MakeBurstShot(Projectile* t) {
  const WeaponType* w = t->weapon;
  const int32_t now = Now();
  // A slow burst follows the moving muzzle at each shot, a faster one only when the remaining
  // count is odd: a burst of 4 at rate 2 refreshes the position for its second and fourth shots.
  // Without a live owner the last position stays.
  if ((w->burstRate >= 5 || (t->burstLeft & 1)) && t->ownerUnit && t->ownerUnit->typeIndex)
    t->position = Piece_GetWorldPosition(t->ownerUnit, t->firePiece);
  t->burstLeft = int16_t(t->burstLeft - 1);
  // Counts from the planned time, not from now, so a delayed shot does not shift the rest. Fired
  // at tick 100 with rate 3 and burst 3, the shots leave at 103, 106 and 109.
  t->fireTime = Later(t->fireTime, w->burstRate);
  // With a full pool this one shot is lost, but the count has already gone down, so the burst
  // still ends.
  if (Projectile* c = Projectile_Alloc()) {
    *c = *t;
    c->fireTime = now;
    // A copy with a count of its own would become another source and never fly.
    c->burstLeft = 0;
    if (w->weaponTimer) {
      c->endTime = Later(now, w->weaponTimer);
    } else if (t->speed > 0) {
      // Flight time over the launch distance plus 16 pixels, so the shot gets a little past its
      // target: 320 pixels at 8 per tick give 42 ticks.
      c->endTime = Later(now, (int64_t(t->launchDistance) + 16 * kPixel) / t->speed);
    } else {
      c->endTime = Later(now, 1);  // a shot without speed would never arrive: it expires next tick
    }
    // Half the spread is taken off so that the random part lies around the planned end, earlier as
    // well as later.
    if (w->randomDecay) c->endTime = Later(c->endTime, Math_Random(w->randomDecay) - w->randomDecay / 2);
    if (Has(w, kWeaponSoundTrigger)) PlayAt(w->soundStart, &t->position);
  }
  // Works on the source after the copy was made, so it scatters the next shot and the first keeps
  // the launch velocity. The source's heading is left unchanged, so deviations do not add up over
  // the burst.
  if (w->sprayAngle) {
    const int heading = uint16_t(t->heading + Math_Random(w->sprayAngle) - w->sprayAngle / 2);
    const int32_t h = Math_CosMul(t->pitch, w->weaponVelocity);
    SetHorizontal(&t->velocity, heading, h);
  }
  // Only marks the source; its record stays in place until the pass is over and Projectile_Compact
  // runs.
  if (t->burstLeft == 0) Projectile_Finish(t);
}

// A two-phase weapon is steered only from phase 1 on, and then even without the guidance flag.
bool Guided(const Projectile* p) {
  if (Has(p->weapon, kWeaponTwoPhase)) return Phase(p) >= 1;
  return Has(p->weapon, kWeaponGuidance);
}

// Self-propelled flight; false when the projectile finished and does not move on.
bool FlySelfPropelled(Projectile* p, int32_t oldY) {
  // Before the end time the shot is powered; after it, it explodes if it is burn-blow and
  // otherwise falls with the velocity it has.
  const WeaponType* w = p->weapon;
  if (Now() < p->endTime) {
    // A water weapon still above the surface falls without engine or steering. Its pitch is held
    // at 0 so that it sets off level once it is below.
    if (Has(w, kWeaponWater) && oldY >= SeaLevel()) {
      p->velocity.y = Sub(p->velocity.y, Gravity());
      p->pitch = 0;
    } else {
      // Speed grows by the acceleration each powered tick and stops at the weapon's velocity.
      p->speed = std::min(Add(p->speed, w->weaponAcceleration), w->weaponVelocity);
      if (Guided(p)) {
        const Vec3i aim = Projectile_GetGuidancePoint(p);
        // Steering fails only for a burn-blow shot whose target has fallen too far behind, and the
        // shot then explodes where it is. If the impact does not finish it, it flies on.
        if (!Projectile_Steer(p, &aim)) {
          Projectile_Impact(p, nullptr);
          if (Finished(p)) return false;
        }
      }
      SetVelocityFromAngles(p, p->speed);
    }
  } else if (Has(w, kWeaponBurnBlow)) {
    Projectile_Impact(p, nullptr);
    if (Finished(p)) return false;
  } else {
    p->velocity.y = Sub(p->velocity.y, Gravity());
    // The first end time only closes phase 0: the shot gets a new end time and is under power
    // again from the next tick. When that one passes the phase is already 1, so it falls for good.
    if (Has(w, kWeaponTwoPhase) && Phase(p) == 0) {
      p->flags = uint16_t((p->flags & ~kProjectilePhaseMask) | (1 << kProjectilePhaseShift));
      p->endTime = Later(Now(), w->flightTime);
      // Without its target and chased shot, the second phase steers to the fixed target point.
      if (!Has(w, kWeaponTracks)) {
        p->targetUnit = nullptr;
        p->chased = nullptr;
      }
    }
  }
  return true;
}

void Fly(Projectile* p, int32_t oldY) {
  const WeaponType* w = p->weapon;
  const WindState& wind = g_gameState->wind;
  // The first matching flag decides the motion, so the order matters for a weapon that carries
  // several.
  if (Has(w, kWeaponSelfProp)) {
    if (!FlySelfPropelled(p, oldY)) return;
    AddTo(&p->position, p->velocity);
    Projectile_CheckCollision(w, p);
  } else if (Has(w, kWeaponLineOfSight)) {
    // A line-of-sight shot that runs out of time vanishes without an impact.
    if (Now() >= p->endTime) {
      Projectile_Finish(p);
      return;
    }
    AddTo(&p->position, p->velocity);
    if (Has(w, kWeaponBeam)) {
      // For a beam the launch point serves as its tail. The tail waits while the head moves away,
      // then follows at the same velocity, so the beam keeps its length: fired at tick 100 with
      // duration 5, the tail starts at 106.
      if (Now() > int64_t(p->fireTime) + w->duration) p->flags |= kProjectileTailMoving;
      if (p->flags & kProjectileTailMoving) AddTo(&p->launchPoint, p->velocity);
    }
    Projectile_CheckCollision(w, p);
  } else if (Has(w, kWeaponBallistic) || Has(w, kWeaponDropped)) {
    // The end time counts only when the weapon has a timer. Burn-blow shells then explode; others
    // go out in smoke without an impact.
    if (Has(w, kWeaponBallistic) && w->weaponTimer != 0 && Now() >= p->endTime) {
      if (Has(w, kWeaponBurnBlow)) {
        Projectile_Impact(p, nullptr);
      } else {
        Particle_AddDefaultSmoke(&p->position, kSmokeLayer);
        Projectile_Finish(p);
      }
      return;
    }
    AddTo(&p->position, p->velocity);
    // Wind shifts the position and not the velocity, so its push does not build up. Gravity is
    // taken off after the move and first shows on the next tick.
    p->position.x = Add(p->position.x, wind.vectorX);
    p->position.z = Add(p->position.z, wind.vectorZ);
    p->velocity.y = Sub(p->velocity.y, Gravity());
    Projectile_CheckCollision(w, p);
  } else if (Has(w, kWeaponMeteor)) {
    AddTo(&p->position, p->velocity);
    // The tumbling follows the speed over the ground: 4 pixels per tick turn it by 1024, a 64th of
    // a turn. There is no gravity or end time, so a meteor flies straight until a collision or the
    // map edge.
    p->spin = int16_t(p->spin + Whole(p->velocity.x) * 256);
    p->pitch = uint16_t(p->pitch + Whole(p->velocity.z) * 256);
    Projectile_CheckCollision(w, p);
  }
}

void FlyOne(Projectile* p) {
  const WeaponType* w = p->weapon;
  // Taken before the move, since the splash test below compares the heights on both sides of it.
  const int32_t oldY = Whole(p->position.y);
  if (p->burstLeft) {
    if (Now() >= int64_t(p->fireTime) + w->burstRate) MakeBurstShot(p);
    return;
  }
  if (Has(w, kWeaponPropeller)) p->propellerAngle = int16_t(p->propellerAngle + 1024);
  Fly(p, oldY);
  if (!Finished(p) && Has(w, kWeaponSmokeTrail) && Now() < p->endTime && Now() >= p->nextSmokeTime) {
    Particle_AddDefaultSmoke(&p->position, kSmokeLayer);
    // Adds to the planned time, so the puffs keep their spacing. Projectile_Init sets it to the
    // launch tick, which makes the first puff due at once.
    p->nextSmokeTime = Later(p->nextSmokeTime, w->smokeDelay);
  }
  const int32_t newY = Whole(p->position.y);
  const int32_t sea = SeaLevel();
  // True only in the tick that crosses the surface: with the sea at 50, going from 53 to 49
  // splashes and from 49 to 47 does not. It also runs for a shot that finished in this tick.
  if (oldY > sea && newY <= sea) {
    const PlotCell* c = Map_GetPlotCellAt(&p->position);
    // The whole cell must lie under water, so a shore cell with one corner at sea level or above
    // gives no splash.
    if (c && c->highestCorner < sea && !Projectile_NoSeaLevelTrigger())
      Effect_AddExplosion(&p->position, w->waterExplosion, 0, 1);
  }
}

}  // namespace

// Nothing is allocated: the pool is part of the game state and is only zeroed, which sets its
// count to 0.
void Weapon_AllocProjectiles() {
  ProjectilePool& pool = Pool();
  std::memset(static_cast<void*>(&pool), 0, sizeof pool);
}

void Weapon_FreeProjectiles() {
  Weapon_AllocProjectiles();
  // The camera may still point at a record that has just been cleared.
  g_gameState->camera.followedProjectile = nullptr;
}

// Takes the next record at the end of the pool, or returns null when it is full. The pointer holds
// until the next Projectile_Compact.
Projectile* Projectile_Alloc() {
  ProjectilePool& pool = Pool();
  if (pool.count < 0 || pool.count >= kProjectilePoolSize) return nullptr;
  Projectile* p = &pool.records[pool.count++];
  // Cleared whole: a new shot carries nothing of the record's last user, so every machine
  // launching it makes the same record.
  std::memset(static_cast<void*>(p), 0, sizeof *p);
  return p;
}

// Sets what launches have in common; heading, speed, velocity, end time and targets must be set
// after it. A null target leaves the target point as it was, which is zero in a new record.
void Projectile_Init(Projectile* p, WeaponType* weapon, const Vec3i* launch, const Vec3i* target, int32_t fireTime,
                     Unit* owner) {
  p->weapon = weapon;
  p->position = *launch;
  p->launchPoint = *launch;
  if (target) p->targetPoint = *target;
  p->flags &= uint16_t(~(kProjectileTailMoving | kProjectilePhaseMask));
  p->fireTime = fireTime;
  p->burstLeft = 0;
  p->chased = nullptr;
  p->targetUnit = nullptr;
  p->nextSmokeTime = Now();
  if (owner) {
    p->ownerPlayer = owner->ownerNumber;
    p->ownerUnit = owner;
    CameraState& camera = g_gameState->camera;
    // When the camera tracks a building, it goes over to the shot that building fires.
    if ((owner->flags & kUnitFlagBuilding) && camera.trackedUnit == owner) camera.followedProjectile = p;
    p->firePiece = 0;
    for (int i = 0; i < kUnitWeaponSlots; ++i) {
      // The slot is found by weapon type, so with the same weapon in two slots the first one
      // supplies the piece.
      if (owner->weapons[i].weaponType == weapon) {
        p->firePiece = int16_t(Piece_QueryWeaponPiece(owner, i));
        break;
      }
    }
    // Firing keeps extending the time during which cloaking is blocked, counted from the latest
    // shot.
    owner->cloakBlockTime = Later(Now(), kCloakBlockTicks);
  } else {
    p->ownerPlayer = kProjectileNoOwner;
    p->ownerUnit = nullptr;
  }
  PlayAt(weapon->soundStart, launch);
}

int Projectile_LaunchDirect(WeaponSlot* slot, Unit* unit, const Vec3i* launch, const Vec3i* target, Unit* targetUnit) {
  // The weapon is passed on its own because a received shot uses the type named in the message,
  // not the one in the slot.
  return LaunchDirect(slot->weaponType, slot, unit, launch, target, targetUnit);
}

int Projectile_LaunchVertical(WeaponSlot* slot, Unit* unit, const Vec3i* launch, const Vec3i* target,
                              Unit* targetUnit, Projectile* chased) {
  return LaunchVertical(slot->weaponType, slot, unit, launch, target, targetUnit, chased);
}

int Projectile_LaunchBallistic(WeaponSlot* slot, Unit* unit, const Vec3i* launch, const Vec3i* target,
                               Unit* targetUnit) {
  return LaunchBallistic(slot->weaponType, slot, unit, launch, target, targetUnit);
}

int Projectile_LaunchDropped(WeaponSlot* slot, Unit* unit, const Vec3i* launch, const Vec3i* target,
                             int32_t groundSpeed) {
  return LaunchDropped(slot->weaponType, unit, launch, target, groundSpeed);
}

// Only the machine that starts the meteor should ask for the message. Receivers build the record
// themselves and send nothing on.
int Projectile_LaunchMeteor(WeaponType* weapon, const Vec3i* position, const Vec3i* velocity, int sendMessage) {
  Projectile* p = Projectile_Alloc();
  if (!p) return 0;
  Projectile_Init(p, weapon, position, nullptr, Now(), nullptr);
  p->velocity = *velocity;
  if (sendMessage && IsNetworkGame()) SendMeteorFireMessage(weapon, position, velocity);
  return 1;
}

// The byte offsets must match those read in Weapon_ReceiveFireMessage. For an interceptor, the
// receiver also compares targetNumber with the owner unit of the shot being chased.
void Weapon_SendFireMessage(const WeaponSlot* slot, const Unit* unit, const Vec3i* launch, const Vec3i* target,
                            uint16_t targetNumber) {
  const int index = SlotIndex(unit, slot);
  if (index < 0 || !unit->owner || !slot->weaponType) return;
  uint8_t m[kFireMessageLength] = {kMsgFire};
  PutVec(m + 1, *launch);
  PutVec(m + 13, *target);
  m[25] = slot->weaponType->slot;
  m[26] = Has(slot->weaponType, kWeaponInterceptor) ? 1 : 0;
  Put(m + 27, slot->aimedHeading, 2);
  Put(m + 29, slot->aimedPitch, 2);
  Put(m + 31, targetNumber, 2);
  Put(m + 33, unit->unitNumber, 2);
  m[35] = uint8_t(index);
  Net_SendToAll(unit->owner->dpid, m, sizeof m);
}

// Names the exploding shot by target point and weapon, since compaction changes pool positions.
// The sender's owner only supplies the id that signs the message.
void Weapon_SendImpactMessage(const Projectile* sender, const Projectile* named) {
  if (sender->ownerPlayer >= kPlayerSlots) return;  // nobody's projectile speaks for nobody
  uint8_t m[kDetonationMessageLength] = {kMsgDetonation};
  PutVec(m + 1, named->targetPoint);
  m[13] = named->weapon->slot;
  Net_SendToAll(g_gameState->players[sender->ownerPlayer].dpid, m, sizeof m);
}

void Weapon_ReceiveFireMessage(int32_t from, const uint8_t* m, int length) {
  // The exact length is checked before any further byte is read.
  if (length != kFireMessageLength || m[0] != kMsgFire) return;
  const int sender = Player_FromWire(from, from, true);
  WeaponType* w = Weapon_GetType(m[25]);
  if (sender < 0 || !w) return;
  const Vec3i launch = GetVec(m + 1), target = GetVec(m + 13);
  // Must come before the unit checks, because a meteor's message names no unit; its target field
  // is the velocity.
  if (Has(w, kWeaponMeteor)) {
    Projectile* p = Projectile_Alloc();
    if (!p) return;
    Projectile_Init(p, w, &launch, nullptr, Now(), nullptr);
    p->velocity = target;
    return;
  }
  // A shot speaks for its unit: only the unit's owner may fire it, from one of its three slots.
  const uint32_t slotIndex = m[35];
  Unit* unit = Unit_FromWire(int32_t(Get(m + 33, 2)), sender, true);
  if (slotIndex >= uint32_t(kUnitWeaponSlots) || !unit || !unit->typeIndex) return;
  const int32_t targetNumber = int32_t(Get(m + 31, 2));
  Unit* targetUnit = targetNumber ? Unit_FromNumber(targetNumber) : nullptr;
  // Number 0 means a shot at a point. Any other number must lead to a unit here, or the shot is
  // dropped.
  if (targetNumber && !targetUnit) return;
  const LaunchKind kind = KindOf(w);
  if (kind == LaunchKind::None) return;  // a weapon that cannot fly leaves the slot alone
  WeaponSlot* slot = &unit->weapons[slotIndex];
  // Written before the launch because LaunchBallistic takes its angles from the slot, and
  // LaunchTail the rocking direction.
  slot->aimedPitch = uint16_t(Get(m + 29, 2));
  slot->aimedHeading = uint16_t(Get(m + 27, 2));
  Projectile* chased = (m[26] & 1) ? FindChased(sender, target, uint32_t(targetNumber)) : nullptr;
  switch (kind) {
    case LaunchKind::Ballistic: LaunchBallistic(w, slot, unit, &launch, &target, targetUnit); break;
    case LaunchKind::Vertical: LaunchVertical(w, slot, unit, &launch, &target, targetUnit, chased); break;
    case LaunchKind::Direct: LaunchDirect(w, slot, unit, &launch, &target, targetUnit); break;
    // As on the owner's machine, the bomb keeps the unit's ground speed.
    case LaunchKind::Dropped:
      LaunchDropped(w, unit, &launch, &target, unit->motion ? unit->motion->speed : 0);
      break;
    case LaunchKind::None: break;
  }
}

void Weapon_ReceiveImpactMessage(int32_t from, const uint8_t* m, int length) {
  if (length != kDetonationMessageLength || m[0] != kMsgDetonation) return;
  if (Player_FromWire(from, from, true) < 0) return;
  const Vec3i target = GetVec(m + 1);
  ProjectilePool& pool = Pool();
  for (int i = 0; i < pool.count; ++i) {
    Projectile* p = &pool.records[i];
    // Shots of one burst share target point and weapon, so a message can fit several. Only the
    // first one that is not finished explodes, one per message.
    if (Finished(p) || !SameVec(p->targetPoint, target) || p->weapon->slot != m[13]) continue;
    Projectile_Impact(p, nullptr);
    return;
  }
}

// Ends only the sources of bursts. Shots already sent out have a count of 0 and fly on.
void Projectile_StopBursts(const Unit* unit) {
  ProjectilePool& pool = Pool();
  for (int i = 0; i < pool.count; ++i) {
    Projectile* p = &pool.records[i];
    if (Finished(p) || !p->burstLeft || p->ownerUnit != unit) continue;
    Projectile_Finish(p);
    // Inside the pass the records must stay where they are: its own compaction follows.
    if (!pool.inPass) {
      Projectile_Compact();
      // Compaction has moved the next record to this index, so it must be looked at again.
      --i;
    }
  }
}

bool Projectile_NoSeaLevelTrigger() {
  const Campaign* c = g_gameState->campaign;
  return c && c->noSeaLevelTrigger > 0;
}

// Only sets the mark, so pointers to the record still work until compaction. A camera that follows
// the shot is left holding at its last position for the weapon's hold time.
void Projectile_Finish(Projectile* p) {
  CameraState& camera = g_gameState->camera;
  if (camera.followedProjectile == p) {
    camera.holdPoint = p->position;
    camera.holdCounter = int16_t(p->weapon->holdTime);
    camera.followedProjectile = nullptr;
  }
  p->flags |= kProjectileFinished;
}

void Projectile_Compact() {
  ProjectilePool& pool = Pool();
  Projectile* records = pool.records;
  struct Chaser {
    int at;
    std::ptrdiff_t oldTarget;
  };
  Chaser chasers[kProjectilePoolSize];
  int chaserCount = 0;
  // Stamped before anything moves, so each copy carries its old index along. With record 1 of four
  // finished, 2 and 3 move to 1 and 2 but are still stamped 2 and 3.
  for (int i = 0; i < pool.count; ++i) records[i].poolIndex = int16_t(i);
  CameraState& camera = g_gameState->camera;
  int live = 0;
  for (int i = 0; i < pool.count; ++i) {
    if (Finished(&records[i])) continue;
    if (live != i) {
      records[live] = records[i];
      if (camera.followedProjectile == &records[i]) camera.followedProjectile = &records[live];
      if (records[live].chased) chasers[chaserCount++] = {live, records[live].chased - records};
    }
    ++live;
  }
  for (int k = 0; k < chaserCount; ++k) {
    // Live records keep their old indices in ascending order; a target that finished is gone
    // and its chaser chases nothing.
    Projectile* end = records + live;
    Projectile* found = std::lower_bound(records, end, chasers[k].oldTarget,
                                         [](const Projectile& r, std::ptrdiff_t old) { return r.poolIndex < old; });
    records[chasers[k].at].chased = found != end && found->poolIndex == chasers[k].oldTarget ? found : nullptr;
  }
  pool.count = live;
}

void Weapon_UpdateProjectiles() {
  ProjectilePool& pool = Pool();
  // Read once before the loop: shots that bursts add during the pass wait for the next tick to
  // move.
  const int count = pool.count;
  // Tells Projectile_StopBursts not to compact, which would shift records under this loop.
  pool.inPass = 1;
  for (int i = 0; i < count; ++i) {
    Projectile* p = &pool.records[i];
    if (!Finished(p)) FlyOne(p);
  }
  pool.inPass = 0;
  Projectile_Compact();
}

Vec3i Projectile_GetGuidancePoint(Projectile* p) {
  if (Has(p->weapon, kWeaponCruise)) {
    const Vec3i& t = p->targetPoint;
    const int64_t dx = Whole(p->position.x) - int64_t(Whole(t.x)), dy = Whole(p->position.y) - int64_t(Whole(t.y)),
                  dz = Whole(p->position.z) - int64_t(Whole(t.z));
    const double distance = std::sqrt(double(dx * dx + dy * dy + dz * dz));
    int32_t height = kCruiseHeight;
    // Far out the missile aims at a point high above the target; within 1024 pixels, height
    // included, it aims at the ground or the sea surface, whichever is higher. At 1500 pixels the
    // aim height is 700, at 1000 it dives.
    if (distance <= double(kCruiseDiveDistance)) height = std::max(Map_GetGroundHeight(&t), SeaLevel());
    // A cruise shot's launch point is overwritten here with the current aim point.
    p->launchPoint = {t.x, height * kPixel, t.z};
    return p->launchPoint;
  }
  if (p->chased) return p->chased->position;
  // A unit whose typeIndex is 0 no longer counts as a target, and the shot goes on to the fixed
  // point.
  if (p->targetUnit && p->targetUnit->typeIndex) return p->targetUnit->position;
  return p->targetPoint;
}

int Projectile_Steer(Projectile* p, const Vec3i* point) {
  const int64_t dx = int64_t(p->position.x) - point->x, dz = int64_t(p->position.z) - point->z;
  const int64_t dy = int64_t(p->position.y) - point->y;
  const uint16_t wanted[2] = {uint16_t(Math_Atan2Angle(double(dx), double(dz))),
                              uint16_t(Math_Atan2Angle(double(-dy >> 16), double(Hypot(dx, dz) >> 16)))};
  uint16_t* angles[2] = {&p->heading, &p->pitch};
  const int turn = p->weapon->turnRate;
  for (int k = 0; k < 2; ++k) {
    // The 16-bit difference picks the shorter way round: from 0xF000 to 0x1000 it is +8192, not
    // -57344.
    const int e = int16_t(uint16_t(wanted[k] - *angles[k]));
    // Heading comes first, so it may already have turned when the pitch makes this return 0.
    if (Has(p->weapon, kWeaponBurnBlow) && std::abs(e) > kBurnBlowBehind) return 0;
    // At most one turn step per call, and the last one lands exactly: 1200 off with a rate of 500
    // goes to 700, then 200, then 0.
    if (std::abs(e) >= turn) {
      *angles[k] = uint16_t(*angles[k] + (e < 0 ? -turn : turn));
    } else {
      *angles[k] = wanted[k];
    }
  }
  return 1;
}

void Projectile_CheckCollision(const WeaponType* w, Projectile* p) {
  // Leaving the map ends the shot without an impact.
  if (OutsideMap(p->position)) {
    Projectile_Finish(p);
    return;
  }
  // A chasing shot tests nothing but its distance to the chased one, so units, features and ground
  // do not stop it.
  if (p->chased) {
    const uint64_t reach = uint64_t(int64_t(w->areaOfEffect) * w->areaOfEffect);
    if (SquaredPixelDistance(p->position, p->chased->position) < reach) Projectile_Impact(p, nullptr);
    return;
  }
  PlotCell* cell = Map_GetPlotCellAt(&p->position);
  if (!cell) return;
  p->groundHeight = int16_t(Map_GetCellMidHeight(&p->position));
  if (Unit* u = HitOccupant(p, cell->groundOccupant, true)) {
    Projectile_Impact(p, u);
    return;
  }
  if (Unit* u = HitOccupant(p, cell->airOccupant, false)) {
    Projectile_Impact(p, u);
    return;
  }
  if (Has(w, kWeaponUnitsOnly)) return;
  const int32_t y = Whole(p->position.y);
  // Shifts out 16 fraction bits and 4 more for cells of 16 pixels: x at pixel 100 is cell 6.
  const int16_t cx = int16_t(p->position.x >> 20), cz = int16_t(p->position.z >> 20);
  const PlotCell* origin = Map_GetFeatureOriginCell(&p->position);
  const FeatureType* feature = origin && origin->featureCode < kCellFirstCode ? Feature_GetType(origin->featureCode) : nullptr;
  // An impact may leave the shot flying, so the last cell hit is remembered and its feature is not
  // struck again on each tick spent inside it.
  if (feature && y < feature->height + cell->lowestCorner && (cx != p->lastHitCell[0] || cz != p->lastHitCell[1])) {
    p->lastHitCell[0] = cx;
    p->lastHitCell[1] = cz;
    Projectile_Impact(p, nullptr);
    return;
  }
  if (y < cell->lowestCorner) {
    if (Has(w, kWeaponGroundBounce)) {
      // Turns a falling shot upward at a quarter of its speed: 8 pixels per tick down become 2 up.
      // Only the velocity changes here, not the position.
      p->velocity.y = -(p->velocity.y >> 2);
    } else {
      Projectile_Impact(p, nullptr);
    }
  } else if (y < SeaLevel() && !Has(w, kWeaponWater) && !Projectile_NoSeaLevelTrigger()) {
    // Reached below sea level but not below the ground. Water weapons pass the surface, and so
    // does any shot while the campaign switches the sea trigger off.
    Projectile_Impact(p, nullptr);
  }
}
