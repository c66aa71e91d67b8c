// The sound file reader on hostile bytes: a file is refused or described, and a description
// always lies inside the file and names a playable format.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/soundfile.h"
#include "tests/support/sound_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SoundFileInfo info;
  if (!SoundFile_DescribeMemory(data, size, &info)) return 0;
  const int frame = info.channels * info.bits / 8;
  if (info.dataOffset < 0 || info.dataSize == 0 || uint64_t(info.dataOffset) + info.dataSize > size ||
      frame <= 0 || info.dataSize % uint32_t(frame) != 0 || info.rate < 100 || info.rate > 192000)
    std::abort();
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  seeds->push_back(BuildPcmWave(2, 22050, 16, {1, 2, 3, 4, 5, 6, 7, 8}));
  seeds->push_back(BuildWave({{"data", {1, 2, 3}}, {"odd", {7}}, {"fmt ", WaveFmt(1, 11025, 8)}}));
  seeds->push_back(BuildDigi(11000, {0x80, 0x81, 0x82}));
  seeds->push_back({0x80, 0x80, 0x80});
  return seeds->size();
}
