// Mission indicators: the pictures drawn over the map for a unit's orders. Stand-in: the
// drawers the mission types name; they draw nothing and leave the chain point where it was.
#pragma once

struct Surface;
struct Vec3i;
class UnitMission;

void Mission_DrawBuildSite(Surface* surface, UnitMission* mission, Vec3i* point, int drawDots);
void Mission_DrawRoute(Surface* surface, UnitMission* mission, Vec3i* point, int drawDots);
void Mission_DrawTarget(Surface* surface, UnitMission* mission, Vec3i* point, int drawDots);
