// The radar picture reader on hostile map files: every input gives no picture or a picture
// whose pixels all lie inside the file, with nothing read or written outside.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/memory.h"
#include "graphics/anm.h"
#include "platform/files.h"
#include "tests/support/archive_builder.h"
#include "tests/support/tempdir.h"
#include "world/gamedata.h"

namespace {
TempDir& Folder() {
  static TempDir dir;
  static bool rooted = (Files_SetContentRoot(dir.Path()), Fixture_SetUserDir(dir.File("user")), true);
  (void)rooted;
  return dir;
}

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int b = 0; b < 4; ++b) out->push_back(uint8_t(v >> (8 * b)));
}

// A header of sixteen words with the minimap block at offset 64.
std::vector<uint8_t> Map(uint32_t version, int offsetWord, int flagWord) {
  std::vector<uint32_t> words(16, 0);
  words[0] = version, words[1] = 8, words[2] = 6, words[offsetWord] = 64, words[flagWord] = 1;
  std::vector<uint8_t> out;
  for (uint32_t w : words) Put32(&out, w);
  Put32(&out, 4);
  Put32(&out, 3);
  for (int i = 0; i < 12; ++i) out.push_back(uint8_t(i));
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Folder().File("m.TRN");
  if (!Fixture_WriteHostFile(path, FixtureBytes(data, data + size))) std::abort();
  int32_t width = 0, height = 0;
  AnmFrame* frame = GameData_LoadRadarPicture("m.TRN", &width, &height);
  if (frame) {
    // the two size words and the pixels lie inside the file
    if (uint64_t(frame->width) * frame->height + 8 > size) std::abort();
    static uint8_t sum = 0;
    for (size_t i = 0, n = size_t(frame->width) * frame->height; i < n; ++i) sum ^= frame->pixels[i];
    Mem_Free(frame);
  }
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  seeds->push_back(Map(0x2000, 10, 11));
  seeds->push_back(Map(0x1020, 14, 15));
  return seeds->size();
}
