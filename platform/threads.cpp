#include "platform/threads.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/crash.h"
#include "platform/files.h"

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

void Sys_LocalTimeOfDay(int64_t calendar, int* hour, int* minute, int* second) {
  const time_t t = time_t(calendar);
  struct tm local = {};
  localtime_r(&t, &local);
  *hour = local.tm_hour;
  *minute = local.tm_min;
  *second = local.tm_sec;
}

bool Sys_AcquireInstanceLock(const std::string& name) {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  const std::string file = name + ".instance.lock";
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/" + file;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // A runtime folder that cannot hold the lock: the user data folder, beside the files that
  // two copies must not share, holds it instead.
  if (fd < 0) {
    std::string fallback = Files_ResolveWrite(file);
    if (!fallback.empty()) fd = ::open(fallback.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  }
  if (fd < 0) return true;  // no lock can be made: do not keep the program from starting
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  return true;  // the descriptor stays open, and the lock held, until the process ends
}

struct SysThread {
  pthread_t handle;
  std::string name;
  std::function<void()> body;
  std::atomic<bool> finished{false};  // the body returned, or the handle was detached
};

namespace {
// The C++ run-time and the sanitizers need more stack than the small stacks threads ask for.
constexpr size_t kMinimumStack = 512 * 1024;

void* ThreadMain(void* argument) {
  auto* thread = static_cast<SysThread*>(argument);
  pthread_setname_np(pthread_self(), thread->name.substr(0, 15).c_str());
  // Its alternate signal stack and stack bounds, so that a fault of the thread is reported
  // with its stack, a stack overflow too.
  Fault_PrepareThread();
  thread->body();
  // A detached thread frees its own handle; whichever of the thread's end and the detach
  // comes second does it.
  if (thread->finished.exchange(true)) delete thread;
  return nullptr;
}
}  // namespace

SysThread* Sys_StartThread(const std::string& name, size_t stackSize, std::function<void()> body) {
  auto* thread = new SysThread{pthread_t{}, name, std::move(body)};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, std::max(stackSize, kMinimumStack));
  int rc = pthread_create(&thread->handle, &attr, ThreadMain, thread);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete thread;
    return nullptr;
  }
  return thread;
}

void Sys_JoinThread(SysThread* thread) {
  if (!thread) return;
  pthread_join(thread->handle, nullptr);
  delete thread;
}

void Sys_DetachThread(SysThread* thread) {
  if (!thread) return;
  pthread_detach(thread->handle);
  if (thread->finished.exchange(true)) delete thread;
}

void Sys_SetThreadPriority(SysThreadPriority priority) {
  // A nice value below 0 needs the system's leave; without it the thread keeps its priority.
  int nice = priority == SYS_PRIORITY_HIGHEST ? -10 : priority == SYS_PRIORITY_LOWEST ? 2 : 0;
  setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), nice);
}

struct SysEvent::Impl {
  std::mutex mutex;
  std::condition_variable cv;
  bool signalled = false;
};
SysEvent::SysEvent() : impl_(std::make_unique<Impl>()) {}
SysEvent::~SysEvent() = default;

void SysEvent::Set() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->signalled = true;
  }
  impl_->cv.notify_one();
}

void SysEvent::Wait() {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  impl_->cv.wait(lock, [this] { return impl_->signalled; });
  impl_->signalled = false;
}

bool SysEvent::WaitFor(uint32_t ms) {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  if (!impl_->cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return impl_->signalled; })) return false;
  impl_->signalled = false;
  return true;
}
