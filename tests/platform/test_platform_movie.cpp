#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/movie.h"
#include "tests/support/avi_builder.h"
#include "tests/support/smacker_builder.h"

namespace {

std::array<uint8_t, 768> Palette(uint8_t r, uint8_t g, uint8_t b) {
  std::array<uint8_t, 768> p{};
  for (int i = 0; i < 256; ++i) p[3 * i] = r, p[3 * i + 1] = g, p[3 * i + 2] = b;
  return p;
}

TEST(MovieLibTest, SmackerFramesDecodeWithTheirPalettes) {
  SmackerMovie m;
  m.width = 8, m.height = 8;
  const auto first = Palette(63, 16, 0);
  m.frames.push_back(SmackerSolidFrame(8, 8, 5, &first));
  SmackerFrame second = SmackerSolidFrame(8, 8, 9);
  for (int y = 4; y < 8; ++y)
    for (int x = 4; x < 8; ++x) second.pixels[size_t(y) * 8 + size_t(x)] = 200;
  m.frames.push_back(second);
  MovieBytes b{BuildSmackerFile(m)};
  MovieRecord* movie = MovieLib_Open(b.Source());
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->width, 8);
  EXPECT_EQ(movie->height, 8);
  EXPECT_EQ(movie->frameCount, 2);
  std::vector<uint8_t> target(16 * 16, 0xEE);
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
  EXPECT_EQ(movie->paletteChanged, 0);
  EXPECT_EQ(target[3 * 16 + 2], 9);
  EXPECT_EQ(target[10 * 16 + 9], 200);
  MovieLib_Close(movie);
}

SmackerMovie TwoFrames() {
  SmackerMovie m;
  m.width = 16, m.height = 8;
  const auto palette = Palette(1, 2, 3);
  m.frames.push_back(SmackerSolidFrame(16, 8, 1, &palette));
  m.frames.push_back(SmackerSolidFrame(16, 8, 2));
  return m;
}

// Damaged files are refused when they open, or their frames fail to decode; nothing is read or
// written outside the buffers.
TEST(MovieLibTest, DamagedFilesAreRefusedOrStopDecoding) {
  const std::vector<uint8_t> good = BuildSmackerFile(TwoFrames());
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {{"empty", {}},
                             {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
                             {"magic", good},
                             {"text", std::vector<uint8_t>(300, 'x')},
                             {"frames cut", std::vector<uint8_t>(good.begin(), good.end() - 10)},
                             {"huge", good},
                             {"trees", good},
                             {"tables past the end", good}};
  cases[2].bytes[3] = '9';
  cases[5].bytes[4] = 0, cases[5].bytes[5] = 0, cases[5].bytes[6] = 1;  // 65,536 wide
  cases[7].bytes[12] = cases[7].bytes[13] = cases[7].bytes[14] = 0xFF;    // 16,777,215 frames
  for (size_t i = 104 + 2 * 4 + 2; i < 104 + 2 * 4 + 2 + 8 && i < cases[6].bytes.size(); ++i) cases[6].bytes[i] = 0xFF;
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    MovieBytes b{c.bytes};
    MovieRecord* movie = MovieLib_Open(b.Source());
    if (!movie) continue;
    EXPECT_GE(movie->frameCount, 1);
    EXPECT_LE(movie->width, 4096);
    std::vector<uint8_t> target(16 * 8);
    MovieLib_SetDecodeTarget(movie, target.data(), 16, 16, 8, 0, 0);
    for (int f = 0; f < movie->frameCount; ++f) {
      MovieLib_DecodeFrame(movie);
      MovieLib_NextFrame(movie);
    }
    MovieLib_Close(movie);
  }
  for (int i : {0, 1, 2, 3, 5, 7}) {
    MovieBytes b{cases[size_t(i)].bytes};
    EXPECT_EQ(MovieLib_Open(b.Source()), nullptr) << cases[size_t(i)].what;
  }
}

TEST(MovieLibTest, AFrameBiggerThanTheTargetIsCutAtItsEdges) {
  MovieBytes b{BuildSmackerFile(TwoFrames())};
  MovieRecord* movie = MovieLib_Open(b.Source());
  ASSERT_NE(movie, nullptr);
  std::vector<uint8_t> target(10 * 6, 0xEE);
  // 16 x 8 at (-4, -2) into 10 x 6: columns 4..13 and rows 2..7 of the frame land, all of it.
  MovieLib_SetDecodeTarget(movie, target.data(), 10, 10, 6, -4, -2);
  ASSERT_EQ(MovieLib_DecodeFrame(movie), 1);
  EXPECT_EQ(std::count(target.begin(), target.end(), 1), 60);
  // At (6, 4): only 4 x 2 pixels of it.
  std::fill(target.begin(), target.end(), 0xEE);
  MovieLib_SetDecodeTarget(movie, target.data(), 10, 10, 6, 6, 4);
  MovieLib_NextFrame(movie);
  ASSERT_EQ(MovieLib_DecodeFrame(movie), 1);
  EXPECT_EQ(std::count(target.begin(), target.end(), 2), 8);
  EXPECT_EQ(target[4 * 10 + 6], 2);
  EXPECT_EQ(target[5 * 10 + 9], 2);
  EXPECT_EQ(target[3 * 10 + 9], 0xEE);
  MovieLib_Close(movie);
}

TEST(MovieLibTest, TheFirstFrameIsDueAtOnceAndTheNextAFrameTimeLater) {
  SmackerMovie m = TwoFrames();
  m.millisecondsPerFrame = 10000;
  MovieBytes b{BuildSmackerFile(m)};
  MovieRecord* movie = MovieLib_Open(b.Source());
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(MovieLib_Wait(movie), 0);
  MovieLib_FrameShown(movie);
  EXPECT_EQ(MovieLib_Wait(movie), 1);  // ten seconds to the next
  MovieLib_NextFrame(movie);
  MovieLib_NextFrame(movie);  // past the last frame it stays on the last
  EXPECT_EQ(movie->currentFrame, 1);
  MovieLib_Close(movie);
}

// A movie that is not palettised: each colour goes to the fixed palette of 3 bits of red, 3 of
// green and 2 of blue; pure red is index 7 x 32 = 224, pure green 7 x 4 = 28, pure blue 3.
TEST(MovieLibTest, AColourMovieIsReducedToTheFixedPalette) {
  AviFrame f;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) f.pixels.push_back(y == 0 ? 0x00FF00 : x < 4 ? 0xFF0000 : 0x0000FF);
  MovieBytes b{BuildAviFile(8, 4, 40, {f, f})};
  MovieRecord* movie = MovieLib_Open(b.Source());
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->width, 8);
  EXPECT_EQ(movie->height, 4);
  EXPECT_EQ(movie->frameCount, 2);
  std::vector<uint8_t> target(8 * 4, 0xEE);
  MovieLib_SetDecodeTarget(movie, target.data(), 8, 8, 4, 0, 0);
  ASSERT_EQ(MovieLib_DecodeFrame(movie), 1);
  EXPECT_EQ(target[0], 28);
  EXPECT_EQ(target[7], 28);
  EXPECT_EQ(target[8], 224);
  EXPECT_EQ(target[3 * 8 + 3], 224);
  EXPECT_EQ(target[3 * 8 + 4], 3);
  EXPECT_EQ(movie->paletteChanged, 1);
  auto rgb = [movie](int i) {
    return std::array<int, 3>{movie->palette[3 * i], movie->palette[3 * i + 1], movie->palette[3 * i + 2]};
  };
  EXPECT_EQ(rgb(224), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(rgb(28), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(rgb(3), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(rgb(0x49), (std::array<int, 3>{72, 72, 85}));  // 2 of 7, 2 of 7, 1 of 3, truncated
  MovieLib_NextFrame(movie);
  ASSERT_EQ(MovieLib_DecodeFrame(movie), 1);
  EXPECT_EQ(movie->paletteChanged, 0);  // the same fixed palette
  MovieLib_Close(movie);
}

}  // namespace
