// Landing on air pads: an aircraft flies onto a free landing spot of a pad (a piece its script
// names), is held there as cargo and repaired; one carrying cargo leaves the cargo on the spot.
#pragma once
#include <cstdint>

struct Unit;
class UnitMission;

// The preferred piece when it is not -1 and free; otherwise the first of the pad script's
// "QueryLandingPad" answers, in order, that is a piece of the pad and free; -1 when none is.
int32_t Mission_FindFreeLandingPad(Unit* pad, int32_t preferred);

// Lands on the pad of the target: circles while every spot is taken, closes in, descends onto
// a spot and attaches there.
int32_t Mission_VTOL_Landing(Unit* unit, UnitMission* mission, uint32_t events);
// Waits until the unit is fully repaired.
int32_t Mission_VTOL_GetRepaired(Unit* unit, UnitMission* mission, uint32_t events);
