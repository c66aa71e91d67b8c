// Integer values of INI text: "[section]" lines, then "key=value" lines. Section and key
// names compare case-insensitively; the first section and the first key of a name count.
#pragma once
#include <string>
#include <string_view>

// A decimal integer at the start of text, after an optional sign; reading stops at the first
// other character; no digits, or a number too large for an int, give 0. Locale-independent.
int IniFile_ParseInt(std::string_view text);
// The key's value (blanks around it ignored) read with IniFile_ParseInt, or def when the
// section or the key is missing.
int IniFile_GetInt(std::string_view text, std::string_view section, std::string_view key, int def);
// Reads a whole file of at most 1 MB; false when it cannot be read.
bool IniFile_Load(const std::string& hostPath, std::string* text);
