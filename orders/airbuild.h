// The construction orders of air builders: building, helping to build, repairing, reclaiming
// features and units, and the repair patrol. They do their ground twins' work, but hover: they
// take off, keep their distance with an arrival radius and circle the work while they build.
#pragma once
#include <cstdint>

struct Unit;
class UnitMission;

// Every 150 ticks of game time a building aircraft moves a seventh of a turn back round the
// unit it builds, at its build distance, facing it.
void Mission_CircleWhileBuilding(Unit* unit, UnitMission* mission, const Unit* built);

int32_t Mission_VTOL_MobileBuild(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_VTOL_HelpBuild(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_VTOL_RepairUnit(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_VTOL_Reclaim(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_VTOL_ReclaimUnit(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_VTOL_RepairPatrol(Unit* unit, UnitMission* mission, uint32_t events);
