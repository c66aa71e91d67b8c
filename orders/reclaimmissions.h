// The reclaiming orders of ground builders: dissolving a map feature or a unit into energy and
// metal, raising a wreck as a unit of the type it came from, and taking an enemy unit over.
// They share the build scripts, the reach test and the nano streams of the construction orders;
// reclaiming and capturing draw the stream backwards, from the target to the builder.
#pragma once
#include <cstdint>

struct FeatureType;
struct PlotCell;
struct Unit;
class UnitMission;

// The feature a mission's point lies on, with its origin cell and footprint; no type when none.
struct FeatureAtPoint {
  const FeatureType* type = nullptr;
  PlotCell* origin = nullptr;
  int32_t cellX = 0, cellZ = 0;
  int16_t footprint[2] = {};
};
FeatureAtPoint Mission_FindFeature(const UnitMission* mission);
// The reverse nano streams of reclaiming: from the feature's or the unit's box to the
// builder's nano piece.
void Mission_StreamFromFeature(const Unit* unit, const FeatureAtPoint& feature);
// One step of the work on a feature: two ticks off the work left (param1), with two streams
// while more than streamsAbove is left; the next state once it is done, else 2.
int32_t Mission_FeatureWorkStep(Unit* unit, UnitMission* mission, const FeatureAtPoint& feature,
                                int32_t streamsAbove);
void Mission_StreamFromUnit(const Unit* unit, const Unit* target);

int32_t Mission_Reclaim(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_ReclaimUnit(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_Resurrect(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_Capture(Unit* unit, UnitMission* mission, uint32_t events);

// The ticks of work a capture of the target needs: from its costs (at most 1800), then scaled by
// its health and its kills.
int32_t Mission_CaptureTicks(const Unit* target);
// The unit type a wreck feature type raises: its name up to the first underscore (at most 63
// characters), as a unit type; 0 when none.
uint32_t Mission_ResurrectType(const char* featureName);
// The ticks of work a resurrection of the type by the builder needs.
int32_t Mission_ResurrectTicks(const Unit* builder, uint32_t unitType);
