#include "orders/missiontypes.h"

uint8_t Mission_FindType(const char*) { return 0; }
