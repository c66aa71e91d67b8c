// Units. Stand-in: the record's slot field and an empty per-tick pass.
#pragma once
#include <cstdint>

struct Unit {
  uint16_t typeIndex;  // 0: the slot is free
};

// The per-tick pass over every unit.
void Unit_UpdateAll();
