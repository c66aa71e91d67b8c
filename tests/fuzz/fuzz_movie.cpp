// The movie library on hostile bytes: a movie is refused when it opens, or each of its frames
// decodes (or fails to) into a small buffer, and its sound into the mixer, without reading or
// writing outside anything.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/movie.h"
#include "platform/sound.h"
#include "tests/support/avi_builder.h"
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
  // With a track of 16-bit stereo sound, a piece in each frame.
  m.sound = {11025, true, true};
  m.frames[0].sound.assign(64, 0x12);
  m.frames[1].sound.assign(32, 0xF0);
  seeds->push_back(BuildSmackerFile(m));
  // An AVI movie with 8-bit mono sound.
  AviFrame f;
  f.pixels.assign(8 * 4, 0x00FF00);
  f.sound.assign(40, 0xC0);
  seeds->push_back(BuildAviFile(8, 4, 40, {f, f}, {8000, 1, 8}));
  return seeds->size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MovieBytes bytes{std::vector<uint8_t>(data, data + size)};
  MovieRecord* movie = MovieLib_Open(bytes.Source());
  if (!movie) return 0;
  std::vector<uint8_t> target(32 * 16);
  MovieLib_SetDecodeTarget(movie, target.data(), 32, 32, 16, 4, -2);
  MovieLib_SoundOnOff(movie, 1);
  std::vector<int16_t> sound(2 * 256);
  for (int f = 0; f < movie->frameCount && f < 64; ++f) {
    if (!MovieLib_DecodeFrame(movie)) break;
    SoundMixer_Render(sound.data(), 256);
    MovieLib_NextFrame(movie);
  }
  MovieLib_Close(movie);
  return 0;
}
