#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/movie.h"
#include "platform/sound.h"
#include "platform/threads.h"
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

TEST(MovieLibTest, AOneBitAviStoredBottomRowFirstComesOutTopRowFirst) {
  AviFrame f;
  f.pixels.assign(8 * 4, 0);
  f.pixels[3 * 8] = 0x000005;  // the first byte stored, 00000101: pixels 5 and 7 of the bottom row
  std::vector<uint8_t> bytes = BuildAviFile(8, 4, 40, {f});
  // The same frame read as 1 bit a pixel: the bit count follows the header's size, width,
  // height and planes.
  auto strf = std::search(bytes.begin(), bytes.end(), std::begin("strf"), std::end("strf") - 1);
  ASSERT_NE(strf, bytes.end());
  strf[8 + 14] = 1;
  MovieBytes b{bytes};
  MovieRecord* movie = MovieLib_Open(b.Source());
  ASSERT_NE(movie, nullptr);
  std::vector<uint8_t> target(8 * 4, 0xEE);
  MovieLib_SetDecodeTarget(movie, target.data(), 8, 8, 4, 0, 0);
  ASSERT_EQ(MovieLib_DecodeFrame(movie), 1);
  std::vector<uint8_t> expected(8 * 4, 0);
  expected[3 * 8 + 5] = expected[3 * 8 + 7] = 1;
  EXPECT_EQ(target, expected);
  MovieLib_Close(movie);
}

// An 8 x 8 movie of frames `ms` long with a sound track: frame k carries `samples` frames of
// sound whose bytes are all values[k] (8-bit mono unless the sound says otherwise).
SmackerMovie SoundMovie(int32_t ms, SmackerSound sound, size_t samples, const std::vector<uint8_t>& values) {
  SmackerMovie m;
  m.width = 8, m.height = 8;
  m.millisecondsPerFrame = ms;
  m.sound = sound;
  const size_t bytes = samples * (sound.sixteenBit ? 2 : 1) * (sound.stereo ? 2 : 1);
  const auto palette = Palette(9, 9, 9);
  for (size_t k = 0; k < values.size(); ++k) {
    SmackerFrame f = SmackerSolidFrame(8, 8, uint8_t(k + 1), k == 0 ? &palette : nullptr);
    f.sound.assign(bytes, values[k]);
    m.frames.push_back(f);
  }
  return m;
}

std::vector<int16_t> Render(int frames, int channels) {
  std::vector<int16_t> out(size_t(frames * channels), 12345);
  SoundMixer_Render(out.data(), frames);
  return out;
}

// The mixer at 8000 Hz mono, rendered by hand: the tests move the sound's time themselves.
class MovieSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SoundMixer_SetOutput({8000, 16, 1}));
    SoundMixer_SetVolume(0xFFFFFFFF);
  }
  void TearDown() override { MovieLib_Close(movie_); }
  MovieRecord* Open(const SmackerMovie& m) {
    bytes_ = MovieBytes{BuildSmackerFile(m)};
    movie_ = MovieLib_Open(bytes_.Source());
    if (movie_) MovieLib_SetDecodeTarget(movie_, target_.data(), 8, 8, 8, 0, 0);
    return movie_;
  }
  // Shows the current frame and moves to the next, as the player does.
  void Show() {
    ASSERT_EQ(MovieLib_DecodeFrame(movie_), 1);
    MovieLib_FrameShown(movie_);
    MovieLib_NextFrame(movie_);
  }
  static bool All(const std::vector<int16_t>& v, int16_t value) {
    return std::all_of(v.begin(), v.end(), [value](int16_t x) { return x == value; });
  }

  MovieBytes bytes_;
  MovieRecord* movie_ = nullptr;
  std::vector<uint8_t> target_ = std::vector<uint8_t>(64);
};

// Frames of a second, each with a second of sound at the mixer's rate: 8-bit 0xC0, 0x40 and 0xA0
// are 16384, -16384 and 8192. The sound is read ahead by half a second, which the first piece
// already holds; frame n waits until the sound has played n x 8000 frames, whatever the clock.
TEST_F(MovieSoundTest, TheSoundPlaysInStepWithThePictures) {
  ASSERT_NE(Open(SoundMovie(1000, {8000, false, false}, 8000, {0xC0, 0x40, 0xA0})), nullptr);
  ASSERT_EQ(MovieLib_SoundOnOff(movie_, 1), 1);
  EXPECT_EQ(MovieLib_SoundFed(movie_), 0u);
  EXPECT_EQ(MovieLib_Wait(movie_), 0);
  Show();
  EXPECT_EQ(target_[0], 1);
  EXPECT_EQ(MovieLib_SoundFed(movie_), 8000u);
  EXPECT_TRUE(All(Render(7999, 1), 16384));
  EXPECT_EQ(MovieLib_Wait(movie_), 1);
  EXPECT_EQ(Render(1, 1), (std::vector<int16_t>{16384}));
  EXPECT_EQ(MovieLib_Wait(movie_), 0);
  Show();
  EXPECT_EQ(target_[0], 2);
  EXPECT_TRUE(All(Render(7999, 1), -16384));
  EXPECT_EQ(MovieLib_Wait(movie_), 1);
  Render(1, 1);
  EXPECT_EQ(MovieLib_Wait(movie_), 0);
  Show();
  EXPECT_EQ(target_[0], 3);
  EXPECT_EQ(MovieLib_SoundFed(movie_), 24000u);
  const std::vector<int16_t> last = Render(8002, 1);
  EXPECT_TRUE(All(std::vector<int16_t>(last.begin(), last.begin() + 8000), 8192));
  EXPECT_EQ(last[8000], 0);
  EXPECT_EQ(last[8001], 0);
  EXPECT_EQ(MovieLib_SoundPlayed(movie_), 24000u);
}

// Sound switched off in the middle, or the movie closed, is silent from the next frame the
// mixer renders, though seconds of it were queued.
TEST_F(MovieSoundTest, SwitchingTheSoundOffOrClosingStopsItAtOnce) {
  const SmackerMovie m = SoundMovie(1000, {8000, false, false}, 8000, {0xC0, 0xC0});
  for (bool close : {false, true}) {
    SCOPED_TRACE(close ? "closed" : "switched off");
    ASSERT_NE(Open(m), nullptr);
    ASSERT_EQ(MovieLib_SoundOnOff(movie_, 1), 1);
    Show();
    EXPECT_TRUE(All(Render(10, 1), 16384));
    if (close) {
      MovieLib_Close(movie_);
      movie_ = nullptr;
    } else {
      EXPECT_EQ(MovieLib_SoundOnOff(movie_, 0), 0);
      EXPECT_EQ(MovieLib_SoundPlayed(movie_), 0u);
      Show();  // the pictures play on
      EXPECT_EQ(target_[0], 2);
      MovieLib_Close(movie_);
      movie_ = nullptr;
    }
    EXPECT_TRUE(All(Render(100, 1), 0));
  }
}

// 16-bit stereo sound keeps its values in a stereo output, and is the mean of its sides in a
// mono one: 1000 and -3000 give -1000.
TEST_F(MovieSoundTest, SixteenBitStereoSoundKeepsItsValues) {
  SmackerMovie m = SoundMovie(100, {8000, true, true}, 800, {0});
  for (size_t i = 0; i < m.frames[0].sound.size(); i += 4) {
    const uint8_t frame[4] = {0xE8, 0x03, 0x48, 0xF4};  // 1000, -3000
    std::copy(frame, frame + 4, m.frames[0].sound.begin() + ptrdiff_t(i));
  }
  for (int channels : {2, 1}) {
    SCOPED_TRACE(channels);
    ASSERT_TRUE(SoundMixer_SetOutput({8000, 16, channels}));
    ASSERT_NE(Open(m), nullptr);
    ASSERT_EQ(MovieLib_SoundOnOff(movie_, 1), 1);
    Show();
    EXPECT_EQ(MovieLib_SoundFed(movie_), 800u);
    const std::vector<int16_t> out = Render(3, channels);
    EXPECT_EQ(out, channels == 2 ? (std::vector<int16_t>{1000, -3000, 1000, -3000, 1000, -3000})
                                 : (std::vector<int16_t>{-1000, -1000, -1000}));
    MovieLib_Close(movie_);
    movie_ = nullptr;
  }
}

// Sound at twice the mixer's rate comes out at half as many frames (the resampler's filter may
// round a frame either way at the ends); a steady value stays that value.
TEST_F(MovieSoundTest, SoundAtAnotherRateIsResampledToTheMixers) {
  ASSERT_NE(Open(SoundMovie(100, {16000, false, false}, 1600, {0xC0, 0xC0})), nullptr);
  ASSERT_EQ(MovieLib_SoundOnOff(movie_, 1), 1);
  Show();  // reads ahead to the end: both pieces, 3200 frames at 16000 Hz
  EXPECT_NEAR(double(MovieLib_SoundFed(movie_)), 1600.0, 2.0);
  const std::vector<int16_t> out = Render(1600, 1);
  for (size_t i = 100; i < 1500; i += 50) EXPECT_NEAR(out[i], 16384, 64) << i;
}

// An AVI movie's 16-bit stereo sound at 22050 Hz in a stereo mixer at 11025: half as many frames
// (give or take the resampler's ends), each side keeping its steady value, 1000 and -3000.
TEST_F(MovieSoundTest, AnAviMoviesSoundPlaysToo) {
  ASSERT_TRUE(SoundMixer_SetOutput({11025, 16, 2}));
  AviFrame f;
  f.pixels.assign(8 * 4, 0xFF0000);
  for (int i = 0; i < 2205; ++i) f.sound.insert(f.sound.end(), {0xE8, 0x03, 0x48, 0xF4});
  bytes_ = MovieBytes{BuildAviFile(8, 4, 100, {f, f}, {22050, 2, 16})};
  movie_ = MovieLib_Open(bytes_.Source());
  ASSERT_NE(movie_, nullptr);
  EXPECT_EQ(movie_->frameCount, 2);
  MovieLib_SetDecodeTarget(movie_, target_.data(), 8, 8, 8, 0, 0);
  ASSERT_EQ(MovieLib_SoundOnOff(movie_, 1), 1);
  Show();
  EXPECT_EQ(target_[0], 224);  // red in the fixed palette
  EXPECT_NEAR(double(MovieLib_SoundFed(movie_)), 2205.0, 2.0);
  const std::vector<int16_t> out = Render(2205, 2);
  for (size_t i = 200; i < 2000; i += 100) {
    EXPECT_NEAR(out[2 * i], 1000, 16) << i;
    EXPECT_NEAR(out[2 * i + 1], -3000, 16) << i;
  }
}

// A movie without a sound track, or with one at a rate our mixer does not play, shows its
// pictures without sound and keeps the clock's pace.
TEST_F(MovieSoundTest, AMovieWithoutPlayableSoundIsSilent) {
  const std::vector<std::pair<const char*, SmackerSound>> cases = {
      {"no track", {0, false, false}}, {"50 Hz", {50, false, false}}, {"16 MHz", {0xFFFFFF, false, false}}};
  for (const auto& [what, sound] : cases) {
    SCOPED_TRACE(what);
    ASSERT_NE(Open(SoundMovie(10000, sound, 8, {0xC0, 0xC0})), nullptr);
    EXPECT_EQ(MovieLib_SoundOnOff(movie_, 1), 0);
    Show();
    EXPECT_EQ(MovieLib_Wait(movie_), 1);  // ten seconds to the next
    Show();
    EXPECT_EQ(target_[0], 2);
    EXPECT_EQ(MovieLib_SoundFed(movie_), 0u);
    EXPECT_TRUE(All(Render(8, 1), 0));
    MovieLib_Close(movie_);
    movie_ = nullptr;
  }
}

// Sound that nobody plays (a mixer that stopped) holds the pictures for a quarter of a second at
// most, then the clock sets their pace again.
TEST_F(MovieSoundTest, SoundThatStandsStillLeavesThePaceToTheClock) {
  ASSERT_NE(Open(SoundMovie(100, {8000, false, false}, 800, {0xC0, 0xC0})), nullptr);
  ASSERT_EQ(MovieLib_SoundOnOff(movie_, 1), 1);
  Show();
  Sys_Sleep(300);
  EXPECT_EQ(MovieLib_Wait(movie_), 0);
}

// Sound that has run out (only the first frame has any) leaves the pace to the clock at once: a
// frame's time after the last picture, well within the quarter of a second of a standstill.
TEST_F(MovieSoundTest, SoundThatRunsOutLeavesThePaceToTheClock) {
  SmackerMovie m = SoundMovie(100, {8000, false, false}, 800, {0xC0, 0, 0});
  m.frames[1].sound.clear();
  m.frames[2].sound.clear();
  ASSERT_NE(Open(m), nullptr);
  ASSERT_EQ(MovieLib_SoundOnOff(movie_, 1), 1);
  Show();
  Render(800, 1);
  EXPECT_EQ(MovieLib_Wait(movie_), 0);  // the sound has played frame 1's start
  Show();
  EXPECT_EQ(MovieLib_SoundFed(movie_), 800u);
  Sys_Sleep(120);
  EXPECT_EQ(MovieLib_Wait(movie_), 0);  // the sound stays at 100 ms, frame 2 starts at 200
  EXPECT_EQ(target_[0], 2);
}

// Damaged sound pieces (a length below the smallest piece, or past the frame) end the movie's
// reading early or are left out; nothing is read or written outside the buffers.
TEST_F(MovieSoundTest, DamagedSoundPiecesAreRefused) {
  SmackerMovie m = SoundMovie(100, {8000, false, false}, 4, {0, 0});
  const uint8_t mark[4] = {0x11, 0x22, 0x33, 0x44};
  std::copy(mark, mark + 4, m.frames[0].sound.begin());
  const std::vector<uint8_t> good = BuildSmackerFile(m);
  const uint8_t chunk[8] = {8, 0, 0, 0, 0x11, 0x22, 0x33, 0x44};
  const auto at = std::search(good.begin(), good.end(), chunk, chunk + 8);
  ASSERT_NE(at, good.end());
  for (uint32_t length : {0u, 6u, 7u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> bad = good;
    const size_t i = size_t(at - good.begin());
    for (int b = 0; b < 4; ++b) bad[i + size_t(b)] = uint8_t(length >> (8 * b));
    bytes_ = MovieBytes{bad};
    movie_ = MovieLib_Open(bytes_.Source());
    if (!movie_) continue;
    MovieLib_SetDecodeTarget(movie_, target_.data(), 8, 8, 8, 0, 0);
    MovieLib_SoundOnOff(movie_, 1);
    for (int f = 0; f < movie_->frameCount; ++f) {
      MovieLib_DecodeFrame(movie_);
      MovieLib_NextFrame(movie_);
    }
    EXPECT_LE(MovieLib_SoundFed(movie_), 8u);
    Render(16, 1);
    MovieLib_Close(movie_);
    movie_ = nullptr;
  }
}

}  // namespace
