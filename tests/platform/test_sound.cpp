/*
 * Plays small hand-made sample buffers through the mixer and compares the rendered output sample
 * by sample, so volume, pan, rate, distance and clipping show up as exact numbers. The output
 * format and main volume are global to the mixer, so the fixture sets both again before each test.
 * Buffers are collected as they are made and released afterwards. A last test opens and closes the
 * sound device itself.
 */
#include "platform/sound.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Lays samples out low byte first: -200 is 0xFF38 and becomes 0x38, 0xFF. Going through uint16_t
// keeps the sign out of the shift.
std::vector<uint8_t> Pcm16(const std::vector<int16_t>& v) {
  std::vector<uint8_t> out;
  for (int16_t s : v) {
    out.push_back(uint8_t(uint16_t(s)));
    out.push_back(uint8_t(uint16_t(s) >> 8));
  }
  return out;
}

// A buffer holding the bytes, released at the end of the test.
class Mixer : public ::testing::Test {
 protected:
  // Without this reset, a test that chose stereo or silenced one side would change the results of
  // the next.
  void SetUp() override {
    ASSERT_TRUE(SoundMixer_SetOutput({8000, 16, 1}));
    SoundMixer_SetVolume(0xFFFFFFFF);
  }
  void TearDown() override {
    // The list may hold a null from a failed creation, which SoundBuffer_Release has to accept.
    for (SoundBuffer* b : made_) SoundBuffer_Release(b);
  }
  SoundBuffer* Make(SoundFormat f, const std::vector<uint8_t>& bytes) {
    SoundBuffer* b = SoundBuffer_Create(f, uint32_t(bytes.size()));
    EXPECT_NE(b, nullptr);
    if (b) {
      EXPECT_TRUE(SoundBuffer_Write(b, 0, bytes.data(), uint32_t(bytes.size())));
    }
    made_.push_back(b);
    return b;
  }
  // The channel count must match the current output format, since it sizes the vector that the
  // mixer fills. The 12345 filling exposes samples the mixer left untouched: silence has to be
  // written as zeros.
  std::vector<int16_t> Render(int frames, int channels = 1) {
    std::vector<int16_t> out(size_t(frames * channels), 12345);
    SoundMixer_Render(out.data(), frames);
    return out;
  }
  std::vector<SoundBuffer*> made_;
};

TEST_F(Mixer, EightBitSamplesAreCentredAndScaledThenTheSoundStopsAtItsEnd) {
  SoundBuffer* b = Make({8000, 8, 1}, {0x81, 0x82, 0x7D, 0xFF});
  ASSERT_TRUE(SoundBuffer_Play(b, false));
  // Eight-bit samples are unsigned around 0x80 and are scaled by 256: 0x81 gives 1 * 256 = 256,
  // 0x7D gives -3 * 256 = -768, and 0xFF gives 127 * 256 = 32512.
  EXPECT_EQ(Render(6), (std::vector<int16_t>{256, 512, -768, 32512, 0, 0}));
  EXPECT_FALSE(SoundBuffer_IsPlaying(b));
  EXPECT_EQ(Render(2), (std::vector<int16_t>{0, 0}));  // nothing plays: silence
}

TEST_F(Mixer, HalfRateSourcesRepeatEachFrameAndLoopsGoRound) {
  SoundBuffer* b = Make({4000, 16, 1}, Pcm16({100, -200}));
  SoundBuffer_Play(b, true);
  // At 4000 Hz into 8000 Hz each source frame lasts two output frames, so six outputs use up
  // frames 0, 1 and 0 again, leaving frame 1 next.
  EXPECT_EQ(Render(6), (std::vector<int16_t>{100, 100, -200, -200, 100, 100}));
  EXPECT_TRUE(SoundBuffer_IsPlaying(b));
  EXPECT_EQ(SoundBuffer_GetPosition(b), 2u);  // frame 1 of 2, two bytes a frame
  ASSERT_TRUE(SoundBuffer_SetFrequency(b, 8000));  // now one frame a frame
  EXPECT_EQ(Render(3), (std::vector<int16_t>{-200, 100, -200}));
}

TEST_F(Mixer, VolumePanAndStereoOutput) {
  ASSERT_TRUE(SoundMixer_SetOutput({8000, 16, 2}));
  SoundBuffer* mono = Make({8000, 16, 1}, Pcm16({10000}));
  SoundBuffer_Play(mono, false);
  EXPECT_EQ(Render(1, 2), (std::vector<int16_t>{10000, 10000}));
  SoundBuffer_SetPosition(mono, 0);
  // Volume counts hundredths of a decibel, so -2000 scales by 10^(-20/20) = 0.1 and 10000 becomes
  // 1000.
  ASSERT_TRUE(SoundBuffer_SetVolume(mono, -2000));  // -20 dB: a tenth
  SoundBuffer_Play(mono, false);
  EXPECT_EQ(Render(1, 2), (std::vector<int16_t>{1000, 1000}));
  ASSERT_TRUE(SoundBuffer_SetVolume(mono, 0));
  ASSERT_TRUE(SoundBuffer_SetPan(mono, 2000));  // to the right: the left side at -20 dB
  // No rewind is needed: a sound that ran to its end starts from the beginning when played again.
  SoundBuffer_Play(mono, false);
  EXPECT_EQ(Render(1, 2), (std::vector<int16_t>{1000, 10000}));
  SoundBuffer* stereo = Make({8000, 16, 2}, Pcm16({300, -300}));
  SoundBuffer_Play(stereo, false);
  EXPECT_EQ(Render(1, 2), (std::vector<int16_t>{300, -300}));
  // The low 16 bits hold the left volume and the high 16 bits the right.
  SoundMixer_SetVolume(0x0000FFFF);  // right side of the mixer silent
  SoundBuffer_SetPosition(stereo, 0);
  SoundBuffer_Play(stereo, false);
  EXPECT_EQ(Render(1, 2), (std::vector<int16_t>{300, 0}));
}

TEST_F(Mixer, VoicesAddUpAndClip) {
  SoundBuffer* a = Make({8000, 16, 1}, Pcm16({30000, -30000, 5}));
  SoundBuffer* b = SoundBuffer_Duplicate(a);  // shares the samples
  made_.push_back(b);
  SoundBuffer_Play(a, false);
  SoundBuffer_Play(b, false);
  // The sum must be formed in more than 16 bits before clipping: 30000 + 30000 = 60000 is held at
  // 32767, and -60000 at -32768.
  EXPECT_EQ(Render(3), (std::vector<int16_t>{32767, -32768, 10}));
  // A write to the original is heard from the duplicate.
  const std::vector<uint8_t> seven = Pcm16({7});
  ASSERT_TRUE(SoundBuffer_Write(a, 0, seven.data(), 2));
  // The original has already run out, so the 7 comes from the duplicate alone.
  SoundBuffer_Play(b, false);
  EXPECT_EQ(Render(1), (std::vector<int16_t>{7}));
}

TEST_F(Mixer, PositionedSoundsFallOffWithDistanceAndLeanToTheirSide) {
  ASSERT_TRUE(SoundMixer_SetOutput({8000, 16, 2}));
  SoundBuffer* b = Make({8000, 16, 1}, Pcm16({1000}));
  // The arguments are x, y, z, then the minimum and maximum distance. The gain is minimum /
  // distance, here 2 / 4, so 1000 becomes 500 on both sides.
  SoundBuffer_Set3DPosition(b, 0, 0, 4, 2, 100);  // straight ahead, twice the minimum
  SoundBuffer_Play(b, false);
  EXPECT_EQ(Render(1, 2), (std::vector<int16_t>{500, 500}));
  SoundBuffer_Set3DPosition(b, 10, 0, 0, 1, 100);  // fully right, ten times the minimum
  SoundBuffer_Play(b, false);
  EXPECT_EQ(Render(1, 2), (std::vector<int16_t>{0, 100}));
  // The distance is cut to 100 before dividing, so the gain is 10 / 100 and not 10 / 1000.
  SoundBuffer_Set3DPosition(b, 0, 0, 1000, 10, 100);  // beyond the maximum: held there
  SoundBuffer_Play(b, false);
  EXPECT_EQ(Render(1, 2), (std::vector<int16_t>{100, 100}));
  SoundBuffer_Disable3D(b);
  SoundBuffer_Play(b, false);
  EXPECT_EQ(Render(1, 2), (std::vector<int16_t>{1000, 1000}));
}

TEST_F(Mixer, BadFormatsSizesAndValuesAreRefused) {
  EXPECT_EQ(SoundBuffer_Create({8000, 12, 1}, 4), nullptr);
  EXPECT_EQ(SoundBuffer_Create({8000, 16, 3}, 6), nullptr);
  EXPECT_EQ(SoundBuffer_Create({50, 8, 1}, 4), nullptr);
  // A 16-bit stereo frame takes 4 bytes, so 6 bytes would be one and a half frames.
  EXPECT_EQ(SoundBuffer_Create({8000, 16, 2}, 6), nullptr);  // not whole frames
  EXPECT_EQ(SoundBuffer_Create({8000, 8, 1}, 0), nullptr);
  EXPECT_FALSE(SoundMixer_SetOutput({0, 16, 2}));
  SoundBuffer* b = Make({8000, 8, 1}, {1, 2, 3, 4});
  const uint8_t bytes[4] = {};
  // Offset plus length may not pass the size: 2 + 3 exceeds 4. An offset beyond the end is refused
  // even with nothing to write.
  EXPECT_FALSE(SoundBuffer_Write(b, 2, bytes, 3));
  EXPECT_FALSE(SoundBuffer_Write(b, 5, bytes, 0));
  // The arguments are offset, value and count: 1 + 4 runs past the 4 bytes, while 1 + 3 below just
  // fits.
  EXPECT_FALSE(SoundBuffer_Fill(b, 1, 0, 4));
  EXPECT_TRUE(SoundBuffer_Fill(b, 1, 0x80, 3));
  EXPECT_FALSE(SoundBuffer_SetPosition(b, 5));
  EXPECT_FALSE(SoundBuffer_SetVolume(b, 1));
  EXPECT_FALSE(SoundBuffer_SetVolume(b, -10001));
  EXPECT_FALSE(SoundBuffer_SetPan(b, 10001));
  EXPECT_FALSE(SoundBuffer_SetFrequency(b, 99));
  SoundBuffer_Release(nullptr);
  EXPECT_EQ(SoundBuffer_Duplicate(nullptr), nullptr);
}

TEST(SoundDevice, OpensOnTheDummyDriverAndCloses) {
  ASSERT_TRUE(SoundDevice_Open({11025, 16, 2}));
  EXPECT_TRUE(SoundDevice_IsOpen());
  EXPECT_TRUE(SoundDevice_Open({11025, 16, 2}));  // already open
  // One close is enough after two successful opens, so opens are not counted.
  SoundDevice_Close();
  EXPECT_FALSE(SoundDevice_IsOpen());
}
}  // namespace
