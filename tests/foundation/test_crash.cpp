/*
 * Makes processes crash on purpose and reads the reports they leave. EXPECT_EXIT runs its block in
 * a child process, so the faults, the installed handlers and the limit of one report a run stay
 * out of the test program; the child inherits KELVANE_USER_DIR, writes ErrorLog.txt into the
 * fixture's temporary folder and ends, and the parent then checks its exit and the text of the
 * log. Faults come from the CrashProbe functions, from Main_RaiseReport, from a hand-made
 * FaultRecord or from an allocation that cannot succeed. Crash_EnterThread gives the running
 * thread a name and handling of its own, while Crash_InitLibrary covers threads without it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <ctime>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/crash.h"
#include "foundation/memory.h"
#include "foundation/support.h"
#include "platform/dialogs.h"
#include "platform/threads.h"
#include "tests/support/tempdir.h"

// Functions the faults happen in; the report's call stack must name them.
__attribute__((noinline)) void CrashProbe_WriteThrough(volatile int* p) { *p = 1; }
__attribute__((noinline)) int CrashProbe_ReadThrough(volatile int* p) { return *p; }
// Puts depth + 1 frames of at least 256 bytes on the stack before the fault. The array is volatile
// so that the compiler keeps the writes to it.
__attribute__((noinline)) void CrashProbe_Deep(int depth) {
  volatile char frame[256];
  frame[0] = char(depth);
  if (depth > 0)
    CrashProbe_Deep(depth - 1);
  else
    CrashProbe_WriteThrough(reinterpret_cast<volatile int*>(16));
  // Work after the call keeps it from being turned into a jump, which would leave one frame
  // instead of many.
  frame[1] = frame[0];
}

namespace {

// 16 lies in the first page, which is normally not mapped, and is not null, so the reports must
// give the data address as 0x10.
volatile int* const kBadAddress = reinterpret_cast<volatile int*>(16);

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Every line ends in CR LF, and no CR stands alone.
bool CrLfThroughout(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
  }
  return true;
}

// The hexadecimal number after a label, up to the end of its field.
std::string FieldAfter(const std::string& text, const std::string& label) {
  size_t at = text.find(label);
  if (at == std::string::npos) return {};
  at += label.size();
  // When the digits run to the end of the text, end is npos; the count is then far too large and
  // substr cuts it to what is there.
  size_t end = text.find_first_not_of("0123456789ABCDEFabcdef", at);
  return text.substr(at, end - at);
}

class CrashReport : public ::testing::Test {
 protected:
  void SetUp() override { setenv("KELVANE_USER_DIR", dir_.Path().c_str(), 1); }
  void TearDown() override { unsetenv("KELVANE_USER_DIR"); }
  std::string Log() const { return ReadWholeFile(dir_.File("ErrorLog.txt")); }
  TempDir dir_;
};

}  // namespace

TEST(CrashExceptionNames, TableAndUnknown) {
  // The codes are the Windows exception numbers. One that is not in the table, kFaultAbort among
  // them, gets the fallback name and not null.
  const std::pair<uint32_t, const char*> cases[] = {
      {0x40010005, "Control-C"},
      {0x80000003, "Breakpoint"},
      {0xC0000005, "Access Violation"},
      {0xC000008E, "Float Divide by Zero"},
      {0xC0000094, "Integer Divide by Zero"},
      {0xC00000FD, "Stack Overflow"},
      {0xE06D7363, "Microsoft C++ Exception"},
      {0x12345678, "Unknown exception type"},
      {kFaultAbort, "Unknown exception type"},
  };
  for (const auto& [code, name] : cases) EXPECT_STREQ(Crash_ExceptionName(code), name) << code;
}

TEST_F(CrashReport, RealFaultOfTheMainThread) {
  EXPECT_EXIT(
      {
        Crash_EnterThread("Main Thread");
        Crash_InitLibrary(8);
        CrashProbe_WriteThrough(kBadAddress);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  std::string log = Log();
  SCOPED_TRACE(log);
  EXPECT_EQ(log.rfind("test_crash caused an Access Violation in\r\nmodule test_crash at ", 0), 0u);
  // One report: the process-wide filter that sees the fault next writes nothing.
  EXPECT_EQ(Count(log, "Exception handler called in"), 1u);
  EXPECT_NE(log.find("\r\nException handler called in Main Thread. Time: "), std::string::npos);
  EXPECT_NE(log.find("Library version 996. Library date Jun 30 1998 16:08:53\r\n"),
            std::string::npos);
  EXPECT_NE(log.find("MBytes physical memory\r\n"), std::string::npos);
  EXPECT_NE(log.find("ExceptionCode = C0000005 - Access Violation\r\n"), std::string::npos);
  // The first parameter, 1, means a write, and the second is the data address; the next check
  // finds the same two in raw form.
  EXPECT_NE(log.find("Access violation: Illegal write, data address 0x0000000000000010\r\n"),
            std::string::npos);
  EXPECT_NE(log.find("Parameters = 0000000000000001\t0000000000000010\r\n"), std::string::npos);
  for (const char* label : {"\r\nRegisters:\r\nRAX=", " RIP=", " RSP=", " RBP=", "R15="})
    EXPECT_NE(log.find(label), std::string::npos) << label;
  EXPECT_NE(log.find("\r\nBytes at CS:RIP:\r\n"), std::string::npos);
  // The call stack begins at the fault's instruction, inside the function of the test.
  std::string ip = FieldAfter(log, "Instruction pointer is ");
  EXPECT_EQ(ip.size(), 16u);
  EXPECT_EQ(FieldAfter(log, "Call stack:\r\n"), ip);
  EXPECT_EQ(FieldAfter(log, " RIP="), ip);
  // The name is given in its mangled form: 23 is the length of the function's name and PVi stands
  // for a pointer to volatile int.
  EXPECT_NE(log.find(ip + " _Z23CrashProbe_WriteThroughPVi+0x"), std::string::npos);
  EXPECT_NE(log.find("\r\nStack dump:\r\n"), std::string::npos);
  EXPECT_NE(log.find("Control Word = "), std::string::npos);
  EXPECT_TRUE(CrLfThroughout(log));
}

TEST_F(CrashReport, ReadFaultNamesRead) {
  EXPECT_EXIT(
      {
        Crash_EnterThread("Main Thread");
        CrashProbe_ReadThrough(kBadAddress);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  std::string log = Log();
  EXPECT_NE(log.find("Access violation: Illegal read, data address 0x0000000000000010\r\n"),
            std::string::npos)
      << log;
}

// One report a process is the limit, even when the first came from Main_RaiseReport. The fault
// after it must still end the process by its signal.
TEST_F(CrashReport, SecondFaultOfARunWritesNothing) {
  EXPECT_EXIT(
      {
        Crash_EnterThread("Main Thread");
        Main_RaiseReport("First report");
        CrashProbe_WriteThrough(kBadAddress);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  std::string log = Log();
  EXPECT_EQ(Count(log, "Exception handler called in"), 1u) << log;
  EXPECT_NE(log.find("Exception handler called in First report. "), std::string::npos);
  EXPECT_EQ(log.find("Access Violation"), std::string::npos);
}

// Exit code 7 can only be reached if Main_RaiseReport returns: the report is written as for a
// fault, but the caller goes on.
TEST_F(CrashReport, RaiseReportNamesIntegerDivideAndGoesOn) {
  EXPECT_EXIT(
      {
        Main_RaiseReport("Checkpoint");
        std::_Exit(7);
      },
      ::testing::ExitedWithCode(7), "");
  std::string log = Log();
  EXPECT_NE(log.find(" caused an Integer Divide by Zero in\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("ExceptionCode = C0000094 - Integer Divide by Zero\r\n"), std::string::npos);
  EXPECT_NE(log.find("Call stack:\r\n"), std::string::npos);
  EXPECT_TRUE(CrLfThroughout(log));
}

// The header's times in the zone of the run: now, and the program file's write time local
// and in UTC.
TEST_F(CrashReport, HeaderTimesAreLocalAndUtc) {
  const char* oldZone = std::getenv("TZ");
  std::string kept = oldZone ? oldZone : "";
  setenv("TZ", "XST-5:30", 1);  // 5 h 30 min east of UTC, no summer time
  tzset();
  std::time_t before = std::time(nullptr);
  EXPECT_EXIT(
      {
        Main_RaiseReport("Clock");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  std::time_t after = std::time(nullptr);
  auto format = [](const char* pattern, const std::tm& t) {
    char text[64];
    std::strftime(text, sizeof text, pattern, &t);
    return std::string(text);
  };
  std::string log = Log();
  SCOPED_TRACE(log);
  bool timeFound = false;
  // The exact second of the report is unknown, so each one from before to after the child's run is
  // tried.
  for (std::time_t t = before; t <= after && !timeFound; ++t) {
    std::tm local{};
    localtime_r(&t, &local);
    timeFound = log.find(format("Time: %a %b %e %H:%M:%S %Y\r\n", local)) != std::string::npos;
  }
  EXPECT_TRUE(timeFound);
  struct stat st {};
  ASSERT_EQ(stat("/proc/self/exe", &st), 0);
  std::time_t written = st.st_mtime;
  std::tm local{}, utc{};
  localtime_r(&written, &local);
  gmtime_r(&written, &utc);
  char dated[64];
  // The seconds are rounded down to an even number: 37 is expected as 36.
  std::snprintf(dated, sizeof dated, " dated %d/%d/%d %02d:%02d:%02d\r\n", local.tm_mon + 1,
                local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min,
                local.tm_sec & ~1);
  EXPECT_NE(log.find(dated), std::string::npos) << dated;
  char link[32];
  std::snprintf(link, sizeof link, "UTC link time: %08llx - ", (unsigned long long)written);
  EXPECT_NE(log.find(link + format("%a %b %e %H:%M:%S %Y\r\n", utc)), std::string::npos);
  // The zone holds for the whole process, so it is put back, or removed if there was none, and
  // tzset makes the library take it up.
  if (oldZone)
    setenv("TZ", kept.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// Without Crash_EnterThread only the process-wide filter from Crash_InitLibrary is there, and it
// reports under its own name in place of a thread's.
TEST_F(CrashReport, ProcessFilterReportsAThreadWithoutName) {
  EXPECT_EXIT(
      {
        Crash_InitLibrary(8);
        CrashProbe_WriteThrough(kBadAddress);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  EXPECT_NE(Log().find("Exception handler called in Global Exception Handler. "),
            std::string::npos);
}

// A thread of the program's own that never named itself: its bounds were noted when it
// started, so the report still dumps its stack.
TEST_F(CrashReport, UnnamedProgramThreadDumpsItsStack) {
  EXPECT_EXIT(
      {
        Crash_InitLibrary(8);
        Sys_JoinThread(Sys_StartThread("Unnamed", 65536, [] {
          CrashProbe_WriteThrough(kBadAddress);
        }));
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  std::string log = Log();
  SCOPED_TRACE(log);
  EXPECT_NE(log.find("Exception handler called in Global Exception Handler. "),
            std::string::npos);
  std::string rsp = FieldAfter(log, " RSP=");
  // The dump starts at the stack pointer of the fault. The upper bound must not be zero, as a real
  // stack ends above that pointer.
  EXPECT_EQ(FieldAfter(log, "Stack goes from "), rsp);
  EXPECT_NE(FieldAfter(log, "Stack goes from " + rsp + " to "), std::string(16, '0'));
  EXPECT_NE(log.find("\r\nStack dump:\r\n" + rsp + ": "), std::string::npos);
}

// Both the thread's own handling and the process-wide filter are in place; the thread's comes
// first, and the filter must not add a second report.
TEST_F(CrashReport, LoadThreadIsNamed) {
  EXPECT_EXIT(
      {
        Crash_InitLibrary(8);
        std::thread([] {
          Crash_EnterThread("Load Thread");
          CrashProbe_WriteThrough(kBadAddress);
        }).join();
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  std::string log = Log();
  EXPECT_EQ(Count(log, "Exception handler called in"), 1u) << log;
  EXPECT_NE(log.find("Exception handler called in Load Thread. "), std::string::npos);
}

// The child's error output is compared with the last argument, so the hook proves its call by
// printing.
TEST_F(CrashReport, GameHookHandsTheDisplayBack) {
  EXPECT_EXIT(
      {
        Crash_SetDisplayHandBack([] { std::fputs("display handed back\n", stderr); });
        Crash_EnterThread("Main Thread");
        CrashProbe_WriteThrough(kBadAddress);
      },
      ::testing::KilledBySignal(SIGSEGV), "display handed back");
}

// The 2 is what differs from the 8 of the other tests: it leaves the filter out, so the fault ends
// the process and no log is created.
TEST_F(CrashReport, NoFilterNoReport) {
  EXPECT_EXIT(
      {
        Crash_InitLibrary(8 | 2);
        CrashProbe_WriteThrough(kBadAddress);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  EXPECT_FALSE(FileExists(dir_.File("ErrorLog.txt")));
}

TEST_F(CrashReport, DeepStackIsCutToTheBound) {
  // 401 frames of at least 256 bytes are over 100,000 bytes of stack, far more than the 2,048
  // words that bound the dump.
  EXPECT_EXIT(
      {
        Crash_EnterThread("Main Thread");
        CrashProbe_Deep(400);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  std::string log = Log();
  size_t body = log.find("Exception handler called in");
  ASSERT_NE(body, std::string::npos);
  EXPECT_LE(log.size() - body, kReportSize - 1);
  EXPECT_GT(log.size() - body, kReportStackRoom - 1000);
  // The call stack stops at 30 frames, the dump before 2,048 words; the machine state
  // still follows.
  size_t names = Count(log, "CrashProbe_Deepi+0x");
  EXPECT_GE(names, 25u);
  EXPECT_LE(names, 30u);
  EXPECT_NE(log.find("Control Word = "), std::string::npos);
  EXPECT_TRUE(CrLfThroughout(log));
}

TEST_F(CrashReport, WithoutImageHelpTheFramePointerChain) {
  EXPECT_EXIT(
      {
        Crash_SetCommandLine("-disableimagehlp");
        Crash_EnterThread("Main Thread");
        CrashProbe_Deep(3);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  std::string log = Log();
  SCOPED_TRACE(log);
  std::string ip = FieldAfter(log, "Instruction pointer is ");
  EXPECT_EQ(FieldAfter(log, "Call stack:\r\n"), ip);
  EXPECT_EQ(log.find("CrashProbe"), std::string::npos) << "no symbol names";
  // The probe and the four levels of recursion above it, by their return addresses.
  size_t stack = log.find("Call stack:\r\n");
  // 13 is the length of the label with its line end, so the search finds the end of the addresses
  // and not of the label.
  std::string firstLine = log.substr(stack, log.find("\r\n", stack + 13) - stack);
  // One blank is the label's own, so six mean five between addresses and thus six addresses: the
  // probe, the four levels and a caller.
  EXPECT_GE(Count(firstLine, " "), 6u);
}

TEST_F(CrashReport, SyntheticAccessViolation) {
  // No fault happens here: the record is made up and handed straight to the writer. Its code
  // address must be real, because the bytes there are read; the stack pointers stay 0, and the
  // call stack is expected to hold that one address.
  FaultRecord fault{};
  fault.code = kFaultAccessViolation;
  fault.flags = 0;
  fault.regs.rip = reinterpret_cast<uint64_t>(&CrashProbe_ReadThrough);
  fault.address = fault.regs.rip;
  fault.parameterCount = 2;
  fault.parameters[0] = 1;
  fault.parameters[1] = 0x1234;
  fault.regs.rax = 0x1111222233334444ull;
  fault.regs.cs = 0x33;
  EXPECT_EXIT(
      {
        Crash_SetCommandLine("-disableimagehlp");
        std::_Exit(Crash_WriteReport(&fault, "Test Thread") == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  std::string log = Log();
  SCOPED_TRACE(log);
  char ip[17];
  std::snprintf(ip, sizeof ip, "%016llX", static_cast<unsigned long long>(fault.regs.rip));
  EXPECT_NE(log.find("module test_crash at 0033:"), std::string::npos);
  EXPECT_NE(log.find("Exception handler called in Test Thread. Time: "), std::string::npos);
  EXPECT_NE(log.find(std::string("Instruction pointer is ") + ip + "\r\n"), std::string::npos);
  EXPECT_NE(log.find("Access violation: Illegal write, data address 0x0000000000001234\r\n"),
            std::string::npos);
  EXPECT_NE(log.find(std::string("ExceptionFlags = 00000000\tExceptionAddress = ") + ip + "\r\n"),
            std::string::npos);
  EXPECT_NE(log.find("RAX=1111222233334444 CS=0033 RIP="), std::string::npos);
  // The code bytes are the function's own first bytes.
  const auto* code = reinterpret_cast<const unsigned char*>(&CrashProbe_ReadThrough);
  std::string bytes = "Bytes at CS:RIP:\r\n";
  for (int i = 0; i < 16; ++i) {
    char b[4];
    std::snprintf(b, sizeof b, i == 15 ? "%02x" : "%02x ", code[i]);
    bytes += b;
  }
  EXPECT_NE(log.find(bytes + "\r\n"), std::string::npos);
  EXPECT_NE(log.find(std::string("Call stack:\r\n") + ip + "\r\n"), std::string::npos);
  EXPECT_TRUE(CrLfThroughout(log));
}

TEST_F(CrashReport, ThreadsFaultingTogetherWriteOneReport) {
  // The latch holds the eight threads until all have arrived, so that they call Main_RaiseReport
  // at nearly the same moment. Exit code 0 shows that the threads whose report is not written
  // still return and can be joined.
  EXPECT_EXIT(
      {
        constexpr int kThreads = 8;
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
          threads.emplace_back([&start] {
            start.arrive_and_wait();
            Main_RaiseReport("Racing Thread");
          });
        for (auto& t : threads) t.join();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  std::string log = Log();
  EXPECT_EQ(Count(log, "Exception handler called in"), 1u);
  EXPECT_EQ(Count(log, " caused an "), 1u);
  EXPECT_TRUE(CrLfThroughout(log));
}

// A fault of a second thread while the first fault's report is still being written: the
// process ends only after that report is written. The log is a pipe of one page here that
// nobody reads at first, so the first report stays stuck in it; the second thread faults then,
// and only afterwards is the pipe read out to standard error.
TEST_F(CrashReport, SecondFaultWaitsForTheFirstReport) {
  // The pipe stands under the log's own name. The child opens the reading end first and without
  // blocking, as a plain open of a pipe waits for the other side.
  const std::string log = dir_.File("ErrorLog.txt");
  ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
  EXPECT_EXIT(
      {
        int fd = open(log.c_str(), O_RDONLY | O_NONBLOCK);
        fcntl(fd, F_SETPIPE_SZ, 4096);
        Crash_InitLibrary(8);
        std::thread first([] {
          Crash_EnterThread("First Thread");
          CrashProbe_WriteThrough(kBadAddress);
        });
        pollfd ready = {};
        ready.fd = fd;
        ready.events = POLLIN;
        poll(&ready, 1, -1);  // the first report has begun
        std::thread second([] { CrashProbe_ReadThrough(kBadAddress); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        char buffer[4096];
        for (;;) {
          // The read does not block: it gives -1 or 0 when nothing is there, and the loop tries
          // again a little later. It has no end of its own; the signal ends the process. The log
          // reaches standard error only here, so a second fault that ended the process early would
          // leave the expected line missing.
          ssize_t n = read(fd, buffer, sizeof buffer);
          if (n > 0)
            (void)!write(2, buffer, size_t(n));
          else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      },
      ::testing::KilledBySignal(SIGSEGV), "Exception handler called in First Thread");
}

// No allocation of SIZE_MAX bytes can succeed. The handler writes its own two lines and then a
// report, and ends with 3; a 0 would mean that Mem_Alloc came back.
TEST_F(CrashReport, OutOfMemoryLeavesTwoEntriesAndExitCode3) {
  EXPECT_EXIT(
      {
        Crash_EnterThread("Main Thread");
        Crash_InitLibrary(8);
        Mem_SetOutOfMemoryHandler(Main_OutOfMemoryHandler);
        Mem_Alloc("Huge", SIZE_MAX);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(3), "Kelvane: Out of memory!");
  std::string log = Log();
  SCOPED_TRACE(log);
  EXPECT_EQ(log.rfind("Out of memory!\r\nYour hard disk may be full\r\n"
                      "test_crash caused an Integer Divide by Zero in\r\n",
                      0),
            0u);
  EXPECT_EQ(Count(log, "Exception handler called in"), 1u);
  EXPECT_NE(log.find("Exception handler called in Out of memory handler. "), std::string::npos);
  EXPECT_NE(log.find("ExceptionCode = C0000094 - Integer Divide by Zero\r\n"), std::string::npos);
  EXPECT_TRUE(CrLfThroughout(log));
}

// The handler shows a box whose sink runs out of memory again and so enters the handler a second
// time. That call must end the process, not start over, and the log keeps its one entry.
TEST_F(CrashReport, OutOfMemoryInsideTheHandlerEndsWithExitCode3) {
  EXPECT_EXIT(
      {
        Crash_InitLibrary(8);
        Mem_SetOutOfMemoryHandler(Main_OutOfMemoryHandler);
        // The box itself asks for memory that is not there.
        Dialog_SetSink([](const std::string&, const std::string&, DialogKind) {
          Mem_Alloc("Box", SIZE_MAX);
        });
        Mem_Alloc("Huge", SIZE_MAX);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(Count(Log(), "Out of memory!"), 1u);
}

namespace {
// At 4096 bytes or more a level the stack is soon used up. Adding frame[0] after the call needs
// the frame kept, so the recursion cannot become a loop.
__attribute__((noinline)) int CrashProbe_Recurse(int depth) {
  volatile char frame[4096];
  frame[0] = char(depth);
  if (depth == -1) return 0;  // never: the recursion runs until the stack is gone
  return CrashProbe_Recurse(depth + 1) + frame[0];
}
}  // namespace

// A handler cannot run on a stack that is full, so this needs the alternate one. The signal is
// SIGSEGV as for other bad addresses; the report must tell the two apart.
TEST_F(CrashReport, StackOverflowIsReportedOnTheAlternateStack) {
  EXPECT_EXIT(
      {
        Crash_EnterThread("Main Thread");
        CrashProbe_Recurse(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  std::string log = Log();
  EXPECT_NE(log.find(" caused an Stack Overflow in\r\n"), std::string::npos) << log.substr(0, 2000);
  EXPECT_NE(log.find("ExceptionCode = C00000FD - Stack Overflow\r\n"), std::string::npos);
  EXPECT_NE(log.find("Call stack:\r\n"), std::string::npos);
}

TEST_F(CrashReport, InstallingTheOutOfMemoryHandlerPutsItBack) {
  // Setting a handler gives back the one before. The second call uses this both to read what was
  // installed and to restore the old one.
  OutOfMemoryHandler previous = Mem_SetOutOfMemoryHandler(nullptr);
  Main_InstallOutOfMemoryHandler();
  EXPECT_EQ(Mem_SetOutOfMemoryHandler(previous), Main_OutOfMemoryHandler);
  EXPECT_EXIT(
      {
        Crash_InitLibrary(8);
        Mem_SetOutOfMemoryHandler(nullptr);
        Main_InstallOutOfMemoryHandler();
        Mem_Alloc("Huge", SIZE_MAX);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(3), "Kelvane: Out of memory!");
}

TEST_F(CrashReport, DebugFileCollectsEachTextWithItsZero) {
  Main_AppendDebugFile("first line\n");
  Main_AppendDebugFile("");
  Main_AppendDebugFile("second");
  // 11 + 1, 0 + 1 and 6 + 1 bytes make 20. The length is given because a std::string made from the
  // literal alone would stop at the first zero.
  EXPECT_EQ(ReadWholeFile(dir_.File("DEBUG.FIL")), std::string("first line\n\0\0second\0", 20));
}
