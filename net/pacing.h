// Send pacing. Stand-in: the switch and a pump with nothing to send.
#pragma once
#include <cstdint>

// The pacing switch: 1 (on) at start.
extern int32_t g_sendPacing;

// Sends the due frame of every send queue; 0 when pacing is off, else 1.
int NetPace_PumpQueues(int force);
