/*
 * Compares texts through one shared ASCII case folding and copies text into fixed-size fields.
 */
#include "foundation/textcase.h"

#include <algorithm>
#include <cstring>

namespace {
// Branch-free: the unsigned difference is below 26 only for 'A'..'Z'.
int Lower(char c) {
  unsigned u = (unsigned char)c;
  // 'A' is 65: the difference 0 passes, and setting bit 32 gives 97, 'a'. For '@' the difference
  // wraps to a huge number and the byte is unchanged.
  return int(u | unsigned(u - 'A' < 26u) << 5);
}
}  // namespace

int Text_CompareNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = Lower(*a), cb = Lower(*b);
    if (ca != cb || ca == 0) return ca - cb;
  }
}

bool Text_EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

int Text_CompareNoCase(std::string_view a, std::string_view b) {
  for (size_t i = 0;; ++i) {
    // A text that is the beginning of the other sorts first: "ab" against "ABC" gives -1.
    if (i == a.size() || i == b.size()) return i == a.size() ? (i == b.size() ? 0 : -1) : 1;
    int ca = Lower(a[i]), cb = Lower(b[i]);
    if (ca != cb) return ca - cb;
  }
}

// A field of 4 bytes given "hello" receives "hel" and the terminator; a size of 0 writes nothing.
void Text_CopyCut(char* field, size_t size, std::string_view text) {
  if (size == 0) return;
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}
