#include "foundation/support.h"

#include <strings.h>

#include <cstring>

namespace {
const char* const kSwitchNames[] = {
    "-memfussy",         "-memnofussy",         "-memfrontalign",       "-gonzo",
    "-memset",           "-memnoset",           "-fpufussy",            "-fpunofussy",
    "-dprinton",         "-dprintoff",          "-dprintfile",          "-memorystatus",
    "-performancestatus", "-disableimagehlp",   "-enableimagehlp",      "-disableimagehlplines",
    "-enableimagehlplines", "-debughelper",     "-saveresources"};
}  // namespace

void Crash_SetCommandLine(const char*) {}
void Crash_InitLibrary(uint32_t) {}

bool Lib_IsLibrarySwitch(const char* token) {
  if (!token) return false;
  for (const char* name : kSwitchNames)
    if (strncasecmp(token, name, std::strlen(name)) == 0) return true;
  return false;
}
