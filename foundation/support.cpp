/*
 * Keeps the command line in a fixed buffer and answers questions about the support library's
 * switches from it. Lib_FindSwitch does the searching; Lib_Flag and Lib_MemSetValue evaluate their
 * switches on first use and keep the result in atomics. Crash_InitLibrary uses them once to start
 * crash reporting and the float traps, or to run the debug helper instead. The line should be set
 * before the first query, because a kept result does not follow a later change until
 * Lib_ResetSwitches.
 */
#include "foundation/support.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/crash.h"
#include "platform/crash.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/library.h"

namespace {

// Matched as prefixes by Lib_IsLibrarySwitch, so "-memset" also covers "-memset=5". Some names
// have no entry in kFlags and are listed so that the parser skips them.
const char* const kSwitchNames[] = {"-memfussy",
                                    "-memnofussy",
                                    "-memfrontalign",
                                    "-gonzo",
                                    "-memset",
                                    "-memnoset",
                                    "-fpufussy",
                                    "-fpunofussy",
                                    "-dprinton",
                                    "-dprintoff",
                                    "-dprintfile",
                                    "-memorystatus",
                                    "-performancestatus",
                                    "-disableimagehlp",
                                    "-enableimagehlp",
                                    "-disableimagehlplines",
                                    "-enableimagehlplines",
                                    "-debughelper",
                                    "-saveresources"};

struct FlagSwitch {
  int defaultValue;
  const char* on[2];
  const char* off[2];
};

// Indexed by LibFlag, so the rows must keep the order of that enum. "-memfrontalign" stands in two
// rows and turns on both flags.
const FlagSwitch kFlags[LIB_FLAG_COUNT] = {
    {0, {"-memfussy", "-memfrontalign"}, {"-memnofussy", nullptr}},
    {0, {"-memfrontalign", nullptr}, {nullptr, nullptr}},
    {1, {nullptr, nullptr}, {"-gonzo", nullptr}},
    {0, {"-memset", nullptr}, {"-memnoset", nullptr}},
    {0, {"-fpufussy", nullptr}, {"-fpunofussy", nullptr}},
    {1, {"-enableimagehlp", nullptr}, {"-disableimagehlp", nullptr}},
};

constexpr int kUnread = -1;
// 64 bits wide so that every 32-bit fill value, 0xFFFFFFFF included, differs from the unread mark.
constexpr int64_t kUnreadValue = -1;
constexpr uint32_t kDefaultFill = 0xDEADBEEF;

// Allocation reads the switches, so nothing here may allocate: the command line lives in a
// fixed buffer, read from the process when the start-up has not passed it yet.
char g_commandLine[32768];
std::atomic<bool> g_haveCommandLine{false};
// One kUnread for each flag. An entry without its own would start at 0 and pass for a flag already
// evaluated as off.
std::atomic<int> g_flags[LIB_FLAG_COUNT] = {kUnread, kUnread, kUnread, kUnread, kUnread, kUnread};
std::atomic<int64_t> g_fillValue{kUnreadValue};
std::atomic<bool> g_started{false};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// A text shorter than the prefix fails at its terminator, so nothing past its end is read.
bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (Lower(*text) != Lower(*prefix)) return false;
  return true;
}

bool EndsSwitch(char c) {
  return c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '=';
}

const char* CommandLine() {
  if (!g_haveCommandLine.load()) {
    Proc_CommandLine(g_commandLine, sizeof g_commandLine);
    g_haveCommandLine.store(true);
  }
  return g_commandLine;
}

bool AnyPresent(const char* const (&names)[2]) {
  for (const char* name : names)
    if (name && Lib_FindSwitch(name)) return true;
  return false;
}

// The order on the line does not matter: "-memnofussy -memfussy" gives 0, as does the reverse.
int EvaluateFlag(const FlagSwitch& s) {
  int value = s.defaultValue;
  if (AnyPresent(s.on)) value = 1;
  if (AnyPresent(s.off)) value = 0;
  return value;
}

// A number at p: decimal, or hexadecimal after "0x" or "0X"; false when there is none or it
// does not fit in 32 bits.
bool ParseNumber(const char* p, uint32_t* out) {
  int base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  const char* end = p + std::strlen(p);
  auto [next, ec] = std::from_chars(p, end, *out, base);
  // Digits are read up to the first other character, so "12abc" gives 12. "0x" alone and
  // "0x100000000" both fail.
  return ec == std::errc() && next != p;
}

uint32_t EvaluateFill() {
  uint32_t value = kDefaultFill;
  const char* p = Lib_FindSwitch("-memset");
  if (p && (*p == '=' || *p == ' ' || *p == '\t')) {
    uint32_t parsed;
    // Exactly one separator is skipped. "-memset=0xFF" gives 255, while "-memset -gonzo" finds no
    // number after the blank and keeps the default.
    if (ParseNumber(p + 1, &parsed)) value = parsed;
  }
  return value;
}

// Loads the debug helper from the program folder, calls its entry with n and ends the
// program; a missing library or entry is said on standard error and in a box first.
[[noreturn]] void RunDebugHelper(int n) {
  const std::string fileName = SharedLib_FileName("DebugHelper");
  std::string path;
  if (auto found = Files_FindCaseless(Files_ContentRoot(), fileName)) path = *found;
  SharedLibrary* library = SharedLib_Open(path);
  // Stays unset once the entry has been called, so only failures are reported; both paths end in
  // Proc_Abort.
  std::string problem;
  if (!library) {
    problem = "Couldn't find library '" + fileName + "'\n";
  } else if (auto entry = reinterpret_cast<void (*)(int)>(SharedLib_Entry(library, "DebugFunc1"))) {
    entry(n);
  } else {
    problem = "Couldn't find function 'DebugFunc1'\n";
  }
  SharedLib_Close(library);
  if (!problem.empty()) {
    std::fputs(problem.c_str(), stderr);
    Dialog_MessageBox("Fenmoor", problem, DIALOG_ERROR);
  }
  Proc_Abort();
}

}  // namespace

// Text beyond 32767 characters is cut. Null counts as an empty line that has been passed, so the
// process's own arguments are not read afterwards.
void Crash_SetCommandLine(const char* commandLine) {
  const char* text = commandLine ? commandLine : "";
  size_t n = std::min(std::strlen(text), sizeof g_commandLine - 1);
  std::memcpy(g_commandLine, text, n);
  g_commandLine[n] = '\0';
  g_haveCommandLine.store(true);
}

// Looser than Lib_FindSwitch, which also checks the character after the name: "-memsetter" is
// accepted here but does not set the flag.
bool Lib_IsLibrarySwitch(const char* token) {
  if (!token) return false;
  for (const char* name : kSwitchNames)
    if (StartsWithNoCase(token, name)) return true;
  return false;
}

const char* Lib_FindSwitch(const char* switchText) {
  size_t n = std::strlen(switchText);
  for (const char* p = CommandLine(); *p; ++p)
    if (StartsWithNoCase(p, switchText) && EndsSwitch(p[n])) return p + n;
  return nullptr;
}

int Lib_Flag(LibFlag flag) {
  int value = g_flags[flag].load();
  if (value == kUnread) {
    value = EvaluateFlag(kFlags[flag]);
    g_flags[flag].store(value);
  }
  return value;
}

uint32_t Lib_MemSetValue() {
  int64_t value = g_fillValue.load();
  if (value == kUnreadValue) {
    value = EvaluateFill();
    g_fillValue.store(value);
  }
  return uint32_t(value);
}

// The command line itself is kept; only the results drawn from it are forgotten.
void Lib_ResetSwitches() {
  for (auto& f : g_flags) f.store(kUnread);
  g_fillValue.store(kUnreadValue);
}

void Crash_InitLibrary(uint32_t flags) {
  // The exchange lets one caller through, even if several arrive together.
  if (g_started.exchange(true)) return;
  if (const char* p = Lib_FindSwitch("-debughelper")) {
    // "-debughelper=3" passes 3; without a readable number the helper gets 0. The call does not
    // return.
    int n = 0;
    if (*p == '=') std::from_chars(p + 1, p + std::strlen(p), n);
    RunDebugHelper(n);
  }
  Crash_PrepareReports();
  if (!(flags & kLibNoExceptionFilter)) Crash_InstallProcessFilter();
  if (!(flags & kLibKeepFloatMode)) Fault_SetFloatTraps(Lib_Flag(LIB_FPU_FUSSY) != 0);
}
