#include "net/pacing.h"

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
