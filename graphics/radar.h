// Minimap and radar. Stand-in: no blink, no coverage; a damaged unit's blip is not set; the
// state's flags word only; the explored picture and the unit picture are not drawn.
#pragma once
#include <cstdint>

constexpr uint16_t kRadarFlagRebuildMapped = 0x0004;  // the explored picture is out of date

struct Surface;

struct RadarState {
  Surface* finalPicture;  // "RADAR FINAL", the minimap as shown; stand-in: nothing builds it yet
  uint16_t flags;
};

void Radar_Blink();
void Radar_UpdateMapped();
void Radar_UpdateCoverage();
void Radar_DrawUnits();

struct Unit;
// The radar shows the damaged unit for a while.
void Radar_SetBlip(Unit* unit);
