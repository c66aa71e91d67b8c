// Send pacing of the network session. Stand-in: the rate is only kept.
#pragma once

// Packets per second to each destination; -1 switches pacing off.
void Net_SetSendPacing(int rate);
int Net_GetSendPacing();
