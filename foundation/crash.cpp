#include "foundation/crash.h"

#include <cstdio>
#include <cstdlib>

void Crash_EnterThread(const char*) {}

void Main_OutOfMemoryHandler(size_t) {
  std::fputs("Out of memory!\nYour hard disk may be full\n", stderr);
  std::exit(3);
}
