#include "net/pacing.h"

#include "foundation/gamestate.h"
#include "net/deroruv.h"

int32_t g_sendPacing = 1;

namespace {
int g_rate = 0;
}  // namespace

void Net_SetSendPacing(int rate) {
  g_rate = rate;
  g_sendPacing = rate == -1 ? 0 : 1;
}
int Net_GetSendPacing() { return g_rate; }
int NetPace_PumpQueues(int) { return g_sendPacing ? 1 : 0; }

// Stand-in: nothing is queued; the message goes to the wrapper at once.
int NetPace_QueueBroadcast(int32_t from, const uint8_t* bytes, int length) {
  return DERORUV_sendpacket(&g_gameState->netContext, from, 0, bytes, length) == kDpOk;
}
int NetPace_QueueToPlayer(int32_t from, int32_t to, const uint8_t* bytes, int length) {
  return DERORUV_sendpacket(&g_gameState->netContext, from, to, bytes, length) == kDpOk;
}
int32_t NetPace_Receive(NetContext* context, uint8_t* buffer, uint32_t* size) {
  return DERORUV_receivepacket(context, buffer, size);
}
