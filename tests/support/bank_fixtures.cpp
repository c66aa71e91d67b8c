/*
 * Builds account bank data for tests in two ways: byte by byte through a chained writer, and
 * through the bank's own calls for a filled sample. The writer appends to one buffer and returns
 * itself, so a file reads as one expression; a word already written can be overwritten afterwards.
 */
#include "tests/support/bank_fixtures.h"

#include <cstring>
#include <string>

BankByteWriter& BankByteWriter::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(v >> (8 * i)));
  return *this;
}

BankByteWriter& BankByteWriter::F64(double v) {
  // Copies the bit pattern rather than converting the value; the low word goes first, which makes
  // all 8 bytes little-endian.
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return U32(uint32_t(bits)).U32(uint32_t(bits >> 32));
}

BankByteWriter& BankByteWriter::Text(std::string_view s) {
  bytes_.insert(bytes_.end(), s.begin(), s.end());
  return *this;
}

BankByteWriter& BankByteWriter::CString(std::string_view s) {
  Text(s);
  bytes_.push_back(0);
  return *this;
}

BankByteWriter& BankByteWriter::Bytes(std::initializer_list<uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes);
  return *this;
}

BankByteWriter& BankByteWriter::Zeros(size_t count) {
  bytes_.insert(bytes_.end(), count, 0);
  return *this;
}

// The buffer does not grow, so offset + 3 must lie inside it.
void BankPatchU32(std::vector<uint8_t>* bytes, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*bytes)[offset + size_t(i)] = uint8_t(v >> (8 * i));
}

// Accounts and boxes are selected first and then written to, so the order of the calls decides
// where each entry lands.
void BankFillSample(OrbaBank* bank) {
  bank->NewBank();
  bank->SelectAccount("Summary");
  bank->SetInt("Mission", 12);
  bank->SetDouble("GameTime", 1234.5);
  bank->SetString("Map", "Two Rivers");
  bank->FindItem("Never Set", 1);
  bank->SelectBoxByName("Minimap");
  const uint8_t picture[] = {1, 2, 3, 4, 5, 6, 7, 8};
  bank->WriteBox(picture, sizeof picture);
  bank->SelectBoxByKey(0x8000002A);
  bank->WriteBox("key", 3);
  // Selected but not written to, so that the box stays empty.
  bank->SelectBoxByName("Empty");

  bank->SelectAccount("Units");
  bank->SetInt("Count", 250);
  for (int i = 0; i < 40; ++i) bank->SetInt(("Unit Health " + std::to_string(i)).c_str(), 100 + i);
  bank->SelectBoxByName("States");
  // 200 pieces of 18 characters, without their NUL, make a body of 3600 bytes.
  for (int i = 0; i < 200; ++i) bank->WriteBox("unit state record ", 18);
}
