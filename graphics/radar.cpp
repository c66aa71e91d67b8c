#include "graphics/radar.h"

void Radar_Blink() {}
