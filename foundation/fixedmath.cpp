#include "foundation/fixedmath.h"

namespace {
thread_local uint32_t t_state = 1;
}

void Rand_Seed(uint32_t seed) { t_state = seed; }
int Rand_Next() {
  t_state = t_state * 214013u + 2531011u;
  return int((t_state >> 16) & 0x7fff);
}
