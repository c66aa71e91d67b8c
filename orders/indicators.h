// Mission indicators: what the orders of the player's units look like over the map. Build
// sites sweep in, routes are dotted from one order's target to the next, each order shows its
// cursor picture at its target, and units show their range circles. Each mission type names
// its drawers by its drawer mask.
#pragma once
#include <cstdint>

struct CameraState;
struct Surface;
struct Unit;
struct Vec3i;
class UnitMission;

// Walks the unit's normal queue from the unit's position: each mission's drawers in both mask
// and its type's mask run in the order build site, route, ellipse, target, unit ranges; the
// point the last of them leaves is where the next mission's route starts. The unit ranges are
// drawn for the first mission that asks for them only.
void Mission_DrawIndicators(Unit* unit, uint32_t mask, Surface* surface, const CameraState* camera, int drawDots);
// A circle (whole-pixel radius) around centre (16.16) that follows the ground, as segments of
// about 8 pixels; the label, when given, 4 pixels below the segment end 3 x labelIndex.
// Nothing for a radius below 2, whose circumference makes no segment.
void Mission_DrawRangeCircle(Surface* surface, const CameraState* camera, const Vec3i* centre, int32_t radius,
                             uint8_t colour, const char* label, int labelIndex);

void Mission_DrawBuildSite(Surface* surface, const CameraState* camera, UnitMission* mission, Vec3i* point,
                           int drawDots);
void Mission_DrawRoute(Surface* surface, const CameraState* camera, UnitMission* mission, Vec3i* point, int drawDots);
void Mission_DrawTargetEllipse(Surface* surface, const CameraState* camera, UnitMission* mission, Vec3i* point,
                               int drawDots);
void Mission_DrawTarget(Surface* surface, const CameraState* camera, UnitMission* mission, Vec3i* point, int drawDots);
void Mission_DrawUnitRanges(Surface* surface, const CameraState* camera, UnitMission* mission, Vec3i* point,
                            int drawDots);
