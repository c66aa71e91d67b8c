// The preferences reader over arbitrary text: it must never read outside the text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/inifile.h"

// Hands the raw bytes to the reader as a view with no terminator after them, so a scan that relies
// on one runs off the end. Results are dropped, because only a bad read or a crash counts as
// failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const char* key : {"UnitLimit", "NoDirectSound", "", "=", "["})
    IniFile_GetInt(text, "Preferences", key, 250);
  IniFile_GetInt(text, "", "", 0);
  IniFile_ParseInt(text);
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  for (std::string s : {"[Preferences]\r\nUnitLimit=300\r\nNoDirectSound=1\r\n",
                        "; comment\n[Other]\nA=1\n[Preferences]\nUseWindowsSound = -7\n", "[]\n=\n[Preferences\n"})
    seeds->emplace_back(s.begin(), s.end());
  return seeds->size();
}
