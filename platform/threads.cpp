#include "platform/threads.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {
std::atomic<uint64_t (*)()> g_clock{nullptr};

uint64_t RealMilliseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}
}  // namespace

uint64_t Sys_Milliseconds() {
  auto c = g_clock.load();
  return c ? c() : RealMilliseconds();
}
void Sys_SetClock(uint64_t (*clock)()) { g_clock = clock; }
uint32_t Sys_GetTickCount() { return uint32_t(Sys_Milliseconds()); }
void Sys_Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
int64_t Sys_CalendarTime() { return int64_t(::time(nullptr)); }

bool Sys_AcquireInstanceLock(const std::string& name) {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/" + name + ".instance.lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return true;  // no lock can be made: do not keep the program from starting
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  return true;  // the descriptor stays open, and the lock held, until the process ends
}
