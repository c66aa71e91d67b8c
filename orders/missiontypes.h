// Mission types. Stand-in: no mission types are registered yet.
#pragma once
#include <cstdint>

// The id of the type named name without regard to case, or 0 (the idle type).
uint8_t Mission_FindType(const char* name);
