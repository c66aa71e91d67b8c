#include "foundation/crash.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "foundation/diagnostics.h"
#include "foundation/file.h"
#include "foundation/memory.h"
#include "foundation/support.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/threads.h"

namespace {

constexpr size_t kMaxFrames = 30;
constexpr size_t kMaxStackWords = 2048;
constexpr size_t kEntryRoom = 30;  // a part stops adding entries with this little room left
const char kOutOfMemoryText[] = "Out of memory!\r\nYour hard disk may be full\r\n";

struct ReportFacts {
  ProcessFacts process;
  char moduleName[sizeof(ProcessFacts::exePath)];  // the program's file name without its folder
  char logPath[1024];
  int64_t utcOffset;  // seconds east of UTC at the start of the program
  std::tm exeLocal;   // the program file's write time, local and UTC
  std::tm exeUtc;
};

std::once_flag g_prepared;
ReportFacts g_facts;
std::atomic<bool> g_reported{false};
std::atomic<bool> g_reportWritten{false};
thread_local bool t_writingReport = false;
constexpr int kReportWaitMs = 5000;  // how long a second fault waits for the first report
std::atomic<bool> g_processFilter{false};
std::atomic<void (*)()> g_handBack{nullptr};
thread_local const char* t_threadName = nullptr;

// The report and its stack part live outside any stack: a report may run on a small
// alternate signal stack, and it must not allocate.
char g_report[kReportSize];
char g_stackText[kReportStackBuffer];

using u64 = unsigned long long;

// Appends formatted text to a fixed buffer, cutting what does not fit.
struct TextBuffer {
  char* text;
  size_t capacity;
  size_t length = 0;

  size_t Room() const { return capacity - 1 - length; }
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (length + 1 >= capacity) return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text + length, capacity - length, format, args);
    va_end(args);
    if (n > 0) length += std::min(size_t(n), capacity - 1 - length);
  }
  // Adds an entry only when it fits and more than the entry room is left.
  bool AddEntry(const char* entry) {
    size_t n = std::strlen(entry);
    if (Room() <= kEntryRoom || n > Room()) return false;
    std::memcpy(text + length, entry, n + 1);
    length += n;
    return true;
  }
};

void PrepareFacts() {
  Proc_GetFacts(&g_facts.process);
  const char* path = g_facts.process.exePath;
  const char* slash = std::strrchr(path, '/');
  std::snprintf(g_facts.moduleName, sizeof g_facts.moduleName, "%s", slash ? slash + 1 : path);
  std::string log = Files_ResolveWrite("ErrorLog.txt");
  std::snprintf(g_facts.logPath, sizeof g_facts.logPath, "%s", log.c_str());
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local)) g_facts.utcOffset = local.tm_gmtoff;
  std::time_t written = std::time_t(g_facts.process.exeWriteTime);
  if (!localtime_r(&written, &g_facts.exeLocal)) g_facts.exeLocal = {};
  if (!gmtime_r(&written, &g_facts.exeUtc)) g_facts.exeUtc = {};
}

// The calendar fields of a count of seconds since 1970, by arithmetic alone: the report runs
// inside a fault, which may have stopped another thread in the C library's time-zone code
// with its lock held (and the first use of that code reads files and allocates).
std::tm CalendarOf(int64_t seconds) {
  int64_t days = seconds / 86400, rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  std::tm t{};
  t.tm_hour = int(rest / 3600);
  t.tm_min = int(rest / 60 % 60);
  t.tm_sec = int(rest % 60);
  t.tm_wday = int((days % 7 + 11) % 7);  // day 0, 1 January 1970, was a Thursday
  // Years of 400 from 1 March 0000, so that the leap day ends each year.
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t dayOfEra = z - era * 146097;
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  t.tm_mday = int(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  t.tm_mon = int(monthFromMarch < 10 ? monthFromMarch + 2 : monthFromMarch - 10);
  t.tm_year = int(yearOfEra + era * 400 + (t.tm_mon < 2 ? 1 : 0) - 1900);
  return t;
}

void AsciiTime(TextBuffer& out, const std::tm* t) {
  static const char kDays[] = "SunMonTueWedThuFriSat";
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  if (!t) return out.Add("?\n");
  out.Add("%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays + 3 * (t->tm_wday % 7),
          kMonths + 3 * (t->tm_mon % 12), t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec,
          1900 + t->tm_year);
}

void AddSystemHeader(TextBuffer& out, const FaultRecord& fault, uint64_t stackTop) {
  const ProcessFacts& p = g_facts.process;
  std::tm now = CalendarOf(int64_t(std::time(nullptr)) + g_facts.utcOffset);
  out.Add("Time: ");
  AsciiTime(out, &now);
  out.Add("%s, run by %s on %s\n", p.exePath[0] ? p.exePath : "Unknown",
          p.userName[0] ? p.userName : "unknown user",
          p.machineName[0] ? p.machineName : "unknown machine");
  const std::tm& local = g_facts.exeLocal;
  // Seconds even, as file times of the program's first systems were kept.
  out.Add("Executable is %llu bytes long and dated %d/%d/%d %02d:%02d:%02d\n", u64(p.exeSize),
          local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min,
          local.tm_sec & ~1);
  // The program file's write time is its link time.
  out.Add("UTC link time: %08llx - ", u64(p.exeWriteTime));
  AsciiTime(out, &g_facts.exeUtc);
  out.Add("Library version %d. Library date %s\n", 996, "Jun 30 1998 16:08:53");
  if (p.processors <= 1)
    out.Add("1 processor\n");
  else
    out.Add("%d processors\n", p.processors);
  out.Add("%d MBytes physical memory\n", int((p.physicalMemory + 900000) >> 20));
  out.Add("Stack goes from %016llX to %016llX\n", u64(fault.regs.rsp), u64(stackTop));
}

void AddRegisters(TextBuffer& out, const FaultRegisters& r) {
  out.Add("\nRegisters:\n");
  out.Add("RAX=%016llX CS=%04X RIP=%016llX EFLGS=%08llX\n", u64(r.rax), r.cs, u64(r.rip),
          u64(r.eflags));
  out.Add("RBX=%016llX SS=%04X RSP=%016llX RBP=%016llX\n", u64(r.rbx), r.ss, u64(r.rsp),
          u64(r.rbp));
  out.Add("RCX=%016llX DS=%04X RSI=%016llX FS=%08X\n", u64(r.rcx), r.ds, u64(r.rsi), r.fs);
  out.Add("RDX=%016llX ES=%04X RDI=%016llX GS=%08X\n", u64(r.rdx), r.es, u64(r.rdi), r.gs);
  out.Add("R8=%016llX R9=%016llX R10=%016llX R11=%016llX\n", u64(r.r8), u64(r.r9), u64(r.r10),
          u64(r.r11));
  out.Add("R12=%016llX R13=%016llX R14=%016llX R15=%016llX\n", u64(r.r12), u64(r.r13), u64(r.r14),
          u64(r.r15));
}

void AddCodeBytes(TextBuffer& out, uint64_t ip) {
  unsigned char bytes[16];
  if (!Fault_ReadMemory(ip, bytes, sizeof bytes)) return;
  out.Add("\nBytes at CS:RIP:\n");
  for (size_t i = 0; i < sizeof bytes; ++i) out.Add(i == 15 ? "%02x\n" : "%02x ", bytes[i]);
}

// The call stack (with the symbol names when they are looked up) and the stack dump.
void FormatStack(TextBuffer& out, const FaultRecord& fault, uint64_t stackTop) {
  bool names = Lib_Flag(LIB_IMAGEHLP) != 0;
  uint64_t frames[kMaxFrames];
  size_t frameCount = Fault_WalkStack(fault, names, frames, kMaxFrames);
  char entry[512];
  if (frameCount > 0) {
    out.Add("Call stack:\n");
    for (size_t i = 0; i < frameCount; ++i) {
      bool lineEnd = (i + 1) % 8 == 0 || i + 1 == frameCount;
      std::snprintf(entry, sizeof entry, lineEnd ? "%016llX\n" : "%016llX ", u64(frames[i]));
      if (!out.AddEntry(entry)) break;
    }
    if (names) {
      for (size_t i = 0; i < frameCount; ++i) {
        char symbol[400];
        if (!Fault_SymbolName(frames[i], symbol, sizeof symbol))
          std::snprintf(symbol, sizeof symbol, "?");
        std::snprintf(entry, sizeof entry, "  %016llX %s\n", u64(frames[i]), symbol);
        if (!out.AddEntry(entry)) break;
      }
    }
  }
  uint64_t sp = fault.regs.rsp;
  size_t words = 0;
  if (stackTop > sp) words = std::min<uint64_t>(kMaxStackWords, (stackTop - sp) / 8);
  static uint64_t stack[kMaxStackWords];
  if (words == 0 || !Fault_ReadMemory(sp, stack, words * 8)) return;
  out.Add("Stack dump:\n");
  for (size_t i = 0; i < words; ++i) {
    int at = 0;
    if (i % 8 == 0) at = std::snprintf(entry, sizeof entry, "%016llX: ", u64(sp + 8 * i));
    bool lineEnd = (i + 1) % 8 == 0 || i + 1 == words;
    std::snprintf(entry + at, sizeof entry - at, lineEnd ? "%016llX\n" : "%016llX ", u64(stack[i]));
    if (!out.AddEntry(entry)) break;
  }
}

void AddMachineState(TextBuffer& out, const FaultRegisters& r) {
  out.Add("\n");
  out.Add("Dr0 = %016llX\t", u64(r.dr0));
  out.Add("Dr1 = %016llX\t", u64(r.dr1));
  out.Add("Dr2 = %016llX\n", u64(r.dr2));
  out.Add("Dr3 = %016llX\t", u64(r.dr3));
  out.Add("Dr6 = %016llX\t", u64(r.dr6));
  out.Add("Dr7 = %016llX\n", u64(r.dr7));
  out.Add("\n");
  out.Add("ContextFlags = %08X\n", r.contextFlags);
  out.Add("Control Word = %08X\t\t", r.controlWord);
  out.Add("StatusWord = %08X\n", r.statusWord);
  out.Add("TagWord = %08X\t\t", r.tagWord);
  out.Add("ErrorOffset = %016llX\n", u64(r.errorOffset));
  out.Add("ErrorSelector = %08X\t", r.errorSelector);
  out.Add("DataOffset = %016llX\n", u64(r.dataOffset));
  out.Add("DataSelector = %08X\t\t", r.dataSelector);
  out.Add("Cr0NpxState = %08X\n", r.cr0NpxState);
  out.Add("\n\n\n\n\n");
}

void BuildReport(TextBuffer& out, const FaultRecord& fault, const char* text) {
  uint64_t stackTop = Fault_StackTop();
  out.Add("Exception handler called in %s. ", text);
  AddSystemHeader(out, fault, stackTop);
  out.Add("Instruction pointer is %016llX\n", u64(fault.regs.rip));
  out.Add("ExceptionCode = %08X", fault.code);
  out.Add(" - %s\n", Crash_ExceptionName(fault.code));
  if (fault.code == kFaultAccessViolation && fault.parameterCount >= 2)
    out.Add("Access violation: Illegal %s, data address 0x%016llX\n",
            fault.parameters[0] ? "write" : "read", u64(fault.parameters[1]));
  out.Add("ExceptionFlags = %08X\t", fault.flags);
  out.Add("ExceptionAddress = %016llX\n", u64(fault.address));
  size_t params = std::min<size_t>(fault.parameterCount, 4);
  if (params > 0) {
    out.Add("Parameters = ");
    for (size_t i = 0; i < params; ++i)
      out.Add(i + 1 == params ? "%016llX\n" : "%016llX\t", u64(fault.parameters[i]));
  }
  AddRegisters(out, fault.regs);
  AddCodeBytes(out, fault.regs.rip);
  out.Add("\n");
  if (out.length >= kReportStackRoom) return;
  TextBuffer stack{g_stackText, sizeof g_stackText};
  FormatStack(stack, fault, stackTop);
  size_t room = kReportStackRoom - 1 - out.length;
  size_t n = std::min(stack.length, room);
  std::memcpy(out.text + out.length, g_stackText, n);
  out.length += n;
  out.text[out.length] = '\0';
  out.Add("\n");
  AddMachineState(out, fault.regs);
}

struct ExceptionName {
  uint32_t code;
  const char* name;
};

const ExceptionName kExceptionNames[] = {
    {0x40010005, "Control-C"},
    {0x40010008, "Control-Break"},
    {0x80000002, "Datatype Misalignment"},
    {0x80000003, "Breakpoint"},
    {0xC0000005, "Access Violation"},
    {0xC0000006, "In Page Error"},
    {0xC0000017, "No Memory"},
    {0xC000001D, "Illegal Instruction"},
    {0xC0000025, "Noncontinuable Exception"},
    {0xC0000026, "Invalid Disposition"},
    {0xC000008C, "Array Bounds Exceeded"},
    {0xC000008D, "Float Denormal Operand"},
    {0xC000008E, "Float Divide by Zero"},
    {0xC000008F, "Float Inexact Result"},
    {0xC0000090, "Float Invalid Operation"},
    {0xC0000091, "Float Overflow"},
    {0xC0000092, "Float Stack Check"},
    {0xC0000093, "Float Underflow"},
    {0xC0000094, "Integer Divide by Zero"},
    {0xC0000095, "Integer Overflow"},
    {0xC0000096, "Privileged Instruction"},
    {0xC00000FD, "Stack Overflow"},
    {0xC0000142, "DLL Initialization Failed"},
    {0xE06D7363, "Microsoft C++ Exception"},
};

void OnFault(const FaultRecord& fault) {
  if (t_threadName) Crash_GameExceptionHook(&fault, t_threadName);
  if (g_processFilter.load()) Crash_WriteReport(&fault, "Global Exception Handler");
}

void AppendToLog(const char* text, size_t size) {
  if (const char* path = Crash_ReportPath(); *path) Fault_AppendFile(path, text, size);
}

}  // namespace

const char* Crash_ExceptionName(uint32_t code) {
  for (const auto& e : kExceptionNames)
    if (e.code == code) return e.name;
  return "Unknown exception type";
}

void Crash_PrepareReports() { std::call_once(g_prepared, PrepareFacts); }

const char* Crash_ReportPath() {
  Crash_PrepareReports();
  return g_facts.logPath;
}

void Crash_EnterThread(const char* threadName) {
  t_threadName = threadName;
  Crash_PrepareReports();
  Fault_PrepareThread();
  Fault_InstallHandler(OnFault);
}

void Crash_InstallProcessFilter() {
  Crash_PrepareReports();
  Fault_PrepareThread();
  g_processFilter.store(true);
  Fault_InstallHandler(OnFault);
}

int Crash_WriteReport(const FaultRecord* fault, const char* text) {
  // Two threads that fault together: only the first one writes, into the one buffer. The
  // other waits for that report (a while at most), since its fault going on to the system
  // would end the process before the report is in the file; a fault inside the report itself
  // does not wait for itself.
  if (g_reported.exchange(true)) {
    for (int waited = 0; !t_writingReport && !g_reportWritten.load() && waited < kReportWaitMs;
         ++waited)
      Sys_Sleep(1);
    return 0;
  }
  t_writingReport = true;
  Crash_PrepareReports();
  TextBuffer head{g_stackText, sizeof g_stackText};
  if (g_facts.moduleName[0]) {
    head.Add("%s caused an %s in\r\n", g_facts.moduleName, Crash_ExceptionName(fault->code));
    head.Add("module %s at %04x:%016llx.\r\n", g_facts.moduleName, fault->regs.cs,
             u64(fault->regs.rip));
    AppendToLog(head.text, head.length);
  }
  TextBuffer report{g_report, sizeof g_report};
  g_report[0] = '\0';
  BuildReport(report, *fault, text);
  Diag_NormalizeLineBreaks(g_report, sizeof g_report);
  AppendToLog(g_report, std::strlen(g_report));
  t_writingReport = false;
  g_reportWritten.store(true);
  return 0;
}

int Crash_GameExceptionHook(const FaultRecord* fault, const char* threadName) {
  Crash_WriteReport(fault, threadName);
  if (auto handBack = g_handBack.load()) handBack();
  return 0;
}

void Crash_SetDisplayHandBack(void (*handBack)()) { g_handBack.store(handBack); }

void Main_RaiseReport(const char* text) {
  Fault_WithCurrentContext(
      kFaultIntegerDivideByZero,
      [](const FaultRecord& fault, void* user) {
        Crash_WriteReport(&fault, static_cast<const char*>(user));
      },
      const_cast<char*>(text));
}

void Main_OutOfMemoryHandler(size_t) {
  // The box may need memory that is not there, and a failed allocation calls this handler
  // again: that second entry ends the program at once instead of recursing.
  static std::atomic<bool> entered{false};
  if (entered.exchange(true)) Proc_Abort();
  AppendToLog(kOutOfMemoryText, sizeof kOutOfMemoryText - 1);
  Main_RaiseReport("Out of memory handler");
  Dialog_MessageBox("Kelvane", kOutOfMemoryText, DIALOG_ERROR);
  Proc_Abort();
}

void Main_InstallOutOfMemoryHandler() { Mem_SetOutOfMemoryHandler(Main_OutOfMemoryHandler); }

void Main_AppendDebugFile(const char* text) {
  FileHandle* file = File_OpenAppend("DEBUG.FIL");
  if (!file) return;
  File_Write(file, text, int64_t(std::strlen(text)) + 1);  // the terminating zero too
  File_Close(file);
}
