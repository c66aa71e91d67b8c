// Minimap and radar. Stand-in: no blink, no coverage; a damaged unit's blip is not set; the
// state's flags word and the picture's place on the screen only; the explored picture and the
// unit picture are not drawn, nor the minimap, and the view rectangle is not kept.
#pragma once
#include <cstdint>

#include "foundation/timers.h"

struct Surface;

constexpr uint16_t kRadarFlagCopy = 0x0002;            // copy the minimap to the screen next frame
constexpr uint16_t kRadarFlagRebuildMapped = 0x0004;  // the explored picture is out of date

struct Surface;

struct RadarState {
  Surface* finalPicture;  // "RADAR FINAL", the minimap as shown; stand-in: nothing builds it yet
  uint16_t flags;
  EnvRect pictureRect;  // the minimap picture on the screen, inclusive
};

void Radar_Blink();
void Radar_UpdateMapped();
void Radar_UpdateCoverage();
void Radar_DrawUnits();
// Stand-in: nothing is drawn.
void Radar_DrawMinimap(Surface* surface);
// Stand-in: the view rectangle is not kept.
void Radar_UpdateViewRect();

struct Unit;
// The radar shows the damaged unit for a while.
void Radar_SetBlip(Unit* unit);
