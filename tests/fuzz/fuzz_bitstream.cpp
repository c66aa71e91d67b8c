// Bit stream under arbitrary input: the bytes are read back with widths taken from the input
// itself (as a hostile message would drive its own reads), and the input also scripts a sequence
// of writes that must read back unchanged.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/bitstream.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}

void ReadHostile(const uint8_t* data, size_t size) {
  BitStream r(data, size);
  size_t bits = 0;
  for (size_t k = 0;; ++k) {
    int n = size ? 1 + data[k % size] % 32 : 1;
    uint32_t v = (k % 3 == 0) ? uint32_t(r.ReadSignedBits(n)) : r.ReadBits(n);
    if (r.Overrun()) {
      Check(v == 0);
      Check(bits + size_t(n) > size * 8);
      Check(r.ReadBits(1) == 0);
      return;
    }
    bits += size_t(n);
    Check(bits <= size * 8);
  }
}

uint32_t Word(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void RoundTrip(const uint8_t* data, size_t size) {
  BitStream w;
  std::vector<std::pair<int, uint32_t>> written;
  for (size_t k = 0; k + 5 <= size; k += 5) {
    int n = data[k] % 33;
    uint32_t v = Word(data + k + 1);
    w.WriteBits(v, n);
    if (n > 0) written.emplace_back(n, n == 32 ? v : v & ((1u << n) - 1));
  }
  std::vector<uint8_t> bytes(w.ByteLength());
  w.CopyBytes(bytes.data());
  BitStream r(bytes.data(), bytes.size());
  for (auto [n, v] : written) Check(r.ReadBits(n) == v);
  Check(!r.Overrun());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadHostile(data, size);
  RoundTrip(data, size);
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  seeds->push_back({0x2C, 0x0B, 0x00, 0x78, 0x56, 0x34, 0x12, 0xD9, 0x02});
  seeds->push_back({8, 0x2C, 0, 0, 0, 16, 0x0B, 0, 0, 0, 32, 0x78, 0x56, 0x34, 0x12, 1, 1, 0, 0, 0, 31, 0xFF, 0xFF, 0xFF, 0x7F});
  return seeds->size();
}
