/*
 * Turns a projectile's end into effects and damage. Projectile_Impact enters the projectile in the
 * chain, plays sound, shake and explosion, then damages either the one unit hit or, through
 * Weapon_AreaDamage, the map cells around the point. An interceptor's blast calls
 * Projectile_Impact again for the projectiles in reach, so the two functions recurse and share
 * g_chain and g_chainDepth. Dying units and ownerless blasts take the same path with a projectile
 * built on the stack. Shots of remote players get their effects here but no damage.
 */
#include "world/impact.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "graphics/camera.h"
#include "graphics/effects.h"
#include "graphics/particles.h"
#include "net/messages.h"
#include "orders/aiarmy.h"
#include "world/features.h"
#include "world/map.h"
#include "world/projectiles.h"
#include "world/unitdamage.h"
#include "world/unittypes.h"
#include "world/weapontypes.h"

namespace {

constexpr int32_t kDirectHitAreaMax = 16;  // a larger area damages the area even on a direct hit

// The projectiles detonating in the current chain: an interceptor's blast sets off others,
// whose own blasts must not set off the first again.
// The chain ends with the detonation that started it.
std::vector<const Projectile*> g_chain;
// Counts the nested Projectile_Impact calls. Entries stay in g_chain until this falls back to 0,
// so a projectile that one branch detonated is still refused by a later branch.
int g_chainDepth = 0;

bool InChain(const Projectile* p) { return std::find(g_chain.begin(), g_chain.end(), p) != g_chain.end(); }

uint8_t OwnerIndex(const Unit* unit) {
  return unit->owner ? uint8_t(unit->owner - g_gameState->players) : kNoPlayer;
}

bool IsRemotePlayer(uint8_t index) {
  if (index >= kPlayerSlots) return false;
  const Player& p = g_gameState->players[index];
  return p.inUse && p.controller == kControllerRemote;
}

void ReportToShooter(Projectile* p, int64_t enemy, int64_t friendly) { Ai_NoteShotResult(p, enemy, friendly); }

// Per axis the gap from the value to [lo, hi], 0 inside; in 64 bits, the box may lie far off.
int64_t Gap(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo - v : v > hi ? v - hi : 0; }

int32_t LengthPixels(int64_t dx, int64_t dy, int64_t dz) {
  const double x = double(dx), y = double(dy), z = double(dz);
  return Math_TruncToInt32(std::sqrt(x * x + y * y + z * z)) >> 16;
}

// Whole pixels from the point to the unit's footprint box.
int32_t DistanceToBox(const Vec3i* point, const Unit* unit) {
  const UnitTypeBox& b = unit->type->box;
  const Vec3i& at = unit->position;
  return LengthPixels(Gap(point->x, int64_t(at.x) + b.minX, int64_t(at.x) + b.maxX),
                      Gap(point->y, int64_t(at.y) + b.minY, int64_t(at.y) + b.maxY),
                      Gap(point->z, int64_t(at.z) + b.minZ, int64_t(at.z) + b.maxZ));
}

// From 1.0 at the centre down to edgeeffectiveness at the rim.
float Falloff(const WeaponType* w, int32_t distance, int32_t r) {
  if (distance == 0) return 1.0f;
  const float edge = w->edgeEffectiveness;
  // q runs from near -1 at the centre to 0 at the rim. With edge 0.5, r 64 and distance 32 it is
  // -0.5, giving 0.5 + 0.5 * 0.25 = 0.625. Callers reject distance >= r first, so r is not 0 here.
  const float q = float(distance) / float(r) - 1.0f;
  return edge + (1.0f - edge) * q * q;
}

struct AreaScan {
  Projectile* projectile = nullptr;
  const Vec3i* point = nullptr;
  int32_t r = 0;
  int64_t friendly = 0, enemy = 0;
  std::vector<const Unit*> units;       // every unit met in this detonation
  std::vector<const PlotCell*> features;  // every feature origin cell met
};

void DamageUnitInArea(AreaScan& s, uint16_t number) {
  Unit* unit = Unit_FromNumber(number);
  if (!unit || unit == s.projectile->ownerUnit) return;
  if (std::find(s.units.begin(), s.units.end(), unit) != s.units.end()) return;
  // Noted before the distance test: the distance is taken to the whole box and is the same from
  // each cell the unit occupies, so one measurement settles it, in reach or not.
  s.units.push_back(unit);
  const int32_t distance = DistanceToBox(s.point, unit);
  if (distance >= s.r) return;
  const int32_t dealt = Weapon_DamageUnit(s.projectile, unit, Falloff(s.projectile->weapon, distance, s.r));
  (OwnerIndex(unit) == s.projectile->ownerPlayer ? s.friendly : s.enemy) += dealt;
}

void DamageFeatureInArea(AreaScan& s, int x, int z, const PlotCell* scanned) {
  // A cell is 16 pixels wide, which is 1 << 20 in 16.16; cell 3 starts at 48.0. The shift is done
  // unsigned so that it cannot overflow a signed value.
  const Vec3i cellPoint = {int32_t(uint32_t(x) << 20), 0, int32_t(uint32_t(z) << 20)};
  PlotCell* origin = Map_GetFeatureOriginCell(&cellPoint);
  if (!origin || origin->featureCode >= kCellFirstCode) return;
  const MapState& map = g_gameState->map;
  const int index = int(origin - map.cells);
  // Column and row come back from the position in the array: index 300 on a map 128 cells wide is
  // column 44, row 2.
  const int ox = index % map.widthCells, oz = index / map.widthCells;
  Vec3i at;
  if (scanned->flags & kCellFlagAnimSlot) {
    const uint16_t slot = PlotCell_GetOriginWord(origin);
    if (slot >= kFeatureSlotCount || !g_gameState->features.slots) return;
    at = g_gameState->features.slots[slot].position;
  } else {
    at = Feature_GetCenterPosition(x, z, origin->featureCode);
  }
  const int32_t distance = LengthPixels(int64_t(s.point->x) - at.x, int64_t(s.point->y) - at.y,
                                        int64_t(s.point->z) - at.z);
  if (distance >= s.r || std::find(s.features.begin(), s.features.end(), origin) != s.features.end()) return;
  s.features.push_back(origin);
  Feature_TakeDamage(origin, ox, oz, s.projectile->weapon);
}

void PutDetonation(uint8_t* m, const Projectile* p) {
  m[0] = kMsgDetonation;
  // Each coordinate goes out low byte first whatever the machine's byte order, filling bytes 1 to
  // 12; 0x00012345 becomes 45 23 01 00.
  const int32_t words[3] = {p->targetPoint.x, p->targetPoint.y, p->targetPoint.z};
  for (int w = 0; w < 3; ++w)
    for (int b = 0; b < 4; ++b) m[1 + 4 * w + b] = uint8_t(uint32_t(words[w]) >> (8 * b));
  m[13] = p->weapon->slot;
}

// Every other live projectile inside the blast detonates; the owner player tells the others.
void InterceptorBlast(Projectile* p) {
  ProjectilePool& pool = g_gameState->projectiles;
  // Compared with squared distances, which saves the root. The radius here is the full
  // areaOfEffect, twice the one for units and features: with 64, a projectile 50 pixels away
  // detonates while a unit at 50 is out of reach.
  const int64_t reach = int64_t(p->weapon->areaOfEffect) * p->weapon->areaOfEffect;
  for (int i = 0; i < pool.count && i < kProjectilePoolSize; ++i) {
    Projectile* q = &pool.records[i];
    // Projectile_Impact would refuse a chained projectile by itself, but the messages below would
    // still be sent for it.
    if (q == p || (q->flags & kProjectileFinished) || InChain(q)) continue;
    const int64_t dx = (q->position.x >> 16) - (p->position.x >> 16);
    const int64_t dy = (q->position.y >> 16) - (p->position.y >> 16);
    const int64_t dz = (q->position.z >> 16) - (p->position.z >> 16);
    if (dx * dx + dy * dy + dz * dz >= reach) continue;
    Projectile_Impact(q, nullptr);
    // Without a valid player slot there is no sender id, so the detonation is not announced.
    if (p->ownerPlayer >= kPlayerSlots) continue;
    const int32_t from = g_gameState->players[p->ownerPlayer].dpid;
    uint8_t m[kDetonationMessageLength];
    PutDetonation(m, q);
    Net_SendToAll(from, m, sizeof m);
    PutDetonation(m, p);
    Net_SendToAll(from, m, sizeof m);
  }
}

// Fields not set here stay zero. With no owner unit there is no veteran bonus, and the area scan
// exempts no unit.
Projectile TemporaryProjectile(const WeaponType* weapon, const Vec3i* at, uint8_t ownerPlayer) {
  Projectile p = {};
  p.weapon = const_cast<WeaponType*>(weapon);
  p.position = p.launchPoint = *at;
  p.ownerPlayer = ownerPlayer;
  return p;
}

}  // namespace

int32_t Weapon_Distance3D(const Vec3i* v) {
  const double x = v->x, y = v->y, z = v->z;
  return Math_TruncToInt32(std::sqrt(x * x + y * y + z * z));
}

int32_t Weapon_DamageUnit(Projectile* projectile, Unit* unit, float factor) {
  const WeaponType* w = projectile->weapon;
  const int32_t base = Weapon_GetBaseDamage(w, unit->type->unitname);
  int64_t damage = Math_TruncToInt32(double(float(base) * factor));
  if (const Unit* owner = projectile->ownerUnit) {
    // One step for each 5 kills, at most 5 steps of 6 percent: 12 kills give 112 percent, so 50
    // becomes 56, and from 25 kills on it stays at 130.
    const int32_t v = std::min(owner->kills / 5, 5);
    damage = damage * (100 + 6 * v) / 100;
  }
  const uint16_t cheats = g_gameState->settings.flags;
  // Doubling comes before halving, so with both flags set the damage is unchanged, odd values
  // included.
  if (cheats & kSettingsDoubleShot) damage *= 2;
  if (cheats & kSettingsHalfShot) damage /= 2;
  const int32_t dealt = int32_t(std::clamp<int64_t>(damage, INT32_MIN, INT32_MAX));
  // The direction from the unit to the projectile, relative to the unit's own angle. The cast
  // wraps it into 16 bits: 100 - 300 becomes 65336.
  const uint16_t direction = uint16_t(Math_Atan2Angle(double(projectile->position.x) - unit->position.x,
                                                      double(projectile->position.z) - unit->position.z) -
                                      unit->angles[1]);
  Unit_ApplyDamage(projectile->ownerUnit, unit, dealt, w->flags & kWeaponParalyzer ? kDamageParalysis : kDamageWeapon,
                   direction);
  // This is the amount handed to Unit_ApplyDamage, not what the unit lost; paralysis counts in the
  // same way.
  return dealt;
}

int32_t Weapon_DamageUnitAndReport(Projectile* projectile, Unit* unit) {
  const int32_t dealt = Weapon_DamageUnit(projectile, unit, 1.0f);
  const bool enemy = OwnerIndex(unit) != projectile->ownerPlayer;
  ReportToShooter(projectile, enemy ? dealt : 0, enemy ? 0 : dealt);
  return dealt;
}

void Weapon_AreaDamage(Projectile* projectile, const Vec3i* point) {
  const WeaponType* w = projectile->weapon;
  const MapState& map = g_gameState->map;
  AreaScan s;
  s.projectile = projectile;
  s.point = point;
  s.r = w->areaOfEffect / 2;
  // The radius in 16-pixel cells, plus one because the point may lie anywhere in its cell. An area
  // of 128 gives r 64 and reach 5, so the scan runs from cx - 5 to cx + 4.
  const int32_t reach = w->areaOfEffect / 32 + 1;
  const int32_t cx = (point->x >> 16) / 16, cz = (point->z >> 16) / 16;
  if (map.cells) {
    for (int32_t z = std::max(0, cz - reach); z < std::min(map.heightCells, cz + reach); ++z) {
      for (int32_t x = std::max(0, cx - reach); x < std::min(map.widthCells, cx + reach); ++x) {
        const PlotCell* cell = &map.cells[size_t(z) * map.widthCells + x];
        DamageUnitInArea(s, cell->groundOccupant);
        DamageUnitInArea(s, cell->airOccupant);
        if (!(w->flags & kWeaponUnitsOnly)) DamageFeatureInArea(s, x, z, cell);
      }
    }
  }
  if (w->flags & kWeaponInterceptor) InterceptorBlast(projectile);
  ReportToShooter(projectile, s.enemy, s.friendly);
}

void Projectile_Impact(Projectile* projectile, Unit* unit) {
  if (InChain(projectile)) return;
  g_chain.push_back(projectile);
  ++g_chainDepth;
  const WeaponType* w = projectile->weapon;
  const PlotCell* cell = Map_GetPlotCellAt(&projectile->position);
  // Judged by the ground below, not by the projectile's height; a position with no cell counts as
  // land.
  const bool inWater = cell && cell->height < g_gameState->map.seaLevel;
  if (!(w->flags & kWeaponNoExplode)) Projectile_Finish(projectile);
  if (inWater && !unit && Projectile_NoSeaLevelTrigger()) {  // sinks without a trace
    Projectile_Finish(projectile);
    // This early return must also undo the depth count, or the chain would never be emptied and
    // its old addresses would block later detonations.
    if (--g_chainDepth == 0) g_chain.clear();
    return;
  }
  Camera_AddShake(w->shakeMagnitude, w->shakeMagnitude, w->shakeDuration);
  if (!inWater || unit) {
    Sound_PlayAtPosition(w->soundHit, &projectile->position, 0);
    if (w->flags & kWeaponEndSmoke) Particle_AddDefaultSmoke(&projectile->position, 9);
    else Effect_AddExplosion(&projectile->position, w->explosion, 0, inWater);
  } else {
    Sound_PlayAtPosition(w->soundWater, &projectile->position, 0);
    Effect_AddExplosion(&projectile->position, w->waterExplosion, 0, 1);
  }
  if (!IsRemotePlayer(projectile->ownerPlayer)) {
    // With a unit hit, an area of 16 damages that unit alone and 17 scans the area. Without one
    // the area is scanned however small it is.
    if (w->areaOfEffect > kDirectHitAreaMax || !unit) Weapon_AreaDamage(projectile, &projectile->position);
    else Weapon_DamageUnitAndReport(projectile, unit);
  }
  if (--g_chainDepth == 0) g_chain.clear();
}

void Weapon_AreaDamageAt(const WeaponType* weapon, const Vec3i* point) {
  if (!weapon) return;
  // Weapon_AreaDamage is called directly, so there is no sound, shake or explosion, and the blast
  // does not enter the chain.
  Projectile p = TemporaryProjectile(weapon, point, kNoPlayer);
  Weapon_AreaDamage(&p, point);
}

void Unit_Explode(Unit* unit, int selfDestruct) {
  const WeaponType* w = selfDestruct ? unit->type->selfdestructas : unit->type->explodeas;
  if (!w) w = &g_gameState->weaponTypes[0];
  Projectile p = TemporaryProjectile(w, &unit->position, OwnerIndex(unit));
  // The owner's index decides whether damage is done here: for a remote player's unit the
  // explosion is only shown.
  Projectile_Impact(&p, nullptr);
}
