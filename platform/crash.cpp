/*
 * Turns a fatal signal into a FaultRecord, hands it to the installed handler, then lets the
 * default action end the process. OnSignal classifies the signal, copies the registers and
 * compares the address with the thread's stack bounds; from that record the handler can walk the
 * stack and name the addresses. The handler pointer is shared by the process, but the alternate
 * stack and the bounds belong to a thread, so a thread must run Fault_PrepareThread before it
 * faults for a stack overflow to be reported.
 */
#include "platform/crash.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <fenv.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
// Used for both mmap and munmap, so the two always agree on the length.
constexpr size_t kAltStackSize = 256 * 1024;

std::atomic<FaultHandler> g_handler{nullptr};
std::atomic<bool> g_installed{false};

constexpr uint64_t kStackGuardReach = 1 << 20;  // below the stack: its guard pages

// The thread's alternate signal stack, given back when the thread ends.
struct AltStack {
  // Set only once sigaltstack has accepted the memory; while null the destructor has nothing to
  // undo.
  void* memory = nullptr;
  ~AltStack() {
    if (!memory) return;
    // Switched off before the unmapping: a signal arriving in between would otherwise be delivered
    // onto memory that is gone.
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(memory, kAltStackSize);
  }
};

thread_local AltStack t_altStack;
thread_local bool t_prepared = false;
thread_local uint64_t t_stackTop = 0;
thread_local uint64_t t_stackBase = 0;
thread_local bool t_inFault = false;  // the thread runs its fault handler

// The signal picks the family and si_code the exact code: SIGFPE with FPE_INTDIV gives
// kFaultIntegerDivideByZero, while a SIGFPE with a code not listed counts as an invalid operation.
// SIGABRT takes the outer default.
uint32_t CodeFor(int sig, int code) {
  switch (sig) {
    case SIGSEGV:
      return kFaultAccessViolation;
    case SIGBUS:
      return code == BUS_ADRALN ? kFaultDatatypeMisalignment : kFaultInPageError;
    case SIGILL:
      return code == ILL_PRVOPC || code == ILL_PRVREG ? kFaultPrivilegedInstruction
                                                      : kFaultIllegalInstruction;
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV:
          return kFaultIntegerDivideByZero;
        case FPE_INTOVF:
          return kFaultIntegerOverflow;
        case FPE_FLTDIV:
          return kFaultFloatDivideByZero;
        case FPE_FLTOVF:
          return kFaultFloatOverflow;
        case FPE_FLTUND:
          return kFaultFloatUnderflow;
        case FPE_FLTRES:
          return kFaultFloatInexact;
        case FPE_FLTSUB:
          return kFaultArrayBoundsExceeded;
        default:
          return kFaultFloatInvalid;
      }
    case SIGTRAP:
      return kFaultBreakpoint;
    default:
      return kFaultAbort;
  }
}

void FillRegisters(const ucontext_t* uc, FaultRegisters* r) {
  *r = {};
#if defined(__x86_64__)
  const greg_t* g = uc->uc_mcontext.gregs;
  r->rax = uint64_t(g[REG_RAX]);
  r->rbx = uint64_t(g[REG_RBX]);
  r->rcx = uint64_t(g[REG_RCX]);
  r->rdx = uint64_t(g[REG_RDX]);
  r->rsi = uint64_t(g[REG_RSI]);
  r->rdi = uint64_t(g[REG_RDI]);
  r->rbp = uint64_t(g[REG_RBP]);
  r->rsp = uint64_t(g[REG_RSP]);
  r->rip = uint64_t(g[REG_RIP]);
  r->r8 = uint64_t(g[REG_R8]);
  r->r9 = uint64_t(g[REG_R9]);
  r->r10 = uint64_t(g[REG_R10]);
  r->r11 = uint64_t(g[REG_R11]);
  r->r12 = uint64_t(g[REG_R12]);
  r->r13 = uint64_t(g[REG_R13]);
  r->r14 = uint64_t(g[REG_R14]);
  r->r15 = uint64_t(g[REG_R15]);
  r->eflags = uint64_t(g[REG_EFL]);
  // One 64-bit slot packs the selectors, 16 bits each from the bottom: 0x000300020001 gives cs 1,
  // gs 2 and fs 3.
  uint64_t seg = uint64_t(g[REG_CSGSFS]);
  r->cs = uint16_t(seg);
  r->gs = uint16_t(seg >> 16);
  r->fs = uint16_t(seg >> 32);
  r->contextFlags = kContextControl | kContextInteger | kContextSegments;
  // The pointer may be null; then the floating-point fields stay 0 and kContextFloat stays unset,
  // which tells readers not to use them.
  if (const auto* fp = uc->uc_mcontext.fpregs) {
    r->controlWord = fp->cwd;
    r->statusWord = fp->swd;
    r->tagWord = fp->ftw;
    r->errorOffset = fp->rip;
    r->dataOffset = fp->rdp;
    r->contextFlags |= kContextFloat;
  }
#else
  (void)uc;
#endif
}

// Whether the fault was a write: the page-fault error code says so on x86-64.
bool WasWrite(const ucontext_t* uc) {
#if defined(__x86_64__)
  return (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#else
  (void)uc;
  return false;
#endif
}

// Leaves both bounds 0 on failure, which IsStackOverflow and OnStack take as unknown.
void FindStackBounds() {
  pthread_attr_t attr;
  if (::pthread_getattr_np(::pthread_self(), &attr) != 0) return;
  void* base = nullptr;
  size_t size = 0;
  if (::pthread_attr_getstack(&attr, &base, &size) == 0) {
    t_stackBase = uint64_t(base);
    t_stackTop = uint64_t(base) + size;
  }
  ::pthread_attr_destroy(&attr);
}

// A fault just below the thread's stack is the stack running out.
bool IsStackOverflow(uint64_t address) {
  // With the base at 0x7f0000100000, a fault at 0x7f00000ff000 is 4 KiB below and counts; one 2
  // MiB below is an ordinary access violation.
  return t_stackBase != 0 && address < t_stackBase && address + kStackGuardReach >= t_stackBase;
}

void OnSignal(int sig, siginfo_t* info, void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
  FaultRecord fault{};
  fault.signal = sig;
  fault.code = CodeFor(sig, info->si_code);
  FillRegisters(uc, &fault.regs);
  fault.address = fault.regs.rip;
  // Only a fault of the instruction itself has a data address; a sent signal has none.
  if ((sig == SIGSEGV || sig == SIGBUS) && info->si_code > 0) {
    fault.parameterCount = 2;
    fault.parameters[0] = WasWrite(uc) ? 1 : 0;
    fault.parameters[1] = uint64_t(info->si_addr);
    if (sig == SIGSEGV && IsStackOverflow(fault.parameters[1])) fault.code = kFaultStackOverflow;
  }
  // Set before the handler runs, so that Fault_StackTop does no lookup inside it. It is never
  // cleared, as the process ends after this.
  t_inFault = true;
  if (FaultHandler h = g_handler.load()) h(fault);
  // The fault goes on to the system: the default action, raised again for signals that
  // were sent rather than caused by the instruction (which faults again on return).
  struct sigaction dfl {};
  // The signal is blocked while this handler runs, so the raise below stays pending and takes
  // effect on return, with the default action already in place.
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

bool OnStack(uint64_t start, uint64_t size, uint64_t bottom, uint64_t top) {
  // The last test rejects a range that wraps past the end of the address space. With top 0x8000,
  // 16 bytes at 0x7ff0 just fit and at 0x7ff8 do not.
  return top != 0 && start >= bottom && start + size <= top && start + size >= start;
}

size_t WalkFramePointers(const FaultRecord& fault, uint64_t* frames, size_t max) {
  size_t n = 0;
  if (max == 0) return 0;
  frames[n++] = fault.regs.rip;
  uint64_t top = Fault_StackTop();
  uint64_t fp = fault.regs.rbp;
  while (n < max && OnStack(fp, 16, fault.regs.rsp, top)) {
    // A frame holds the caller's frame pointer, then the return address. Callers lie higher on the
    // stack, so demanding a larger pointer each time rules out loops in a damaged chain.
    uint64_t pair[2];
    if (!Fault_ReadMemory(fp, pair, sizeof pair) || pair[0] <= fp) break;
    if (pair[1] == 0) break;
    frames[n++] = pair[1];
    fp = pair[0];
  }
  return n;
}

void CopyText(char* out, size_t size, const char* text) {
  if (size == 0) return;
  size_t n = std::strlen(text);
  // Cuts the text to leave room for the terminator: "hello" into 4 bytes becomes "hel".
  if (n >= size) n = size - 1;
  std::memcpy(out, text, n);
  out[n] = '\0';
}

}  // namespace

void Fault_InstallHandler(FaultHandler handler) {
  // Stored before any signal is hooked, so OnSignal finds it from the first fault on.
  g_handler.store(handler);
  if (g_installed.exchange(true)) return;
  // The unwinder loads its library on first use; do that now, not inside a fault.
  void* warm[4];
  ::backtrace(warm, 4);
  struct sigaction sa {};
  sa.sa_sigaction = OnSignal;
  // SA_ONSTACK moves the handler to the alternate stack, without which an overflowed stack has no
  // room to run it.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  // All six stay blocked during the handler, so a second fault inside it ends the process instead
  // of entering OnSignal again.
  for (int sig : kSignals) sigaddset(&sa.sa_mask, sig);
  for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
}

void Fault_PrepareThread() {
  if (t_prepared) return;
  // Set even if the steps below fail: they are not tried again, and the thread then handles faults
  // on its ordinary stack.
  t_prepared = true;
  FindStackBounds();
  void* mem =
      ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return;
  stack_t ss{};
  ss.ss_sp = mem;
  ss.ss_size = kAltStackSize;
  if (::sigaltstack(&ss, nullptr) == 0)
    t_altStack.memory = mem;
  else
    ::munmap(mem, kAltStackSize);
}

void Fault_WithCurrentContext(uint32_t code, void (*fn)(const FaultRecord& fault, void* user),
                              void* user) {
  ucontext_t uc;
  if (::getcontext(&uc) != 0) return;
  FaultRecord fault{};
  fault.code = code;
  FillRegisters(&uc, &fault.regs);
  fault.address = fault.regs.rip;
  // Called from here, not after returning, because the captured stack pointer refers to this
  // frame.
  fn(fault, user);
}

size_t Fault_WalkStack(const FaultRecord& fault, bool useUnwinder, uint64_t* frames, size_t max) {
  if (useUnwinder && max > 0) {
    void* trace[128];
    int count = ::backtrace(trace, 128);
    for (int i = 0; i < count; ++i) {
      // The trace begins with the handler's own frames. Entries are skipped until one equals the
      // faulting instruction: if that is entry 4 of 10, six frames are returned.
      if (uint64_t(trace[i]) != fault.regs.rip) continue;
      size_t n = 0;
      for (int j = i; j < count && n < max; ++j) frames[n++] = uint64_t(trace[j]);
      return n;
    }
  }
  return WalkFramePointers(fault, frames, max);
}

bool Fault_ReadMemory(uint64_t address, void* out, size_t size) {
  if (size == 0) return true;
  iovec local{out, size};
  iovec remote{reinterpret_cast<void*>(address), size};
  // The kernel does the copying, so a bad address comes back as an error or a short count instead
  // of a fault. After false, out may be partly written.
  return ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) == ssize_t(size);
}

uint64_t Fault_StackTop() {
  // Looking the bounds up allocates, which a fault handler must not: a thread that faults
  // before it noted them reports no stack words.
  if (!t_prepared && t_stackTop == 0 && !t_inFault) FindStackBounds();
  return t_stackTop;
}

bool Fault_SymbolName(uint64_t address, char* out, size_t size) {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(address), &info) == 0 || !info.dli_sname) return false;
  const char* module = info.dli_fname ? std::strrchr(info.dli_fname, '/') : nullptr;
  // Keeps what follows the last slash: "/usr/lib/libm.so" becomes "libm.so".
  module = module ? module + 1 : (info.dli_fname ? info.dli_fname : "?");
  std::snprintf(out, size, "%s+0x%lx (%s)", info.dli_sname,
                (unsigned long)(address - uint64_t(info.dli_saddr)), module);
  return true;
}

void Fault_Breakpoint() { ::raise(SIGTRAP); }

bool Fault_DebuggerAttached() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return false;
  char line[256];
  long tracer = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "TracerPid: %ld", &tracer) == 1) break;
  std::fclose(f);
  return tracer != 0;
}

// Changes the calling thread's floating-point environment only; a trapped exception arrives as
// SIGFPE.
void Fault_SetFloatTraps(bool trap) {
  if (trap)
    ::feenableexcept(FE_DIVBYZERO | FE_INVALID);
  else
    ::fedisableexcept(FE_DIVBYZERO | FE_INVALID);
}

bool Fault_AppendFile(const char* path, const void* data, size_t size) {
  // O_NOFOLLOW makes the open fail when the path's last part is a symbolic link.
  int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  const char* p = static_cast<const char*>(data);
  bool ok = true;
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure too, or the loop might never end. A short write just
    // goes on with the rest.
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    size -= size_t(n);
  }
  return ::close(fd) == 0 && ok;
}

// Skips exit handlers, destructors and the flushing of stdio buffers, and raises no signal, so the
// fault handler does not run.
void Proc_Abort() { ::_exit(3); }

void Proc_CommandLine(char* out, size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  // Kept outside the read loop, since a long program name may span several reads. The arguments
  // end in zero bytes: "game", "-w", "2" gives "-w 2".
  bool inName = true;  // the program name comes first
  size_t used = 0;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
    for (ssize_t i = 0; i < n && used + 1 < size; ++i) {
      if (inName) {
        inName = buf[i] != '\0';
        continue;
      }
      out[used++] = buf[i] ? buf[i] : ' ';
    }
  }
  ::close(fd);
  if (used > 0 && out[used - 1] == ' ') --used;  // the last argument's terminator
  out[used] = '\0';
}

void Proc_GetFacts(ProcessFacts* out) {
  *out = {};
  ssize_t n = ::readlink("/proc/self/exe", out->exePath, sizeof out->exePath - 1);
  // readlink writes no terminator and returns -1 on failure, which leaves an empty path here.
  out->exePath[n > 0 ? n : 0] = '\0';
  struct stat st;
  if (n > 0 && ::stat(out->exePath, &st) == 0) {
    out->exeSize = uint64_t(st.st_size);
    out->exeWriteTime = int64_t(st.st_mtime);
  }
  passwd pw;
  passwd* found = nullptr;
  char buf[2048];
  if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found)
    CopyText(out->userName, sizeof out->userName, found->pw_name);
  if (::gethostname(out->machineName, sizeof out->machineName) != 0) out->machineName[0] = '\0';
  // A name that was cut short may come without a terminator.
  out->machineName[sizeof out->machineName - 1] = '\0';
  long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
  out->processors = cpus > 0 ? int(cpus) : 1;
  long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
  // Widened before multiplying: 4194304 pages of 4096 bytes are 17179869184. Unknown counts give
  // 0.
  out->physicalMemory = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
}
