#include "net/pacing.h"

int32_t g_sendPacing = 1;

int NetPace_PumpQueues(int) { return g_sendPacing ? 1 : 0; }
