/*
 * Checks how the library's switches are read from a command line, and what the process start-up
 * does with them. Switch values are evaluated once and then kept, so Evaluate sets a line, calls
 * Lib_ResetSwitches and only then reads the flags. The start-up tests call Crash_SetCommandLine
 * before Crash_InitLibrary inside EXPECT_EXIT. They judge the child by its exit code or signal,
 * its error output and the ErrorLog.txt it leaves in the fixture's folder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/support.h"
#include "platform/files.h"
#include "tests/support/tempdir.h"

namespace {

struct SwitchValues {
  int fussy, frontAlign, protect, memSet, fpuFussy, imageHlp;
  uint32_t fill;
};

// The switches as one command line makes them. The line is put back to empty before the
// results are checked, so that the test's own allocations run in the normal mode.
SwitchValues Evaluate(const char* line) {
  // The reset must follow the new line: without it the flags would keep the values evaluated from
  // an earlier one.
  Crash_SetCommandLine(line);
  Lib_ResetSwitches();
  SwitchValues v{Lib_Flag(LIB_MEM_FUSSY), Lib_Flag(LIB_MEM_FRONT_ALIGN), Lib_Flag(LIB_MEM_PROTECT),
                 Lib_Flag(LIB_MEM_SET),   Lib_Flag(LIB_FPU_FUSSY),       Lib_Flag(LIB_IMAGEHLP),
                 Lib_MemSetValue()};
  Crash_SetCommandLine("");
  Lib_ResetSwitches();
  return v;
}

struct SwitchCase {
  const char* line;
  SwitchValues want;
};

// Expected wherever the line gives no usable number: no -memset, -memset alone or before a word,
// or 4294967296, which is one more than 32 bits can hold.
constexpr uint32_t kDefaultFill = 0xDEADBEEF;

}  // namespace

// Off beats on in either order. Some switches reach further than their name: -memfrontalign also
// turns fussy on, unless -memnofussy holds it at 0, and -gonzo clears protect. The fill is read
// even when the filling is off, so "-memset=0x10 -memnoset" gives set 0 with fill 0x10.
TEST(LibrarySwitches, OnOffPairsOffWinsAndValues) {
  //                                          fussy front prot set fpu img fill
  const SwitchCase cases[] = {
      {"", {0, 0, 1, 0, 0, 1, kDefaultFill}},
      {"english", {0, 0, 1, 0, 0, 1, kDefaultFill}},
      {"-memfussy", {1, 0, 1, 0, 0, 1, kDefaultFill}},
      {"-MemFussy", {1, 0, 1, 0, 0, 1, kDefaultFill}},
      {"-memfussy=1", {1, 0, 1, 0, 0, 1, kDefaultFill}},
      {"-memfussyx", {0, 0, 1, 0, 0, 1, kDefaultFill}},
      {"-memfussy -memnofussy", {0, 0, 1, 0, 0, 1, kDefaultFill}},
      {"-memnofussy -memfussy", {0, 0, 1, 0, 0, 1, kDefaultFill}},
      {"-memfrontalign", {1, 1, 1, 0, 0, 1, kDefaultFill}},
      {"-memfrontalign -memnofussy", {0, 1, 1, 0, 0, 1, kDefaultFill}},
      {"-gonzo", {0, 0, 0, 0, 0, 1, kDefaultFill}},
      {"english\t-gonzo", {0, 0, 0, 0, 0, 1, kDefaultFill}},
      {"-memset", {0, 0, 1, 1, 0, 1, kDefaultFill}},
      {"-memset=0x1234abcd", {0, 0, 1, 1, 0, 1, 0x1234ABCD}},
      {"-memset=0XFF", {0, 0, 1, 1, 0, 1, 0xFF}},
      {"-memset 255", {0, 0, 1, 1, 0, 1, 255}},
      {"-memset english", {0, 0, 1, 1, 0, 1, kDefaultFill}},
      {"-memset=4294967296", {0, 0, 1, 1, 0, 1, kDefaultFill}},
      {"-memset=0x10 -memnoset", {0, 0, 1, 0, 0, 1, 0x10}},
      {"-fpufussy", {0, 0, 1, 0, 1, 1, kDefaultFill}},
      {"-fpufussy -fpunofussy", {0, 0, 1, 0, 0, 1, kDefaultFill}},
      {"-disableimagehlp", {0, 0, 1, 0, 0, 0, kDefaultFill}},
      {"-enableimagehlp -disableimagehlp", {0, 0, 1, 0, 0, 0, kDefaultFill}},
      // "-disableimagehlplines" is a switch of its own, not "-disableimagehlp".
      {"-disableimagehlplines", {0, 0, 1, 0, 0, 1, kDefaultFill}},
      {"-enableimagehlplines -disableimagehlp", {0, 0, 1, 0, 0, 0, kDefaultFill}},
      {"-d english -memfussy -gonzo -memset=7", {1, 0, 0, 1, 0, 1, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    SwitchValues v = Evaluate(c.line);
    EXPECT_EQ(v.fussy, c.want.fussy);
    EXPECT_EQ(v.frontAlign, c.want.frontAlign);
    EXPECT_EQ(v.protect, c.want.protect);
    EXPECT_EQ(v.memSet, c.want.memSet);
    EXPECT_EQ(v.fpuFussy, c.want.fpuFussy);
    EXPECT_EQ(v.imageHlp, c.want.imageHlp);
    EXPECT_EQ(v.fill, c.want.fill);
  }
}

TEST(LibrarySwitches, ValueFixedUntilReset) {
  Crash_SetCommandLine("-gonzo");
  Lib_ResetSwitches();
  EXPECT_EQ(Lib_Flag(LIB_MEM_PROTECT), 0);
  Crash_SetCommandLine("");
  EXPECT_EQ(Lib_Flag(LIB_MEM_PROTECT), 0) << "evaluated once, on first use";
  Lib_ResetSwitches();
  EXPECT_EQ(Lib_Flag(LIB_MEM_PROTECT), 1);
}

TEST(LibrarySwitches, FindSwitchGivesThePlaceAfterIt) {
  Crash_SetCommandLine("english -GONZO rest -debughelper=12");
  const char* gonzo = Lib_FindSwitch("-gonzo");
  const char* helper = Lib_FindSwitch("-debughelper");
  const char* missing = Lib_FindSwitch("-memfussy");
  // A match has to end where the word ends, here at a blank or '=', so "-gon" does not find
  // -GONZO.
  const char* partial = Lib_FindSwitch("-gon");
  // Emptied before the checks, because a failing ASSERT_NE leaves the test at once and this line
  // would stay set for later tests.
  Crash_SetCommandLine("");
  ASSERT_NE(gonzo, nullptr);
  EXPECT_STREQ(gonzo, " rest -debughelper=12");
  ASSERT_NE(helper, nullptr);
  EXPECT_STREQ(helper, "=12");
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(partial, nullptr);
}

// Looser than the lookup: a token counts when it begins with a known name, so "-memsetx" passes
// here although "-memfussyx" turns nothing on above. A token cut short, a '/' in place of '-', and
// null give false.
TEST(LibrarySwitches, IsLibrarySwitchByPrefix) {
  const std::pair<const char*, bool> cases[] = {
      {"-memfussy", true},
      {"-MemSet=5", true},
      {"-memsetx", true},
      {"-dprintfile", true},
      {"-saveresources", true},
      {"-performancestatus", true},
      {"-memorystatus", true},
      {"-debughelper=3", true},
      {"-enableimagehlplines", true},
      {"/memfussy", false},
      {"-m", false},
      {"-memfuss", false},
      {"english", false},
      {"", false},
      {nullptr, false},
  };
  for (const auto& [token, want] : cases) {
    SCOPED_TRACE(token ? token : "(null)");
    EXPECT_EQ(Lib_IsLibrarySwitch(token), want);
  }
}

// ---- The start-up, in child processes: it runs once per process and may end it.

namespace {

// For child processes only, since it does not return. Exit code 0 means that the division gave
// infinity; with the trap on, SIGFPE ends the child before _Exit is reached.
[[noreturn]] void StartAndDivide(const char* line, uint32_t flags) {
  Crash_SetCommandLine(line);
  Crash_InitLibrary(flags);
  // volatile keeps the quotient from being worked out at compile time, so the division runs in the
  // mode the start-up left.
  volatile double zero = 0.0;
  volatile double result = 1.0 / zero;
  std::_Exit(std::isinf(result) ? 0 : 1);
}

// Both settings are made before EXPECT_EXIT starts the child, and the parent reads the child's log
// from the same folder afterwards.
class LibraryStartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KELVANE_USER_DIR", dir_.Path().c_str(), 1);
    Files_SetContentRoot(dir_.Path());
  }
  void TearDown() override {
    unsetenv("KELVANE_USER_DIR");
    Files_SetContentRoot(".");
  }
  TempDir dir_;
};

}  // namespace

TEST_F(LibraryStartUp, FloatingPointMode) {
  EXPECT_EXIT(StartAndDivide("", 8), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(StartAndDivide("-fpufussy", 8), ::testing::KilledBySignal(SIGFPE), "");
  EXPECT_EXIT(StartAndDivide("-fpufussy -fpunofussy", 8), ::testing::ExitedWithCode(0), "");
  // Flag 4 leaves the mode alone.
  EXPECT_EXIT(StartAndDivide("-fpufussy", 8 | 4), ::testing::ExitedWithCode(0), "");
}

TEST_F(LibraryStartUp, FloatTrapIsReportedByTheProcessFilter) {
  EXPECT_EXIT(StartAndDivide("-fpufussy", 8), ::testing::KilledBySignal(SIGFPE), "");
  // The child has ended by now, so the filter must have written its report before the signal
  // killed the process.
  std::string log = ReadWholeFile(dir_.File("ErrorLog.txt"));
  EXPECT_NE(log.find("Exception handler called in Global Exception Handler."), std::string::npos);
  EXPECT_NE(log.find(" - Float Divide by Zero\r\n"), std::string::npos);
}

TEST_F(LibraryStartUp, NoProcessFilterWithFlag2) {
  EXPECT_EXIT(StartAndDivide("-fpufussy", 8 | 2), ::testing::KilledBySignal(SIGFPE), "");
  EXPECT_FALSE(FileExists(dir_.File("ErrorLog.txt")));
}

// Had the second call read its line, the child would die of SIGFPE or end with code 3 for the
// missing helper. Exit code 0 rules out both.
TEST_F(LibraryStartUp, LaterCallsDoNothing) {
  EXPECT_EXIT(
      {
        Crash_SetCommandLine("");
        Crash_InitLibrary(8);
        Crash_SetCommandLine("-fpufussy -debughelper");
        Crash_InitLibrary(8);
        volatile double zero = 0.0;
        volatile double result = 1.0 / zero;
        std::_Exit(std::isinf(result) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// _Exit(0) is reached only if the start-up goes on without the helper, and then the expected code
// 3 is missed.
TEST_F(LibraryStartUp, DebugHelperMissingIsSaidAndAborts) {
  EXPECT_EXIT(
      {
        Crash_SetCommandLine("-debughelper=5");
        Crash_InitLibrary(8);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(3), "Couldn't find library 'DebugHelper.so'");
}

namespace {
// The path of a shared library this process has loaded (zlib), from the process's map.
std::string LoadedLibraryPath(const std::string& name) {
  // The path is the last column of a map line and begins at its first '/'. The name is searched
  // from there on, and "libz.so" also finds "libz.so.1".
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    size_t slash = line.find('/');
    if (slash != std::string::npos && line.find(name, slash) != std::string::npos)
      return line.substr(slash);
  }
  return {};
}
}  // namespace

TEST_F(LibraryStartUp, DebugHelperIsLoadedFromTheProgramFolder) {
  // A real library without the entry, placed in the program folder under the helper's name
  // in another letter case.
  std::string library = LoadedLibraryPath("libz.so");
  ASSERT_FALSE(library.empty());
  std::filesystem::copy_file(library, dir_.File("debughelper.SO"));
  // The complaint is about the function and not the library, which shows that "debughelper.SO" was
  // found and opened despite its letter case.
  EXPECT_EXIT(
      {
        Crash_SetCommandLine("english -debughelper");
        Crash_InitLibrary(8);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(3), "Couldn't find function 'DebugFunc1'");
}
