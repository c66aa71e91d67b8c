// Send pacing of the network session. Stand-in: the rate and the switch are kept; nothing is
// queued, so a pump has nothing to send.
#pragma once
#include <cstdint>

// The pacing switch: 1 (on) at start.
extern int32_t g_sendPacing;

// Packets per second to each destination; -1 switches pacing off.
void Net_SetSendPacing(int rate);
int Net_GetSendPacing();
// Sends the due frame of every send queue; 0 when pacing is off, else 1.
int NetPace_PumpQueues(int force);
