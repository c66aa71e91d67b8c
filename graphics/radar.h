// Minimap and radar. Stand-in: no blink.
#pragma once

void Radar_Blink();
