// Names (files, keys, blocks, accounts, languages) compare without letter case. The
// comparison folds ASCII letters to lower case and is the same in every locale.
#pragma once
#include <string_view>

// Negative, zero or positive like strcmp, on the lower-cased characters as unsigned bytes.
int Text_CompareNoCase(const char* a, const char* b);
int Text_CompareNoCase(std::string_view a, std::string_view b);
// Whether the two texts are equal but for the letter case of ASCII letters.
bool Text_EqualsNoCase(std::string_view a, std::string_view b);
// Copies as much of the text as a field of size bytes holds and ends it there.
void Text_CopyCut(char* field, size_t size, std::string_view text);
