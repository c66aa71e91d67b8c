// Ballistic aim and weapon range: the barrel elevation that lands an arcing shell of fixed
// muzzle speed on a target under the map's gravity, and the tests of whether a unit's weapon
// can hit a point or a unit from where it would fire.
#pragma once
#include <cstdint>

#include "foundation/fixedmath.h"

struct Unit;

// The elevation the solver gives when no elevation works.
constexpr uint16_t kBallisticNoSolution = 0x8000;

// The elevation (16-bit angle units, 0 to 8192, that is up to 45 degrees) at which a shell of
// muzzle speed `speed` (16.16 pixels per tick) flies from the shooter to the target under the
// map's gravity, or kBallisticNoSolution. dx, dy, dz are shooter minus target (16.16 pixels);
// minAngle (radians) refuses every elevation at or below it. The lower elevation is preferred.
// Computed in double on the raw 16.16 values. A target at the muzzle is a level shot; a speed
// of 0 or less launches nothing.
uint16_t Weapon_SolveBallistic(int64_t dx, int64_t dy, int64_t dz, int32_t speed, double minAngle);

// Whether the unit's weapon in slot (0..2) can hit the point when fired from `from`: in range
// horizontally, fired from above the sea unless it is a water weapon, and with an elevation
// for a ballistic weapon. 1 or 0.
int Weapon_CanReachPoint(const Unit* unit, const Vec3i* from, const Vec3i* target, int slot);
// Whether the unit's weapon in slot (0..2) can hit the target unit from where the unit stands:
// water weapons reach only what is in the water; other weapons need both units above the sea,
// an air target for an anti-air weapon and an elevation for a ballistic one; then the range.
// 1 or 0.
int Weapon_CanReachUnit(const Unit* unit, const Unit* target, int slot);
// The range (pixels) of the weapon in the slot (0..2).
int32_t Weapon_GetSlotRange(const Unit* unit, int slot);
