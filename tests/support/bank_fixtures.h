// Account bank fixtures: a little-endian byte writer for hand-made (golden or damaged) bank
// files, and a sample bank holding every kind of entry.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/bank.h"

class BankByteWriter {
 public:
  BankByteWriter& U32(uint32_t v);
  BankByteWriter& F64(double v);
  BankByteWriter& Text(std::string_view s);     // the characters, no NUL
  BankByteWriter& CString(std::string_view s);  // the characters and a NUL
  BankByteWriter& Bytes(std::initializer_list<uint8_t> bytes);
  BankByteWriter& Zeros(size_t count);
  size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t>& Data() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Overwrites the 32-bit little-endian word at offset.
void BankPatchU32(std::vector<uint8_t>* bytes, size_t offset, uint32_t v);

// A bank of two accounts: "Summary" with an integer, a double, a string, an unset item, a
// named box, a keyed box and an empty box; "Units" with a large repetitive named box (so
// that its body packs well), a count and 40 integers "Unit Health 0".. (so that the string
// table packs too).
void BankFillSample(OrbaBank* bank);
