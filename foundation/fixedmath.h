// Random numbers. Stand-in: only the run-time generator's seed.
#pragma once
#include <cstdint>

void Rand_Seed(uint32_t seed);
int Rand_Next();
