/*
 * Builds a two-frame Smacker movie in memory, opens it through read and seek callbacks, and
 * decodes both frames into a larger target to check position, pixels and palette. Each picture
 * goes through decode, shown and next, in that order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/movie.h"
#include "tests/support/smacker_builder.h"

namespace {

// A source over bytes in memory, as the library reads a file.
struct Bytes {
  std::vector<uint8_t> data;
  size_t at = 0;
  // The source points to this object, so it must stay in place and alive until the movie is
  // closed.
  MovieSource Source() {
    return {this,
            [](void* user, uint8_t* buffer, int64_t count) -> int64_t {
              Bytes* b = static_cast<Bytes*>(user);
              // Near the end the read is cut to what is left, and at the end it returns 0.
              const size_t n = std::min(size_t(count), b->data.size() - b->at);
              std::memcpy(buffer, b->data.data() + b->at, n);
              b->at += n;
              return int64_t(n);
            },
            [](void* user, int64_t position) {
              Bytes* b = static_cast<Bytes*>(user);
              // Seeking exactly to the end is allowed; beyond it the position stays unchanged.
              if (position < 0 || size_t(position) > b->data.size()) return 0;
              b->at = size_t(position);
              return 1;
            },
            int64_t(data.size())};
  }
};

std::array<uint8_t, 768> Palette(uint8_t r, uint8_t g, uint8_t b) {
  std::array<uint8_t, 768> p{};
  for (int i = 0; i < 256; ++i) p[3 * i] = r, p[3 * i + 1] = g, p[3 * i + 2] = b;
  return p;
}

TEST(MovieLibTest, SmackerFramesDecodeWithTheirPalettes) {
  SmackerMovie m;
  m.width = 8, m.height = 8;
  // The file's palette has 6 bits a colour, widened on decoding: 63 becomes 255 and 16 becomes 65
  // (16 x 4 + 1).
  const auto first = Palette(63, 16, 0);
  m.frames.push_back(SmackerSolidFrame(8, 8, 5, &first));
  SmackerFrame second = SmackerSolidFrame(8, 8, 9);
  for (int y = 4; y < 8; ++y)
    for (int x = 4; x < 8; ++x) second.pixels[size_t(y) * 8 + size_t(x)] = 200;
  m.frames.push_back(second);
  Bytes b{BuildSmackerFile(m)};
  MovieRecord* movie = MovieLib_Open(b.Source());
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->width, 8);
  EXPECT_EQ(movie->height, 8);
  EXPECT_EQ(movie->frameCount, 2);
  std::vector<uint8_t> target(16 * 16, 0xEE);
  // At (2, 3) the 8 x 8 frame covers columns 2 to 9 and rows 3 to 10; the pixels just outside must
  // keep 0xEE.
  MovieLib_SetDecodeTarget(movie, target.data(), 16, 16, 16, 2, 3);
  ASSERT_EQ(MovieLib_DecodeFrame(movie), 1);
  EXPECT_EQ(movie->paletteChanged, 1);
  EXPECT_EQ(movie->palette[0], 255);
  EXPECT_EQ(movie->palette[1], 65);
  EXPECT_EQ(movie->palette[2], 0);
  EXPECT_EQ(target[3 * 16 + 2], 5);
  EXPECT_EQ(target[10 * 16 + 9], 5);
  EXPECT_EQ(target[2 * 16 + 2], 0xEE);
  EXPECT_EQ(target[3 * 16 + 10], 0xEE);
  MovieLib_FrameShown(movie);
  MovieLib_NextFrame(movie);
  EXPECT_EQ(movie->currentFrame, 1);
  ASSERT_EQ(MovieLib_DecodeFrame(movie), 1);
  // The second frame brings no palette.
  EXPECT_EQ(movie->paletteChanged, 0);
  EXPECT_EQ(target[3 * 16 + 2], 9);
  EXPECT_EQ(target[10 * 16 + 9], 200);
  MovieLib_Close(movie);
}

}  // namespace
