#include "world/ballistics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/gamestate.h"
#include "world/units.h"
#include "world/unittypes.h"
#include "world/weapontypes.h"

namespace {

constexpr double kPi = std::numbers::pi;

const WeaponType* SlotWeapon(const Unit* unit, int slot) { return unit->weapons[slot].weaponType; }

int32_t WholePixels(int32_t fixed) { return fixed >> 16; }

// The top of a unit standing at height y (16.16): y plus its type's box height, in whole pixels.
int32_t TopPixels(const Unit* unit, int32_t y) { return WholePixels(y) + WholePixels(unit->type->box.maxY); }

int32_t SeaLevel() { return g_gameState->map.seaLevel; }

// The elevation of cos^2 x V^2 = c; straight up when c is not positive. Rounding can leave
// sqrt(c) a hair above V for a level shot, which acos would turn into NaN.
double ElevationFor(double c, double speed) {
  if (!(c > 0)) return kPi / 2;
  return std::acos(std::min(1.0, std::sqrt(c) / speed));
}

// The square of a 16.16 difference in whole pixels. The difference is formed in 64 bits (two
// positions can lie 2^32 - 1 steps apart) and its square fits unsigned 64 bits.
uint64_t SquaredPixels(int32_t a, int32_t b) {
  const uint64_t d = a > b ? uint64_t(int64_t(a) - b) : uint64_t(int64_t(b) - a);
  return (d * d) >> 32;
}

uint64_t HorizontalDistanceSquared(const Vec3i* a, const Vec3i* b) {
  return SquaredPixels(a->x, b->x) + SquaredPixels(a->z, b->z);
}

bool InRange(const WeaponType* w, const Vec3i* from, const Vec3i* target) {
  const int64_t range = w->range;
  return uint64_t(range * range) >= HorizontalDistanceSquared(from, target);
}

bool HasElevation(const WeaponType* w, const Vec3i* from, const Vec3i* target) {
  return Weapon_SolveBallistic(int64_t(from->x) - target->x, int64_t(from->y) - target->y,
                               int64_t(from->z) - target->z, w->weaponVelocity,
                               w->minBarrelAngle) != kBallisticNoSolution;
}

// A torpedo only reaches what is in the water.
bool WaterWeaponReaches(const Unit* target) {
  int32_t height = WholePixels(target->position.y);
  const UnitType* type = target->type;
  if (!(type->flags & kUnitFloater) && SeaLevel() < height) return false;
  if ((type->flags & kUnitCanHover) && SeaLevel() < height + WholePixels(type->box.maxY) / 2) return false;
  return true;
}

}  // namespace

uint16_t Weapon_SolveBallistic(int64_t dx, int64_t dy, int64_t dz, int32_t speed, double minAngle) {
  if (speed <= 0) return kBallisticNoSolution;
  const double g = g_gameState->map.gravity;
  const double v = speed;
  const double y = double(dy);
  const double h = std::hypot(double(dx), double(dz));
  const double h2 = h * h;
  const double d2 = h2 + y * y;
  // A target at the muzzle is hit by a level shot.
  if (d2 == 0) return minAngle < 0 ? 0 : kBallisticNoSolution;

  const double lift = v * v + g * y;
  const double disc = h2 * h2 * (lift * lift - g * g * d2);
  if (disc < 0) return kBallisticNoSolution;
  const double s = std::sqrt(disc);
  // The two solutions of V^2 cos^2(elevation): the flat shot and the steep shot.
  const double flat = (h2 * lift + s) / (2 * d2);
  const double steep = (h2 * lift - s) / (2 * d2);

  double angle;
  const double low = ElevationFor(flat, v);
  const double high = ElevationFor(steep, v);
  if (minAngle < low && low <= kPi / 4) {
    angle = low;
  } else if (minAngle < high && high <= kPi / 4) {
    angle = high;
  } else {
    return kBallisticNoSolution;
  }
  return uint16_t(int32_t(angle * 32768.0 / kPi));
}

int Weapon_CanReachPoint(const Unit* unit, const Vec3i* from, const Vec3i* target, int slot) {
  const WeaponType* w = SlotWeapon(unit, slot);
  if (!InRange(w, from, target)) return 0;
  if (w->flags & kWeaponWater) return 1;
  // A submerged unit cannot fire other weapons.
  if (SeaLevel() >= TopPixels(unit, from->y)) return 0;
  if ((w->flags & kWeaponBallistic) && !HasElevation(w, from, target)) return 0;
  return 1;
}

int Weapon_CanReachUnit(const Unit* unit, const Unit* target, int slot) {
  const WeaponType* w = SlotWeapon(unit, slot);
  if (w->flags & kWeaponWater) {
    if (!WaterWeaponReaches(target)) return 0;
  } else {
    if (SeaLevel() >= TopPixels(unit, unit->position.y)) return 0;
    if (SeaLevel() >= TopPixels(target, target->position.y)) return 0;
    if ((w->flags & kWeaponToAir) && (target->flags & kUnitLayerMask) != kUnitLayerAir) return 0;
    if ((w->flags & kWeaponBallistic) && !HasElevation(w, &unit->position, &target->position)) return 0;
  }
  return InRange(w, &unit->position, &target->position) ? 1 : 0;
}

int32_t Weapon_GetSlotRange(const Unit* unit, int slot) { return SlotWeapon(unit, slot)->range; }
