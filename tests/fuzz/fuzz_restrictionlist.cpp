// Any bytes as a restriction list file: the reader takes no more pairs than the count and the
// bytes allow, and only limits that a slider gives.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/restrictions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<RestrictionPair> pairs;
  const int read = NetGui_ParseRestrictionList(data, size, &pairs);
  if (size < 4 ? read != 0 : read != 1) std::abort();
  if (size >= 4 && pairs.size() > (size - 4) / 8) std::abort();
  for (const RestrictionPair& p : pairs)
    if (p.limit < -1 || p.limit > kSliderNoLimit) std::abort();
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  seeds->push_back({2, 0, 0, 0, 0xF0, 0, 0, 0, 44, 0, 0, 0, 0x30, 0, 0, 0, 0xff, 0xff, 0xff, 0xff});
  seeds->push_back({0xff, 0xff, 0xff, 0x7f, 1, 2, 3, 4, 101, 0, 0, 0});
  return seeds->size();
}
