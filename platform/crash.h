// Structured faults for the crash report: fatal signals caught on an alternate stack, turned
// into exception records with the registers of the signal context; stack walks, symbol
// names, and the facts about the process and its machine that the report shows.
#pragma once
#include <cstddef>
#include <cstdint>

// Exception codes that the platform gives its fault records.
constexpr uint32_t kFaultDatatypeMisalignment = 0x80000002;
constexpr uint32_t kFaultBreakpoint = 0x80000003;
constexpr uint32_t kFaultAccessViolation = 0xC0000005;
constexpr uint32_t kFaultInPageError = 0xC0000006;
constexpr uint32_t kFaultIllegalInstruction = 0xC000001D;
constexpr uint32_t kFaultArrayBoundsExceeded = 0xC000008C;
constexpr uint32_t kFaultFloatDenormal = 0xC000008D;
constexpr uint32_t kFaultFloatDivideByZero = 0xC000008E;
constexpr uint32_t kFaultFloatInexact = 0xC000008F;
constexpr uint32_t kFaultFloatInvalid = 0xC0000090;
constexpr uint32_t kFaultFloatOverflow = 0xC0000091;
constexpr uint32_t kFaultFloatUnderflow = 0xC0000093;
constexpr uint32_t kFaultIntegerDivideByZero = 0xC0000094;
constexpr uint32_t kFaultIntegerOverflow = 0xC0000095;
constexpr uint32_t kFaultPrivilegedInstruction = 0xC0000096;
constexpr uint32_t kFaultStackOverflow = 0xC00000FD;
constexpr uint32_t kFaultAbort = 0x40000015;  // the abort signal: a code of its own

// Bits of FaultRegisters::contextFlags: which groups of registers were filled.
constexpr uint32_t kContextControl = 0x1;  // instruction, stack and frame pointers, flags
constexpr uint32_t kContextInteger = 0x2;
constexpr uint32_t kContextSegments = 0x4;
constexpr uint32_t kContextFloat = 0x8;

struct FaultRegisters {
  uint64_t rax, rbx, rcx, rdx, rsi, rdi, rbp, rsp, rip;
  uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
  uint64_t eflags;
  uint16_t cs, ss, ds, es, fs, gs;
  uint64_t dr0, dr1, dr2, dr3, dr6, dr7;  // not readable from user space: 0
  uint32_t contextFlags;
  // Floating-point state.
  uint32_t controlWord, statusWord, tagWord;
  uint64_t errorOffset;
  uint32_t errorSelector;
  uint64_t dataOffset;
  uint32_t dataSelector, cr0NpxState;
};

struct FaultRecord {
  uint32_t code;
  uint32_t flags;
  uint64_t address;  // where the fault happened
  uint32_t parameterCount;
  uint64_t parameters[4];  // access violation: write flag, data address
  int signal;              // the signal behind it; 0 for a captured context
  FaultRegisters regs;
};

// Called on the faulting thread, on its alternate stack, before the fault goes on to the
// system's default action (the process ends as a crash).
using FaultHandler = void (*)(const FaultRecord& fault);
// Catches SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT and SIGTRAP for the whole process (once;
// a later call only replaces the handler).
void Fault_InstallHandler(FaultHandler handler);
// Gives the calling thread its alternate signal stack and notes its stack bounds (once per
// thread), so that a fault, a stack overflow too, can be reported on it.
void Fault_PrepareThread();
// Captures the calling place as a fault record with the given code and calls fn with it
// while the captured frames are still live.
void Fault_WithCurrentContext(uint32_t code, void (*fn)(const FaultRecord& fault, void* user),
                              void* user);

// The call stack of a fault, its instruction pointer first: through the unwinder when
// useUnwinder is set and it finds the fault's frame, else by following the frame-pointer
// chain on the thread's stack. Returns the number of frames.
size_t Fault_WalkStack(const FaultRecord& fault, bool useUnwinder, uint64_t* frames, size_t max);
// Copies memory of this process when it is readable, without touching unreadable pages.
bool Fault_ReadMemory(uint64_t address, void* out, size_t size);
// The top (highest address) of the calling thread's stack; 0 when unknown (and inside a fault
// of a thread that was not prepared).
uint64_t Fault_StackTop();
// "name+0xoffset (module)" for a code address, from the exported symbols; false when none.
bool Fault_SymbolName(uint64_t address, char* out, size_t size);
// Raises a breakpoint fault at the calling place.
void Fault_Breakpoint();
// True while a debugger traces the process.
bool Fault_DebuggerAttached();
// Floating-point divide-by-zero and invalid-operation exceptions trap (true) or are masked.
void Fault_SetFloatTraps(bool trap);
// Appends bytes to a file, creating it when missing; safe inside a signal handler.
bool Fault_AppendFile(const char* path, const void* data, size_t size);

// Ends the process at once as an abort does: exit code 3.
[[noreturn]] void Proc_Abort();
// The process's arguments after the program name, joined by blanks, as far as they fit in
// size characters with the terminator; allocates nothing.
void Proc_CommandLine(char* out, size_t size);

// What the crash report says about the program and the machine.
struct ProcessFacts {
  char exePath[1024];  // empty when unknown
  char userName[128];  // empty when unknown
  char machineName[128];
  uint64_t exeSize;
  int64_t exeWriteTime;  // calendar seconds
  int processors;
  uint64_t physicalMemory;  // bytes
};
void Proc_GetFacts(ProcessFacts* out);
