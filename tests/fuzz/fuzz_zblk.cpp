// Feeds damaged ZBLK blocks and raw LZ77 streams to the decoders: whatever the input, they
// must stay inside their buffers.
#include <cstdint>
#include <vector>

#include "foundation/zblk.h"
#include "tests/support/archive_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> out(65536);
  Zblk_Decompress(out.data(), uint32_t(out.size()), data, uint32_t(size));
  Zblk_GetUnpackedSize(data, uint32_t(size));
  // The raw stream as the network condenser hands it over, into a roomy and a tight buffer.
  Zblk_DecompressLz77(out.data(), uint32_t(out.size()), data, uint32_t(size));
  Zblk_DecompressLz77(out.data(), 37, data, uint32_t(size));
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  const FixtureBytes samples[] = {Fixture_SampleText(3000, 1), Fixture_SampleRepetitive(2000),
                                  Fixture_SampleImage(4000), Fixture_Random(300, 2)};
  for (const auto& s : samples) {
    for (int type : {1, 2}) {
      for (int scramble : {0, 1}) {
        std::vector<uint8_t> block(Zblk_MaxPackedSize(s.size(), type));
        uint32_t n = uint32_t(block.size());
        if (Zblk_Compress(block.data(), &n, s.data(), uint32_t(s.size()), type, scramble) != ZBLKERR_OK) continue;
        block.resize(n);
        seeds->push_back(block);
        if (type == 1 && !scramble) seeds->push_back(std::vector<uint8_t>(block.begin() + kZblkHeaderSize, block.end()));
      }
    }
  }
  return seeds->size();
}
