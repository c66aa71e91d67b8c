// The air mission table's standing, moving, landing, evading and patrolling orders, and the
// steps every air order shares: the take-off, the return from outside the map and the search for
// a landing pad. Air orders steer with target goals; the ground kinds do nothing for flyers.
// Each handler does one step of its order and returns an executor result code
// (orders/orderflags.h).
#pragma once
#include <cstdint>

#include "foundation/fixedmath.h"

struct Unit;
class UnitMission;
class TargetGoal;

// Component sum of two 16.16 points, with 32-bit wrap-around.
void Vec3_Add(Vec3i* out, const Vec3i& a, const Vec3i& b);
// The offset (-length sin angle, 0, -length cos angle); length is 16.16. Moving by it goes
// along the heading angle.
void Vec3_FromHeading(Vec3i* out, int angle, int32_t length);
// The point pixels ahead of from along the heading.
Vec3i Air_Ahead(const Vec3i& from, int angle, int32_t pixels);

// The range in pixels of the weapon in the unit's first weapon slot; 0 without one.
int32_t Air_FirstWeaponRange(const Unit* unit);
// The point moved to the centre of the unit's footprint on the cell grid.
Vec3i Air_SnapToFootprint(const Unit* unit, const Vec3i& point);
// A target goal at the point, handed to the mission (radius < 0: none); the goal is returned
// for a height or heading to be added (it is already the mission's).
TargetGoal* Air_GoTo(UnitMission* mission, const Vec3i& point, int16_t radius = -1);
// True when the unit has a mobility record and its type can fly.
bool Air_CanFly(const Unit* unit);

// The take-off: every weapon slot under the mission's control, off the transporter, active;
// a landed unit also climbs to half its cruise altitude and waits for that (0xe0 and bits).
void Mission_VtolTakeOff(Unit* unit, UnitMission* mission, uint32_t bits);
// A unit outside the map flies 800 pixels towards the middle of the playable area; true when
// that goal was set (the handler then gives result 2).
bool Air_ReturnToMap(Unit* unit, UnitMission* mission);
// A unit below three quarters of its health turns to one of its owner's air pads within 3840
// pixels: true when "VTOL_LANDING" was put in front (the handler then gives result 0).
bool Air_SeekLandingPad(Unit* unit, UnitMission* mission);
// The orbit step of the circling orders: on an arrival, a lost route or a replaced goal the
// angle in param1 turns by -(random(8192) + step); the goal lies radius pixels from the centre.
void Air_Orbit(UnitMission* mission, uint32_t events, const Vec3i& centre, int32_t radius, int32_t step);

int32_t Mission_VTOL_Standby(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_VTOL_Move(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_VTOL_LandIfCan(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_VTOL_Evade(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_VTOL_Patrol(Unit* unit, UnitMission* mission, uint32_t events);
