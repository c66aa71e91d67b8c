// Send pacing of the network session. Stand-in: the rate and the switch are kept; queued
// messages go straight to the wrapper and the receive side hands on what the wrapper holds.
#pragma once
#include <cstdint>

struct NetContext;

// The pacing switch: 1 (on) at start.
extern int32_t g_sendPacing;

// Packets per second to each destination; -1 switches pacing off.
void Net_SetSendPacing(int rate);
int Net_GetSendPacing();
// Sends the due frame of every send queue; 0 when pacing is off, else 1.
int NetPace_PumpQueues(int force);
// Appends a message to the broadcast queue, or to the queue of the player with DPID to; 1 or 0.
int NetPace_QueueBroadcast(int32_t from, const uint8_t* bytes, int length);
int NetPace_QueueToPlayer(int32_t from, int32_t to, const uint8_t* bytes, int length);
// The paced receive: as DERORUV_receivepacket.
int32_t NetPace_Receive(NetContext* context, uint8_t* buffer, uint32_t* size);
