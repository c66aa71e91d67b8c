#include "graphics/radar.h"

void Radar_Blink() {}
void Radar_UpdateMapped() {}
void Radar_DrawUnits() {}

void Radar_SetBlip(Unit*) {}
void Radar_UpdateCoverage() {}
void Radar_DrawMinimap(Surface*) {}
void Radar_UpdateViewRect() {}
