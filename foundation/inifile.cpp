/*
 * Answers integer lookups by scanning the INI text from the top on each call, through views into
 * the caller's text, so nothing is parsed ahead or cached.
 */
#include "foundation/inifile.h"

#include <charconv>

#include "foundation/textcase.h"
#include "platform/files.h"

namespace {

constexpr size_t kMaxFileSize = 1 << 20;

std::string_view Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

}  // namespace

int IniFile_ParseInt(std::string_view v) {
  // from_chars accepts a minus sign but no plus, so the plus is removed here; "+-5" gives 0
  // because the rest would otherwise read as -5.
  if (!v.empty() && v[0] == '+') {
    v.remove_prefix(1);
    if (!v.empty() && v[0] == '-') return 0;
  }
  int n = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  return ec == std::errc() ? n : 0;
}

int IniFile_GetInt(std::string_view text, std::string_view section, std::string_view key, int def) {
  bool inSection = false;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = Trim(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      if (inSection) return def;  // only the first section of the name counts
      size_t close = line.find(']');
      // Text after the bracket is ignored, and a header without one matches no section.
      inSection = close != std::string_view::npos && Text_EqualsNoCase(Trim(line.substr(1, close - 1)), section);
      continue;
    }
    size_t eq = line.find('=');
    // A key that is present with nothing after its '=' gives 0, not def; "5 ; loud" gives 5.
    if (inSection && eq != std::string_view::npos && Text_EqualsNoCase(Trim(line.substr(0, eq)), key))
      return IniFile_ParseInt(Trim(line.substr(eq + 1)));
  }
  return def;
}

bool IniFile_Load(const std::string& hostPath, std::string* text) {
  return Files_ReadWhole(hostPath, text, kMaxFileSize);
}
