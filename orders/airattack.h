// The air attack orders: bombing runs, strafing runs, dogfights and hovering gunships. Each
// falls back to "VTOL_SEEKATTACK" when its target is lost and breaks off to an air pad when
// badly damaged.
#pragma once
#include <cstdint>

struct Unit;
class UnitMission;

// The bombs' release distance in pixels: the fall time from the cruise altitude under the
// gravity (pixels a second squared) times the speed (whole pixels a tick), plus 1 and the run
// length; -1 for a gravity that is not above 0.
int32_t Mission_BombReleaseDistance(int32_t cruiseAltitude, int32_t gravity, int32_t speed, int32_t runLength);
// The gravity of the current mission in pixels a second squared; the map's when the mission
// sets none.
int32_t Mission_Gravity();
// Whether the target lies in front of the unit: the 16-bit dot product of 20-pixel vectors
// towards it and along the unit's heading is above 0.
bool Mission_TargetInFront(const Unit* unit, const Unit* target);

int32_t Mission_AirStrike(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_AirToGround(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_AirToAir(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_AirToGroundHover(Unit* unit, UnitMission* mission, uint32_t events);
