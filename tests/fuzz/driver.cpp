// A small stand-alone driver for the fuzz targets: it feeds each target a bounded number of
// inputs made by mutating the target's seeds (or random bytes) with a fixed-seed generator,
// so a run is repeatable. Built with clang's -fsanitize=fuzzer the targets use libFuzzer instead.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Targets may offer seed inputs (valid files) to mutate; the default offers none.
extern "C" __attribute__((weak)) size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  (void)seeds;
  return 0;
}

int main(int argc, char** argv) {
  long runs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
  std::vector<std::vector<uint8_t>> seeds;
  KelvaneFuzzSeeds(&seeds);
  seeds.push_back({});
  std::mt19937 rng(12345);
  for (long i = 0; i < runs; ++i) {
    std::vector<uint8_t> input = seeds[rng() % seeds.size()];
    int edits = 1 + rng() % 8;
    for (int e = 0; e < edits; ++e) {
      switch (rng() % 4) {
        case 0:  // flip a byte
          if (!input.empty()) input[rng() % input.size()] ^= uint8_t(1 + rng() % 255);
          break;
        case 1:  // insert random bytes
          for (int k = rng() % 16; k > 0; --k) input.insert(input.begin() + (input.empty() ? 0 : rng() % input.size()), uint8_t(rng()));
          break;
        case 2:  // truncate
          if (!input.empty()) input.resize(rng() % input.size());
          break;
        default:  // overwrite a 32-bit word with an extreme value
          if (input.size() >= 4) {
            static const uint32_t extremes[] = {0, 1, 0x7fffffff, 0x80000000, 0xffffffff, 0xffff, 0x10000};
            uint32_t v = extremes[rng() % 7];
            size_t at = rng() % (input.size() - 3);
            for (int b = 0; b < 4; ++b) input[at + b] = uint8_t(v >> (8 * b));
          }
      }
    }
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  std::printf("%ld inputs run\n", runs);
  return 0;
}
