// Unit-type synchronisation of the battle room: every machine's unit types compared with the
// host's and the restrictions the host sets. Stand-in: nothing is compared; every machine counts
// as synchronised.
#pragma once
#include <cstdint>

// Stand-in: remembers the host flag.
void UnitSync_Create(int host);
// Stand-in: nothing to send or receive.
void UnitSync_Step();
// Stand-in: always 1.
int UnitSync_IsComplete();
int UnitSync_IsPlayerComplete(int32_t dpid);
// The status line of the "+syncerr" chat command; null on a joiner. Stand-in: "OK" on the host.
const char* UnitSync_StatusText();
void UnitSync_ApplyAndDestroy();
void UnitSync_Destroy();
