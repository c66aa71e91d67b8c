#include "foundation/diagnostics.h"

#include <cstring>

bool Diag_NormalizeLineBreaks(char* text, size_t capacity) {
  size_t length = std::strlen(text);
  size_t grown = length;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '\r' && text[i + 1] == '\n')
      ++i;
    else if (text[i] == '\r' || text[i] == '\n')
      ++grown;
  }
  if (grown + 1 > capacity) return false;
  // Fill from the end, so that every character is read before its place is written.
  text[grown] = '\0';
  size_t out = grown;
  for (size_t i = length; i-- > 0;) {
    char c = text[i];
    if (c == '\n' || c == '\r') {
      if (c == '\n' && i > 0 && text[i - 1] == '\r') --i;  // a pair stays one line end
      text[--out] = '\n';
      text[--out] = '\r';
    } else {
      text[--out] = c;
    }
  }
  return true;
}
