// Hostile packets for the receive side: the condenser's unpacking and the splitting of a frame
// into messages must stay inside their buffers and always advance.
#include <cstdint>
#include <vector>

#include "net/condenser.h"
#include "net/pacing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> frame;
  if (!NetCondenser_Unpack(data, uint32_t(size), &frame)) frame.assign(data, data + size);
  if (frame.size() > kCondenserUnpackSize) __builtin_trap();
  for (uint32_t at = 4; at < frame.size();) {
    const uint32_t n = NetPace_MessageLength(frame.data() + at, uint32_t(frame.size() - at));
    if (n == 0) break;
    if (n > frame.size() - at) __builtin_trap();
    at += n;
  }
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  std::vector<uint8_t> frame = {0xfe, 0xff, 0xff, 0xff, 0x06, 0x11, 1, 0, 1, 0x2c, 5, 0, 9, 9};
  for (int i = 0; i < 40; ++i) frame.push_back(uint8_t(0x06));
  for (int compressionOff : {0, 1}) {
    std::vector<uint8_t> packet;
    NetCondenser_Build(frame.data(), uint32_t(frame.size()), compressionOff, &packet);
    seeds->push_back(packet);
  }
  seeds->push_back(frame);
  return seeds->size();
}
