#include "net/pacing.h"

namespace {
int g_rate = 0;
}  // namespace

void Net_SetSendPacing(int rate) { g_rate = rate; }
int Net_GetSendPacing() { return g_rate; }
