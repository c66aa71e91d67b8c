// The movie library on hostile bytes: a movie is refused when it opens, or each of its frames
// decodes (or fails to) into a small buffer without reading or writing outside anything.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/movie.h"
#include "tests/support/smacker_builder.h"

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  SmackerMovie m;
  m.width = 8, m.height = 4;
  std::array<uint8_t, 768> palette{};
  palette[3] = 63;
  m.frames.push_back(SmackerSolidFrame(8, 4, 1, &palette));
  SmackerFrame second = SmackerSolidFrame(8, 4, 7);
  second.pixels[4] = 3;
  m.frames.push_back(second);
  seeds->push_back(BuildSmackerFile(m));
  return seeds->size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MovieBytes bytes{std::vector<uint8_t>(data, data + size)};
  MovieRecord* movie = MovieLib_Open(bytes.Source());
  if (!movie) return 0;
  std::vector<uint8_t> target(32 * 16);
  MovieLib_SetDecodeTarget(movie, target.data(), 32, 32, 16, 4, -2);
  for (int f = 0; f < movie->frameCount && f < 64; ++f) {
    if (!MovieLib_DecodeFrame(movie)) break;
    MovieLib_NextFrame(movie);
  }
  MovieLib_Close(movie);
  return 0;
}
